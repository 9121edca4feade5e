// The melody image, the two-byte note, the tables that give the note fields
// their meaning, and the live editor state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cp866.h"
#include "music_driver.h"

namespace model {

// ---------------------------------------------------------------- the image

inline constexpr int kMaxNotes = 8192;
inline constexpr std::size_t kHeaderSize = 35;
inline constexpr std::size_t kImageSize = kHeaderSize + 2 * kMaxNotes;  // 16,419
inline constexpr std::size_t kCountOffset = 32;
inline constexpr std::size_t kTempoOffset = 34;
inline constexpr std::size_t kSignatureFieldSize = 32;

// Byte 0 is its length; bytes 30 and 31 of the field are zero. The driver
// refuses an image without it, so both read the one text.
inline constexpr std::string_view kSignature = musicdrv::kSignature;
static_assert(kSignature.size() == 29);

// The melody exactly as a melody file lays it out; note i (from 1) has its
// attribute byte at 33 + 2i and its pitch byte at 34 + 2i.
struct MelodyImage {
  std::array<uint8_t, kImageSize> bytes{};

  uint8_t& Attribute(int note) { return bytes[33 + 2 * static_cast<std::size_t>(note)]; }
  uint8_t& Pitch(int note) { return bytes[34 + 2 * static_cast<std::size_t>(note)]; }
  uint8_t Attribute(int note) const { return bytes[33 + 2 * static_cast<std::size_t>(note)]; }
  uint8_t Pitch(int note) const { return bytes[34 + 2 * static_cast<std::size_t>(note)]; }
  uint8_t* NoteBytes(int note) { return &bytes[33 + 2 * static_cast<std::size_t>(note)]; }
  const uint8_t* NoteBytes(int note) const {
    return &bytes[33 + 2 * static_cast<std::size_t>(note)];
  }
};

// Writes the signature's length byte and its 29 characters into bytes 0..29.
void WriteSignature(uint8_t* field);
// The 32-byte signature field as every file writer puts it: length byte,
// signature, two zero bytes.
std::array<uint8_t, kSignatureFieldSize> SignatureField();
// Byte 0 is 29 and bytes 1..29 are the signature; bytes 30, 31 are not looked at.
bool SignatureMatches(const uint8_t* field);

// ---------------------------------------------------------------- the note

// Attribute byte: duration bits 0-3, trait 4-5, timbre 6-7. Pitch byte:
// pitch bits 0-5 (0 = rest), tempo mark 6-7.
struct NoteCell {
  uint8_t attribute = 0;
  uint8_t pitch = 0;

  uint8_t DurationCode() const;  // 9..15 read as 8
  uint8_t Trait() const { return (attribute >> 4) & 3; }
  uint8_t Timbre() const { return attribute >> 6; }
  uint8_t PitchCode() const { return pitch & 0x3F; }
  uint8_t TempoMark() const { return pitch >> 6; }
  bool operator==(const NoteCell&) const = default;
};

NoteCell MakeNote(uint8_t duration, uint8_t trait, uint8_t timbre, uint8_t pitch);

inline constexpr uint8_t kMarkNone = 0;
inline constexpr uint8_t kMarkFaster = 1;
inline constexpr uint8_t kMarkSlower = 3;  // 2 is read as slower too

// ---------------------------------------------------------------- tables

// Speaker Hz per pitch code: the driver's own table, so a held key sounds
// as the same note plays back.
using musicdrv::FrequencyTable;

// Note lengths in 1/256 of a whole note; code 7 is 7/8 of a whole, though
// it is shown as 3/4.
inline constexpr std::array<int, 9> DurationTable = {8, 16, 32, 48, 64, 96, 128, 224, 256};
static_assert(
    [] {
      for (std::size_t i = 0; i < DurationTable.size(); ++i)
        if (DurationTable[i] != 8 * musicdrv::NoteUnits[i]) return false;
      return true;
    }(),
    "entry times holds by the lengths the driver plays");

// The selectable initial tempi, quarter notes per minute, numbered 1..46.
inline constexpr std::array<uint8_t, 46> TempoTable = {
    20,  22,  24,  26,  28,  30,  32,  34,  36,  38,  40,  42,  44,  46, 50,  52,
    54,  56,  58,  60,  63,  66,  69,  72,  76,  80,  84,  88,  92,  96, 101, 106,
    108, 112, 116, 120, 126, 132, 138, 145, 156, 169, 184, 203, 225, 253};

inline constexpr std::array<Text, 12> NoteNames = {
    Cp866("до   "), Cp866("до#  "), Cp866("ре   "), Cp866("ре#  "), Cp866("ми   "), Cp866("фа   "),
    Cp866("фа#  "), Cp866("соль "), Cp866("соль#"), Cp866("ля   "), Cp866("ля#  "), Cp866("си   ")};
inline constexpr std::array<Text, 6> OctaveNames = {Cp866("Б-й"), Cp866("М-й"), Cp866("1-й"),
                                                    Cp866("2-й"), Cp866("3-й"), Cp866("4-й")};
inline constexpr std::array<Text, 5> InputOctaveNames = {
    Cp866("Большая"), Cp866("Малая"), Cp866("Первая"), Cp866("Вторая"), Cp866("Третья")};
inline constexpr std::array<Text, 9> DurationNames = {
    Cp866("1/32 "), Cp866("1/16 "), Cp866(" 1/8 "), Cp866("3/16 "), Cp866(" 1/4 "),
    Cp866(" 3/8 "), Cp866(" 1/2 "), Cp866(" 3/4 "), Cp866("целая")};
inline constexpr std::array<Text, 4> TraitNames = {Cp866("non-legato"), Cp866("  legato  "),
                                                   Cp866(" stacatto "), Cp866("glissando ")};
inline constexpr std::array<Text, 4> TimbreNames = {Cp866("  pure   "), Cp866("trembling"),
                                                    Cp866(" hoarse  "), Cp866(" tremolo ")};

// ---------------------------------------------------------------- editor state

// The live values kept beside the image. Note numbers are 1-based; 0 = none.
struct EditorState {
  int16_t NoteCount = 0;
  int16_t Cursor = 0;
  int16_t TopNote = 1;
  int16_t BlockBegin = 0;
  int16_t BlockEnd = 0;
  bool BlockShown = false;
  bool Modified = false;
  bool InsertMode = true;
  uint8_t CurrentTrait = 0;
  uint8_t EffectiveTrait = 0;
  uint8_t CurrentTimbre = 0;
  uint8_t InputOctave = 3;
  uint8_t InitialTempo = 92;
  // The cursor note, decoded; also the working copy a change is written from.
  uint8_t NotePitch = 0;
  uint8_t NoteDuration = 0;
  uint8_t NoteTrait = 0;
  uint8_t NoteTimbre = 0;
  int8_t NoteTempoShift = 0;
  uint8_t NoteOctave = 0;
};

void LoadCursorNote(EditorState& e, const MelodyImage& image);
// Both address note Cursor without a range check.
void StoreNoteAttributes(const EditorState& e, MelodyImage& image);
void StoreNotePitch(const EditorState& e, MelodyImage& image);

// The tempo one step of delta (-1, 0, +1) through TempoTable from `tempo`:
// from the first entry at or above it (the last if none), clamped to the table.
uint8_t StepTempo(uint8_t tempo, int delta);

// The image part of a tempo step: InitialTempo moves by delta, and the header
// becomes a one-note melody at the new tempo so the music driver can be
// handed it whatever NoteCount is.
void ApplyTempoStep(EditorState& e, MelodyImage& image, int delta);

// Brings the header up to date before the image goes to the music driver:
// signature, count = NoteCount, tempo = InitialTempo (bytes 30, 31 untouched).
void RefreshHeader(const EditorState& e, MelodyImage& image);

// ---------------------------------------------------------------- colours

// Paper first, then ink; colour numbers of the adapter's default palette.
struct ColourPair {
  uint16_t background = 0;
  uint16_t foreground = 0;
};

// A note slot's staff lines, note and background.
struct ColourSet {
  uint16_t staff = 0;
  uint16_t note = 0;
  uint16_t background = 0;
};

// Every named colour group; one value for a colour display and one for a
// monochrome one, picked once at start-up.
struct Colours {
  uint16_t KeyLabelColour;
  ColourSet BlockColours, NormalColours, CursorColours;
  ColourPair KeyColours;  // black keys, white keys
  ColourPair PressedKeyColours;
  ColourPair MessageBoxColours, ErrorBoxColours, LabelColours, ValueColours, ItemColours,
      KeyCapColours, CurrentOctaveColours, OctaveColours, PointerColours, HelpColours,
      HelpSelectColours;
};

inline constexpr Colours kColourDisplay = {
    7,      {15, 10, 0}, {7, 14, 0}, {15, 12, 8}, {0, 11}, {7, 3},  {1, 15}, {4, 14}, {7, 4},
    {7, 0}, {7, 0},      {15, 4},    {7, 4},      {8, 7},  {12, 0}, {1, 7},  {4, 14},
};
inline constexpr Colours kMonochromeDisplay = {
    1,       {15, 15, 0}, {1, 1, 0}, {15, 15, 1}, {0, 15}, {1, 1}, {1, 15}, {15, 0}, {1, 0},
    {1, 15}, {1, 0},      {15, 1},   {15, 0},     {1, 0},  {1, 0}, {0, 1},  {1, 15},
};

// ---------------------------------------------------------------- file rules

// The number of notes to read from a melody file of `file_size` bytes whose
// first 34 bytes are `header`, or 0 when the file is not accepted. The count
// may be cut to 8192 for a longer file whose count field says 8192.
int AcceptMelodyFile(int64_t file_size, const uint8_t* header);
// The same for a block file: the count is not limited before the comparison.
int64_t AcceptBlockFile(int64_t file_size, const uint8_t* header);

// Where the n notes of a block file go when they are read in after note
// `cursor` of a melody of `count` notes (0 <= cursor <= count, no cursor
// only in an empty melody). The melody keeps at most 8192 notes: the notes
// after the cursor that would pass it are lost, and so is the end of the
// block itself when the cursor is near the end.
struct BlockInsertion {
  int at = 0;               // the block's first note: the file's notes are read to here
  int fits = 0;             // how many of the file's notes are read
  int moved = 0;            // how many notes after the cursor move up to make room
  int shift = 0;            // and how far
  int count = 0;            // the note count with the block in
  int count_if_failed = 0;  // the note count once a failed read is taken back
  int block_end = 0;        // the block's last note
};
BlockInsertion PlanBlockInsertion(int count, int cursor, int64_t n);
// Moves the notes after the cursor up, out of the block's way.
void OpenBlockGap(const BlockInsertion& plan, MelodyImage& image);
// Moves them back, when the block could not be read.
void CloseBlockGap(const BlockInsertion& plan, MelodyImage& image);

}  // namespace model
