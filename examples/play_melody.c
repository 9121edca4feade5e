/* Plays a melody in the background while the program counts, to show that
 * the player needs nothing from its host but a few calls. Usage:
 *   play_melody [FILE.MUS]     (without a file: a short built-in tune)
 * Built outside Sonatrix's tree:
 *   cc play_melody.c $(pkg-config --cflags --libs sonatrix-musicdrv) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "musicdrv.h"

#ifndef SONATRIX_VERSION
#define SONATRIX_VERSION "(example)"
#endif

static const char usage[] =
    "usage: play_melody [FILE.MUS]\n"
    "       play_melody --help | --version\n";

static unsigned char tune[35 + 2 * 8] = {29,  'M', 'a', 'd', 'e', ' ', 'b', 'y', ' ', 'S', 'o', 'n',
                                         'a', 't', 'r', 'i', 'x', '.', ' ', 'V', 'e', 'r', 's', 'i',
                                         'o', 'n', ' ', '3', '.', '0', 0,   0,   8,   0,   120};
/* duration code + 16 * trait, then pitch. Pitches 25 29 32 37 are shown in
 * the editor as C E G C, but every note sounds a whole tone above its name:
 * this is a D major arpeggio (D4 F#4 A4 D5, 293 369 440 587 Hz), up and back
 * down, then a whole rest. */
static const unsigned char notes[16] = {4, 25, 4, 29, 4, 32, 0x12, 37, 4, 32, 4, 29, 6, 25, 8, 0};

static void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
  unsigned char* image = tune;
  memcpy(tune + 35, notes, sizeof notes);
  if (argc > 1 && strcmp(argv[1], "--help") == 0) {
    fputs(usage, stdout);
    puts(
        "\nPlays FILE.MUS, or a short built-in tune, through the Sonatrix music driver\n"
        "while the program goes on with work of its own.");
    return 0;
  }
  if (argc > 1 && strcmp(argv[1], "--version") == 0) {
    printf("play_melody %s\n", SONATRIX_VERSION);
    return 0;
  }
  if (argc > 2 || (argc > 1 && argv[1][0] == '-')) {
    if (argv[1][0] == '-') fprintf(stderr, "play_melody: unknown option %s\n", argv[1]);
    fputs(usage, stderr);
    return 2;
  }
  if (argc > 1) {
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
      fprintf(stderr, "play_melody: cannot read %s\n", argv[1]);
      return 2;
    }
    static unsigned char buffer[35 + 2 * 8192 + 1];
    size_t n = fread(buffer, 1, sizeof buffer, f);
    fclose(f);
    if (n < 35) {
      fprintf(stderr, "play_melody: %s is too short to be a melody\n", argv[1]);
      return 2;
    }
    /* The player trusts the count; it must not promise notes the file lacks. */
    if (35 + 2 * (size_t)(buffer[33] << 8 | buffer[32]) > n) {
      fprintf(stderr, "play_melody: %s holds fewer notes than it says\n", argv[1]);
      return 2;
    }
    image = buffer;
  }
  OpenMusic();
  SetMusic(image);
  if (SizeMusic() == 0) {
    fprintf(stderr, "play_melody: not a melody (bad signature, note count or tempo)\n");
    return 2;
  }
  RunMusic(1, SizeMusic());
  unsigned last = 0;
  for (unsigned long work = 0; WhereMusic() != 0; ++work) {
    if (WhereMusic() != last) {
      last = WhereMusic();
      printf("note %u (the program has done %lu steps of its own work)\n", last, work);
      fflush(stdout);
    }
    pause_ms(5);
  }
  CloseMusic();
  return 0;
}
