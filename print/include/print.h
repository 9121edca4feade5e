// Printing the melody, or the shown block, as a score on an ESC/P
// dot-matrix printer.
#pragma once

struct Program;

namespace print {

// Ctrl+F2. Asks first; Esc stops it after the strip being sent.
void PrintScore(Program& p);

}  // namespace print
