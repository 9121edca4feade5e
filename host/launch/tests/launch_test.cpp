/*
 * Tests the choice of drive C:, the DOS names of host files and the loading that follows. The
 * first tests call the naming and planning functions on a temporary directory tree and compare
 * names and messages. The later ones pass a file to a whole editor, let it run, and check the note
 * count and the modified flag, since each melody has a different number of notes. Requests are
 * just posted, so the editor has to run before their effect can be seen.
 */
#include "launch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "editor_harness.h"

namespace launch {
namespace {

namespace fs = std::filesystem;

// Builds a melody file: the signature after its length byte (0x1d is 29), two zero bytes, the
// count, one more byte, then two bytes for each pitch. The count is written as one byte and a
// zero, so the list must stay below 256 pitches.
std::string MelodyBytes(std::initializer_list<uint8_t> pitches) {
  std::string s = "\x1dMade by Sonatrix. Version 3.0";
  s += std::string(2, '\0');
  s += static_cast<char>(pitches.size());
  s += '\0';
  s += static_cast<char>(120);
  for (const uint8_t p : pitches) {
    s += '\x04';
    s += static_cast<char>(p);
  }
  return s;
}

struct Tree {
  // The process id in the name keeps test runs going on at the same time apart.
  fs::path top = fs::temp_directory_path() / ("sonatrix-launch-" + std::to_string(::getpid()));
  Tree() {
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(top);
    fs::create_directories(top / "c" / "tunes");
    fs::create_directories(top / "elsewhere");
  }
  ~Tree() { fs::remove_all(top); }
  fs::path Put(const std::string& rel, const std::string& bytes = MelodyBytes({30})) const {
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    // The directory must already exist.
    std::ofstream(top / rel, std::ios::binary) << bytes;
    return top / rel;
  }
};

TEST(Launch, DosNamesForFilesBeneathTheDriveAndWhyOthersHaveNone) {
  Tree t;
  t.Put("c/song.mus");
  t.Put("c/tunes/Waltz.MUS");
  t.Put("c/my song.mus");
  t.Put("c/longername.mus");
  t.Put("c/ümlaut.mus");
  // This pair needs a file system that tells case apart; elsewhere both names would be one file.
  t.Put("c/two.mus");
  t.Put("c/TWO.MUS");
  t.Put("elsewhere/far.mus");
  // The link lies beneath the drive but its target does not, so it must be refused.
  fs::create_symlink(t.top / "elsewhere" / "far.mus", t.top / "c" / "link.mus");
  const platform::DosFiles dos(t.top / "c");
  struct Case {
    std::string file;
    std::string name;   // expected DOS name, or ""
    std::string error;  // a part of the message when there is none
  } cases[] = {
      {"c/song.mus", "SONG.MUS", ""},
      {"c/tunes/Waltz.MUS", "TUNES\\WALTZ.MUS", ""},
      {"c/tunes/../song.mus", "SONG.MUS", ""},
      {"c/my song.mus", "", "DOS cannot name it"},
      {"c/longername.mus", "", "DOS cannot name it"},
      {"c/ümlaut.mus", "", "DOS cannot name it"},
      {"elsewhere/far.mus", "", "is not on drive C:"},
      {"c/link.mus", "", "is not on drive C:"},
      {"c/none.mus", "", "no such file"},
      {"c/tunes", "", "is not a file"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(DosNameFor(dos, t.top / c.file, error), c.name) << c.file;
    if (!c.error.empty()) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
    }
  }
  // Of two names that differ only in case, DOS reaches one; the other is
  // refused rather than mistaken for it.
  std::string lower_error, upper_error;
  const std::string lower = DosNameFor(dos, t.top / "c/two.mus", lower_error);
  const std::string upper = DosNameFor(dos, t.top / "c/TWO.MUS", upper_error);
  // Exactly one of the two is refused. Which one is left open, as it depends on the file the drive
  // finds first.
  EXPECT_EQ(lower.empty() + upper.empty(), 1) << lower_error << upper_error;
  EXPECT_NE((lower_error + upper_error).find("answers to the name TWO.MUS"), std::string::npos);
}

TEST(Launch, TheCommandLineChoosesDriveCAndTheFirstMelody) {
  Tree t;
  t.Put("c/tunes/waltz.mus");
  t.Put("elsewhere/far.mus");
  struct Case {
    std::string dir, file;
    bool ok;
    fs::path root;  // relative to the tree, when ok
    std::string name;
  } cases[] = {
      {"", "c/tunes/waltz.mus", true, "c/tunes", "WALTZ.MUS"},
      {"c", "c/tunes/waltz.mus", true, "c", "TUNES\\WALTZ.MUS"},
      {"c", "", true, "c", ""},
      {"c", "elsewhere/far.mus", false, "", ""},
      {"c/none", "", false, "", ""},
      {"", "c/none.mus", false, "", ""},
  };
  for (const Case& c : cases) {
    Start start;
    std::string error;
    // An empty argument has to stay empty: joined to the tree's path it would name the tree
    // itself.
    const std::string dir = c.dir.empty() ? "" : (t.top / c.dir).string();
    const std::string file = c.file.empty() ? "" : (t.top / c.file).string();
    ASSERT_EQ(PlanStart(dir, file, start, error), c.ok) << c.dir << " " << c.file << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    // Compared as directories and not as text, since one directory can be spelled in several ways.
    EXPECT_TRUE(fs::equivalent(start.root, t.top / c.root)) << start.root;
    EXPECT_EQ(start.dos_name, c.name);
  }
}

// `sonatrix FILE`: drive C: is the file's directory, the melody is loaded.
TEST(Launch, AFileOnTheCommandLineStartsLoaded) {
  Tree t;
  t.Put("c/tunes/waltz.mus", MelodyBytes({30, 31, 32}));
  Start start;
  std::string error;
  ASSERT_TRUE(PlanStart("", (t.top / "c/tunes/waltz.mus").string(), start, error)) << error;
  editor_harness::Editor ed;
  // Sets the drive and posts the request; the melody is loaded during the Run that follows.
  Apply(ed.m, start);
  ed.Run("wait 100\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 3);
  EXPECT_FALSE(ed.p.editor.Modified);
  EXPECT_EQ(ed.p.files.MelodyFileName, "WALTZ.MUS");
  EXPECT_TRUE(fs::equivalent(ed.m.dos().root(), t.top / "c/tunes"));
}

// A dropped file: loaded at once, or after the question about unsaved
// changes; one the drive cannot reach is refused and changes nothing.
TEST(Launch, ADroppedFileLoadsAsF3Would) {
  editor_harness::Editor ed({.temp_dir = true});
  std::ofstream(ed.dir / "song.mus", std::ios::binary) << MelodyBytes({30, 31});
  std::string error;
  ASSERT_TRUE(GiveFile(ed.m, ed.dir / "song.mus", error)) << error;
  ed.Run("wait 100\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 2);
  EXPECT_FALSE(ed.p.editor.Modified);

  // Entering one note makes three and marks the melody as changed, so the next file given raises
  // the question.
  ed.Run("tap E\nwait 50\n");
  ASSERT_TRUE(GiveFile(ed.m, ed.dir / "song.mus", error));
  ed.Run("wait 100\ntap Esc\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 3) << "Esc at the question keeps the melody";
  EXPECT_TRUE(ed.p.editor.Modified);

  // Esc left the change in place, so the question comes up again, this time answered with N.
  ASSERT_TRUE(GiveFile(ed.m, ed.dir / "song.mus", error));
  ed.Run("wait 100\ntap N\nwait 100\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 2) << "N: the changes go, the file comes";
  EXPECT_FALSE(ed.p.editor.Modified);

  // A sibling of the drive's directory, named after it so that it does not clash with another
  // run's file.
  const fs::path outside = ed.dir.parent_path() / (ed.dir.filename().string() + "-outside.mus");
  std::ofstream(outside, std::ios::binary) << MelodyBytes({40, 41, 42, 43});
  EXPECT_FALSE(GiveFile(ed.m, outside, error));
  EXPECT_NE(error.find("is not on drive C:"), std::string::npos) << error;
  // Checked before the editor runs again, while a request posted by mistake would still be
  // waiting.
  EXPECT_FALSE(ed.m.TakeRequest().has_value());
  ed.Run("wait 100\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 2);
  // The file lies outside the editor's temporary directory, so it is removed here.
  fs::remove(outside);
}

}  // namespace
}  // namespace launch
