// The screen's two costs per frame at worst: the staff view drawing all 54
// slots afresh, and turning the shown page into RGB for the host.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "graphics.h"
#include "program.h"
#include "score.h"

namespace {

struct Editor {
  platform::Machine m;
  Program p{m};
  Editor() {
    p.image = std::make_unique<model::MelodyImage>();
    graphics::GrSetMode(p.graphics, 1);
    p.colours = model::kColourDisplay;
    // Every slot busy: notes of every duration, ledger lines, sharps, rests.
    for (int i = 1; i <= 300; ++i) {
      p.image->Attribute(i) = static_cast<uint8_t>(i % 9);
      p.image->Pitch(i) = static_cast<uint8_t>(i % 13 == 0 ? 0 : 1 + (i * 5) % 63);
    }
    p.editor.NoteCount = 300;
    score::ResetScore(p);
    p.editor.Cursor = 1;
    p.editor.BlockBegin = 10;
    p.editor.BlockEnd = 30;
    p.editor.BlockShown = true;
  }
};

void BM_FullRedraw(benchmark::State& state) {
  Editor ed;
  for (auto _ : state) {
    for (int n = ed.p.editor.TopNote; n <= score::LastVisible(ed.p); ++n) score::ShowNote(ed.p, n);
    benchmark::DoNotOptimize(ed.m.video().planes[0][0]);
  }
  state.SetLabel("54 slots");
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

// The cursor jumping far away and back: two redraws by ShowNote's own rule.
void BM_FarCursorJump(benchmark::State& state) {
  Editor ed;
  for (auto _ : state) {
    const int to = ed.p.editor.Cursor == 1 ? 200 : 1;
    const int from = ed.p.editor.Cursor;
    ed.p.editor.Cursor = static_cast<int16_t>(to);
    score::ShowNote(ed.p, from);
    score::ShowNote(ed.p, to);
  }
  state.SetLabel("one full redraw per iteration");
}
BENCHMARK(BM_FarCursorJump)->Unit(benchmark::kMicrosecond);

void BM_PresentFrame(benchmark::State& state) {
  Editor ed;
  std::vector<uint8_t> rgb(platform::VideoMemory::kWidth * platform::VideoMemory::kHeight * 3);
  for (auto _ : state) {
    platform::RenderShownPage(ed.m.video(), rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetLabel("640x350 planes to RGB");
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
