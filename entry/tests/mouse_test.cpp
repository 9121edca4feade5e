#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "editor_harness.h"
#include "entry.h"
#include "graphics.h"
#include "help.h"
#include "program.h"
#include "score.h"
#include "ui.h"

namespace entry {
namespace {

// The editor after start-up on a PC with a mouse.
struct Editor : editor_harness::Editor {
  Editor() : editor_harness::Editor({.mouse = true}) {}
  // One event as the mouse driver delivers it, without the main loop.
  void Event(uint8_t buttons, int x, int y) {
    platform::InterruptsOff off(m);
    MouseEvent(p, buttons, x, y);
  }
  // What the mouse put into the keyboard buffer, as (char, scan) words.
  std::vector<uint16_t> Keys() {
    std::vector<uint16_t> out;
    while (m.BiosPeekKey() >= 0) out.push_back(m.BiosReadKey());
    return out;
  }
  std::vector<std::tuple<int, int>> Notes() const {
    std::vector<std::tuple<int, int>> out;
    for (int i = 1; i <= p.editor.NoteCount; ++i) {
      const model::NoteCell n{p.image->Attribute(i), p.image->Pitch(i)};
      out.emplace_back(n.DurationCode(), n.pitch);
    }
    return out;
  }
  void AddNotes(int count) {
    for (int i = 0; i < count; ++i) score::StoreNote(p, {4, static_cast<uint8_t>(25 + i % 12)});
    model::LoadCursorNote(p.editor, *p.image);
  }
};

constexpr uint16_t Ext(uint8_t scan) {
  return static_cast<uint16_t>(scan << 8);
}

TEST(PianoPitchAt, HalfKeysGiveTheKeyUnderTheFinger) {
  struct Case {
    int x, y, pitch;
  } cases[] = {
      {138, 315, 13},                // right half of до, lower part: до of the second octave
      {138, 300, 14},                // the same half higher up: до#
      {130, 300, 13},                // the outer half of до stays до
      {18, 311, 1},   {10, 300, 1},  // left of the first key counts as it
      {66, 300, 6},   {74, 300, 7},   {82, 300, 7},  // фа's outer half, then both halves beside фа#
      {122, 300, 12}, {122, 315, 12},                // the outer half of си
      {600, 315, 63}, {600, 300, 62}, {610, 300, 64},  // past the last key
  };
  for (const Case& c : cases) EXPECT_EQ(PianoPitchAt(c.x, c.y), c.pitch) << c.x << "," << c.y;
}

TEST(MouseNotes, TheKeyUnderTheHandSoundsItsFrequency) {
  struct Case {
    int x, y, hz;
  } cases[] = {{18, 311, 73}, {138, 315, 146}, {138, 300, 155}, {600, 315, 2637}};
  for (const Case& c : cases) {
    Editor ed;
    std::vector<uint8_t> channel2;
    ed.m.set_port_trace([&](uint64_t, uint16_t port, uint8_t value) {
      if (port == platform::port::kPit2) channel2.push_back(value);
    });
    ed.Run("mouse " + std::to_string(c.x) + " " + std::to_string(c.y) +
           "\nwait 20\nleft down\nwait 30\n");
    ed.m.set_port_trace(nullptr);
    ASSERT_GE(channel2.size(), 2u) << c.x << "," << c.y;
    const int divisor = channel2[channel2.size() - 2] | channel2.back() << 8;
    EXPECT_EQ(divisor, 1193181 / c.hz) << c.x << "," << c.y;
  }
}

TEST(MouseNotes, TheHoldTimeGivesTheDuration) {
  // At tempo 92 one unit (1/256 of a whole note) is 4.4 ms.
  struct Case {
    const char* button;
    int hold_ms;
    std::vector<std::tuple<int, int>> notes;
  } cases[] = {
      {"left", 302, {{5, 13}}},            // a quarter's length enters 3/8
      {"left", 53, {{1, 13}}},             // ten units: 1/16
      {"left", 1320, {{8, 13}, {3, 13}}},  // past a whole note: whole, then 3/16
      {"right", 176, {{4, 0}}},            // a rest of 40 units: a quarter
      {"right", 88, {{2, 0}}},             // 20 units: an eighth
  };
  for (const Case& c : cases) {
    Editor ed;
    bool sounding = false;
    ed.At(60, [&] { sounding = (ed.m.port_b() & 3) == 3; });
    ed.Run(std::string("mouse 138 315\nwait 20\n") + c.button + " down\nwait " +
           std::to_string(c.hold_ms) + "\n" + c.button + " up\nwait 60\n");
    EXPECT_EQ(ed.Notes(), c.notes) << c.button << " " << c.hold_ms;
    const bool rest = std::get<1>(c.notes[0]) == 0;
    EXPECT_EQ(sounding, !rest) << "a note sounds while held, a rest does not";
    EXPECT_FALSE(ed.p.MouseNoteHeld);
  }
}

TEST(MouseNotes, ThePointerStaysWhileTheButtonIsDown) {
  Editor ed;
  int x_during = 0;
  ed.At(150, [&] { x_during = ed.p.mouse.PointerX; });
  ed.Run("mouse 138 315\nwait 20\nleft down\nwait 50\nmouse 400 300\nwait 100\nleft up\nwait 30\n");
  EXPECT_EQ(x_during, 138);
  EXPECT_EQ(ed.m.mouse().x, 138) << "the mouse driver was put back";
  EXPECT_EQ(ed.Notes().size(), 1u);
  EXPECT_EQ(std::get<1>(ed.Notes()[0]), 13) << "the note is the one pressed";
}

TEST(MouseNotes, SilentRowsBusyButtonsAndHeldPianoKeysEnterNothing) {
  for (const char* script : {
           "mouse 138 322\nwait 20\nclick left\nwait 30\n",  // below the keys
           // pressed above the piano and dragged onto it
           "mouse 138 280\nwait 20\nright down\nwait 20\nmouse 138 315\nwait 20\n"
           "left down\nwait 100\nleft up\nright up\nwait 30\n",
       }) {
    Editor ed;
    ed.Run(script);
    EXPECT_EQ(ed.p.editor.NoteCount, 0) << script;
  }
  // A PC piano key held: the mouse stays out, and the key gives its own note.
  Editor ed;
  ed.Run("mouse 138 315\nwait 20\npress E\nwait 20\nclick left\nwait 20\nrelease E\nwait 30\n");
  ASSERT_EQ(ed.p.editor.NoteCount, 1);
  EXPECT_EQ(std::get<1>(ed.Notes()[0]), 25);
}

TEST(MouseMenu, ALeftClickRunsTheItemUnderThePointer) {
  struct Case {
    uint8_t bar;
    int column;
    int code;  // -1: nothing
  } cases[] = {
      {ui::kMainMenu, 3, 0x3B},  {ui::kMainMenu, 6, 0x3B},  {ui::kMainMenu, 7, 0x3C},
      {ui::kMainMenu, 75, 0x44}, {ui::kAltMenu, 2, -1},     {ui::kAltMenu, 5, 0x68},
      {ui::kCtrlMenu, 22, 0x60}, {ui::kCtrlMenu, 76, 0x8E},
  };
  for (const Case& c : cases) {
    Editor ed;
    ui::ShowBar(ed.p, c.bar);
    const int x = 8 * c.column + 4;
    ed.Event(0, x, 340);
    ed.Event(1, x, 340);
    ed.Event(0, x, 340);
    const std::vector<uint16_t> want =
        c.code < 0 ? std::vector<uint16_t>{} : std::vector<uint16_t>{Ext(c.code)};
    EXPECT_EQ(ed.Keys(), want) << "bar " << int{c.bar} << " column " << c.column;
  }
}

TEST(MouseMenu, TheRightButtonAlternatesTheAltAndCtrlMenus) {
  Editor ed;
  std::vector<int> bars;
  for (int ms : {50, 150, 250, 450, 550, 650}) ed.At(ms, [&] { bars.push_back(ed.p.ui.bar_kind); });
  // Hold, let go, hold again and click "Shorter" in the Ctrl menu; the next
  // hold shows the Ctrl menu again.
  ed.AddNotes(1);
  ed.Run(
      "mouse 300 340\nwait 20\nright down\nwait 100\nright up\nwait 100\nright down\n"
      "wait 100\nmouse 332 340\nwait 20\nclick left\nwait 100\nright up\nwait 100\n"
      "right down\nwait 100\nright up\nwait 50\n");
  EXPECT_EQ(bars, (std::vector<int>{ui::kAltMenu, ui::kMainMenu, ui::kCtrlMenu, ui::kCtrlMenu,
                                    ui::kMainMenu, ui::kCtrlMenu}));
  EXPECT_EQ(std::get<0>(ed.Notes()[0]), 3) << "the item of the shown menu ran: Shorter";
}

TEST(MouseDialogs, LeftIsEnterRightIsEscButNotTheFirstRelease) {
  // Ctrl+F3 from the Ctrl menu: the question opens while the right button
  // is still held; its release must not answer it.
  Editor ed;
  ed.AddNotes(3);
  ed.p.editor.Modified = true;
  uint8_t bar_after_release = 0;
  ed.At(480, [&] { bar_after_release = ed.p.ui.bar_kind; });
  ed.Run(
      "mouse 180 340\nwait 20\nright down\nwait 50\nright up\nwait 50\nright down\n"
      "wait 50\nclick left\nwait 200\nright up\nwait 100\nclick right\nwait 100\n");
  EXPECT_EQ(bar_after_release, ui::kConfirmPrompt) << "still asking";
  EXPECT_EQ(ed.p.editor.NoteCount, 3) << "Esc: nothing cleared";
  EXPECT_TRUE(ed.p.MainLoopActive);

  // The same question answered with the left button: yes, so the name is asked.
  Editor yes;
  yes.AddNotes(3);
  yes.p.editor.Modified = true;
  uint8_t bar = 0;
  yes.At(300, [&] { bar = yes.p.ui.bar_kind; });
  yes.Run(
      "mouse 300 300\nwait 20\npress LCtrl\ntap F3\nrelease LCtrl\nwait 50\nclick left\n"
      "wait 150\ntap Esc\nwait 50\n");
  EXPECT_EQ(bar, ui::kNameEntryPrompt);
  EXPECT_EQ(yes.p.editor.NoteCount, 3);
}

TEST(MouseDialogs, AClickStopsPlaybackOnTheSoundingNote) {
  for (const char* button : {"left", "right"}) {
    Editor ed;
    ed.AddNotes(4);
    ed.p.editor.Cursor = 1;
    // Each quarter lasts 286 ms; the click comes during the second.
    ed.Run(std::string("mouse 300 300\nwait 20\npress LCtrl\ntap F9\nrelease LCtrl\nwait 350\n") +
           "click " + button + "\nwait 300\n");
    EXPECT_EQ(ed.p.editor.Cursor, 2) << button;
    EXPECT_EQ(ed.m.port_b() & 3, 0) << "silent";
    EXPECT_TRUE(ed.p.MainLoopActive);
    EXPECT_EQ(ed.p.editor.NoteCount, 4) << "the click entered nothing";
  }
}

TEST(CursorMode, MovementsAreCursorKeysAndTheArrowComesBack) {
  Editor ed;
  ed.AddNotes(40);
  ed.p.editor.Cursor = 1;
  score::ShowNote(ed.p, 40);
  score::ShowNote(ed.p, 1);
  bool in_cursor_mode = false;
  int cursor_after_down = 0, cursor_after_right = 0;
  ed.At(100, [&] { in_cursor_mode = ed.p.mouse.CursorMode && !ed.p.mouse.PointerShown; });
  ed.At(200, [&] { cursor_after_down = ed.p.editor.Cursor; });
  ed.At(300, [&] { cursor_after_right = ed.p.editor.Cursor; });
  ed.Run(
      "mouse 200 268\nwait 20\nclick left\nwait 50\n"  // into cursor mode
      "mouse 310 345\nwait 100\n"                      // 35 down from the centre
      "mouse 340 315\nwait 100\n"                      // 30 right: two steps
      "click right\nwait 100\n"                        // BackSpace
      "click left\nwait 50\n");
  EXPECT_TRUE(in_cursor_mode);
  EXPECT_EQ(cursor_after_down, 19) << "one line down";
  EXPECT_EQ(cursor_after_right, 21);
  EXPECT_EQ(ed.p.editor.NoteCount, 39) << "the right button deleted like BackSpace";
  EXPECT_FALSE(ed.p.mouse.CursorMode);
  EXPECT_TRUE(ed.p.mouse.PointerShown);
  EXPECT_EQ(ed.p.mouse.PointerX, 200);
  EXPECT_EQ(ed.p.mouse.PointerY, 268);
  EXPECT_FALSE(ed.p.graphics.pointer.hidden) << "the arrow is drawn again";
}

TEST(CursorMode, OctaveKeysLeaveThePointerHidden) {
  Editor ed;
  ed.Run("mouse 200 268\nwait 20\nclick left\nwait 50\ntap Z\nwait 30\ntap X\nwait 30\n");
  EXPECT_TRUE(ed.p.mouse.CursorMode);
  EXPECT_FALSE(ed.p.mouse.PointerShown);
  EXPECT_TRUE(ed.p.graphics.pointer.hidden);
}

TEST(MouseHelp, MovementsChooseTopicsAndTheButtonsOpenAndLeave) {
  Editor ed;
  int selection = 0, topic = 0, topic_after_esc = -1;
  ed.At(300, [&] { selection = ed.p.help.IndexSelection; });
  ed.At(450, [&] { topic = ed.p.help.HelpTopic; });
  ed.At(650, [&] { topic_after_esc = ed.p.help.HelpTopic; });
  // F1 opens the index; two moves down choose the third entry.
  ed.Run(
      "mouse 300 300\nwait 20\ntap F1\nwait 80\n"
      "mouse 310 345\nwait 50\nmouse 310 345\nwait 150\n"
      "click left\nwait 150\n"     // open it
      "click right\nwait 150\n"    // back to the index
      "click right\nwait 100\n");  // and out
  EXPECT_EQ(selection, 3);
  EXPECT_EQ(topic, 3);
  EXPECT_EQ(topic_after_esc, 0) << "Esc went back to the index";
  EXPECT_FALSE(ed.p.InHelp);
  EXPECT_FALSE(ed.p.mouse.CursorMode) << "not in cursor mode before, so not after";
  EXPECT_EQ(ed.p.mouse.PointerX, 300);
  EXPECT_EQ(ed.p.mouse.PointerY, 300);
}

TEST(MouseHelp, CursorModeBeforeHelpLastsAfterIt) {
  Editor ed;
  ed.Run("mouse 200 268\nwait 20\nclick left\nwait 50\ntap F1\nwait 100\ntap F10\nwait 50\n");
  EXPECT_TRUE(ed.p.mouse.CursorMode);
  EXPECT_FALSE(ed.p.mouse.PointerShown);
  ed.Run("click left\nwait 50\n");
  EXPECT_FALSE(ed.p.mouse.CursorMode) << "a left click still leaves it";
  EXPECT_EQ(ed.p.mouse.PointerY, 268);
}

// Events that reach the editor in one burst, before it could put the
// pointer back: each must count from where the editor put it.
TEST(MouseBursts, MovesQueuedBehindAPositionChangeCountFromTheNewPlace) {
  {
    // Pressed on F1, dragged to F10 and let go at once: still F1.
    Editor ed;
    bool in_help = false;
    ed.At(150, [&] { in_help = ed.p.InHelp; });
    ed.Run(
        "mouse 30 340\nwait 20\nleft down\nwait 50\nmouse 600 340\nleft up\nwait 200\n"
        "tap Esc\nwait 50\n");
    EXPECT_TRUE(in_help) << "help, not Quit";
  }
  {
    // A wiggle right after the click that enters cursor mode moves nothing.
    Editor ed;
    ed.AddNotes(50);
    ed.Run("mouse 100 266\nwait 20\nleft down\nwait 50\nleft up\nmouse 104 268\nwait 100\n");
    EXPECT_TRUE(ed.p.mouse.CursorMode);
    EXPECT_EQ(ed.p.editor.Cursor, 50);
  }
  {
    // In cursor mode a move up and a right click together: one Up, one BackSpace.
    Editor ed;
    ed.AddNotes(50);
    ed.Run("mouse 100 266\nwait 20\nclick left\nwait 50\nmouse 310 275\nclick right\nwait 100\n");
    EXPECT_EQ(ed.p.editor.NoteCount, 49);
    EXPECT_EQ(ed.p.editor.Cursor, 31);
  }
}

TEST(NoMouse, NothingOfTheMouseIsActive) {
  editor_harness::Editor ed;
  EXPECT_FALSE(ed.p.mouse.MousePresent);
  EXPECT_FALSE(ed.p.mouse.PointerShown);
  ed.Run("mouse 138 315\nclick left\nwait 50\n");
  EXPECT_EQ(ed.p.editor.NoteCount, 0);
}

}  // namespace
}  // namespace entry
