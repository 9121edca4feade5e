// The undo history's cost: entering a long melody note by note, then taking
// every step back and doing it again; and one undo of a whole 8192-note
// melody, as a load makes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "undo.h"

namespace {

constexpr int kEntered = 10000;

// Inserts after the cursor as the piano does; a full melody's cursor note
// is replaced instead.
void Enter(model::EditorState& e, model::MelodyImage& image, uint8_t pitch) {
  if (e.NoteCount < model::kMaxNotes) {
    std::memmove(image.NoteBytes(e.Cursor + 2), image.NoteBytes(e.Cursor + 1),
                 2 * static_cast<std::size_t>(e.NoteCount - e.Cursor));
    ++e.NoteCount;
    ++e.Cursor;
  }
  image.Attribute(e.Cursor) = 4;
  image.Pitch(e.Cursor) = pitch;
}

void BM_EnterThenUndoAndRedoEverything(benchmark::State& state) {
  auto image = std::make_unique<model::MelodyImage>();
  std::size_t bytes = 0;
  for (auto _ : state) {
    model::EditorState e;
    undo::History h;
    undo::Reset(h, e, *image);
    for (int i = 0; i < kEntered; ++i) {
      Enter(e, *image, static_cast<uint8_t>(1 + i % 63));
      if (i % 7 == 0) e.Cursor = static_cast<int16_t>(e.Cursor / 2);  // edits all over
      undo::Commit(h, e, *image);
    }
    bytes = h.bytes;
    while (undo::Undo(h, e, *image)) {
    }
    while (undo::Redo(h, e, *image)) {
    }
    benchmark::DoNotOptimize(e.NoteCount);
  }
  state.counters["history_KB"] = static_cast<double>(bytes) / 1024;
  state.counters["steps"] = kEntered;
}
BENCHMARK(BM_EnterThenUndoAndRedoEverything)->Unit(benchmark::kMillisecond);

void BM_UndoAndRedoAWholeMelody(benchmark::State& state) {
  auto image = std::make_unique<model::MelodyImage>();
  model::EditorState e;
  e.NoteCount = model::kMaxNotes;
  for (int i = 1; i <= model::kMaxNotes; ++i) image->Pitch(i) = static_cast<uint8_t>(i % 63);
  undo::History h;
  undo::Reset(h, e, *image);
  for (int i = 1; i <= model::kMaxNotes; ++i) image->Pitch(i) = static_cast<uint8_t>(1 + i % 61);
  undo::Commit(h, e, *image);
  for (auto _ : state) {
    undo::Undo(h, e, *image);
    undo::Redo(h, e, *image);
  }
  state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_UndoAndRedoAWholeMelody)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
