/*
 * Runs PrintScore inside a scripted editor with CapturePrinter in place of a real printer, and
 * checks the bytes it received. Strips() cuts a captured job into eight-row bands, and those are
 * compared with ScreenStrips(), which reads the same rows off the staff view, so the screen serves
 * as the expected paper. Keys and clicks come from the script passed to Run, while At and on_strip
 * let a test look or act in the middle of it. Most tests take a Before snapshot once the notes and
 * block are set up, and end with ExpectAsBefore to show that printing left the editor as it found
 * it.
 */
#include "print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "editor_harness.h"
#include "files.h"
#include "graphics.h"
#include "keyboard.h"
#include "program.h"
#include "score.h"
#include "shell.h"
#include "ui.h"

namespace print {
namespace {

using model::Cp866;
using Bytes = std::vector<uint8_t>;
using Band = std::vector<uint8_t>;  // 640 column bytes; all 0 for a blank strip

// Opens a strip that has graphics. The last two bytes, low byte first, are 0x0280 = 640, so they
// must agree with kBandBytes.
const Bytes kHeader = {0x1B, 0x2A, 0x06, 0x80, 0x02};
// Ends a strip whether or not graphics came before it, so counting these counts strips.
// CapturePrinter compares a whole write with it, which needs the advance to arrive in a write of
// its own.
const Bytes kAdvance = {0x0D, 0x1B, 0x4A, 0x18};
constexpr int kBandBytes = 640;
// A score line is 80 rows high and a strip covers 8 of them.
constexpr int kStripsPerLine = 10;

// Ctrl+F2 as the BIOS gives it: no character, extended code 5Fh.
constexpr int kCtrlF2 = 0x5F00;
// Ctrl+F2; the question is up at the end of it.
const std::string kAsk = "press LCtrl\ntap F2\nrelease LCtrl\nwait 100\n";

// Keeps every job apart; can fail one write, and lets the test act while a
// strip is being printed.
struct CapturePrinter : platform::Printer {
  // EndJob appends an empty job, so the list is one longer than the number of jobs ended, and an
  // untouched printer has one empty job and ended() == 0.
  std::vector<Bytes> jobs = std::vector<Bytes>(1);  // the last one is still open
  int strips = 0;                                   // advances received, over all jobs
  // Compared with strips, which starts at 0 and only grows, so -1 matches nothing. With 5, the
  // first write after the fifth advance fails.
  int fail_after = -1;                              // the write after this many strips fails, once
  uint16_t code = 0;
  // Called from inside Write, before it returns, so keys stuffed here are already waiting when
  // printing goes on to the next strip.
  std::function<void(int strip)> on_strip;

  uint16_t Write(const uint8_t* bytes, std::size_t count) override {
    if (strips == fail_after) {
      // Disarmed before returning, otherwise a retry would fail at once because strips has not
      // moved. The failed bytes are not stored, so the job keeps whole strips.
      fail_after = -1;
      return code;
    }
    jobs.back().insert(jobs.back().end(), bytes, bytes + count);
    if (Bytes(bytes, bytes + count) == kAdvance) {
      ++strips;
      if (on_strip) on_strip(strips);
    }
    return 0;
  }
  void EndJob() override { jobs.emplace_back(); }
  int ended() const { return static_cast<int>(jobs.size()) - 1; }
};

// A job as the strips it prints. Anything but whole strips fails the test.
std::vector<Band> Strips(const Bytes& job) {
  std::vector<Band> out;
  // The length is tested first, so a tail shorter than the pattern gives false and nothing past
  // the end is read.
  auto at = [&](std::size_t i, const Bytes& what) {
    return i + what.size() <= job.size() && std::equal(what.begin(), what.end(), job.begin() + i);
  };
  std::size_t i = 0;
  while (i < job.size()) {
    // Stays all zero when no header follows: a bare advance is how a blank strip looks in the job.
    Band band(kBandBytes, 0);
    if (at(i, kHeader)) {
      i += kHeader.size();
      if (i + kBandBytes > job.size()) {
        ADD_FAILURE() << "bit image cut short at byte " << i;
        break;
      }
      std::copy_n(job.begin() + static_cast<std::ptrdiff_t>(i), kBandBytes, band.begin());
      i += kBandBytes;
      EXPECT_TRUE(std::any_of(band.begin(), band.end(), [](uint8_t b) { return b != 0; }))
          << "strip " << out.size() << ": a blank strip sends no graphics";
    }
    if (!at(i, kAdvance)) {
      ADD_FAILURE() << "strip " << out.size() << " does not end in CR, ESC J 24";
      break;
    }
    i += kAdvance.size();
    out.push_back(band);
  }
  return out;
}

// Attributes run 0 to 8 and pitches 18 to 53; note 1 is {1, 25} and note 36 is {0, 18}. The cell
// depends on n alone, so a second editor starting at note 5 holds the same notes as a block that
// begins there.
model::NoteCell Note(int n) {
  return {static_cast<uint8_t>(n % 9), static_cast<uint8_t>(18 + n * 7 % 36)};
}

struct Editor : editor_harness::Editor {
  CapturePrinter printer;

  // Notes first .. first + count - 1 of the same sequence, cursor on the last.
  explicit Editor(int count, int first = 1, bool mouse = false)
      : editor_harness::Editor({.mouse = mouse}) {
    m.set_printer(&printer);
    // Ctrl+F2 is taken to printing as the key table would take it.
    pass = [this] {
      // The extended key takes two reads, and both are done before PrintScore asks its question,
      // so no half of it is left to be taken as the answer.
      if (m.BiosPeekKey() == kCtrlF2) {
        keyboard::ReadKey(m, p.keyboard);
        keyboard::ReadKey(m, p.keyboard);
        PrintScore(p);
        return;
      }
      shell::RunPass(p);
    };
    // Needs insert mode: each store then goes in after the cursor and moves it on. In replace mode
    // all the notes would land on number 1.
    for (int n = first; n < first + count; ++n) score::StoreNote(p, Note(n));
    Run("wait 50\n");
  }
  ~Editor() { m.set_printer(nullptr); }  // the printer goes before the machine
  // The bounds are set as given, even crossed or outside the melody, because some cases need them
  // so.
  void ShowBlock(int begin, int end, bool shown) {
    p.editor.BlockBegin = static_cast<int16_t>(begin);
    p.editor.BlockEnd = static_cast<int16_t>(end);
    p.editor.BlockShown = shown;
    score::ShowFromBlock(p);
  }

  // Byte columns left..right of rows top..bottom of page 0, all planes.
  Bytes Area(int left, int right, int top, int bottom) {
    // Bytes are gathered plane by plane, then row by row at 80 bytes a row, so two results can be
    // compared only if they cover the same rectangle.
    Bytes out;
    for (const auto& plane : m.video().planes)
      for (int y = top; y <= bottom; ++y)
        out.insert(out.end(), plane.begin() + y * 80 + left, plane.begin() + y * 80 + right + 1);
    return out;
  }
  Bytes Page0() { return Area(0, 79, 0, 349); }
  // The box of that width, rows 145..174.
  Bytes Box(int width) { return Area((80 - width) / 2, (80 - width) / 2 + width - 1, 145, 174); }

  // The staff view's own picture of its first score lines, as printing
  // should give it: without the cursor and without the screen's frame.
  std::vector<Band> ScreenStrips(int lines) {
    // With no note as the cursor, ShowNote redraws that slot in its ordinary colours. The cursor
    // is put back and its slot drawn again at the end, so a caller can still compare the screen
    // with a Before taken earlier.
    const int cursor = p.editor.Cursor;
    p.editor.Cursor = score::kNoCursor;
    score::ShowNote(p, cursor);
    std::vector<Band> out;
    // Row 11 is the top of the first score line (base row 90 - 79). Two lines give rows 11 to 170,
    // which is 20 bands of 8.
    for (int row = 11; row < 11 + 80 * lines; row += 8) {
      Band band(kBandBytes);
      graphics::GrReadBand(p.graphics, row, band.data());
      // The first and last columns are x = 0 and x = 639, where the frame's sides run.
      band.front() = band.back() = 0;
      out.push_back(band);
    }
    p.editor.Cursor = static_cast<int16_t>(cursor);
    score::ShowNote(p, cursor);
    return out;
  }
};

struct Before {
  Bytes page;
  int top, cursor, count;
  explicit Before(Editor& ed)
      : page(ed.Page0()),
        top(ed.p.editor.TopNote),
        cursor(ed.p.editor.Cursor),
        count(ed.p.editor.NoteCount) {}
};

void ExpectAsBefore(Editor& ed, const Before& before) {
  EXPECT_TRUE(ed.Page0() == before.page) << "the screen is as it was";
  EXPECT_EQ(ed.m.video().start_address, 0) << "page 0 shown";
  EXPECT_EQ(ed.p.graphics.draw_base, 0) << "page 0 drawn";
  EXPECT_EQ(ed.p.editor.TopNote, before.top);
  EXPECT_EQ(ed.p.editor.Cursor, before.cursor);
  EXPECT_EQ(ed.p.editor.NoteCount, before.count);
  EXPECT_TRUE(ed.p.MainLoopActive);
  EXPECT_EQ(ed.p.files.box_saved, nullptr) << "no box left open";
}

TEST(PrintScore, EachScoreLineIsTenStripsOfTheStaffViewsPicture) {
  struct Case {
    const char* what;
    int notes;
    int begin, end;
    bool shown;
    int first, last;  // the notes expected on paper
    int lines;
  };
  // A line holds 18 notes, so 20 notes need two lines and 19..36 exactly one. With 60 notes the
  // view has scrolled to TopNote 19, so block 5..10 must be printed without being on screen. The
  // bounds 0..40 are cut to the notes that exist, 1..20.
  const Case cases[] = {
      {"the whole melody", 20, 0, 0, false, 1, 20, 2},
      {"a hidden block does not count", 20, 5, 10, false, 1, 20, 2},
      {"a shown block off the screen", 60, 5, 10, true, 5, 10, 1},
      {"a block of exactly one line", 40, 19, 36, true, 19, 36, 1},
      {"a block whose bounds left the melody", 20, 0, 40, true, 1, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor ed(c.notes);
    if (c.begin || c.end) ed.ShowBlock(c.begin, c.end, c.shown);
    const Before before(ed);
    ed.Run(kAsk + "tap Y\nwait 100\n");
    ASSERT_EQ(ed.printer.ended(), 1) << "one job";
    const Bytes& job = ed.printer.jobs[0];
    ASSERT_GE(job.size(), kAdvance.size());
    EXPECT_EQ(Bytes(job.begin(), job.begin() + 4), kAdvance) << "the blank first strip";
    const std::vector<Band> strips = Strips(job);
    ASSERT_EQ(strips.size(), static_cast<std::size_t>(kStripsPerLine * c.lines));
    // Strip 3 covers rows 35 to 42 of the view, and the top staff line of the first score line is
    // at row 40.
    EXPECT_NE(strips[3], Band(kBandBytes, 0)) << "the staff lines print";

    // This editor holds just the expected notes, numbered from 1, so a block of 5..10 starts in
    // its first slot as it must on paper. Slots after the last note show bare staff lines, and
    // those are expected in print too.
    Editor reference(c.last - c.first + 1, c.first);
    const std::vector<Band> expected = reference.ScreenStrips(c.lines);
    for (std::size_t s = 0; s < strips.size(); ++s)
      EXPECT_TRUE(strips[s] == expected[s]) << "strip " << s;
    ExpectAsBefore(ed, before);
  }
}

TEST(PrintScore, TheQuestionAndTheBoxSayFileOrBlock) {
  struct Case {
    bool block;
    const char* question;
    const char* title;
  };
  const Case cases[] = {
      {false, "Вывод файла на печать. Принтер готов? (Y/N)", " Вывод файла на печать "},
      {true, "Вывод блока на печать. Принтер готов? (Y/N)", " Вывод блока на печать "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    const model::Text question = Cp866(c.question);
    // The length is taken from the converted text, one byte a character; the UTF-8 literal would
    // count each Cyrillic letter twice.
    const int confirm_width = question.length + 4;
    // The reference has no notes while the editor under test has three. That does not matter,
    // since just the box's own rectangle is compared.
    Editor reference(0);
    dialogs::OpenBox(reference.p, confirm_width, Cp866(" Подтверждение: "), question,
                     reference.p.colours.MessageBoxColours);
    const Bytes asking = reference.Box(confirm_width);
    dialogs::CloseBox(reference.p);
    dialogs::OpenBox(reference.p, 42, Cp866(c.title), Cp866("  Для прекращения печати нажмите Esc"),
                     reference.p.colours.MessageBoxColours);
    const Bytes printing = reference.Box(42);
    dialogs::CloseBox(reference.p);

    Editor ed(3);
    if (c.block) ed.ShowBlock(2, 3, true);
    Bytes seen_asking, seen_printing;
    // Runs during the wait that ends kAsk, before Y is tapped.
    ed.At(80, [&] { seen_asking = ed.Box(confirm_width); });
    ed.printer.on_strip = [&](int strip) {
      if (strip == 1) seen_printing = ed.Box(42);
      EXPECT_EQ(ed.m.video().start_address, 0) << "page 0 stays shown while printing";
    };
    ed.Run(kAsk + "tap Y\nwait 100\n");
    EXPECT_TRUE(seen_asking == asking) << "the question";
    EXPECT_TRUE(seen_printing == printing) << "the box while printing";
  }
}

TEST(PrintScore, NoOrEscToTheQuestionPrintsNothing) {
  for (const char* answer : {"tap N\n", "tap Esc\n"}) {
    SCOPED_TRACE(answer);
    Editor ed(20);
    const Before before(ed);
    ed.Run(kAsk + answer + "wait 100\n");
    EXPECT_TRUE(ed.printer.jobs[0].empty());
    EXPECT_EQ(ed.printer.ended(), 0) << "no job was begun";
    ExpectAsBefore(ed, before);
  }
}

TEST(PrintScore, NothingToPrintAsksNothing) {
  struct Case {
    const char* what;
    int notes, begin, end;
  };
  // The crossed block 15..10 covers no note. The melody does have 20, so this also shows that
  // printing does not fall back to the whole melody.
  for (const Case& c :
       {Case{"an empty melody", 0, 0, 0}, Case{"a shown block whose bounds crossed", 20, 15, 10}}) {
    SCOPED_TRACE(c.what);
    Editor ed(c.notes);
    if (c.begin) ed.ShowBlock(c.begin, c.end, true);
    const Before before(ed);
    int bar_while_asking = -1;
    ed.At(80, [&] { bar_while_asking = ed.p.ui.bar_kind; });
    ed.Run(kAsk + "wait 100\n");
    EXPECT_NE(bar_while_asking, ui::kConfirmPrompt) << "no question";
    EXPECT_TRUE(ed.printer.jobs[0].empty());
    ExpectAsBefore(ed, before);
  }
}

TEST(PrintScore, EscStopsAfterTheStripBeingSentOtherKeysAreDropped) {
  Editor ed(20);
  const Before before(ed);
  ed.printer.on_strip = [&](int strip) {
    // The three keys cover the cases in turn: a plain character, an extended key, and Esc. If only
    // half of F1 were read, its code would be left behind to pass for a character.
    if (strip == 2) keyboard::StuffKey(ed.m, 'a', 0x1E);
    if (strip == 12) keyboard::StuffKey(ed.m, 0, 0x3B);  // F1, dropped whole
    if (strip == 13) keyboard::StuffKey(ed.m, 0x1B, 0x01);
  };
  ed.Run(kAsk + "tap Y\nwait 100\n");
  // Ten strips make up the first line and three more follow. Esc arrives during the advance of
  // strip 13 and strip 14 is not begun.
  EXPECT_EQ(Strips(ed.printer.jobs[0]).size(), 13u) << "the third strip of the second line";
  EXPECT_EQ(ed.printer.ended(), 1);
  EXPECT_FALSE(ed.p.InHelp);
  EXPECT_EQ(ed.m.BiosPeekKey(), -1) << "no key left for the editor";
  ExpectAsBefore(ed, before);
}

TEST(PrintScore, APrinterErrorShowsTheErrorBoxThenRetriesOrCancels) {
  struct Case {
    const char* what;
    bool attached;
    uint16_t code;
    std::string answers;
    std::vector<std::size_t> strips_per_job;
  };
  const std::string kRetry = "tap Enter\nwait 100\ntap Y\nwait 100\n";
  // The failed job keeps its 5 whole strips, and the retry starts again from the first note with
  // all 20 in a job of its own. Without a printer no job is ended, so the list is empty.
  const Case cases[] = {
      {"Enter asks again, then all is printed", true, 28, kRetry, {5, 20}},
      {"Esc cancels", true, 28, "tap Esc\nwait 100\n", {5}},
      {"no printer at all", false, 29, "tap Esc\nwait 100\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor ed(20);
    // CapturePrinter then receives nothing, so the expected code 29 has to come from the machine
    // itself and not from printer.code.
    if (!c.attached) ed.m.set_printer(nullptr);
    ed.printer.fail_after = 5;
    ed.printer.code = c.code;
    const Before before(ed);
    int bar = -1, code = -1, jobs_ended = -1;
    // Taken after Y has been answered and before the case's own answers are typed, while the error
    // box is waiting.
    ed.At(200, [&] {
      bar = ed.p.ui.bar_kind;
      code = ed.p.files.IoCode;
      jobs_ended = ed.printer.ended();
    });
    ed.Run(kAsk + "tap Y\nwait 100\n" + c.answers);
    EXPECT_EQ(bar, ui::kRetryPrompt) << "the error box is up";
    EXPECT_EQ(code, c.code);
    if (c.attached) {
      EXPECT_EQ(jobs_ended, 1) << "the failed job was ended before the box";
    }

    ASSERT_EQ(ed.printer.ended(), static_cast<int>(c.strips_per_job.size()));
    const std::vector<Band> expected = ed.ScreenStrips(2);
    for (std::size_t j = 0; j < c.strips_per_job.size(); ++j) {
      const std::vector<Band> strips = Strips(ed.printer.jobs[j]);
      ASSERT_EQ(strips.size(), c.strips_per_job[j]) << "job " << j;
      // The cancelled job is shorter than expected, so this compares just its leading strips. The
      // expected list has 20, enough for the longest job.
      EXPECT_TRUE(std::equal(strips.begin(), strips.end(), expected.begin()))
          << "job " << j << " starts with the first note";
    }
    ExpectAsBefore(ed, before);
  }
}

TEST(PrintScore, ThePointerIsOffWhilePrintingAndARightClickStopsIt) {
  Editor ed(20, 1, true);
  ASSERT_TRUE(ed.p.mouse.MousePresent);
  ed.Run("mouse 300 300\nwait 50\n");
  ASSERT_TRUE(ed.p.mouse.PointerShown);
  ASSERT_FALSE(ed.p.graphics.pointer.hidden);
  const Before before(ed);
  bool pointer_seen = false;
  ed.printer.on_strip = [&](int) {
    // Gathered over all the strips, so one glimpse of the pointer at any of them fails the test.
    pointer_seen |= ed.p.mouse.PointerShown || !ed.p.graphics.pointer.hidden;
    // A slow printer: the mouse goes on while a strip prints.
    for (int i = 0; i < 200; ++i) ed.m.Poll();
  };
  ed.Run(kAsk + "tap Y\nwait 40\nclick left\nwait 110\nclick right\nwait 600\n");
  // How far printing gets depends on timing, so the count is only bounded: past the first line
  // after the left click, and short of both lines after the right one.
  const std::size_t printed = Strips(ed.printer.jobs[0]).size();
  EXPECT_GT(printed, 10u) << "the left click is dropped";
  EXPECT_LT(printed, 20u) << "the right click is Esc";
  EXPECT_FALSE(pointer_seen);
  EXPECT_TRUE(ed.p.mouse.PointerShown);
  ExpectAsBefore(ed, before);
}

}  // namespace
}  // namespace print
