// An editor whose staff view has every slot busy: notes of every duration,
// ledger lines, sharps, rests, and a block shown.
#pragma once

#include <memory>

#include "graphics.h"
#include "program.h"
#include "score.h"

struct BusyScore {
  platform::Machine m;
  Program p{m};
  BusyScore() {
    p.image = std::make_unique<model::MelodyImage>();
    graphics::GrSetMode(p.graphics, 1);
    p.colours = model::kColourDisplay;
    for (int i = 1; i <= 300; ++i) {
      p.image->Attribute(i) = static_cast<uint8_t>(i % 9);
      p.image->Pitch(i) = static_cast<uint8_t>(i % 13 == 0 ? 0 : 1 + (i * 5) % 63);
    }
    p.editor.NoteCount = 300;
    score::ResetScore(p);
    p.editor.Cursor = 1;
    p.editor.BlockBegin = 10;
    p.editor.BlockEnd = 30;
    p.editor.BlockShown = true;
  }
};
