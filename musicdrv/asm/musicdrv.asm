; The music driver in 8086 code: plays a melody image through the PC
; speaker from the timer interrupt while its host goes on with its own work.
;
; One source, two builds:
;   - included by the self-playing program (nasm -f bin, org 100h);
;   - nasm -f obj -DLINKABLE_OBJECT: MUSICDRV.OBJ for DOS compilers.
; Every table and variable is reached through CS, so the code runs at any
; offset the linker or DOS gives it. Operations are far procedures: their
; word arguments are pushed first to last, they remove them with retf n,
; return in AX (TimeCounter in DX:AX) and keep every other register.

        cpu     8086
        bits    16

%ifdef LINKABLE_OBJECT
        segment CODE public class=CODE use16
%endif

; An operation's entry. Linkers for Pascal-convention callers match
; names in capitals, so the object module publishes them that way.
%macro operation 2
%ifdef LINKABLE_OBJECT
        global  %2
%2:
%endif
%1:
%endmacro

; The short delay a slow timer chip needs between two accesses to one port.
%macro io_delay 0
        jmp     short $+2
%endmacro

PIC_COMMAND     equ 20h
PIT_CH0         equ 40h
PIT_CH2         equ 42h
PIT_MODE        equ 43h
PORT_B          equ 61h

MODE_CH0        equ 36h         ; channel 0, low then high byte, mode 3
MODE_CH2        equ 0B6h
LATCH_CH0       equ 00h
EOI_IRQ0        equ 60h
GATE_BITS       equ 03h         ; timer 2 gate and speaker data

FAST_DIVISOR    equ 239         ; about 4992 fast ticks a second
OPEN_SAMPLES    equ 16387
SLOWEST_PERIOD  equ 100
FASTEST_PERIOD  equ 8
LOWEST_HZ       equ 73
TIMER_VECTOR    equ 8 * 4

; ---------------------------------------------------------------- operations

; Sound (Hz)
operation Sound, SOUND
        push    bp
        mov     bp, sp
        push    bx
        push    cx
        push    dx
        mov     ax, [bp+6]
        call    SoundAt
        pop     dx
        pop     cx
        pop     bx
        pop     bp
        retf    2

; Nosound
operation Nosound, NOSOUND
        call    SpeakerOff
        retf

; OpenMusic
operation OpenMusic, OPENMUSIC
        push    bx
        push    cx
        push    dx
        push    ds
        push    es
        push    cs
        pop     ds
        cmp     byte [IsOpen], 0
        jne     .done
        ; Measure the divisor channel 0 runs with instead of assuming the
        ; standard one: a timer someone already sped up keeps its rate for
        ; the old handler.
        xor     bx, bx                  ; the largest count read
        mov     cx, OPEN_SAMPLES
.sample:
        mov     al, LATCH_CH0
        out     PIT_MODE, al
        io_delay
        in      al, PIT_CH0
        mov     ah, al
        io_delay
        in      al, PIT_CH0
        xchg    al, ah
        cmp     ax, bx
        jbe     .next
        mov     bx, ax
.next:
        loop    .sample
        xor     dx, dx
        mov     ax, bx
        cmp     ax, 65000 - 1
        jb      .measured
        xor     ax, ax                  ; 65536, kept as 0
        inc     dx
        jmp     short .rate
.measured:
        inc     ax
.rate:
        mov     [SavedDivisor], ax
        mov     bx, FAST_DIVISOR
        div     bx
        shl     dx, 1
        cmp     dx, bx
        jbe     .rounded
        inc     ax
.rounded:
        mov     [ChainReload], ax
        mov     [ChainCountdown], ax
        xor     ax, ax
        mov     es, ax
        pushf
        cli
        mov     ax, [es:TIMER_VECTOR]
        mov     [OldTimerVector], ax
        mov     ax, [es:TIMER_VECTOR+2]
        mov     [OldTimerVector+2], ax
        mov     word [es:TIMER_VECTOR], TimerRoutine
        mov     [es:TIMER_VECTOR+2], cs
        mov     al, MODE_CH0
        out     PIT_MODE, al
        mov     al, FAST_DIVISOR
        out     PIT_CH0, al
        io_delay
        mov     al, 0
        out     PIT_CH0, al
        popf
        mov     byte [IsOpen], 1
.done:
        pop     es
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        retf

; CloseMusic: gives the timer back; a sounding note goes on sounding.
operation CloseMusic, CLOSEMUSIC
        push    ds
        push    es
        push    cs
        pop     ds
        cmp     byte [IsOpen], 0
        je      .done
        xor     ax, ax
        mov     es, ax
        pushf
        cli
        mov     ax, [OldTimerVector]
        mov     [es:TIMER_VECTOR], ax
        mov     ax, [OldTimerVector+2]
        mov     [es:TIMER_VECTOR+2], ax
        mov     al, MODE_CH0
        out     PIT_MODE, al
        mov     ax, [SavedDivisor]
        out     PIT_CH0, al
        io_delay
        mov     al, ah
        out     PIT_CH0, al
        popf
        mov     byte [IsOpen], 0
.done:
        pop     es
        pop     ds
        retf

; SetMusic (segm, offset of the image's first byte)
operation SetMusic, SETMUSIC
        push    bp
        mov     bp, sp
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        pushf
        cli
        cmp     byte [Playing], 0
        je      .forget
        call    SpeakerOff
.forget:
        xor     ax, ax
        mov     [MelodySize], ax
        mov     [Playing], al
        mov     [TickPeriod], al
        mov     [TickCountdown], al
        les     di, [bp+6]
        cmp     byte [es:di], SIGNATURE_LENGTH
        jne     .done
        push    di
        inc     di
        mov     si, Signature
        mov     cx, SIGNATURE_LENGTH
        cld
        repe    cmpsb
        pop     di
        jne     .done
        mov     cx, [es:di+32]
        test    cx, cx
        jle     .done                   ; no notes, or the top bit set
        mov     al, [es:di+34]
        cmp     al, 20
        jb      .done
        xor     ah, ah                  ; period = 8125 / (4 tempo), rounded
        shl     ax, 1
        shl     ax, 1
        mov     si, ax
        mov     ax, 8125
        xor     dx, dx
        div     si
        shl     dx, 1
        cmp     dx, si
        jbe     .period
        inc     ax
.period:
        mov     [TickPeriod], al
        mov     [TickCountdown], al
        mov     [MelodySize], cx
        mov     word [CurrentNote], 0
        add     di, 33
        mov     [NotesBase], di
        mov     [NotesBase+2], es
.done:
        popf
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bp
        retf    4

; SizeMusic: the note count, 0 when the image failed its checks
operation SizeMusic, SIZEMUSIC
        mov     ax, [cs:MelodySize]
        retf

; RunMusic (from, to)
operation RunMusic, RUNMUSIC
        push    bp
        mov     bp, sp
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        mov     cx, [MelodySize]
        test    cx, cx
        jle     .done
        mov     ax, [bp+8]              ; from
        cmp     ax, cx
        jbe     .from_kept
        mov     ax, cx
.from_kept:
        mov     dx, [bp+6]              ; to
        cmp     dx, 0
        jg      .to_kept
        mov     dx, 1
.to_kept:
        ; No caller asks for notes outside the melody, and none are ever
        ; read: a range from 0 starts at the first note, one past the end
        ; stops at the last.
        test    ax, ax
        jnz     .from_set
        inc     ax
.from_set:
        cmp     dx, cx
        jle     .to_set
        mov     dx, cx
.to_set:
        cmp     ax, dx
        jg      .done
        mov     di, ax
        mov     bl, [TickPeriod]
        mov     bh, bl
        ; A melody started in the middle plays at the tempo its earlier
        ; marks have reached.
        mov     cx, ax
        dec     cx
        jz      .walked
        les     si, [NotesBase]
        add     si, 3                   ; pitch byte of note 1
.walk:
        mov     al, [es:si]
        call    ApplyMark
        add     si, 2
        loop    .walk
.walked:
        ; A melody playing now must not see the new range half set.
        pushf
        cli
        mov     [LastNote], dx
        mov     [SavedTickPeriod], bh
        mov     [CurrentNote], di
        mov     [TickPeriod], bl
        mov     [TickCountdown], bl
        mov     word [NoteTick], 0
        mov     byte [Playing], 1
        popf
.done:
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     bp
        retf    4

; WhereMusic: the note sounding now, 0 once the melody has ended
operation WhereMusic, WHEREMUSIC
        mov     ax, [cs:CurrentNote]
        retf

; HaltMusic: cuts the melody off; WhereMusic goes on naming the cut note.
operation HaltMusic, HALTMUSIC
        push    ds
        push    cs
        pop     ds
        pushf
        cli
        cmp     byte [Playing], 0
        je      .done
        mov     byte [Playing], 0
        mov     al, [SavedTickPeriod]
        mov     [TickPeriod], al
        mov     [TickCountdown], al
        call    SpeakerOff
.done:
        popf
        pop     ds
        retf

; TimeCounter: player ticks since load, in DX:AX
operation TimeCounter, TIMECOUNTER
        ; Both halves of one value: the timer routine may count in between.
        pushf
        cli
        mov     ax, [cs:TimeCount]
        mov     dx, [cs:TimeCount+2]
        popf
        retf

; ---------------------------------------------------------------- helpers

; Sounds the speaker at AX Hz. 18 Hz or less changes nothing: the divisor
; would not fit in 16 bits. Clobbers AX, BX, CX, DX.
SoundAt:
        cmp     ax, 18
        jbe     .done
        mov     bx, ax
        mov     dx, 12h                 ; 1193181 = 1234DDh
        mov     ax, 34DDh
        div     bx
        mov     cx, ax
        in      al, PORT_B
        test    al, GATE_BITS
        jnz     .divisor
        ; Gate and channel mode only when the speaker was off, so a tone
        ; that sounds already just changes its pitch.
        or      al, GATE_BITS
        out     PORT_B, al
        mov     al, MODE_CH2
        out     PIT_MODE, al
.divisor:
        mov     al, cl
        out     PIT_CH2, al
        io_delay
        mov     al, ch
        out     PIT_CH2, al
.done:
        ret

; Clobbers AL.
SpeakerOff:
        in      al, PORT_B
        and     al, ~GATE_BITS
        out     PORT_B, al
        ret

; Moves the period in BL one step by the tempo mark of the pitch byte in
; AL: bit 7 is slower, bits 7-6 = 01 faster.
ApplyMark:
        test    al, 80h
        jz      .faster
        cmp     bl, SLOWEST_PERIOD - 1
        jb      .slow_step
        mov     bl, SLOWEST_PERIOD
        ret
.slow_step:
        inc     bl
        ret
.faster:
        test    al, 40h
        jz      .done
        cmp     bl, FASTEST_PERIOD + 1
        ja      .fast_step
        mov     bl, FASTEST_PERIOD
        ret
.fast_step:
        dec     bl
.done:
        ret

; ---------------------------------------------------------------- tables

FrequencyTable:
        dw      0, 73, 77, 82, 87, 92, 97, 103
        dw      109, 116, 123, 130, 138, 146, 155, 164
        dw      174, 184, 195, 207, 219, 233, 246, 261
        dw      277, 293, 311, 329, 349, 369, 391, 415
        dw      440, 466, 493, 523, 554, 587, 622, 659
        dw      698, 739, 783, 830, 880, 932, 987, 1046
        dw      1108, 1174, 1244, 1318, 1396, 1479, 1567, 1661
        dw      1760, 1864, 1975, 2093, 2217, 2349, 2489, 2637

; Note lengths in 32nds by duration code; code 7 is 28, not 24.
NoteUnits:
        db      1, 2, 4, 6, 8, 12, 16, 28, 32
        times   16 - ($ - NoteUnits) db 32

Signature:
        db      "Made by Sonatrix. Version 3.0"
SIGNATURE_LENGTH equ $ - Signature

TraitRoutines:
        dw      TraitNonLegato, TraitLegato, TraitStaccato, TraitGlissando
TimbreRoutines:
        dw      TimbrePure, TimbreTrembling, TimbreHoarse, TimbreTremolo

; ---------------------------------------------------------------- state

IsOpen          db 0
SavedDivisor    dw 0            ; 0 stands for 65536
OldTimerVector  dw 0, 0         ; offset, segment
ChainReload     dw 0
ChainCountdown  dw 0
MelodySize      dw 0
NotesBase       dw 0, 0         ; image byte 33: note k at NotesBase + 2k
TickPeriod      db 0            ; 0 acts as 256
TickCountdown   db 0
SavedTickPeriod db 0
TimeCount       dw 0, 0
Playing         db 0
CurrentNote     dw 0
LastNote        dw 0
NoteTick        dw 0
NoteTicks       dw 0
CutTick         dw 0
Frequency       dw 0
GlideStep       dw 0
TraitStep       dw 0
TimbreStep      dw 0

; ---------------------------------------------------------------- timer

; Vector 8 while the driver is open, on every fast tick.
TimerRoutine:
        push    ax
        push    ds
        mov     ax, cs
        mov     ds, ax
        dec     byte [TickCountdown]
        jnz     .chain
        call    PlayerTick
.chain:
        dec     word [ChainCountdown]
        jnz     .eoi
        mov     ax, [ChainReload]
        mov     [ChainCountdown], ax
        ; The old handler ends the interrupt itself and sees it just as if
        ; it had been entered directly.
        pop     ds
        pop     ax
        jmp     far [cs:OldTimerVector]
.eoi:
        mov     al, EOI_IRQ0
        out     PIC_COMMAND, al
        pop     ds
        pop     ax
        iret

; One step of the note sequencer. DS = CS; keeps all but AX.
PlayerTick:
        mov     al, [TickPeriod]
        mov     [TickCountdown], al
        add     word [TimeCount], 1
        adc     word [TimeCount+2], 0
        cmp     byte [Playing], 0
        jne     .play
        ret
.play:
        push    bx
        push    cx
        push    dx
        push    si
        push    es
        cmp     word [NoteTick], 0
        jne     .shape
        ; A note is read and decoded once, on its first tick.
        les     si, [NotesBase]
        mov     ax, [CurrentNote]
        shl     ax, 1
        add     si, ax
        mov     dx, [es:si]             ; DL attribute, DH pitch byte
        mov     al, dh
        mov     bl, [TickPeriod]
        call    ApplyMark
        ; The countdown already holds the old period: a new one is felt
        ; from the note's second tick.
        mov     [TickPeriod], bl
        mov     bl, dl
        and     bx, 0Fh
        mov     al, [NoteUnits+bx]
        xor     ah, ah
        mov     [CutTick], ax
        mov     cl, 3
        shl     ax, cl
        mov     [NoteTicks], ax
        mov     bl, dl
        shr     bl, cl
        and     bx, 6
        mov     ax, [TraitRoutines+bx]
        mov     [TraitStep], ax
        mov     bl, dl
        mov     cl, 5
        shr     bl, cl
        and     bx, 6
        mov     ax, [TimbreRoutines+bx]
        mov     [TimbreStep], ax
        mov     bl, dh
        and     bx, 3Fh
        shl     bx, 1
        mov     ax, [FrequencyTable+bx]
        mov     [Frequency], ax
.shape:
        mov     ax, [Frequency]
        test    ax, ax
        jz      .silent
        cmp     ax, LOWEST_HZ
        ja      .trait
        mov     ax, LOWEST_HZ
.trait:
        call    [TraitStep]
        test    ax, ax
        jnz     .timbre
        ; Silent to the end of the note.
        mov     [Frequency], ax
.silent:
        call    SpeakerOff
        jmp     short .advance
.timbre:
        call    [TimbreStep]
.advance:
        mov     ax, [NoteTick]
        inc     ax
        cmp     ax, [NoteTicks]
        jbe     .same_note
        mov     word [NoteTick], 0
        mov     ax, [CurrentNote]
        inc     ax
        mov     [CurrentNote], ax
        cmp     ax, [LastNote]
        jbe     .done
        mov     word [CurrentNote], 0
        mov     byte [Playing], 0
        call    SpeakerOff
        ; Marks met on the way do not outlast the melody.
        mov     al, [SavedTickPeriod]
        mov     [TickPeriod], al
        mov     [TickCountdown], al
        jmp     short .done
.same_note:
        mov     [NoteTick], ax
.done:
        pop     es
        pop     si
        pop     dx
        pop     cx
        pop     bx
        ret

; The frequency of the next note of the range in AX; CF set when the
; range has none. A rest gives 0. Clobbers SI, ES.
NextFrequency:
        mov     ax, [CurrentNote]
        inc     ax
        cmp     ax, [LastNote]
        ja      .none
        les     si, [NotesBase]
        shl     ax, 1
        add     si, ax
        mov     al, [es:si+1]
        and     ax, 3Fh
        shl     ax, 1
        mov     si, ax
        mov     ax, [FrequencyTable+si]
        clc
        ret
.none:
        stc
        ret

; Trait routines: AX = f in and out, 0 silences the note. DS = CS; they
; may clobber BX, CX, DX, SI, ES. On the first tick CutTick holds the
; note's units d.

TraitNonLegato:
        mov     cx, 7
        jmp     short CutAfter
TraitStaccato:
        mov     cx, 3
; Sounds for CX times d ticks, then falls silent.
CutAfter:
        cmp     word [NoteTick], 0
        jne     .later
        mov     bx, ax
        mov     ax, [CutTick]
        mul     cx
        mov     [CutTick], ax
        mov     ax, bx
        ret
.later:
        mov     cx, [NoteTick]
        cmp     cx, [CutTick]
        jne     .sounding
        xor     ax, ax
.sounding:
        ret

; Sounds through, but breaks off for 3 ticks before a note of the same
; pitch so that the two are heard as two.
TraitLegato:
        mov     bx, [CutTick]
        mov     cl, 3
        shl     bx, cl
        lea     ax, [bx+1]
        mov     [CutTick], ax
        call    NextFrequency
        jc      .through
        cmp     ax, [Frequency]
        jne     .through
        sub     bx, 2
        mov     [CutTick], bx
.through:
        mov     word [TraitStep], TraitNonLegato
        mov     ax, [Frequency]
        ret

; Holds the pitch for 5d ticks, then glides toward the next note's.
TraitGlissando:
        cmp     word [NoteTick], 0
        jne     .later
        mov     word [GlideStep], 0
        call    NextFrequency
        jc      .hold
        test    ax, ax
        jz      .hold                   ; no glide into a rest
        sub     ax, [Frequency]
        mov     bx, [CutTick]
        mov     cx, bx
        shl     bx, 1
        add     bx, cx                  ; 3d
        cwd
        idiv    bx
        test    ax, ax
        jnz     .step
        test    dx, dx
        jz      .step
        ; A glide narrower than its ticks still moves 1 Hz a tick.
        mov     ax, 1
        test    dx, dx
        jns     .step
        neg     ax
.step:
        mov     [GlideStep], ax
.hold:
        mov     ax, [CutTick]
        mov     cx, 5
        mul     cx
        mov     [CutTick], ax
        mov     ax, [Frequency]
        ret
.later:
        mov     cx, [NoteTick]
        cmp     cx, [CutTick]
        jb      .held
        add     ax, [GlideStep]         ; wraps below 0 Hz, as the 8086 does
        mov     [Frequency], ax
.held:
        ret

; Timbre routines: AX = f, never 0. DS = CS; they may clobber AX, BX, CX,
; DX, SI, ES.

TimbrePure:
        jmp     SoundAt

; Base, up, base, down, 4 ticks each: a vibrato of 1/64 of the pitch.
TimbreTrembling:
        mov     bx, [NoteTick]
        test    bl, 3
        jnz     .unchanged
        test    bl, 4
        jz      .sound
        mov     dx, ax
        mov     cl, 6
        shr     dx, cl
        test    bl, 8
        jnz     .down
        add     ax, dx
        jmp     short .sound
.down:
        sub     ax, dx
.sound:
        jmp     SoundAt
.unchanged:
        ret

; One silent tick in every 8; later pitch changes are not sent.
TimbreHoarse:
        mov     bx, [NoteTick]
        test    bx, bx
        jz      .sound
        test    bl, 7
        jz      .off
        in      al, PORT_B
        or      al, GATE_BITS
        out     PORT_B, al
        ret
.sound:
        jmp     SoundAt
.off:
        jmp     SpeakerOff

; The octave above and the note's own pitch by turns, 8 ticks each.
TimbreTremolo:
        mov     bx, [NoteTick]
        test    bl, 7
        jnz     .sound
        test    bl, 8
        jnz     .down
        shl     ax, 1
        jmp     short .store
.down:
        shr     ax, 1
.store:
        mov     [Frequency], ax
.sound:
        jmp     SoundAt
