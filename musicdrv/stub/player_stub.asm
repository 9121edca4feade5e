; The self-playing program: the music driver and a small main routine,
; 1552 bytes, loaded by DOS at 100h, with the melody image right behind it
; at 710h. The editor appends the image; so does a plain file copy.

        cpu     8086
        bits    16
        org     100h

STUB_SIZE       equ 1552
IMAGE_OFFSET    equ 100h + STUB_SIZE

        jmp     near StubMain

%include "musicdrv.asm"

; The operations return with retf; pushing CS before a near call makes a
; far call of it without naming a segment, which a .COM cannot know.
%macro invoke 1
        push    cs
        call    %1
%endmacro

StubMain:
        invoke  OpenMusic
        push    cs
        mov     ax, IMAGE_OFFSET
        push    ax
        invoke  SetMusic
        invoke  SizeMusic
        test    ax, ax
        jz      .close                  ; the image fails the checks: no sound
        mov     bx, 1
        push    bx
        push    ax
        invoke  RunMusic
.poll:
        mov     ah, 1
        int     16h
        jz      .playing
        ; Take the key, so that it does not reach the command line.
        mov     ah, 0
        int     16h
        invoke  HaltMusic
        jmp     short .close
.playing:
        invoke  WhereMusic
        test    ax, ax
        jnz     .poll
.close:
        invoke  CloseMusic
        int     20h

%ifdef STUB_GROWTH
        times   STUB_GROWTH nop         ; lets a test grow the code
%endif

; The image must start at IMAGE_OFFSET: if the code outgrows the stub,
; this fails with "TIMES value ... is negative".
        times   STUB_SIZE - ($ - $$) db 0
