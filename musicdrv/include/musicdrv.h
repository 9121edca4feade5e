/* The background music player for any C or C++ program: it plays a melody
 * image (a .MUS file's bytes) through the PC speaker while the program goes
 * on with its own work. The player is opened before main() runs and closed
 * on every way out; OpenMusic and CloseMusic may still be called. */
#ifndef SONATRIX_MUSICDRV_H
#define SONATRIX_MUSICDRV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void Sound(uint16_t hz);                 /* speaker on at hz; 18 Hz or less changes nothing */
void Nosound(void);                      /* speaker off */
void OpenMusic(void);                    /* take over the timer */
void CloseMusic(void);                   /* give the timer back */
void SetMusic(const void* image);        /* select a melody: the address of its signature */
int16_t SizeMusic(void);                 /* its note count, 0 when the image is not a melody */
void RunMusic(int16_t from, int16_t to); /* play notes from..to in the background */
uint16_t WhereMusic(void);               /* the note now sounding, 0 when the melody has ended */
void HaltMusic(void);                    /* cut the melody off */
uint32_t TimeCounter(void);              /* player ticks since the player was loaded */

#ifdef __cplusplus
}
#endif

#endif
