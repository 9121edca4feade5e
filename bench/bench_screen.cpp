// The screen's two costs per frame at worst: the staff view drawing all 54
// slots afresh, and turning the shown page into RGB for the host.
#include <benchmark/benchmark.h>

#include <vector>

#include "busy_score.h"

namespace {

using Editor = BusyScore;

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
