# The stub has room for a little more code, and not a byte beyond it: the
# most code that fits still gives exactly SIZE bytes, one byte more stops
# the assembler instead of moving the image.
file(MAKE_DIRECTORY "${WORK}")

function(assemble growth ok_var error_var)
  execute_process(
    COMMAND "${NASM}" -f bin -I "${INCLUDE}" -DSTUB_GROWTH=${growth} -o "${WORK}/grown.com" "${SOURCE}"
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(rc EQUAL 0)
    set(${ok_var} TRUE PARENT_SCOPE)
  else()
    set(${ok_var} FALSE PARENT_SCOPE)
  endif()
  set(${error_var} "${err}" PARENT_SCOPE)
endfunction()

assemble(0 ok err)
if(NOT ok)
  message(FATAL_ERROR "the stub does not assemble as it is:\n${err}")
endif()
assemble(${SIZE} ok err)
if(ok)
  message(FATAL_ERROR "a stub grown by ${SIZE} bytes still assembles")
endif()

# The largest growth that still assembles.
set(fits 0)
set(fails ${SIZE})
while(1)
  math(EXPR gap "${fails} - ${fits}")
  if(gap LESS_EQUAL 1)
    break()
  endif()
  math(EXPR mid "(${fits} + ${fails}) / 2")
  assemble(${mid} ok err)
  if(ok)
    set(fits ${mid})
  else()
    set(fails ${mid})
  endif()
endwhile()

assemble(${fits} ok err)
file(SIZE "${WORK}/grown.com" bytes)
if(NOT bytes EQUAL SIZE)
  message(FATAL_ERROR "a stub with ${fits} bytes more code is ${bytes} bytes, not ${SIZE}")
endif()
assemble(${fails} ok err)
if(NOT err MATCHES "TIMES value -1 is negative")
  message(FATAL_ERROR "one byte too many should stop the assembler at the padding, got:\n${err}")
endif()
message(STATUS "the stub has room for ${fits} more bytes of code")
