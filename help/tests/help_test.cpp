/*
 * Checks the help text and its viewer. The text tests index the built-in manual or small byte
 * arrays and compare its pages with the tables, limits and formats of the program, so a change to
 * either side that makes the manual wrong fails here. The viewer tests run key scripts through a
 * whole editor and then look at the help state and video memory. Phrases are written in UTF-8 and
 * converted to CP866 before they are compared.
 */
#include "help.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs.h"
#include "editor_harness.h"
#include "music_driver.h"
#include "player_stub.h"
#include "program.h"

namespace help {
namespace {

using editor_harness::Editor;

TEST(HelpText, HasNineteenPagesThatFitTheWindow) {
  HelpState h;
  IndexHelpText(h);
  ASSERT_EQ(h.PageCount, 19);
  const std::string title(h.HelpLines[h.PageStart[11]]);
  EXPECT_NE(title.find("\"\xAC\xEB\xE8\xA8\""), std::string::npos) << "\"мыши\" in quotes";
  // The end of page 19 is PageStart[20], the entry after the last page, so the loop needs no
  // special case.
  for (int n = 1; n <= h.PageCount; ++n) {
    // The 1 taken off is the title. With 16 body lines, the first is drawn at y 58 and the last at
    // 58 + 15 * 12 = 238.
    EXPECT_LE(h.PageStart[n + 1] - h.PageStart[n] - 1, 16) << "page " << n << " fits its window";
    // 48 characters from column 16 end well inside the inner frame.
    for (int i = h.PageStart[n]; i < h.PageStart[n + 1]; ++i)
      EXPECT_LE(h.HelpLines[i].size(), 48u) << "line " << i;
  }
  EXPECT_EQ(h.HelpLines[h.PageStart[1]],
            std::string_view("                 \x82\xA2\xAE\xA4 \xAC\xE3\xA7\xEB\xAA\xA8"))
      << "the first title, Ввод музыки, centred by its blanks";
}

TEST(HelpText, TitlesAreTheIndexEntriesAsTheyStand) {
  // Their leading blanks centre them in the index and on their pages.
  const char* const titles[] = {
      "                 Ввод музыки",
      "       Режимы ввода музыки. Удаление нот ",
      "              Перемещение курсора",
      "         Управление штрихом и тембром",
      "          Быстрое переключение штриха",
      "                  Выбор темпа",
      "              Прослушивание музыки",
      "                Работа с диском",
      "                Работа с блоками",
      "      Исправление нот. Специальные функции",
      "       Использование \"мыши\" для ввода нот",
      "  Использование \"мыши\" для перемещения курсора",
      "      Использование \"мыши\" для ввода команд",
      "              Комплект поставки",
      "       Как использовать музыку в программе",
      "             Программные интерфейсы",
      "       Программные интерфейсы (продолжение)",
      "             Формат файла типа .MUS",
      "               Получение справки",
  };
  HelpState h;
  IndexHelpText(h);
  ASSERT_EQ(h.PageCount, 19);
  // Pages count from 1 and the array from 0, hence n - 1.
  for (int n = 1; n <= 19; ++n)
    EXPECT_EQ(h.HelpLines[h.PageStart[n]], model::Cp866(titles[n - 1]).view()) << "page " << n;
  EXPECT_LT(h.PageStart[h.PageCount + 1], kMaxLines)
      << "the text ends at its end mark, not cut off by the line limit";
}

// Page n's body, its lines joined by newlines.
std::string PageText(const HelpState& h, int n) {
  // The title line is left out, so a phrase found here stands in the body.
  std::string text;
  for (int i = h.PageStart[n] + 1; i < h.PageStart[n + 1]; ++i)
    text.append(h.HelpLines[i]).push_back('\n');
  return text;
}

// A phrase that runs over a line end must have a newline at that very place, so rewrapping the
// manual can fail these checks too.
bool Says(const HelpState& h, int n, std::string_view utf8) {
  return PageText(h, n).find(model::Cp866(utf8).view()) != std::string::npos;
}

TEST(HelpText, StatesWhatTheProgramDoes) {
  HelpState h;
  IndexHelpText(h);
  ASSERT_EQ(h.PageCount, 19);

  // Every note sounds a whole tone above its name.
  EXPECT_TRUE(Says(h, 1, "первой октавы - 293 Гц (ре), соль - 440 Гц"));
  EXPECT_EQ(model::FrequencyTable[25], 293) << "до of the first octave";
  EXPECT_EQ(model::FrequencyTable[32], 440);
  // Notes count from 1 and names from 0: note 32 gives 31 % 12 = 7, the eighth name.
  EXPECT_EQ(model::NoteNames[(32 - 1) % 12], model::Cp866("соль "));
  EXPECT_TRUE(Says(h, 18, "1 - до большой октавы (звучит 73 Гц)"));
  EXPECT_EQ(model::FrequencyTable[1], 73);

  // A quarter (8/32) lasts 8 * 8 + 1 player ticks of the tempo's period.
  EXPECT_TRUE(Says(h, 6, "46 значений от 20 до 253"));
  EXPECT_EQ(model::TempoTable.size(), 46u);
  EXPECT_EQ(model::TempoTable.front(), 20);
  EXPECT_EQ(model::TempoTable.back(), 253);
  EXPECT_TRUE(Says(h, 6, "около 26,4/T с (при 92 -\n286 мс)"));
  platform::Machine m;
  musicdrv::Driver d(m);
  // A melody of one note, zero apart from the signature, the count and the tempo set in the loop.
  std::array<uint8_t, model::kHeaderSize + 2> image{};
  model::WriteSignature(image.data());
  image[model::kCountOffset] = 1;
  for (uint8_t tempo : model::TempoTable) {
    image[model::kTempoOffset] = tempo;
    musicdrv::SetMusic(d, image.data());
    // One quarter is 65 ticks; the tick period times the divisor, over the timer clock, turns them
    // into seconds.
    const double quarter =
        65.0 * d.state.TickPeriod * musicdrv::kFastDivisor / musicdrv::kTimerClockHz;
    EXPECT_NEAR(quarter * tempo, 26.4, 0.8) << "tempo " << int(tempo) << ", within 3%";
    // The rule of thumb gives 26.4 / 92, about 287 ms, while the period the player really uses
    // gives the 286 ms the page states, so this one is held to half a millisecond.
    if (tempo == 92) {
      EXPECT_NEAR(quarter, 0.286, 0.0005);
    }
  }

  // The characters a name may hold, listed on the page on files.
  EXPECT_TRUE(Says(h, 8, "цифры,\n! \" # $ % & @ ^ | ~ и . : \\ "));
  std::string accepted;
  // Collected in code order, so the expected string is sorted by ASCII code; lower-case letters
  // are missing from it because they are not accepted.
  for (int c = 1; c < 128; ++c)
    if (dialogs::IsNameChar(static_cast<uint8_t>(c))) accepted += static_cast<char>(c);
  EXPECT_EQ(accepted, "!\"#$%&.0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ\\^|~");
  EXPECT_TRUE(Says(h, 8, "имя до 8 знаков, расширение\nдо 3."));
  EXPECT_EQ(dialogs::ShortName("LONGFILENAME.MUSIC"), "LONGFILE.MUS");

  EXPECT_TRUE(Says(h, 14, "в 1552 байта (player_stub.com)"));
  // The formats F2 writes by the name's extension.
  EXPECT_TRUE(Says(h, 8, ".MID .WAV .RTX .BAS .H"));
  EXPECT_EQ(musicdrv::kPlayerStubSize, 1552u);
  EXPECT_TRUE(Says(h, 18, "\"Made by Sonatrix. Version 3.0\""));
  EXPECT_EQ(model::kSignature, "Made by Sonatrix. Version 3.0");
}

TEST(HelpText, StopsAtTheEndMarkOrAfter256Lines) {
  const uint8_t two[] = {1, 'A', 13, 10, 'x', 13, 10, 1, 'B', 13, 10, 1, 13, 10, 'z', 13, 10};
  HelpState h;
  IndexHelpText(h, two);
  EXPECT_EQ(h.PageCount, 2);
  EXPECT_EQ(h.PageStart[1], 0);
  EXPECT_EQ(h.PageStart[2], 2);
  EXPECT_EQ(h.PageStart[3], 3) << "the number of lines";
  std::vector<uint8_t> endless;
  endless.push_back(1);
  // 300 lines with one page mark and no end mark: indexing stops at the limit and page 1 ends at
  // 256. The state is reused on purpose of the count, which starts again from 0.
  for (int i = 0; i < 300; ++i) endless.insert(endless.end(), {'L', 13, 10});
  IndexHelpText(h, endless);
  EXPECT_EQ(h.PageCount, 1);
  EXPECT_EQ(h.PageStart[2], 256);
}

TEST(HelpViewer, WalksTheIndexAndThePages) {
  Editor ed;
  std::array<std::array<uint8_t, 28000>, 4> page0;
  for (int p = 0; p < 4; ++p) std::copy_n(ed.m.video().planes[p].begin(), 28000, page0[p].begin());
  ed.Run("tap F1\nwait 50\ntap Up Down Down End\nwait 50\n");
  EXPECT_TRUE(ed.p.InHelp);
  EXPECT_EQ(ed.m.video().start_address, 0x8000) << "help is shown on page 1";
  EXPECT_EQ(ed.p.help.IndexSelection, 19);
  // The script ended inside help; F1 again starts over at the index.
  Editor e2;
  // Two steps down from entry 1 open page 3 and PgDn twice leads to page 5. The first Esc goes
  // back to the index, the second leaves help.
  e2.Run(
      "tap F1\nwait 30\ntap Down Down Enter\nwait 30\ntap PgDn PgDn\nwait 30\ntap Esc\nwait 30\n"
      "tap Esc\nwait 50\n");
  EXPECT_FALSE(e2.p.InHelp);
  EXPECT_EQ(e2.p.help.IndexSelection, 5) << "Esc on page 5 marks entry 5";
  EXPECT_EQ(e2.p.help.HelpTopic, 0) << "left from the index";
  Editor e3;
  // PgDn in the index opens page 1, the first PgUp returns to the index and the second is ignored
  // there. End and Enter then open page 19.
  e3.Run(
      "tap F1\nwait 30\ntap PgDn PgUp PgUp\nwait 30\ntap End Enter PgDn\nwait 30\ntap F10\nwait "
      "50\n");
  EXPECT_FALSE(e3.p.InHelp);
  EXPECT_EQ(e3.p.help.HelpTopic, 19) << "PgDn on the last page does nothing; F10 keeps the page";
  // F10 on a page leaves HelpTopic alone, so afterwards it still tells which page the key
  // combination opened.
  e3.Run("press LAlt\ntap F1\nrelease LAlt\nwait 30\ntap F10\nwait 30\n");
  EXPECT_EQ(e3.p.help.HelpTopic, 9);
  e3.Run("press LCtrl\ntap F1\nrelease LCtrl\nwait 30\ntap F10\nwait 30\n");
  EXPECT_EQ(e3.p.help.HelpTopic, 10);
  e3.Run("tap F1\nwait 30\ntap F1\nwait 30\ntap F10\nwait 30\n");
  EXPECT_EQ(e3.p.help.HelpTopic, 19) << "F1 in help opens the page on help";
  EXPECT_EQ(e3.m.video().start_address, 0);
}

TEST(HelpViewer, LeavingRestoresTheEditorScreen) {
  Editor ed;
  // Some notes are entered first, so that there is a melody on the screen to restore.
  ed.Run("tap E R T\nwait 50\n");
  std::array<std::array<uint8_t, 28000>, 4> before;
  for (int p = 0; p < 4; ++p) std::copy_n(ed.m.video().planes[p].begin(), 28000, before[p].begin());
  ed.Run("tap F1\nwait 30\ntap Enter\nwait 30\ntap F10\nwait 50\n");
  // All four planes of page 0 must match; ASSERT stops at the first wrong byte instead of
  // reporting thousands.
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 28000; ++i)
      ASSERT_EQ(ed.m.video().planes[p][i], before[p][i]) << "plane " << p << " byte " << i;
  // Page 1 starts at 0x8000 and is cleared on leaving.
  for (int i = 0x8000; i < 0x8000 + 28000; ++i) ASSERT_EQ(ed.m.video().planes[0][i], 0);
}

}  // namespace
}  // namespace help
