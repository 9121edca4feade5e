/*
 * Turns typed names into short file names and I/O error codes into the text of the error box.
 * SplitPath does the cutting and ShortName builds on it, adding the default extension. UpperCase
 * has to run before IsNameChar, which refuses a-z. IoMessage looks its code up in a table and adds
 * the hint. No state is kept between calls.
 */
#include <algorithm>
#include <cstring>

#include "dialogs.h"

namespace dialogs {

namespace {

using model::Cp866;
using model::Text;

struct Message {
  uint16_t code;
  Text text;
};

constexpr Message kMessages[] = {
    {1, Cp866("Неверная структура файла")},
    {2, Cp866("Указанный файл не найден")},
    {3, Cp866("Указанный путь не найден")},
    {4, Cp866("Слишком много файлов")},
    {5, Cp866("Доступ отвергнут")},
    {6, Cp866("Неправильный описатель")},
    {8, Cp866("Недостаточно памяти")},
    {11, Cp866("Неверный формат")},
    {15, Cp866("Задан неверный диск")},
    {19, Cp866("Диск защищен")},
    {21, Cp866("Дисковод не готов")},
    {23, Cp866("Ошибка диска")},
    {25, Cp866("Ошибка диска")},
    {26, Cp866("Ошибка диска")},
    {27, Cp866("Ошибка диска")},
    {28, Cp866("Конец бумаги")},
    {29, Cp866("Ошибка вывода")},
    {30, Cp866("Ошибка ввода")},
    {31, Cp866("Общая ошибка")},
};
constexpr Text kAnyOther = Cp866("Ошибка ввода/вывода");
// The left-pointing triangle and "┘" make the Enter key's picture.
constexpr Text kHint = Cp866(". Нажмите ◄┘ для повторения или Esc для отмены");

}  // namespace

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const auto cut = path.find_last_of("\\:");
  std::string_view rest = path;
  if (cut != std::string_view::npos) {
    // The limit shortens the stored directory alone; the name still starts right after the real
    // separator.
    parts.dir = std::string(path.substr(0, std::min<std::size_t>(cut + 1, 67)));
    rest = path.substr(cut + 1);
  }
  const auto dot = rest.find('.');
  // Without a dot, `dot` is npos, the largest value, so the limit of 8 applies.
  parts.name = std::string(rest.substr(0, std::min<std::size_t>(dot, 8)));
  if (dot != std::string_view::npos) parts.ext = std::string(rest.substr(dot, 4));
  return parts;
}

std::string ShortName(std::string_view name) {
  const PathParts parts = SplitPath(name);
  // A lone "." counts as an extension: "SONG." stays as it is, while "SONG" becomes "SONG.MUS".
  std::string s = parts.name + (parts.ext.empty() ? ".MUS" : parts.ext);
  if (s.size() > files::kNameLength) s.resize(files::kNameLength);
  return s;
}

uint8_t UpperCase(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

bool IsNameChar(uint8_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also finds the terminating zero, so 0 has to be ruled out first.
  return c != 0 && std::strchr("!\"#$%&.:@\\^|~", c) != nullptr;
}

Text IoMessage(uint16_t code) {
  Text message = kAnyOther;
  // A code that is not in the table, such as 24, keeps the general text.
  for (const Message& m : kMessages) {
    if (m.code == code) message = m.text;
  }
  for (int i = 0; i < kHint.length && message.length < Text::kCapacity; ++i)
    message.chars[message.length++] = kHint.chars[i];
  return message;
}

}  // namespace dialogs
