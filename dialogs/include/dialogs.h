// The boxes every command asks its questions in: the name box, the yes/no
// question and the error box with retry, and the rules for the names typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "program.h"

namespace dialogs {

// Opens a box over the score; CloseBox puts back what it covered.
void OpenBox(Program& p, int width, const model::Text& title, const model::Text& text,
             const model::ColourPair& colours);
void CloseBox(Program& p);
// True for yes (Y or Enter), false for no (N); Esc sets Cancelled.
bool Confirm(Program& p, const model::Text& prompt);
// Shows the message for IoCode (nothing for 0) and waits: Enter to retry,
// Esc sets Cancelled.
void ShowIoError(Program& p);
// A message in a box of the message colours, until any key.
void ShowMessage(Program& p, const model::Text& title, const model::Text& text);
// Edits `name` in a box titled `prompt`; Enter completes it with the default
// extension, Esc sets Cancelled and keeps the edits.
void InputName(Program& p, const model::Text& prompt, const model::ColourPair& colours,
               std::string& name);

// Directory up to and including the last "\" or ":" (67 characters at most),
// name up to the first "." (8), extension from that "." on (4).
struct PathParts {
  std::string dir, name, ext;
};
PathParts SplitPath(std::string_view path);
// Name and extension without the directory; ".MUS" when there is none.
std::string ShortName(std::string_view name);

// Typed keys are put into upper case first: a-z become A-Z, nothing else.
uint8_t UpperCase(uint8_t c);
// The characters a file name may hold.
bool IsNameChar(uint8_t c);

// The error box's text for an IoCode, with the retry hint, cut to 80.
model::Text IoMessage(uint16_t code);

}  // namespace dialogs
