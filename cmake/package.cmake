# The Debian package (script/package): cpack -G DEB in a build configured
# with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonatrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SONATRIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "melody editor for the PC speaker, as under MS-DOS")
# The synopsis is the summary; CPack indents these lines and makes the empty
# one a paragraph break. No line may start with a dot.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sonatrix is a melody editor for the PC speaker as it ran under MS-DOS: a
single-voice melody of up to 8192 notes, entered by playing the computer
keyboard like a piano, shown as a score on a treble staff in 640x350
16-colour graphics, played back through a faithful PC speaker, and kept
as .MUS files or self-playing DOS .COM programs.

The package holds the editor, sonatrix-sim (the editor headless, under key
scripts), sonatrix-render (melodies into WAV files) and the music driver as
a static library for C programs (pkg-config sonatrix-musicdrv).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# For the library: building against it needs SDL's development files.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-dev, pkg-config")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
