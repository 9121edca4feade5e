/*
 * Checks the undo history by editing a small melody directly and comparing what Undo and Redo
 * leave in it. The tests first hand the starting melody to Reset, since later steps are measured
 * against that recorded copy. They then change the notes or marks, call Commit, and walk back and
 * forth with Undo and Redo. The melody helper supplies edits by note position, and a snapshot of
 * pitches and marks taken before and after an edit serves as the expected result.
 */
#include "undo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace undo {
namespace {

// A melody's notes as pitch codes (each note 1/4, no trait), and its marks.
struct Melody {
  model::EditorState e;
  model::MelodyImage image;

  // The cursor starts on note 1, or at 0 when there are no notes. Positions are 1-based
  // throughout, so 0 means no note.
  explicit Melody(std::vector<uint8_t> pitches, uint8_t tempo = 92) {
    Set(pitches);
    e.InitialTempo = tempo;
    e.Cursor = static_cast<int16_t>(pitches.empty() ? 0 : 1);
  }
  // Writes only as many notes as it is given. After a shorter list the old bytes stay in the image
  // beyond NoteCount, where Pitches does not look.
  void Set(const std::vector<uint8_t>& pitches) {
    e.NoteCount = static_cast<int16_t>(pitches.size());
    for (std::size_t i = 0; i < pitches.size(); ++i) {
      image.Attribute(static_cast<int>(i + 1)) = 4;
      image.Pitch(static_cast<int>(i + 1)) = pitches[i];
    }
  }
  std::vector<uint8_t> Pitches() const {
    std::vector<uint8_t> out;
    for (int i = 1; i <= e.NoteCount; ++i) out.push_back(image.Pitch(i));
    return out;
  }
  // `after` counts the notes left in front of the new one: 0 puts it first, and Insert(2, 40) on
  // 20, 21, 22 gives 20, 21, 40, 22. It must not exceed the note count. The cursor stays put, so
  // callers move it themselves.
  void Insert(int after, uint8_t pitch) {
    auto p = Pitches();
    p.insert(p.begin() + after, pitch);
    Set(p);
  }
  // `first` is 1-based, and a count running past the end is cut there: Erase(5, 1) on five notes
  // removes just the last. `first` itself must be no more than one past the last note.
  void Erase(int first, int count) {
    auto p = Pitches();
    const auto from = static_cast<std::size_t>(first - 1);
    p.erase(p.begin() + static_cast<std::ptrdiff_t>(from),
            p.begin() + static_cast<std::ptrdiff_t>(
                            std::min(p.size(), from + static_cast<std::size_t>(count))));
    Set(p);
  }
};

// The fields are filled by position in Look, so both orders must stay the same. Modified is left
// out and has its own test.
struct Seen {
  std::vector<uint8_t> pitches;
  int16_t cursor, top, begin, end;
  bool shown;
  uint8_t tempo;
  bool operator==(const Seen&) const = default;
};
Seen Look(const Melody& m) {
  return {m.Pitches(),  m.e.Cursor,     m.e.TopNote,     m.e.BlockBegin,
          m.e.BlockEnd, m.e.BlockShown, m.e.InitialTempo};
}

TEST(History, EveryKindOfChangeGoesBackAndComesAgain) {
  struct Case {
    const char* name;
    std::function<void(Melody&)> change;
  } cases[] = {
      {"insert in the middle", [](Melody& m) { m.Insert(2, 40), m.e.Cursor = 3; }},
      {"insert at the end", [](Melody& m) { m.Insert(5, 41), m.e.Cursor = 6; }},
      {"delete the first", [](Melody& m) { m.Erase(1, 1); }},
      {"delete the last", [](Melody& m) { m.Erase(5, 1), m.e.Cursor = 4; }},
      {"a block deleted", [](Melody& m) { m.Erase(2, 3), m.e.BlockShown = false; }},
      {"a note changed", [](Melody& m) { m.image.Attribute(3) = 0x25; }},
      {"the tempo alone", [](Melody& m) { m.e.InitialTempo = 96; }},
      {"everything replaced",
       [](Melody& m) {
         m.Set({1, 2, 3, 4, 5, 6, 7, 8});
       }},
      {"cleared", [](Melody& m) { m.Set({}), m.e.Cursor = 0; }},
      {"the same pitch inserted beside itself", [](Melody& m) { m.Insert(1, 21); }},
  };
  // A fresh melody and history per case keep one change from leaking into the next. "The tempo
  // alone" alters no note byte, yet must still make a step.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Melody m({20, 21, 22, 23, 24});
    m.e.Cursor = 3;
    // The block marks are set so that a change which hides the block, as "a block deleted" does,
    // has something for Undo to bring back.
    m.e.BlockBegin = 2, m.e.BlockEnd = 4, m.e.BlockShown = true;
    History h;
    Reset(h, m.e, m.image);
    const Seen before = Look(m);
    c.change(m);
    const Seen after = Look(m);
    ASSERT_TRUE(Commit(h, m.e, m.image));
    ASSERT_TRUE(Undo(h, m.e, m.image));
    EXPECT_EQ(Look(m), before);
    ASSERT_TRUE(Redo(h, m.e, m.image));
    EXPECT_EQ(Look(m), after);
    EXPECT_FALSE(Redo(h, m.e, m.image)) << "nothing more to redo";
  }
}

TEST(History, NothingChangedIsNoStepButTheCursorFollows) {
  Melody m({20, 21, 22});
  History h;
  Reset(h, m.e, m.image);
  m.e.Cursor = 3;  // a cursor move alone
  // Commit returns false here but still records cursor 3. The next step takes its "before" marks
  // from that record, so undoing the deletion gives 3 and not the 1 seen by Reset.
  EXPECT_FALSE(Commit(h, m.e, m.image));
  m.Erase(3, 1), m.e.Cursor = 2;
  ASSERT_TRUE(Commit(h, m.e, m.image));
  ASSERT_TRUE(Undo(h, m.e, m.image));
  EXPECT_EQ(m.e.Cursor, 3) << "where the cursor was when the note went";
  EXPECT_FALSE(Undo(h, m.e, m.image)) << "the cursor move was no step";
}

TEST(History, TheLaterPartsOfAHoldAreOneStep) {
  Melody m({20});
  History h;
  Reset(h, m.e, m.image);
  const Seen before = Look(m);
  // The first part is committed as a step of its own and the next two are merged into it. The
  // notes grow from 20 to 20, 30, 30, 30, and a single Undo must take away all three.
  for (int part = 0; part < 3; ++part) {
    m.Insert(1 + part, 30), m.e.Cursor = static_cast<int16_t>(2 + part);
    Commit(h, m.e, m.image, part > 0);
  }
  ASSERT_TRUE(Undo(h, m.e, m.image));
  EXPECT_EQ(Look(m), before);
  EXPECT_FALSE(Undo(h, m.e, m.image));
  ASSERT_TRUE(Redo(h, m.e, m.image));
  EXPECT_EQ(m.Pitches(), (std::vector<uint8_t>{20, 30, 30, 30}));
}

TEST(History, ANewChangeAfterAnUndoDropsTheRedoSteps) {
  Melody m({20});
  History h;
  Reset(h, m.e, m.image);
  m.Insert(1, 21), Commit(h, m.e, m.image);
  m.Insert(2, 22), Commit(h, m.e, m.image);
  Undo(h, m.e, m.image);
  // At this point the notes are 20, 21 with the insertion of 22 waiting to be redone. That step
  // was measured against 20, 21, so it cannot be applied to 20, 40, 21 and has to go.
  m.Insert(1, 40), Commit(h, m.e, m.image);
  EXPECT_FALSE(Redo(h, m.e, m.image));
  EXPECT_EQ(m.Pitches(), (std::vector<uint8_t>{20, 40, 21}));
  Undo(h, m.e, m.image);
  Undo(h, m.e, m.image);
  EXPECT_EQ(m.Pitches(), (std::vector<uint8_t>{20}));
}

TEST(History, ModifiedIsClearExactlyAtTheStateLastSaved) {
  Melody m({20});
  History h;
  Reset(h, m.e, m.image);
  m.Insert(1, 21), Commit(h, m.e, m.image);
  MarkClean(h);  // saved here
  m.Insert(2, 22), Commit(h, m.e, m.image);
  // Asked through AtClean because Commit cannot write to the editor state; Modified is refreshed
  // only when Undo or Redo moves.
  EXPECT_FALSE(AtClean(h));
  Undo(h, m.e, m.image);
  EXPECT_FALSE(m.e.Modified) << "back at what was saved";
  Undo(h, m.e, m.image);
  EXPECT_TRUE(m.e.Modified);
  Redo(h, m.e, m.image);
  EXPECT_FALSE(m.e.Modified);
  Redo(h, m.e, m.image);
  EXPECT_TRUE(m.e.Modified);
}

TEST(History, ABudgetDropsTheOldestStepsFirst) {
  Melody m({});
  History h;
  // Set before Reset, which keeps the budget while clearing the rest.
  h.budget = 64 * 1024;
  Reset(h, m.e, m.image);
  // Whole melodies of 4000 notes replaced again and again: 16 KB a step.
  for (uint8_t round = 1; round <= 20; ++round) {
    m.Set(std::vector<uint8_t>(4000, round));
    Commit(h, m.e, m.image);
  }
  EXPECT_LE(h.bytes, h.budget);
  // Steps after the first hold nearly 8000 bytes removed and as many inserted, so no more than
  // four fit in 65536.
  int undos = 0;
  while (Undo(h, m.e, m.image)) ++undos;
  EXPECT_GT(undos, 0);
  EXPECT_LT(undos, 20);
  // Round 20 is the present and each Undo goes back one round, so four undos would end at pitch
  // 16. This shows that the newest steps survived, in order.
  EXPECT_EQ(m.Pitches(), std::vector<uint8_t>(4000, static_cast<uint8_t>(20 - undos)));
}

}  // namespace
}  // namespace undo
