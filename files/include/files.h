// Melody and block files, and the self-playing program file.
#pragma once

#include <span>
#include <string>

#include "program.h"

namespace files {

// Counts as existing unless the directory search says "no more files".
bool FileExists(Program& p, const std::string& name);

void SaveMelody(Program& p);  // F2
void LoadMelody(Program& p);  // F3
// F3 with `dos_name` as the name typed: for a file a host was given.
void OpenMelody(Program& p, const std::string& dos_name);
// The same for a melody file's bytes (a melody shared by a link): after the
// question about unsaved changes, as a successful F3 leaves it. False when
// the bytes are no melody file or the user kept the current melody.
bool OpenMelodyBytes(Program& p, std::span<const uint8_t> bytes);
void WriteBlock(Program& p);  // Alt+F2
void ReadBlock(Program& p);   // Alt+F3
// Ctrl+F4: the player followed by the melody, a program that plays it.
void MakeComFile(Program& p);
// The question Quit, Clear and Load ask when there are unsaved changes: true
// when the caller may go on (saved, or the user said no), false on Esc.
bool OfferToSave(Program& p);

}  // namespace files
