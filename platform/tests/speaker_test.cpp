#include "speaker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

struct Edge {
  double clock;
  int level;
};

// Edges every `spacing` clocks from `start`, `count` of them, alternating
// between +1 and -1 (or the speaker switched on and off, from 0).
std::vector<Edge> Train(double start, double spacing, int count, bool from_rest = false) {
  std::vector<Edge> edges;
  for (int i = 0; i < count; ++i) {
    const int level = from_rest ? (i % 2 ? 0 : 1) : (i % 2 ? -1 : 1);
    edges.push_back({start + spacing * i, level});
  }
  return edges;
}

// How the samples are asked for; all of them must give the same sound.
enum class Pace {
  kAtTheEnd,       // every edge first, then one flush
  kAfterEachEdge,  // rendered up to each edge as it comes
  kInSmallChunks,  // rendered and taken a few samples at a time
};

std::vector<int16_t> Play(const std::vector<Edge>& edges, double end, Pace pace) {
  Speaker s;
  std::vector<int16_t> out;
  double rendered = 0;
  for (const Edge& e : edges) {
    if (pace == Pace::kInSmallChunks) {
      for (; rendered + 97 < e.clock; rendered += 97) {
        s.RenderTo(rendered);
        s.TakeSamples(out, 5);
      }
    }
    s.SetLevel(e.clock, e.level);
    if (pace == Pace::kAfterEachEdge) {
      s.RenderTo(e.clock);
      s.TakeSamples(out);
    }
  }
  s.Flush(end);
  s.TakeSamples(out);
  return out;
}

TEST(Speaker, TheSoundDoesNotDependOnHowItIsAskedFor) {
  const double second = kPitHz;
  struct Case {
    const char* name;
    std::vector<Edge> edges;
  } cases[] = {
      {"440 Hz", Train(100, 1355.9, 700)},
      // Edges closer than a sample, windows overlapping all the way.
      {"above the band", Train(10, 9.3, 20000)},
      // Long enough between notes for the blocker to settle on silence.
      {"notes and rests",
       [] {
         auto a = Train(5000, 700, 300, true);
         auto b = Train(3 * kPitHz, 2000, 301, true);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }()},
      // A level held for seconds, then a window wider than the buffer
      // between two edges.
      {"held", {{50, 1}, {2.5 * kPitHz, -1}, {2.5 * kPitHz + 3, 1}, {4 * kPitHz, 0}}},
      {"first edge at once", Train(0, 300, 50)},
  };
  for (const Case& c : cases) {
    const double end = c.edges.back().clock + second / 2;
    const auto whole = Play(c.edges, end, Pace::kAtTheEnd);
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(end / (second / 48000)) + 1) << c.name;
    EXPECT_EQ(Play(c.edges, end, Pace::kAfterEachEdge), whole) << c.name;
    EXPECT_EQ(Play(c.edges, end, Pace::kInSmallChunks), whole) << c.name;
    // Half a second after the last edge at rest, nothing is left but zeros.
    if (c.edges.back().level == 0) {
      EXPECT_EQ(whole.back(), 0) << c.name;
    }
  }
}

// An edge that comes after its samples were flushed changes what is still
// to come and nothing before.
TEST(Speaker, AnEdgeAfterAFlushKeepsWhatIsOut) {
  Speaker s;
  s.SetLevel(1000, 1);
  s.Flush(20000);
  std::vector<int16_t> out;
  s.TakeSamples(out);
  const std::size_t flushed = out.size();
  s.SetLevel(20000, -1);
  s.Flush(40000);
  s.TakeSamples(out);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(40000 / (kPitHz / 48000.0)) + 1);
  EXPECT_GT(out[flushed - 1], 0);
  EXPECT_LT(out.back(), 0) << "the late edge still takes the level down";
}

}  // namespace
}  // namespace platform
