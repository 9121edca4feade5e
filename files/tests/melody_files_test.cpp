#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box_text.h"
#include "convert.h"
#include "dialogs.h"
#include "editor_harness.h"
#include "files.h"
#include "score.h"
#include "sim.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using editor_harness::Editor;

TEST(MelodyFiles, SaveAndLoadRoundTripByteForByte) {
  Editor ed({.temp_dir = true});
  ed.Run(
      "tap E R T\nhold Y 300\nwait 50\ntap GrayPlus\nwait 50\ntap F2\nwait 50\ntype song\ntap "
      "Enter\nwait 50\n");
  const std::string saved = ed.File("SONG.MUS");
  ASSERT_EQ(saved.size(), 35u + 2 * 4) << "the name as typed, in capitals, with .MUS";
  EXPECT_EQ(saved.substr(0, 30), std::string("\x1dMade by Sonatrix. Version 3.0"));
  EXPECT_EQ(static_cast<uint8_t>(saved[32]), 4);
  EXPECT_EQ(static_cast<uint8_t>(saved[34]), 96) << "the initial tempo after Gray +";
  EXPECT_FALSE(ed.p.editor.Modified);

  Editor other({.temp_dir = true});
  fs::copy_file(ed.dir / "SONG.MUS", other.dir / "SONG.MUS");
  other.Run("tap F3\nwait 50\ntype song.mus\ntap Enter\nwait 50\n");
  EXPECT_EQ(other.p.editor.NoteCount, 4);
  EXPECT_EQ(other.p.editor.InitialTempo, 96);
  EXPECT_EQ(other.p.editor.Cursor, 1);
  // F2 now offers the loaded name and writes over it without asking.
  other.Run("tap F2\nwait 50\ntap Enter\nwait 50\n");
  EXPECT_EQ(other.File("SONG.MUS"), saved);
}

TEST(MelodyFiles, TheNameBoxAfterTheOfferedSaveStaysADialog) {
  // F3 with unsaved changes: yes, save, and then the name to load is typed
  // with letters that are piano keys too; they must not enter notes.
  Editor ed({.temp_dir = true});
  ed.Run(
      "hold E 100\nwait 50\ntap F2\nwait 50\ntype we\ntap Enter\nwait 50\n"
      "hold R 100\nwait 50\ntap F3\nwait 50\ntap Y\nwait 50\ntap Enter\nwait 50\n"
      "type we\ntap Enter\nwait 100\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 2) << "the file's two notes and no more";
  EXPECT_FALSE(ed.p.editor.Modified);
  EXPECT_TRUE(ed.p.MainLoopActive);
}

TEST(MelodyFiles, EscInTheNameBoxKeepsTheTypedNameForNextTime) {
  struct Case {
    const char* keys;
    std::string FileState::*name;
  } cases[] = {
      {"tap F3", &FileState::MelodyFileName},
      {"press LAlt\ntap F3\nrelease LAlt", &FileState::BlockFileName},
  };
  for (const auto& c : cases) {
    Editor ed({.temp_dir = true});
    ed.Run(std::string(c.keys) + "\nwait 50\ntype abc\ntap Esc\nwait 50\n");
    EXPECT_EQ(ed.p.files.*c.name, "ABC") << c.keys;
  }
}

TEST(MelodyFiles, ABadFileLeavesAnEmptyMelody) {
  Editor ed({.temp_dir = true});
  std::ofstream(ed.dir / "JUNK.MUS", std::ios::binary) << "not a melody at all, not at all";
  ed.Run(
      "tap E R\nwait 50\ntap F3\nwait 50\ntap N\nwait 50\ntype junk\ntap Enter\nwait 50\ntap "
      "Esc\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 0);
  EXPECT_EQ(ed.p.editor.Cursor, 0);
  EXPECT_FALSE(ed.p.editor.Modified);
  EXPECT_TRUE(ed.p.MainLoopActive);
}

TEST(MelodyFiles, QuitAsksFirstWhenThereAreUnsavedChanges) {
  Editor ed({.temp_dir = true});
  EXPECT_FALSE(ed.Run("tap E\nwait 50\ntap F10\nwait 50\ntap Esc\nwait 50\n"))
      << "Esc returns to the editor";
  EXPECT_EQ(ed.p.editor.NoteCount, 1);
  EXPECT_TRUE(ed.Run("tap F10\nwait 50\ntap N\nwait 50\n")) << "N quits without saving";
  EXPECT_TRUE(fs::is_empty(ed.dir));
}

TEST(MelodyFiles, AFailedSaveShowsTheErrorAndCanBeTriedAgain) {
  Editor ed({.temp_dir = true});
  // A name in a directory that does not exist counts as existing, so the
  // overwrite question comes first; then the error box, left with Esc.
  ed.Run(
      "tap E\nwait 50\ntap F2\nwait 50\ntype nodir\\x\ntap Enter\nwait 50\ntap Y\nwait 50\n"
      "tap Esc\nwait 50\n");
  EXPECT_EQ(ed.p.files.IoCode, 3) << "a directory that does not exist";
  EXPECT_TRUE(ed.p.editor.Modified) << "a failed save leaves Modified as it was";
  EXPECT_TRUE(ed.p.MainLoopActive);
  fs::create_directory(ed.dir / "NODIR");
  ed.Run("tap F2\nwait 50\ntap Enter\nwait 50\n");
  EXPECT_EQ(ed.p.files.IoCode, 0);
  EXPECT_EQ(ed.File("NODIR/X.MUS").size(), 37u) << "the name tried before is offered again";
  EXPECT_FALSE(ed.p.editor.Modified);
}

std::string MelodyBytes(const std::vector<uint8_t>& pitches, uint8_t tempo = 120) {
  std::string s = "\x1dMade by Sonatrix. Version 3.0";
  s += std::string(2, '\0');
  s += static_cast<char>(pitches.size());
  s += static_cast<char>(pitches.size() >> 8);
  s += static_cast<char>(tempo);
  for (uint8_t p : pitches) {
    s += '\x04';
    s += static_cast<char>(p);
  }
  return s;
}

// A chord, then a note, then one below the editor's lowest: 120 beats a
// minute, 96 ticks a beat.
const std::string kMidi = [] {
  const uint8_t bytes[] = {'M', 'T',  'h',  'd', 0,   0,    0,  6, 0,  0,    0,    1,  0,
                           96,  'M',  'T',  'r', 'k', 0,    0,  0, 36, 0,    0x90, 60, 80,
                           0,   0x90, 67,   80,  96,  0x80, 60, 0, 0,  0x80, 67,   0,  // c4 with g4
                           0,   0x90, 64,   80,  48,  0x80, 64, 0,                     // e4
                           0,   0x90, 21,   80,  48,  0x80, 21, 0,                     // a0
                           0,   0xFF, 0x2F, 0};
  return std::string(std::begin(bytes), std::end(bytes));
}();

// A name that was only tried (cancelled, or the file would not load) is
// offered again, but saving under it asks before the file is replaced.
TEST(MelodyFiles, ANameOnlyTriedIsNeverSavedOverWithoutAsking) {
  struct Case {
    const char* file;
    std::string content;
    const char* keys;
  } cases[] = {
      {"OLD.MUS", MelodyBytes({30}),
       "tap F3\nwait 50\ntype old\ntap Esc\nwait 50\n"
       "tap E\nwait 50\ntap F2\nwait 50\ntap Enter\nwait 50\n"},
      {"BAD.MUS", "not a melody",
       "tap F3\nwait 50\ntype bad\ntap Enter\nwait 50\ntap Esc\n"
       "wait 50\ntap E\nwait 50\ntap F2\nwait 50\ntap Enter\nwait 50\n"},
      {"OLD.MUS", MelodyBytes({30}),
       "press LAlt\ntap F3\nrelease LAlt\nwait 50\ntype old\ntap Esc\nwait 50\ntap E\nwait 50\n"
       "press LAlt\ntap F4 F5 F2\nrelease LAlt\nwait 50\ntap Enter\nwait 50\n"},
  };
  for (const auto& c : cases) {
    Editor ed({.temp_dir = true});
    std::ofstream(ed.dir / c.file, std::ios::binary) << c.content;
    bool asked = false;
    ed.Run(std::string(c.keys) + "tap N\nwait 50\ntap Esc\nwait 50\n",
           {{editor_harness::NearEnd(c.keys),
             [&] { asked = !ed.p.MainLoopActive && ed.p.files.box_saved; }}});
    EXPECT_TRUE(asked) << "the overwrite question: " << c.keys;
    EXPECT_EQ(ed.File(c.file), c.content) << c.keys;
    EXPECT_TRUE(ed.p.MainLoopActive);
  }
}

// An empty melody has nothing to save: F2 opens no box and writes nothing,
// not even over the song the remembered name stands for.
TEST(MelodyFiles, F2OnAnEmptyMelodyWritesNothing) {
  {
    Editor ed({.temp_dir = true});
    ed.Run("tap F2\nwait 50\ntype ab\ntap Enter\nwait 100\n");
    EXPECT_TRUE(fs::is_empty(ed.dir)) << "no box took the name";
  }
  Editor ed({.temp_dir = true});
  ed.Run("tap E\nwait 50\ntap F2\nwait 50\ntype ab\ntap Enter\nwait 50\n");
  const std::string saved = ed.File("AB.MUS");
  ASSERT_EQ(saved.size(), 37u);
  ed.Run("press LCtrl\ntap F3\nrelease LCtrl\nwait 50\ntap F2\nwait 50\ntap Enter\nwait 100\n");
  EXPECT_EQ(ed.File("AB.MUS"), saved) << "the saved song stays";
}

// A file a host was given (a command line, a dropped file) loads as F3
// with its name typed would, the question about unsaved changes first.
TEST(MelodyFiles, AHostsRequestLoadsAsF3Would) {
  Editor ed({.temp_dir = true});
  std::ofstream(ed.dir / "SONG.MUS", std::ios::binary) << MelodyBytes({30, 31});
  ed.m.PostRequest({platform::HostRequest::kLoadMelody, "SONG.MUS"});
  ed.Run("wait 100\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 2);
  EXPECT_FALSE(ed.p.editor.Modified);
  EXPECT_EQ(ed.p.files.MelodyFileName, "SONG.MUS");

  ed.Run("tap E\nwait 50\n");
  ed.m.PostRequest({platform::HostRequest::kLoadMelody, "SONG.MUS"});
  ed.Run("wait 100\ntap Esc\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 3) << "Esc at the question keeps the melody";
  EXPECT_TRUE(ed.p.editor.Modified);

  // A melody's bytes (a shared link) load the same way, as one undo step:
  // a note entered after it goes back alone, to what was loaded.
  const std::string shared = MelodyBytes({40, 41, 42, 43});
  ed.m.PostRequest({platform::HostRequest::kLoadMelodyBytes, "",
                    std::vector<uint8_t>(shared.begin(), shared.end())});
  ed.Run("wait 100\ntap N\nwait 100\ntap E\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 5);
  ed.Run("press LAlt\ntap Backspace\nrelease LAlt\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 4);
  EXPECT_EQ(ed.p.image->Pitch(1), 40);
  EXPECT_FALSE(ed.p.editor.Modified) << "back at what the link loaded";

  ed.m.PostRequest({platform::HostRequest::kLoadMelody, "NONE.MUS"});
  ed.Run("wait 100\ntap N\nwait 50\ntap Esc\nwait 50\n");
  EXPECT_EQ(ed.p.files.IoCode, 2) << "a missing file shows the error box";
  EXPECT_TRUE(ed.p.MainLoopActive);
}

TEST(BlockFiles, ReadInsertsAfterTheCursorAndBecomesTheBlock) {
  Editor ed({.temp_dir = true});
  std::ofstream(ed.dir / "B.MUS", std::ios::binary) << MelodyBytes({40, 41, 42}, 30);
  for (int i = 1; i <= 10; ++i) score::StoreNote(ed.p, {4, static_cast<uint8_t>(i)});
  ed.p.editor.Cursor = 5;
  ed.Run("press LAlt\ntap F3\nrelease LAlt\nwait 50\ntype b\ntap Enter\nwait 50\n");
  ASSERT_EQ(ed.p.editor.NoteCount, 13);
  std::vector<int> pitches;
  for (int i = 1; i <= 13; ++i) pitches.push_back(ed.p.image->Pitch(i));
  EXPECT_EQ(pitches, (std::vector<int>{1, 2, 3, 4, 5, 40, 41, 42, 6, 7, 8, 9, 10}));
  EXPECT_EQ(ed.p.editor.BlockBegin, 6);
  EXPECT_EQ(ed.p.editor.BlockEnd, 8);
  EXPECT_TRUE(ed.p.editor.BlockShown);
  EXPECT_EQ(ed.p.editor.Cursor, 5);
  EXPECT_EQ(ed.p.editor.InitialTempo, 92) << "a block's tempo byte has no effect";
  EXPECT_TRUE(ed.p.editor.Modified);

  // Written back, the block is a file of its own.
  ed.Run("press LAlt\ntap F2\nrelease LAlt\nwait 50\ntype c\ntap Enter\nwait 50\n");
  EXPECT_EQ(ed.File("C.MUS"), MelodyBytes({40, 41, 42}, 92));
}

TEST(BlockFiles, ReadIntoAnEmptyMelody) {
  Editor ed({.temp_dir = true});
  std::ofstream(ed.dir / "B.MUS", std::ios::binary) << MelodyBytes({30, 31});
  ed.Run("press LAlt\ntap F3\nrelease LAlt\nwait 50\ntype b\ntap Enter\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 2);
  EXPECT_EQ(ed.p.editor.Cursor, 1);
  EXPECT_EQ(ed.p.editor.BlockBegin, 1);
  EXPECT_EQ(ed.p.editor.BlockEnd, 2);
}

TEST(ComFiles, ThePlayerFollowedByTheMelodyFile) {
  Editor ed({.temp_dir = true});
  ed.Run(
      "tap E R T\nwait 50\ntap F2\nwait 50\ntype song\ntap Enter\nwait 50\n"
      "press LCtrl\ntap F4\nrelease LCtrl\nwait 50\ntap Enter\nwait 50\n");
  const std::string com = ed.File("SONG.COM");
  ASSERT_EQ(com.size(), 1587u + 2 * 3) << "SONG.MUS gives SONG.COM";
  EXPECT_EQ(com.substr(1552), ed.File("SONG.MUS"));
  EXPECT_EQ(static_cast<uint8_t>(com[0]), 0xE9) << "the player starts with its jump";
  EXPECT_EQ(ed.p.files.MelodyFileName, "SONG.MUS") << "the melody's name stays";
  for (const char* typed : {"waltz", "waltz.mus", "waltz.xyz"}) {
    ed.p.editor.Modified = true;
    const bool exists = fs::exists(ed.dir / "WALTZ.COM");
    ed.Run(std::string("press LCtrl\ntap F4\nrelease LCtrl\nwait 50\ntype ") + typed +
           "\ntap Enter\nwait 50\n" + (exists ? "tap Y\nwait 50\n" : ""));
    EXPECT_EQ(ed.File("WALTZ.COM").size(), 1593u) << typed;
    EXPECT_FALSE(ed.p.editor.Modified) << typed;
  }
  EXPECT_FALSE(fs::exists(ed.dir / "WALTZ.MUS"));
  // The question comes even for the offered name.
  ed.Run(
      "press LCtrl\ntap F4\nrelease LCtrl\nwait 50\ntap Enter\nwait 50\ntap N\nwait 50\ntap "
      "Esc\nwait 50\n");
  EXPECT_TRUE(ed.p.MainLoopActive);
}

// An exported melody is never lost to editing: F3 and Alt+F3 read the
// melody back out of a program Ctrl+F4 made; any other program is a file of
// the wrong structure.
TEST(ComFiles, TheEditorsOwnProgramReadsBackAndNoOtherDoes) {
  Editor ed({.temp_dir = true});
  ed.Run(
      "tap E R T\nwait 50\npress LCtrl\ntap F4\nrelease LCtrl\nwait 50\ntype tune\n"
      "tap Enter\nwait 50\n");
  const std::string com = ed.File("TUNE.COM");
  ASSERT_EQ(com.size(), 1593u);
  const std::string notes(reinterpret_cast<const char*>(ed.p.image->NoteBytes(1)), 6);

  ed.Run(
      "press LCtrl\ntap F3\nrelease LCtrl\nwait 50\ntap F3\nwait 50\ntype tune.com\n"
      "tap Enter\nwait 50\n");
  EXPECT_EQ(ed.p.files.IoCode, 0);
  ASSERT_EQ(ed.p.editor.NoteCount, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ed.p.image->NoteBytes(1)), 6), notes);
  EXPECT_FALSE(ed.p.editor.Modified);

  ed.Run("press LAlt\ntap F3\nrelease LAlt\nwait 50\ntype tune.com\ntap Enter\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 6) << "read as a block after the cursor";

  std::string foreign = com;
  foreign[100] = static_cast<char>(foreign[100] ^ 1);  // not quite our player
  std::ofstream(ed.dir / "OTHER.COM", std::ios::binary) << foreign;
  std::ofstream(ed.dir / "SHORT.COM", std::ios::binary) << com.substr(0, 1552 + 20);
  // Our player with a MIDI file behind it is still a program.
  std::ofstream(ed.dir / "TAIL.COM", std::ios::binary) << com.substr(0, 1552) + kMidi;
  for (const char* name : {"other.com", "short.com", "tail.com"}) {
    // Only the first asks about the unsaved block; a failed load leaves nothing to save.
    const std::string answer = ed.p.editor.Modified ? "tap N\nwait 50\n" : "";
    ed.Run("tap F3\nwait 50\n" + answer + "type " + name +
           "\ntap Enter\nwait 50\ntap Esc\nwait 50\n");
    EXPECT_EQ(ed.p.files.IoCode, 1) << name << ": the structure error, as before";
    EXPECT_EQ(ed.p.editor.NoteCount, 0) << name;
  }
}

// F3 reads a ringtone, MIDI or PLAY program by its content and says what
// the import did; F2 writes another format when the name asks for it, and
// the melody stays unsaved.
TEST(OtherFormats, F3ReadsThemAndF2WritesThem) {
  Editor ed({.temp_dir = true});
  std::ofstream(ed.dir / "TUNE.RTX") << "tune:d=4,o=5,b=120:c,e,g";
  bool reported = false;
  const std::string load = "tap F3\nwait 50\ntype tune.rtx\ntap Enter\nwait 100\n";
  ed.Run(load + "tap Enter\nwait 50\n", {{editor_harness::NearEnd(load), [&] {
                                            reported = !ed.p.MainLoopActive && ed.p.files.box_saved;
                                          }}});
  EXPECT_TRUE(reported) << "the import report waits for a key";
  EXPECT_EQ(ed.p.files.IoCode, 0);
  ASSERT_GE(ed.p.editor.NoteCount, 3);
  // By sound: c5 is 523 Hz, the pitch code the editor shows as ля#.
  EXPECT_EQ(ed.p.image->Pitch(1) & 0x3F, 35);
  EXPECT_TRUE(ed.p.MainLoopActive);

  ed.Run("tap E\nwait 50\ntap F2\nwait 50\ntype out.mid\ntap Enter\nwait 100\n");
  EXPECT_EQ(ed.File("OUT.MID").substr(0, 4), "MThd");
  EXPECT_TRUE(ed.p.editor.Modified) << "a MIDI file is no melody file";
  ed.Run("tap F2\nwait 50\ntype out.wav\ntap Enter\nwait 300\n");
  EXPECT_EQ(ed.File("OUT.WAV").substr(0, 4), "RIFF");
  ed.Run(
      "tap Home\npress LAlt\ntap F4\nrelease LAlt\ntap Right\npress LAlt\ntap F5 F2\n"
      "release LAlt\nwait 50\ntype two.rtx\ntap Enter\nwait 100\n");
  const std::string ringtone = ed.File("TWO.RTX");
  EXPECT_EQ(ringtone.substr(0, 4), "TWO:") << "the block's two notes as a ringtone: " << ringtone;

  std::ofstream(ed.dir / "JUNK.MID") << "MThd but nothing a reader could use";
  ed.Run("tap F3\nwait 50\ntap N\nwait 50\ntype junk.mid\ntap Enter\nwait 50\ntap Esc\nwait 50\n");
  EXPECT_EQ(ed.p.files.IoCode, 1) << "the structure error";
  EXPECT_TRUE(ed.p.MainLoopActive);
}

// A melody of `count` notes, each pitch its place (wrapping past 63).
std::vector<uint8_t> Numbered(int count) {
  std::vector<uint8_t> pitches;
  for (int i = 0; i < count; ++i) pitches.push_back(static_cast<uint8_t>(1 + i % 63));
  return pitches;
}

std::vector<model::NoteCell> Notes(const Program& p) {
  std::vector<model::NoteCell> notes;
  for (int i = 1; i <= p.editor.NoteCount; ++i)
    notes.push_back({p.image->Attribute(i), p.image->Pitch(i)});
  return notes;
}

// Alt+F3 reads another format as F3 does and puts its notes in at the
// cursor as a block file's: the melody's tempo stays, the box says what the
// import did, one undo takes it all back, and the source is not written
// over without a question.
TEST(OtherFormats, AltF3InsertsThemAfterTheCursor) {
  struct Case {
    const char* file;
    std::string bytes;
    convert::Format format;
    int notes;          // of the melody before
    const char* moves;  // to the cursor
    int cursor;
    const char* report;
  } cases[] = {
      {"PART.RTX", "part:d=8,o=6,b=180:c,e,g,4c7", convert::Format::kRtttl, 6, "tap Right Right", 3,
       "Нот 4, взято 4, аккордов 0, на октаву 0, ошибка до 4 мс"},
      {"PART.MID", kMidi, convert::Format::kMidi, 6, "tap Right Right", 3,
       "Нот 4, взято 3, аккордов 1, на октаву 1, ошибка до 5 мс"},
      // The melody keeps 8192 notes: the last note and the end of the
      // ringtone are lost, as a block file's would be.
      {"PART.RTX", "part:d=8,o=6,b=180:c,e,g,4c7", convert::Format::kRtttl, 8190,
       "press LCtrl\ntap PgDn\nrelease LCtrl\ntap Left", 8189,
       "Нот 4, взято 4, аккордов 0, на октаву 0, ошибка до 4 мс, обрезано"},
  };
  for (const Case& c : cases) {
    Editor ed({.temp_dir = true});
    std::ofstream(ed.dir / "SONG.MUS", std::ios::binary) << MelodyBytes(Numbered(c.notes), 120);
    std::ofstream(ed.dir / c.file, std::ios::binary) << c.bytes;
    ed.Run("tap F3\nwait 50\ntype song\ntap Enter\nwait 100\n" + std::string(c.moves) +
           "\nwait 50\n");
    ASSERT_EQ(ed.p.editor.Cursor, c.cursor) << c.file;
    const std::vector<model::NoteCell> before = Notes(ed.p);

    const auto imported = convert::Import(
        std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.format);
    ASSERT_TRUE(imported.ok());
    const auto& in = imported.value().melody.notes;
    ASSERT_NE(imported.value().melody.tempo, 120) << "the source's own tempo differs";
    std::vector<model::NoteCell> expected(before.begin(), before.begin() + c.cursor);
    expected.insert(expected.end(), in.begin(), in.end());
    expected.insert(expected.end(), before.begin() + c.cursor, before.end());
    expected.resize(std::min<std::size_t>(expected.size(), model::kMaxNotes));

    const std::string read = std::string("press LAlt\ntap F3\nrelease LAlt\nwait 50\ntype ") +
                             c.file + "\ntap Enter\nwait 100\n";
    bool reported = false;
    ed.Run(read + "tap Enter\nwait 50\n",
           {{editor_harness::NearEnd(read), [&] {
               reported = !ed.p.MainLoopActive &&
                          box_text::Shows(ed.m.video(), ed.p, ed.c().MessageBoxColours,
                                          model::Cp866(std::string(c.report)));
             }}});
    EXPECT_TRUE(reported) << c.file << ": the box says " << c.report;
    EXPECT_TRUE(ed.p.MainLoopActive);
    EXPECT_EQ(ed.p.files.IoCode, 0);
    const std::vector<model::NoteCell> after = Notes(ed.p);
    EXPECT_TRUE(after == expected) << c.file << ": " << after.size() << " notes";
    EXPECT_EQ(ed.p.editor.Cursor, c.cursor) << c.file;
    EXPECT_TRUE(ed.p.editor.BlockShown);
    EXPECT_EQ(ed.p.editor.BlockBegin, c.cursor + 1);
    EXPECT_EQ(ed.p.editor.BlockEnd,
              std::min<int>(c.cursor + static_cast<int>(in.size()), model::kMaxNotes));
    EXPECT_EQ(ed.p.editor.InitialTempo, 120) << c.file << ": the melody's tempo stays";
    EXPECT_TRUE(ed.p.editor.Modified);

    // Alt+F2 offers the source's name and asks before replacing it.
    const std::string write = "press LAlt\ntap F2\nrelease LAlt\nwait 50\ntap Enter\nwait 100\n";
    bool asked = false;
    ed.Run(write + "tap N\nwait 50\ntap Esc\nwait 50\n",
           {{editor_harness::NearEnd(write),
             [&] { asked = !ed.p.MainLoopActive && ed.p.files.box_saved; }}});
    EXPECT_TRUE(asked) << c.file;
    EXPECT_EQ(ed.File(c.file), c.bytes) << c.file;

    ed.Run("press LAlt\ntap Backspace\nrelease LAlt\nwait 50\n");
    EXPECT_TRUE(Notes(ed.p) == before) << c.file << ": one undo takes the read back";
    EXPECT_FALSE(ed.p.editor.Modified) << c.file;
  }
}

// A file Alt+F3 cannot read shows the structure error and leaves the melody
// and its block as they were.
TEST(OtherFormats, AltF3OnABadFileChangesNothing) {
  struct Case {
    const char* file;
    const char* bytes;
  } cases[] = {
      {"JUNK.MID", "MThd but nothing a reader could use"},
      {"EMPTY.RTX", "empty:d=4,o=5,b=120:"},
  };
  for (const Case& c : cases) {
    Editor ed({.temp_dir = true});
    std::ofstream(ed.dir / "SONG.MUS", std::ios::binary) << MelodyBytes(Numbered(6), 120);
    std::ofstream(ed.dir / c.file, std::ios::binary) << c.bytes;
    ed.Run(
        "tap F3\nwait 50\ntype song\ntap Enter\nwait 100\ntap Right\npress LAlt\ntap F4\n"
        "release LAlt\ntap Right\npress LAlt\ntap F5\nrelease LAlt\nwait 50\n");
    const std::vector<model::NoteCell> before = Notes(ed.p);
    const model::EditorState state = ed.p.editor;
    const std::string read = std::string("press LAlt\ntap F3\nrelease LAlt\nwait 50\ntype ") +
                             c.file + "\ntap Enter\nwait 100\n";
    bool shown = false;
    ed.Run(read + "tap Esc\nwait 50\n", {{editor_harness::NearEnd(read), [&] {
                                            shown = box_text::Shows(ed.m.video(), ed.p,
                                                                    ed.c().ErrorBoxColours,
                                                                    dialogs::IoMessage(1));
                                          }}});
    EXPECT_TRUE(shown) << c.file << ": the error box";
    EXPECT_EQ(ed.p.files.IoCode, 1) << c.file;
    EXPECT_TRUE(ed.p.MainLoopActive);
    EXPECT_TRUE(Notes(ed.p) == before) << c.file;
    EXPECT_EQ(ed.p.editor.NoteCount, state.NoteCount) << c.file;
    EXPECT_EQ(ed.p.editor.Cursor, state.Cursor) << c.file;
    EXPECT_EQ(ed.p.editor.BlockBegin, state.BlockBegin) << c.file;
    EXPECT_EQ(ed.p.editor.BlockEnd, state.BlockEnd) << c.file;
    EXPECT_EQ(ed.p.editor.BlockShown, state.BlockShown) << c.file;
    EXPECT_FALSE(ed.p.editor.Modified) << c.file;
  }
}

TEST(MelodyFiles, LoadFollowsTheFileRules) {
  struct Case {
    const char* what;
    std::string bytes;
    int notes;      // 0: refused, the melody empty
    int tempo = 0;  // after normalising
  };
  std::string big = MelodyBytes({}, 92);
  big[32] = 0x00;
  big[33] = 0x20;  // 8192
  big += std::string(2 * 9000, '\x04');
  const Case cases[] = {
      {"tempo 100 becomes 101", MelodyBytes({30, 31}, 100), 2, 101},
      {"one stray byte", MelodyBytes({30, 31}) + "x", 2, 120},
      {"8192 and more notes behind", big, 8192, 92},
      {"36 bytes", MelodyBytes({}).substr(0, 35) + "x", 0},
      {"count disagrees", MelodyBytes({30, 31}).substr(0, 37), 0},
  };
  for (const Case& c : cases) {
    Editor ed({.temp_dir = true});
    std::ofstream(ed.dir / "IN.MUS", std::ios::binary) << c.bytes;
    ed.Run("tap F3\nwait 30\ntype in\ntap Enter\nwait 30\ntap Esc\nwait 30\n");
    EXPECT_EQ(ed.p.editor.NoteCount, c.notes) << c.what;
    if (c.notes > 0) {
      EXPECT_EQ(ed.p.editor.InitialTempo, c.tempo) << c.what;
      EXPECT_EQ(ed.p.files.IoCode, 0) << c.what;
    } else {
      EXPECT_EQ(ed.p.files.IoCode, 1) << c.what << ": \"Неверная структура файла\"";
    }
  }
}

}  // namespace
}  // namespace files
