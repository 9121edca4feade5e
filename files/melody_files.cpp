#include <algorithm>
#include <array>
#include <cstring>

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
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.CreateReplacing(f.FileName, handle);
    if (f.IoCode == 0) f.IoCode = Finish(dos, handle, WriteMelodyFile(p, handle, 1, e.NoteCount));
    if (f.IoCode == 0) f.ProvenMelodyName = f.FileName;
    ShowIoError(p);
    if (f.Cancelled) return;
    if (f.IoCode != 0) continue;
    e.Modified = false;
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

void LoadMelody(Program& p) {
  model::EditorState& e = p.editor;
  FileState& f = p.files;
  ModalState modal(p);
  for (;;) {
    if (!OfferToSave(p)) break;
    f.FileName = f.MelodyFileName;
    InputName(p, Cp866(" Чтение из файла ... "), p.colours.ItemColours, f.FileName);
    // Even a cancelled edit is offered again next time.
    f.MelodyFileName = f.FileName;
    if (f.Cancelled) break;
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.Open(f.FileName, handle);
    const bool opened = f.IoCode == 0;
    if (opened) {
      uint32_t size = 0, done = 0;
      std::array<uint8_t, model::kHeaderSize> header{};
      f.IoCode = dos.Size(handle, size);
      if (f.IoCode == 0) f.IoCode = dos.Read(handle, header.data(), 35, done);
      const int count =
          f.IoCode == 0 && done == 35 ? model::AcceptMelodyFile(size, header.data()) : 0;
      if (f.IoCode == 0 && count == 0) f.IoCode = 1;
      if (f.IoCode == 0) {
        e.InitialTempo = header[model::kTempoOffset];
        score::SetTempoStep(p, 0);
        f.IoCode = dos.Read(handle, p.image->NoteBytes(1), static_cast<uint32_t>(2 * count), done);
        if (f.IoCode == 0) e.NoteCount = static_cast<int16_t>(count);
      }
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
    f.ProvenMelodyName = f.FileName;
    score::ResetScore(p);
    e.Cursor = 1;
    score::ShowNote(p, 1);
    e.Modified = false;
    break;
  }
  ui::ShowModesLine(p);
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
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.CreateReplacing(f.FileName, handle);
    if (f.IoCode == 0)
      f.IoCode = Finish(dos, handle, WriteMelodyFile(p, handle, first, last - first + 1));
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
  for (;;) {
    f.FileName = f.BlockFileName;
    InputName(p, Cp866(" Чтение блока из файла ... "), p.colours.ItemColours, f.FileName);
    f.BlockFileName = f.FileName;
    if (f.Cancelled) return;
    DosFiles& dos = p.machine.dos();
    uint16_t handle = 0;
    f.IoCode = dos.Open(f.FileName, handle);
    if (f.IoCode == 0) {
      uint32_t size = 0, done = 0;
      std::array<uint8_t, model::kHeaderSize> header{};
      f.IoCode = dos.Size(handle, size);
      if (f.IoCode == 0) f.IoCode = dos.Read(handle, header.data(), 35, done);
      const int64_t n =
          f.IoCode == 0 && done == 35 ? model::AcceptBlockFile(size, header.data()) : 0;
      if (f.IoCode == 0 && n == 0) f.IoCode = 1;
      if (f.IoCode == 0) {
        plan = model::PlanBlockInsertion(e.NoteCount, e.Cursor, n);
        model::OpenBlockGap(plan, image);
        e.NoteCount = static_cast<int16_t>(plan.count);
        if (plan.fits > 0)
          f.IoCode = dos.Read(handle, image.NoteBytes(plan.at),
                              2 * static_cast<uint32_t>(plan.fits), done);
        e.Modified = true;
        if (f.IoCode != 0) {
          // The reads failed: the insertion is taken back before the error shows.
          model::CloseBlockGap(plan, image);
          e.NoteCount = static_cast<int16_t>(plan.count_if_failed);
        }
      }
    }
    ShowIoError(p);
    if (handle != 0) dos.Close(handle);
    if (f.Cancelled) return;
    if (f.IoCode == 0) break;
  }
  f.ProvenBlockName = f.FileName;
  if (e.BlockShown) {
    e.BlockShown = false;
    score::ShowFromBlock(p);
  }
  e.BlockBegin = static_cast<int16_t>(plan.at);
  e.BlockEnd = static_cast<int16_t>(plan.block_end);
  e.BlockShown = true;
  if (e.Cursor == 0) e.Cursor = 1;
  score::ShowFromBlock(p);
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
    return;
  }
}

bool FileExists(Program& p, const std::string& name) {
  return p.machine.dos().FindFirst(name) != platform::doserr::kNoMoreFiles;
}

}  // namespace files
