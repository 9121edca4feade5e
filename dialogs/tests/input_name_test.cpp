/*
 * Runs InputName from key scripts on the simulated machine and checks the name it leaves and the
 * Cancelled flag. Dialog::Ask parses a script, plays it through a temporary host and returns the
 * edited name. A box that is still open when the run ends gives a marked string, so a missing
 * answer fails the comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialogs.h"
#include "editor_harness.h"
#include "program.h"
#include "sim.h"

namespace dialogs {
namespace {

// InputName with `offered` as the default, answered by a key script.
struct Dialog : editor_harness::Editor {
  std::string Ask(const std::string& offered, const std::string& keys) {
    sim::Script script;
    std::string error;
    EXPECT_TRUE(sim::ParseScript("wait 10\n" + keys + "\nwait 1000\n", script, error)) << error;
    const uint64_t now = m.Now();
    // Script clocks count from zero, so they are shifted to start at the machine's present time.
    for (sim::Event& e : script.events) e.clock += now;
    sim::SimHost host(std::move(script), "");
    m.set_host(&host);
    std::string name = offered;
    // With the main loop active, the keyboard hook would play letters such as E as piano notes.
    p.MainLoopActive = false;
    try {
      InputName(p, model::Cp866(" Test "), p.colours.ItemColours, name);
    } catch (const platform::ProgramEnd&) {
      name = "<still waiting: " + name + ">";
    }
    // The host is local to this call, so the machine has to let go of it before the return.
    m.set_host(nullptr);
    return name;
  }
};

// A character typed first replaces the whole offer, but after a cursor key the offer is edited in
// place.
TEST(InputName, EditsTheNameAsTyped) {
  struct Case {
    const char* offered;
    const char* keys;
    const char* result;
  } cases[] = {
      {"SONG.MUS", "tap Enter", "SONG.MUS"},
      {"SONG.MUS", "tap X Enter", "X.MUS"},
      {"SONG.MUS", "tap Right X Enter", "SONG.MUS"},  // SONG.MUSX: the extension keeps 4
      {"SONG.MUS", "tap Left X Enter", "SONG.MUX"},   // SONG.MUXS, cut likewise
      {"", "type song\ntap Enter", "SONG.MUS"},
      {"", "type a_b-c\ntap Enter", "ABC.MUS"},
      {"", "type c:\\tunes\\waltz\ntap Enter", "C:\\TUNES\\WALTZ.MUS"},
      {"", "type a.b.c\ntap Enter", "A.B.C"},
      {"", "type song.\ntap Enter", "SONG."},
      {"", "tap Enter Enter\ntype x\ntap Enter", "X.MUS"},  // Enter on nothing does nothing
      {"AB", "tap Home Backspace Enter", "AB.MUS"},
      {"ABC", "tap Home Del Enter", "BC.MUS"},
      {"ABC", "tap Home Right\npress LCtrl\ntap G\nrelease LCtrl\ntap Enter", "AC.MUS"},
      {"ABC", "tap End Backspace Enter", "AB.MUS"},
      {"ABCD", "tap Home End Left Left Del Enter", "ABD.MUS"},
  };
  for (const auto& c : cases) {
    Dialog d;
    EXPECT_EQ(d.Ask(c.offered, c.keys), c.result) << c.keys;
    EXPECT_FALSE(d.p.files.Cancelled) << c.keys;
  }
}

TEST(InputName, EscKeepsTheEditsAsTheNextOffer) {
  Dialog d;
  EXPECT_EQ(d.Ask("SONG.MUS", "type ab\ntap Esc"), "AB");
  EXPECT_TRUE(d.p.files.Cancelled);
}

TEST(InputName, ANameHoldsAtMost59Characters) {
  Dialog d;
  const std::string sixty(60, 'A');
  const std::string result = d.Ask("", "type " + sixty + "\ntap Enter");
  EXPECT_EQ(result, std::string(8, 'A') + ".MUS") << "the split keeps 8 of the name";
  Dialog e;
  // Esc skips the completion, so the typed length itself shows: 59 of the 60 letters.
  const std::string kept = e.Ask("", "type " + sixty + "\ntap Esc");
  EXPECT_EQ(kept.size(), 59u);
}

}  // namespace
}  // namespace dialogs
