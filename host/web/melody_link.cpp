/*
 * Carries a melody between the editor and URL-ready text, and sets the pace of the web host.
 * MelodyFileBytes builds a file image in memory, and Base64UrlEncode makes text of such bytes. On
 * the way back come Base64UrlDecode, CheckMelodyFile and LoadMelodyBytes. Pacer and
 * ClocksForSamples stand apart: one chooses a wait, the other converts audio samples to timer
 * clocks.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "files.h"
#include "program.h"
#include "score.h"
#include "ui.h"
#include "web_host.h"

namespace web_host {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

// Empty when there are no notes or no image, so a caller can test for nothing to share.
std::vector<uint8_t> MelodyFileBytes(const Program& p) {
  const int count = p.editor.NoteCount;
  if (count <= 0 || !p.image) return {};
  // As F2 writes it: the header from the editor's values, then the notes.
  std::vector<uint8_t> out;
  out.reserve(model::kHeaderSize + 2 * static_cast<std::size_t>(count));
  const auto signature = model::SignatureField();
  out.insert(out.end(), signature.begin(), signature.end());
  // Low byte first: 300 notes, 0x012C, go out as 2C 01.
  out.push_back(static_cast<uint8_t>(count));
  out.push_back(static_cast<uint8_t>(count >> 8));
  out.push_back(p.editor.InitialTempo);
  const uint8_t* notes = p.image->NoteBytes(1);
  out.insert(out.end(), notes, notes + 2 * static_cast<std::size_t>(count));
  return out;
}

bool CheckMelodyFile(std::span<const uint8_t> bytes, std::string& why) {
  // The length is tested first because the rule is handed a bare pointer to the header.
  if (bytes.size() < model::kHeaderSize ||
      model::AcceptMelodyFile(static_cast<int64_t>(bytes.size()), bytes.data()) == 0) {
    why = "это не файл мелодии";
    return false;
  }
  return true;
}

bool LoadMelodyBytes(Program& p, std::span<const uint8_t> bytes) {
  if (!files::OpenMelodyBytes(p, bytes)) return false;
  model::LoadCursorNote(p.editor, *p.image);
  ui::ShowNoteLine(p);
  return true;
}

std::string Base64UrlEncode(std::span<const uint8_t> bytes) {
  std::string out;
  // Four characters for three bytes, rounded up, with no padding: 1 byte takes 2, 2 take 3, 3 take
  // 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

bool Base64UrlDecode(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  // One character over a group of four holds six bits, too few for a byte.
  if (text.size() % 4 == 1) return false;
  uint32_t v = 0;
  int bits = 0;
  for (const char c : text) {
    const int s = Sextet(c);
    if (s < 0) return false;
    // Bits already written out are left to shift off the top of v; only the low `bits` bits still
    // count. On failure `out` may hold the bytes decoded so far.
    v = (v << 6) | static_cast<uint32_t>(s);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(v >> bits));
    }
  }
  // The unused low bits of the last character are zero in any encoding.
  return (v & ((1u << bits) - 1)) == 0;
}

// `run` counts caught-up calls since the last input and stops at kSpinRun; a call that is behind
// leaves it as it was.
int Pacer::WaitMs(bool caught_up, bool sounding, bool input) {
  if (input) run = 0;
  if (!caught_up) return 0;
  if (run < kSpinRun) ++run;
  // Silent and idle, the machine may fall behind the audio clock: it
  // catches up at the next wake, before any key is delivered.
  if (!sounding && run >= kSpinRun) return kIdleWaitMs;
  return 1;
}

uint64_t ClocksForSamples(double samples) {
  return static_cast<uint64_t>(samples * platform::kPitHz / kSampleRate);
}

}  // namespace web_host
