/*
 * Checks the melody image layout, the tempo table walk, note packing, file acceptance, block
 * insertion and the CP866 conversion. Expected values are written out as literals, mostly at the
 * edges: the first and last note, the ends of the tempo table, the 8192-note limit and the 16-bit
 * wrap of large files. Header builds the minimal file start for the acceptance tests, and Pitches
 * reads notes back so that a moved block can be compared as a list.
 */
#include "model.h"

#include <gtest/gtest.h>

#include <vector>

namespace model {
namespace {

TEST(MelodyImage, LayoutMatchesTheFile) {
  MelodyImage image;
  EXPECT_EQ(image.bytes.size(), 16419u);
  image.Attribute(1) = 0x11;
  image.Pitch(1) = 0x22;
  // The last note's attribute byte is at 33 + 2 * 8192 = 16417, which leaves just its pitch byte,
  // 16418, to end the image.
  image.Attribute(8192) = 0x33;
  EXPECT_EQ(image.bytes[35], 0x11);
  EXPECT_EQ(image.bytes[36], 0x22);
  EXPECT_EQ(image.bytes[16417], 0x33);
}

TEST(StepTempo, WalksAndNormalisesThroughTheTable) {
  struct Case {
    // Delta 0 shows the snapping alone, as 91 goes to 92. From 0 with -1 the walk starts at entry
    // 1 and is clamped there; 255 has no entry at or above it, so it starts at the last. The
    // fields are int so that a failure prints numbers, not characters.
    int from, delta, to;
  } cases[] = {
      {253, +1, 253}, {20, -1, 20}, {91, 0, 92},   {19, 0, 20}, {254, 0, 253},  {90, 0, 92},
      {92, +1, 96},   {92, -1, 88}, {100, 0, 101}, {0, -1, 20}, {255, +1, 253}, {101, -1, 96},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StepTempo(static_cast<uint8_t>(c.from), c.delta), c.to)
        << "from " << c.from << " delta " << c.delta;
  }
}

TEST(ApplyTempoStep, LeavesAOneNoteHeaderAtTheNewTempo) {
  EditorState e;
  e.InitialTempo = 90;
  // 500 is 0x01F4, so a header that took its count from NoteCount would show F4 and 01 instead of
  // 1 and 0.
  e.NoteCount = 500;
  MelodyImage image;
  image.bytes[30] = 0xAB;
  ApplyTempoStep(e, image, 0);
  EXPECT_EQ(e.InitialTempo, 92);
  EXPECT_TRUE(SignatureMatches(image.bytes.data()));
  EXPECT_EQ(image.bytes[32], 1);
  EXPECT_EQ(image.bytes[33], 0);
  EXPECT_EQ(image.bytes[34], 92);
  EXPECT_EQ(image.bytes[30], 0xAB) << "bytes 30 and 31 are left alone";
}

TEST(CursorNote, DecodesAndWritesBack) {
  EditorState e;
  MelodyImage image;
  e.NoteCount = 2;
  e.Cursor = 2;
  image.Attribute(2) = 0xC0 | 0x20 | 12;  // tremolo, staccato, duration bits 12
  image.Pitch(2) = 0x80 + 12;             // pitch 12, the other "slower" mark
  LoadCursorNote(e, image);
  EXPECT_EQ(e.NoteDuration, 8);
  EXPECT_EQ(e.NoteTrait, 2);
  EXPECT_EQ(e.NoteTimbre, 3);
  EXPECT_EQ(e.NotePitch, 12);
  EXPECT_EQ(e.NoteTempoShift, -1);
  EXPECT_EQ(e.NoteOctave, 0);
  // The round trip is not byte-exact: mark 2 comes back as 3, and below the duration bits 12 come
  // back as 8.
  StoreNotePitch(e, image);
  EXPECT_EQ(image.Pitch(2), 0xC0 + 12);
  StoreNoteAttributes(e, image);
  EXPECT_EQ(image.Attribute(2), 0xC0 | 0x20 | 8);

  // 63 is the highest pitch code: (63 - 1) / 12 = 5, the last index of OctaveNames.
  image.Pitch(1) = 0x40 | 63;
  e.Cursor = 1;
  LoadCursorNote(e, image);
  EXPECT_EQ(e.NoteTempoShift, 1);
  EXPECT_EQ(e.NoteOctave, 5);
}

TEST(CursorNote, NothingToDecodeWithoutACursorNote) {
  MelodyImage image;
  image.Pitch(1) = 40;
  for (int cursor : {0, 3}) {
    EditorState e;
    e.NoteCount = 2;
    e.Cursor = static_cast<int16_t>(cursor);
    // 7 is a marker. Decoding cursor 0 or 3 would read a zero pitch byte, 34 or 40, and overwrite
    // it with 0.
    e.NotePitch = 7;
    LoadCursorNote(e, image);
    EXPECT_EQ(e.NotePitch, 7) << "cursor " << cursor;
  }
}

std::vector<uint8_t> Header(int count) {
  // 34 bytes end with the count field, which is as far as the acceptance functions read; the tempo
  // is not needed.
  std::vector<uint8_t> h(34, 0);
  WriteSignature(h.data());
  h[32] = static_cast<uint8_t>(count);
  h[33] = static_cast<uint8_t>(count >> 8);
  return h;
}

TEST(AcceptMelodyFile, FollowsTheFileRules) {
  // A 36-byte file has 1 / 2 = 0 notes, so it is refused even when its count field agrees. For
  // 40000 notes the low 16 bits read as -25536; without that wrap the cut to 8192 would match the
  // count field and the file would pass.
  struct Case {
    const char* what;
    int64_t size;
    int count;
    int expect;
  } cases[] = {
      {"exact", 35 + 2 * 10, 10, 10},
      {"one stray byte", 35 + 2 * 10 + 1, 10, 10},
      {"count disagrees", 35 + 2 * 10, 9, 0},
      {"8192 with more notes behind", 35 + 2 * 9000, 8192, 8192},
      {"36 bytes", 36, 0, 0},
      {"36 bytes, count 1", 36, 1, 0},
      {"header only", 35, 0, 0},
      {"shorter than a header", 20, 0, 0},
      {"one note", 37, 1, 1},
      {"past 32767 notes wraps negative", 35 + 2 * 40000, 8192, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AcceptMelodyFile(c.size, Header(c.count).data()), c.expect) << c.what;
  }
}

TEST(AcceptMelodyFile, ChecksTheSignatureButNotBytes30And31) {
  auto h = Header(3);
  h[30] = 0x55;
  h[31] = 0xAA;
  EXPECT_EQ(AcceptMelodyFile(41, h.data()), 3);
  // Covers the length byte and the first, a middle and the last signature character.
  for (int at : {0, 1, 15, 29}) {
    auto bad = Header(3);
    bad[at] ^= 1;
    EXPECT_EQ(AcceptMelodyFile(41, bad.data()), 0) << "byte " << at;
  }
}

TEST(AcceptBlockFile, TakesTheCountWhole) {
  EXPECT_EQ(AcceptBlockFile(35 + 2 * 9000, Header(9000).data()), 9000);
  // AcceptMelodyFile takes this same size and count, because it cuts to 8192 before comparing.
  EXPECT_EQ(AcceptBlockFile(35 + 2 * 9000, Header(8192).data()), 0);
  EXPECT_EQ(AcceptBlockFile(35 + 2 * 4 + 1, Header(4).data()), 4);
  EXPECT_EQ(AcceptBlockFile(36, Header(0).data()), 0);
}

// The notes of the melody as pitches, each note tagged with where it stood.
std::vector<int> Pitches(const MelodyImage& image, int count) {
  std::vector<int> v;
  for (int i = 1; i <= count; ++i) v.push_back(image.Pitch(i));
  return v;
}

TEST(BlockInsertion, MakesRoomAfterTheCursorAndDropsWhatPasses8192) {
  // In the fourth case the total is cut to 8192, so 8192 - 5 - 8000 = 187 of the 190 notes after
  // the cursor move up. In the last case the block fills all the room, so none of the 50 notes
  // after the cursor survive and a failed read leaves 50.
  const struct {
    int count, cursor;
    int64_t n;
    BlockInsertion plan;
  } cases[] = {
      // at, fits, moved, shift, count, count_if_failed, block_end
      {10, 5, 3, {6, 3, 5, 3, 13, 10, 8}},
      {0, 0, 2, {1, 2, 0, 2, 2, 0, 2}},
      {8192, 8192, 1, {8193, 0, 0, 1, 8192, 8192, 8192}},    // nothing fits, nothing moves
      {8190, 8000, 5, {8001, 5, 187, 5, 8192, 8187, 8005}},  // three old notes lost
      {8190, 8189, 5, {8190, 3, 0, 5, 8192, 8189, 8192}},    // the block's end lost too
      {100, 50, 65535, {51, 8142, 0, 8192, 8192, 50, 8192}},
  };
  // BlockInsertion has no equality operator, so the fields are compared as lists, which also
  // prints them all on a failure.
  for (const auto& c : cases) {
    const BlockInsertion p = PlanBlockInsertion(c.count, c.cursor, c.n);
    const BlockInsertion& w = c.plan;
    EXPECT_EQ(
        std::vector<int>({p.at, p.fits, p.moved, p.shift, p.count, p.count_if_failed, p.block_end}),
        std::vector<int>({w.at, w.fits, w.moved, w.shift, w.count, w.count_if_failed, w.block_end}))
        << c.count << " notes, cursor " << c.cursor << ", " << c.n << " in";
  }

  // The gap opened and closed again gives back the melody up to the notes lost.
  MelodyImage image;
  for (int i = 1; i <= 7; ++i) image.Pitch(i) = static_cast<uint8_t>(i);
  // The plan is at = 4, shift = 2, moved = 4: notes 4..7 go to 6..9. The move copies, so 4 and 5
  // still stand in the gap until a block is read over them.
  const BlockInsertion p = PlanBlockInsertion(7, 3, 2);
  OpenBlockGap(p, image);
  EXPECT_EQ(Pitches(image, p.count), (std::vector<int>{1, 2, 3, 4, 5, 4, 5, 6, 7}));
  CloseBlockGap(p, image);
  EXPECT_EQ(Pitches(image, p.count_if_failed), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Cp866, ConvertsTheSystemsTexts) {
  // Being constexpr, the conversion runs during compilation, where an unsupported character would
  // stop the build. The text mixes two- and three-byte UTF-8 sequences and both Cyrillic ranges:
  // U+042F gives 0x80 + 0x1F = 0x9F, while U+044F gives 0xE0 + 0x0F = 0xEF.
  constexpr Text t = Cp866("до│Я┘я");
  ASSERT_EQ(t.length, 6);
  const uint8_t expect[] = {0xA4, 0xAE, 0xB3, 0x9F, 0xD9, 0xEF};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.at(i), expect[i]) << i;
  // Length counts code page bytes, padding space included, not UTF-8 bytes.
  EXPECT_EQ(NoteNames[7].length, 5);
  EXPECT_EQ(DurationNames[8].view(), Cp866("целая").view());
}

}  // namespace
}  // namespace model
