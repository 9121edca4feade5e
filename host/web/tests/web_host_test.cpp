/*
 * Checks the web host from the outside: base64url text, the key table, melodies shared as file
 * bytes, and the pacing of waits. The melody tests drive a whole editor through the harness with
 * scripted keys, then compare its state or its saved file with what the web functions give. The
 * others call the functions directly and need no editor.
 */
#include "web_host.h"

#include <gtest/gtest.h>

#include <set>

#include "editor_harness.h"
#include "shell.h"

namespace web_host {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Base64Url, RoundTripsEveryTailLengthAndAFullMelody) {
  // Lengths 0 to 5 meet each remainder by three, both with and without a full group before it. The
  // first byte 0xF8 begins with the sextet 62, so every text but the empty one has a character
  // that differs from plain base64.
  for (std::size_t n = 0; n <= 5; ++n) {
    std::vector<uint8_t> in(n);
    for (std::size_t i = 0; i < n; ++i) in[i] = static_cast<uint8_t>(0xF8 + i);
    std::vector<uint8_t> out;
    const std::string text = Base64UrlEncode(in);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    ASSERT_TRUE(Base64UrlDecode(text, out)) << text;
    EXPECT_EQ(out, in);
  }
  // FB FF splits into the sextets 62, 63 and 60, the last filled up with two zero bits: both
  // special characters and a short tail at once.
  EXPECT_EQ(Base64UrlEncode(Bytes("\xfb\xff")), "-_8");
  // 8192 notes: the longest melody file still makes an address of ~22 kB.
  std::vector<uint8_t> full(model::kImageSize, 0xA5), back;
  const std::string text = Base64UrlEncode(full);
  // 21892 characters are 5473 groups of four, which is 16419 bytes with no tail.
  EXPECT_EQ(text.size(), 21892u);
  ASSERT_TRUE(Base64UrlDecode(text, back));
  EXPECT_EQ(back, full);
}

TEST(Base64Url, RefusesWhatNoEncodingGives) {
  std::vector<uint8_t> out;
  EXPECT_FALSE(Base64UrlDecode("QUJD=", out));
  EXPECT_FALSE(Base64UrlDecode("QU+D", out));
  EXPECT_FALSE(Base64UrlDecode("QUJDR", out));  // a lone sextet
  // The sextets 16, 20, 8 give 0x41, 0x42 and two spare zero bits. With J, 9, the spare bits are
  // 01, so the text below is refused.
  EXPECT_TRUE(Base64UrlDecode("QUI", out));
  EXPECT_EQ(out, Bytes("AB"));
  EXPECT_FALSE(Base64UrlDecode("QUJ", out)) << "stray low bits in the last character";
}

TEST(Keys, EveryBrowserKeyIsOnePcKey) {
  std::set<std::string_view> codes;
  std::set<std::pair<int, bool>> keys;
  for (const KeyMapping& m : KeyTable()) {
    // A set's insert reports false for a value it already holds, so a repeated name or a repeated
    // key fails here and names the entry.
    EXPECT_TRUE(codes.insert(m.code).second) << m.code;
    EXPECT_TRUE(keys.insert({m.key.make, m.key.extended}).second) << m.code;
  }
  // By position, as the sim's names are: a layout never moves the piano.
  const std::pair<std::string_view, std::string_view> same[] = {{"KeyE", "E"},
                                                                {"Digit2", "2"},
                                                                {"BracketLeft", "LBracket"},
                                                                {"Equal", "Equals"},
                                                                {"ArrowLeft", "Left"},
                                                                {"Insert", "Ins"},
                                                                {"NumpadAdd", "GrayPlus"},
                                                                {"ControlRight", "RCtrl"},
                                                                {"F10", "F10"},
                                                                {"Backquote", "Backquote"}};
  for (const auto& [code, name] : same)
    EXPECT_EQ(PcKeyFor(code), platform::KeyByName(name)) << code;
  EXPECT_FALSE(PcKeyFor("F11"));
  EXPECT_FALSE(PcKeyFor("F12"));
  EXPECT_FALSE(PcKeyFor("MetaLeft"));
}

struct Editor : editor_harness::Editor {
  Editor() : editor_harness::Editor({.temp_dir = true}) {}
};

TEST(SharedMelody, IsTheFileF2Writes) {
  Editor ed;
  // No notes have been built yet, so this is the empty case.
  EXPECT_TRUE(MelodyFileBytes(ed.p).empty());
  ed.Build(
      {model::MakeNote(4, 0, 0, 20), model::MakeNote(3, 1, 2, 27), model::MakeNote(2, 2, 1, 9)});
  ed.Run("tap F2\ntype TUNE\ntap Enter\nwait 300\n");
  const std::string saved = ed.File("TUNE.MUS");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(MelodyFileBytes(ed.p), Bytes(saved));
  std::string why;
  EXPECT_TRUE(CheckMelodyFile(Bytes(saved), why));
}

TEST(SharedMelody, BadBytesAreRefusedInWords) {
  std::string why;
  // These 42 characters are longer than a header, so the file rule itself must refuse them; the
  // empty input below stops at the length test.
  EXPECT_FALSE(CheckMelodyFile(Bytes("not a melody at all, not even close to one"), why));
  EXPECT_NE(why.find("не файл мелодии"), std::string::npos);
  EXPECT_FALSE(CheckMelodyFile({}, why));
}

TEST(SharedMelody, LoadsAfterTheUnsavedQuestionOrKeepsTheMelodyOnEsc) {
  Editor source;
  source.Build({model::MakeNote(4, 0, 0, 20), model::MakeNote(3, 1, 2, 27)});
  const std::vector<uint8_t> shared = MelodyFileBytes(source.p);

  for (const bool escape : {false, true}) {
    Editor ed;
    ed.Build(
        {model::MakeNote(2, 0, 0, 5), model::MakeNote(2, 0, 0, 6), model::MakeNote(2, 0, 0, 7)});
    // Marks the melody as unsaved so that loading over it has to ask.
    ed.e().Modified = true;
    bool asked = false, loaded = true;
    ed.pass = [&] {
      if (asked) return shell::RunPass(ed.p);
      // Set before the load, so that a pass made while the question is waiting goes to the shell
      // and does not start a second load.
      asked = true;
      loaded = LoadMelodyBytes(ed.p, shared);
    };
    ed.Run(escape ? "wait 300\ntap Esc\nwait 300\n" : "wait 300\ntap N\nwait 300\n");
    EXPECT_EQ(loaded, !escape);
    // The two melodies differ in length, so the count tells which one is in the editor: its own
    // three notes after Esc, the shared two after N.
    EXPECT_EQ(ed.e().NoteCount, escape ? 3 : 2);
    EXPECT_EQ(ed.e().Modified, escape);
    if (!escape) {
      EXPECT_EQ(MelodyFileBytes(ed.p), shared);
    }
  }
}

TEST(Pacer, RestsLongOnlyWhenSilentAndIdle) {
  Pacer pacer;
  EXPECT_EQ(pacer.WaitMs(false, false, false), 0) << "behind the audio clock: run on";
  int ms = 0;
  // The count is raised before it is tested, so the last of these kSpinRun calls already gives the
  // long wait.
  for (int i = 0; i < Pacer::kSpinRun; ++i) ms = pacer.WaitMs(true, false, false);
  EXPECT_EQ(ms, Pacer::kIdleWaitMs);
  EXPECT_EQ(pacer.WaitMs(true, true, false), 1) << "sounding: never far behind";
  EXPECT_EQ(pacer.WaitMs(true, false, true), 1) << "input: busy again";
}

}  // namespace
}  // namespace web_host
