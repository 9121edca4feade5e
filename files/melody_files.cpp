#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "convert.h"
#include "dialogs.h"
#include "files.h"
#include "player_stub.h"
#include "score.h"
#include "ui.h"

namespace files {

namespace {

using dialogs::Confirm;
using dialogs::InputName;
using dialogs::PathParts;
using dialogs::ShortName;
using dialogs::ShowIoError;
using dialogs::SplitPath;
using model::Concat;
using model::Cp866;
using model::Text;
using platform::DosFiles;

constexpr Text kUnsaved = Cp866("Последние изменения не сохранены. Сохранить? (Y/N)");

Text OverwriteQuestion(const std::string& name) {
  return Concat(
      {Cp866("Файл "), model::RawText(ShortName(name)), Cp866(" существует. Стереть? (Y/N)")});
}

// Writes the header from the editor's values, never from the image, then
// the notes first..first+count-1. Returns 0 or the error of the last write
// that failed.
uint16_t WriteMelodyFile(Program& p, uint16_t handle, int first, int count) {
  DosFiles& dos = p.machine.dos();
  uint16_t code = 0;
  const auto put = [&](const void* bytes, uint32_t n) {
    if (const uint16_t e = dos.Write(handle, bytes, n)) code = e;
  };
  const auto signature = model::SignatureField();
  put(signature.data(), static_cast<uint32_t>(signature.size()));
  const uint8_t header[3] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                             p.editor.InitialTempo};
  put(header, 3);
  put(p.image->NoteBytes(first), static_cast<uint32_t>(2 * count));
  return code;
}

// The file's new bytes take the old ones' place only when all went well.
uint16_t Finish(DosFiles& dos, uint16_t handle, uint16_t code) {
  if (code != 0) {
    dos.Abandon(handle);
    return code;
  }
  return dos.Close(handle);
}

// A program Ctrl+F4 made is the player followed by the melody file, so an
// exported melody can always be edited again. `header` holds the file's
// first bytes; when they begin the player, the rest of it is skipped and
// `header`, `size` and `done` describe the melody file behind it. Any other
// program stays what it was: a file of the wrong structure.
uint16_t SkipOwnPlayer(DosFiles& dos, uint16_t handle,
                       std::array<uint8_t, model::kHeaderSize>& header, uint32_t& size,
                       uint32_t& done) {
  using musicdrv::kPlayerStub;
  using musicdrv::kPlayerStubSize;
  if (done != header.size() || size < kPlayerStubSize + header.size() ||
      std::memcmp(header.data(), kPlayerStub.data(), header.size()) != 0)
    return 0;
  std::array<uint8_t, kPlayerStubSize - model::kHeaderSize> rest{};
  uint32_t got = 0;
  if (const uint16_t code = dos.Read(handle, rest.data(), rest.size(), got)) return code;
  if (got != rest.size() ||
      std::memcmp(rest.data(), kPlayerStub.data() + header.size(), rest.size()) != 0) {
    done = 0;
    return 0;
  }
  size -= kPlayerStubSize;
  return dos.Read(handle, header.data(), static_cast<uint32_t>(header.size()), done);
}

// The formats a typed extension asks F2 and Alt+F2 for; any other name is
// written as a melody file, as it always was.
convert::Format ExportFormat(const std::string& dos_name) {
  std::string ext = SplitPath(dos_name).ext;
  for (char& c : ext) c = static_cast<char>(dialogs::UpperCase(static_cast<uint8_t>(c)));
  if (ext == ".MID") return convert::Format::kMidi;
  if (ext == ".WAV") return convert::Format::kWav;
  if (ext == ".RTX" || ext == ".RTT") return convert::Format::kRtttl;
  if (ext == ".BAS") return convert::Format::kPlay;
  if (ext == ".H") return convert::Format::kCHeader;
  return convert::Format::kMus;
}

convert::Melody AsMelody(const Program& p, int first, int count) {
  convert::Melody m;
  m.tempo = p.editor.InitialTempo;
  for (int n = first; n < first + count; ++n)
    m.notes.push_back({p.image->Attribute(n), p.image->Pitch(n)});
  return m;
}

// Notes first..first+count-1 in `format`, replacing the file only when all
// of it was written.
uint16_t WriteConverted(Program& p, const std::string& name, convert::Format format, int first,
                        int count) {
  convert::ExportOptions options;
  options.name = SplitPath(name).name;
  const auto bytes = convert::Export(AsMelody(p, first, count), format, options);
  // What cannot be played (a tempo below 20) has no sound to write.
  if (!bytes.ok()) return 1;
  DosFiles& dos = p.machine.dos();
  uint16_t handle = 0;
  uint16_t code = dos.CreateReplacing(name, handle);
  if (code != 0) return code;
  code = dos.Write(handle, bytes.value().data(), static_cast<uint32_t>(bytes.value().size()));
  return Finish(dos, handle, code);
}

// A file that is no melody file may be one of the formats the converter
// reads. `start` holds the bytes read so far; the rest are read here.
// Returns 0 with the melody in `imported`, or the error to show.
uint16_t ImportFile(Program& p, uint16_t handle, const uint8_t* start, uint32_t started,
                    uint32_t size, convert::Imported& imported) {
  // Larger than any song file: refused rather than read whole.
  constexpr uint32_t kLargest = 8u << 20;
  if (size > kLargest || started > size) return 1;
  std::vector<uint8_t> bytes(start, start + started);
  bytes.resize(size);
  uint32_t done = 0;
  if (size > started) {
    if (const uint16_t code =
            p.machine.dos().Read(handle, bytes.data() + started, size - started, done))
      return code;
  }
  bytes.resize(started + done);
  const convert::Format format = convert::DetectFormat(bytes, p.files.FileName);
  if (format != convert::Format::kMidi && format != convert::Format::kRtttl &&
      format != convert::Format::kPlay)
    return 1;
  auto result = convert::Import(bytes, format);
  if (!result.ok() || result.value().melody.notes.empty()) return 1;
  imported = std::move(result.value());
  return 0;
}

// What an import did, in the editor's own words.
void ShowImportReport(Program& p, const convert::Report& r) {
  const std::string text =
      "Нот " + std::to_string(r.notes_read) + ", взято " + std::to_string(r.notes_kept) +
      ", аккордов " + std::to_string(r.chords_reduced) + ", на октаву " +
      std::to_string(r.notes_moved) + ", ошибка до " +
      std::to_string(std::lround(r.largest_error_ms)) + " мс" + (r.truncated ? ", обрезано" : "");
  dialogs::ShowMessage(p, Cp866(" Прочитано из другого формата "), model::Cp866(text));
}

// What F3 or Alt+F3 found in the file it opened: the notes of a melody or
// block file, still in the file behind its header, or those an import made.
struct FoundNotes {
  int64_t count = 0;
  uint8_t tempo = 0;
  bool imported = false;
  convert::Imported converted;
};

// Reads the open file's header and judges it by the melody file's rules, or
// with `block` by the block file's; a file with no signature may be another
// format. Returns 0 or the error to show.
uint16_t FindNotes(Program& p, uint16_t handle, bool block, FoundNotes& found) {
  DosFiles& dos = p.machine.dos();
  uint32_t size = 0, done = 0;
  std::array<uint8_t, model::kHeaderSize> header{};
  uint16_t code = dos.Size(handle, size);
  if (code == 0) code = dos.Read(handle, header.data(), 35, done);
  // What begins as the player is a program, never a file of another format.
  const bool program =
      done == 35 && std::memcmp(header.data(), musicdrv::kPlayerStub.data(), 35) == 0;
  if (code == 0) code = SkipOwnPlayer(dos, handle, header, size, done);
  if (code != 0) return code;
  if (done == 35) {
    found.count = block ? model::AcceptBlockFile(size, header.data())
                        : model::AcceptMelodyFile(size, header.data());
    found.tempo = header[model::kTempoOffset];
    if (found.count > 0) return 0;
    if (model::SignatureMatches(header.data())) return 1;
  }
  if (program) return 1;
  // No melody file: perhaps MIDI, a ringtone or a PLAY program.
  if (const uint16_t failed = ImportFile(p, handle, header.data(), done, size, found.converted))
    return failed;
  found.imported = true;
  found.count = std::min<int64_t>(static_cast<int64_t>(found.converted.melody.notes.size()),
                                  model::kMaxNotes);
  found.tempo = found.converted.melody.tempo;
  return 0;
}

// The first `n` notes found go to the image from note `at` on.
uint16_t TakeNotes(Program& p, uint16_t handle, const FoundNotes& found, int at, int n) {
  if (!found.imported) {
    uint32_t done = 0;
    return p.machine.dos().Read(handle, p.image->NoteBytes(at), 2 * static_cast<uint32_t>(n), done);
  }
  for (int i = 0; i < n; ++i) {
    const model::NoteCell& cell = found.converted.melody.notes[static_cast<std::size_t>(i)];
    p.image->Attribute(at + i) = cell.attribute;
    p.image->Pitch(at + i) = cell.pitch;
  }
  return 0;
}

// A melody that has just come in whole: its first line on screen, the
// cursor on its first note, nothing unsaved.
void ShowLoaded(Program& p) {
  score::ResetScore(p);
  p.editor.Cursor = 1;
  score::ShowNote(p, 1);
  p.editor.Modified = false;
  p.files.Stored = true;
}

}  // namespace

void SaveMelody(Program& p) {
  model::EditorState& e = p.editor;
  FileState& f = p.files;
  if (e.NoteCount <= 0) return;
  ModalState modal(p);
  for (;;) {
    f.FileName = f.MelodyFileName;
    InputName(p, Cp866(" Запись в файл ... "), p.colours.ItemColours, f.FileName);
    if (f.Cancelled) return;
    const bool proven = f.FileName == f.MelodyFileName && f.FileName == f.ProvenMelodyName;
    if (!proven && FileExists(p, f.FileName)) {
      const bool erase = Confirm(p, OverwriteQuestion(f.FileName));
      if (f.Cancelled) return;
      if (!erase) continue;
      f.ProvenMelodyName = f.FileName;
    }
    f.MelodyFileName = f.FileName;
    const convert::Format format = ExportFormat(f.FileName);
    if (format != convert::Format::kMus) {
      // Another format keeps less than a melody file: the melody stays unsaved.
      f.IoCode = WriteConverted(p, f.FileName, format, 1, e.NoteCount);
      if (f.IoCode == 0) f.ProvenMelodyName = f.FileName;
      ShowIoError(p);
      if (f.Cancelled || f.IoCode == 0) return;
      continue;
    }
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.CreateReplacing(f.FileName, handle);
    if (f.IoCode == 0) f.IoCode = Finish(dos, handle, WriteMelodyFile(p, handle, 1, e.NoteCount));
    if (f.IoCode == 0) f.ProvenMelodyName = f.FileName;
    ShowIoError(p);
    if (f.Cancelled) return;
    if (f.IoCode != 0) continue;
    e.Modified = false;
    f.Stored = true;
    return;
  }
}

bool OfferToSave(Program& p) {
  if (!(p.editor.Modified && p.editor.NoteCount > 0)) return true;
  const bool save = Confirm(p, kUnsaved);
  if (p.files.Cancelled) return false;
  if (!save) {
    p.editor.Modified = false;
    return true;
  }
  SaveMelody(p);
  return !p.files.Cancelled;
}

namespace {

// F3, or with `given` the load a host asked for: the name is taken as if it
// had been typed the first time round.
void Load(Program& p, const std::string* given) {
  model::EditorState& e = p.editor;
  FileState& f = p.files;
  ModalState modal(p);
  for (;;) {
    if (!OfferToSave(p)) break;
    if (given) {
      f.FileName = *given;
      f.Cancelled = false;
      given = nullptr;
    } else {
      f.FileName = f.MelodyFileName;
      InputName(p, Cp866(" Чтение из файла ... "), p.colours.ItemColours, f.FileName);
    }
    // Even a cancelled edit is offered again next time.
    f.MelodyFileName = f.FileName;
    if (f.Cancelled) break;
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.Open(f.FileName, handle);
    const bool opened = f.IoCode == 0;
    FoundNotes found;
    if (opened) f.IoCode = FindNotes(p, handle, false, found);
    if (opened && f.IoCode == 0) {
      e.InitialTempo = found.tempo;
      score::SetTempoStep(p, 0);
      const int count = static_cast<int>(found.count);
      f.IoCode = TakeNotes(p, handle, found, 1, count);
      if (f.IoCode == 0) e.NoteCount = static_cast<int16_t>(count);
    }
    ShowIoError(p);
    if (f.IoCode != 0) {
      // Whatever went wrong, the melody is gone.
      e.NoteCount = 0;
      e.Modified = false;
      score::ResetScore(p);
      e.Cursor = 0;
      if (opened) dos.Close(handle);
      if (f.Cancelled) break;
      continue;
    }
    dos.Close(handle);
    // A file of another format is no place to save the melody back to
    // without being asked: the melody file keeps more than it can.
    if (!found.imported) f.ProvenMelodyName = f.FileName;
    ShowLoaded(p);
    if (found.imported) ShowImportReport(p, found.converted.report);
    break;
  }
  ui::ShowModesLine(p);
}

}  // namespace

void LoadMelody(Program& p) {
  Load(p, nullptr);
}

void OpenMelody(Program& p, const std::string& dos_name) {
  Load(p, &dos_name);
}

bool OpenMelodyBytes(Program& p, std::span<const uint8_t> bytes) {
  const int count = model::AcceptMelodyFile(static_cast<int64_t>(bytes.size()), bytes.data());
  if (count == 0) return false;
  model::EditorState& e = p.editor;
  ModalState modal(p);
  if (!OfferToSave(p)) return false;
  e.InitialTempo = bytes[model::kTempoOffset];
  score::SetTempoStep(p, 0);
  std::memcpy(p.image->NoteBytes(1), bytes.data() + model::kHeaderSize,
              2 * static_cast<std::size_t>(count));
  e.NoteCount = static_cast<int16_t>(count);
  ShowLoaded(p);
  ui::ShowModesLine(p);
  return true;
}

void WriteBlock(Program& p) {
  model::EditorState& e = p.editor;
  FileState& f = p.files;
  // Only the part of a shown block that lies inside the melody is written.
  const int first = std::max<int>(e.BlockBegin, 1), last = std::min<int>(e.BlockEnd, e.NoteCount);
  if (!e.BlockShown || first > last) return;
  ModalState modal(p);
  for (;;) {
    f.FileName = f.BlockFileName;
    InputName(p, Cp866(" Запись блока в файл ..."), p.colours.ItemColours, f.FileName);
    if (f.Cancelled) return;
    const bool proven = f.FileName == f.BlockFileName && f.FileName == f.ProvenBlockName;
    if (!proven && FileExists(p, f.FileName)) {
      const bool erase = Confirm(p, OverwriteQuestion(f.FileName));
      if (f.Cancelled) return;
      if (!erase) continue;
      f.ProvenBlockName = f.FileName;
    }
    f.BlockFileName = f.FileName;
    const convert::Format format = ExportFormat(f.FileName);
    if (format != convert::Format::kMus) {
      f.IoCode = WriteConverted(p, f.FileName, format, first, last - first + 1);
    } else {
      DosFiles& dos = p.machine.dos();
      uint16_t handle = 0;
      f.IoCode = dos.CreateReplacing(f.FileName, handle);
      if (f.IoCode == 0)
        f.IoCode = Finish(dos, handle, WriteMelodyFile(p, handle, first, last - first + 1));
    }
    if (f.IoCode == 0) f.ProvenBlockName = f.FileName;
    ShowIoError(p);
    if (f.Cancelled || f.IoCode == 0) return;
  }
}

void ReadBlock(Program& p) {
  model::EditorState& e = p.editor;
  FileState& f = p.files;
  model::MelodyImage& image = *p.image;
  ModalState modal(p);
  model::BlockInsertion plan;
  FoundNotes found;
  for (;;) {
    found = {};
    f.FileName = f.BlockFileName;
    InputName(p, Cp866(" Чтение блока из файла ... "), p.colours.ItemColours, f.FileName);
    f.BlockFileName = f.FileName;
    if (f.Cancelled) return;
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.Open(f.FileName, handle);
    // Whatever tempo the file holds, the melody keeps its own.
    if (f.IoCode == 0) f.IoCode = FindNotes(p, handle, true, found);
    if (f.IoCode == 0) {
      plan = model::PlanBlockInsertion(e.NoteCount, e.Cursor, found.count);
      // The report says when the melody's limit cut notes, of the block or
      // of the melody after it.
      if (plan.count < e.NoteCount + found.count) found.converted.report.truncated = true;
      model::OpenBlockGap(plan, image);
      e.NoteCount = static_cast<int16_t>(plan.count);
      if (plan.fits > 0) f.IoCode = TakeNotes(p, handle, found, plan.at, plan.fits);
      e.Modified = true;
      if (f.IoCode != 0) {
        // The reads failed: the insertion is taken back before the error shows.
        model::CloseBlockGap(plan, image);
        e.NoteCount = static_cast<int16_t>(plan.count_if_failed);
      }
    }
    ShowIoError(p);
    if (handle != 0) dos.Close(handle);
    if (f.Cancelled) return;
    if (f.IoCode == 0) break;
  }
  // As after F3: a file of another format is not written over unasked.
  if (!found.imported) f.ProvenBlockName = f.FileName;
  if (e.BlockShown) {
    e.BlockShown = false;
    score::ShowFromBlock(p);
  }
  e.BlockBegin = static_cast<int16_t>(plan.at);
  e.BlockEnd = static_cast<int16_t>(plan.block_end);
  e.BlockShown = true;
  if (e.Cursor == 0) e.Cursor = 1;
  score::ShowFromBlock(p);
  if (found.imported) ShowImportReport(p, found.converted.report);
}

void MakeComFile(Program& p) {
  model::EditorState& e = p.editor;
  FileState& f = p.files;
  if (e.NoteCount <= 0) return;
  ModalState modal(p);
  for (;;) {
    // The offer: the melody's name with .COM for its extension.
    const PathParts offered = SplitPath(f.MelodyFileName);
    f.FileName = offered.dir + offered.name;
    if (!f.FileName.empty()) f.FileName += ".COM";
    InputName(p, Cp866(" Создание COM-файла ... "), p.colours.ItemColours, f.FileName);
    if (f.Cancelled) return;
    // Whatever extension was typed, the file is a .COM.
    f.FileName = f.SplitDir + f.SplitName + ".COM";
    if (FileExists(p, f.FileName)) {
      const bool erase = Confirm(p, OverwriteQuestion(f.FileName));
      if (f.Cancelled) return;
      if (!erase) continue;
    }
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.CreateReplacing(f.FileName, handle);
    if (f.IoCode == 0) {
      uint16_t code = dos.Write(handle, musicdrv::kPlayerStub.data(),
                                static_cast<uint32_t>(musicdrv::kPlayerStub.size()));
      if (const uint16_t more = WriteMelodyFile(p, handle, 1, e.NoteCount)) code = more;
      f.IoCode = Finish(dos, handle, code);
    }
    ShowIoError(p);
    if (f.Cancelled) return;
    if (f.IoCode != 0) continue;
    e.Modified = false;
    f.Stored = true;
    return;
  }
}

bool FileExists(Program& p, const std::string& name) {
  return p.machine.dos().FindFirst(name) != platform::doserr::kNoMoreFiles;
}

}  // namespace files
