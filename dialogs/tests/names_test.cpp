/*
 * Checks the text functions of the dialogs against fixed tables and strings, with no machine or
 * editor needed. The cases lean on the limits: cut lengths, missing parts, refused characters and
 * an error code outside the table.
 */
#include <gtest/gtest.h>

#include "dialogs.h"

namespace dialogs {
namespace {

TEST(SplitPath, CutsDirectoryNameAndExtension) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"SONG", "", "SONG", ""},
      {"C:\\TUNES\\WALTZ", "C:\\TUNES\\", "WALTZ", ""},
      {"LONGFILENAME", "", "LONGFILE", ""},
      {"A.B.C", "", "A", ".B.C"},
      {"SONG.", "", "SONG", "."},
      {"X.MUSIC", "", "X", ".MUS"},
      {"C:SONG.MUS", "C:", "SONG", ".MUS"},
      {"\\", "\\", "", ""},
  };
  for (const auto& c : cases) {
    const PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
  // The directory has 3 + 70 + 1 = 74 characters, so 7 are cut, the final separator among them.
  const std::string deep = "C:\\" + std::string(70, 'D') + "\\F.MUS";
  EXPECT_EQ(SplitPath(deep).dir.size(), 67u);
}

TEST(ShortName, DropsTheDirectoryAndDefaultsTheExtension) {
  EXPECT_EQ(ShortName("C:\\TUNES\\WALTZ.MUS"), "WALTZ.MUS");
  EXPECT_EQ(ShortName("SONG"), "SONG.MUS");
  EXPECT_EQ(ShortName("A.B.C"), "A.B.C");
}

TEST(NameChars, AcceptOnlyWhatANameMayHold) {
  // Codes are put into upper case for the test but collected as they were, which is why a-z appear
  // in the expected string.
  std::string accepted;
  for (int c = 1; c < 256; ++c)
    if (IsNameChar(UpperCase(static_cast<uint8_t>(c)))) accepted += static_cast<char>(c);
  EXPECT_EQ(accepted,
            "!\"#$%&.0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ\\^abcdefghijklmnopqrstuvwxyz|~");
  for (int refused : {int{'_'}, int{'-'}, int{' '}, 0x80, 0xA0})
    EXPECT_FALSE(IsNameChar(UpperCase(static_cast<uint8_t>(refused)))) << refused;
}

TEST(IoMessage, NamesTheErrorAndHowToGoOn) {
  // The expected texts end in the hint's full stop, so a longer message with the same beginning
  // would fail.
  const auto starts = [](uint16_t code, const model::Text& text) {
    const model::Text m = IoMessage(code);
    return m.view().substr(0, text.length) == text.view();
  };
  EXPECT_TRUE(starts(2, model::Cp866("Указанный файл не найден.")));
  EXPECT_TRUE(starts(24, model::Cp866("Ошибка ввода/вывода."))) << "24 is not in the table";
  EXPECT_TRUE(starts(27, model::Cp866("Ошибка диска.")));
  EXPECT_TRUE(starts(19, model::Cp866("Диск защищен.")));
  // Nothing is cut here: 24 characters of message and 46 of hint make 70.
  EXPECT_EQ(IoMessage(1), model::Cp866("Неверная структура файла. Нажмите ◄┘ для повторения или "
                                       "Esc для отмены"));
  EXPECT_LE(IoMessage(6).length, 80);
}

}  // namespace
}  // namespace dialogs
