// Playing the melody with the cursor, the note line and the piano following
// the sounding note; any key stops it.
#pragma once

#include <cstdint>

struct Program;

namespace playback {

// Plays notes from..to; returns when the melody ends or a key stops it.
void PlayRange(Program& p, int from, int to);

void RunTo(Program& p);     // F4
void Step(Program& p);      // F8
void RunFrom(Program& p);   // F9
void Run(Program& p);       // Ctrl+F9
void RunBlock(Program& p);  // Alt+F9

}  // namespace playback
