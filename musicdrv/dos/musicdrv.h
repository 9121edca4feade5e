/* SPDX-License-Identifier: GPL-2.0-or-later */
/* MUSICDRV.H: the background music player for DOS programs in C.

   Link MUSICDRV.OBJ; the operations are far, so any memory model but tiny
   will do (a .COM cannot hold the far calls' segment fixups).
   OpenMusic first: it speeds the system timer up about 274 times and takes
   over interrupt 8. CloseMusic before the program ends, on every way out:
   it gives the timer back, and a program that ends without it leaves the
   clock racing and interrupt 8 pointing into freed memory. An atexit
   handler covers return and exit(), but not Ctrl+Break or Ctrl+C, which
   end a DOS program without it: catch those too (signal(SIGINT, ...) or
   ctrlbrk) and call CloseMusic there. HaltMusic first if a melody may
   still be playing, or its note sounds on.

   A melody image is a melody file's bytes in memory: the 32-byte
   signature field, the note count, the tempo, two bytes a note. SetMusic
   takes the address of its first byte; the image must stay where it is
   while the player uses it. */

#ifndef MUSICDRV_H
#define MUSICDRV_H

#ifdef __cplusplus
extern "C" {
#endif

/* The speaker at hz (19 and up); Nosound switches it off. */
void far pascal Sound(unsigned hz);
void far pascal Nosound(void);

void far pascal OpenMusic(void);
void far pascal CloseMusic(void);

/* Selects the image at segm:offset. SizeMusic gives its note count, or 0
   when the image fails the player's checks. */
void far pascal SetMusic(unsigned segm, unsigned offset);
int far pascal SizeMusic(void);

/* Plays notes from..to (counted from 1) in the background. WhereMusic is
   the note now sounding, 0 once the last one has ended; after HaltMusic it
   is the note that was cut off. */
void far pascal RunMusic(int from, int to);
unsigned far pascal WhereMusic(void);
void far pascal HaltMusic(void);

/* Player ticks since the player was loaded: 256 to a whole note at the
   selected melody's tempo. */
unsigned long far pascal TimeCounter(void);

/* SetMusic for a far pointer to an image (FP_SEG and FP_OFF: dos.h). */
#define SetMusicImage(image) SetMusic(FP_SEG(image), FP_OFF(image))

#ifdef __cplusplus
}
#endif

#endif
