// The background music player: takes over the system timer, plays a melody
// image through the PC speaker while its host goes on with its own work, and
// keeps the host's old timer service running at close to its old rate.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform.h"

namespace musicdrv {

inline constexpr uint32_t kTimerClockHz = 0x1234DD;  // 1193181
inline constexpr uint16_t kFastDivisor = 239;        // ~4992 fast ticks a second
inline constexpr uint16_t kOpenSamples = 16387;

inline constexpr uint16_t FrequencyTable[64] = {
    0,    73,   77,   82,   87,   92,   97,   103,  109,  116,  123,  130,  138,  146,  155,  164,
    174,  184,  195,  207,  219,  233,  246,  261,  277,  293,  311,  329,  349,  369,  391,  415,
    440,  466,  493,  523,  554,  587,  622,  659,  698,  739,  783,  830,  880,  932,  987,  1046,
    1108, 1174, 1244, 1318, 1396, 1479, 1567, 1661, 1760, 1864, 1975, 2093, 2217, 2349, 2489, 2637};

// Note lengths in 32nds by the 4-bit duration code; code 7 is 28, not 24.
inline constexpr uint8_t NoteUnits[16] = {1,  2,  4,  6,  8,  12, 16, 28,
                                          32, 32, 32, 32, 32, 32, 32, 32};

inline constexpr char kSignature[] = "Made by Sonatrix. Version 3.0";

struct DriverState;
using TickRoutine = uint16_t (*)(DriverState& s, platform::Machine& m, uint16_t f);

struct DriverState {
  uint8_t IsOpen = 0;
  uint16_t SavedDivisor = 0;  // 0 stands for 65536
  platform::Vector OldTimerVector;
  uint16_t ChainReload = 0;
  uint16_t ChainCountdown = 0;
  int16_t MelodySize = 0;
  const uint8_t* NotesBase = nullptr;  // image byte 33: note k at NotesBase + 2k
  uint8_t TickPeriod = 0;              // 0 acts as 256
  uint8_t TickCountdown = 0;
  uint8_t SavedTickPeriod = 0;
  uint32_t TimeCount = 0;
  uint8_t Playing = 0;
  uint16_t CurrentNote = 0;
  uint16_t LastNote = 0;
  uint16_t NoteTick = 0;
  uint16_t NoteTicks = 0;
  uint16_t CutTick = 0;
  uint16_t Frequency = 0;
  int16_t GlideStep = 0;
  TickRoutine TraitStep = nullptr;
  TickRoutine TimbreStep = nullptr;
};

// The driver as linked into one host: its state and the machine it runs on.
struct Driver {
  explicit Driver(platform::Machine& m) : machine(m) {}
  platform::Machine& machine;
  DriverState state;
};

void Sound(Driver& d, uint16_t hz);
void Nosound(Driver& d);
void OpenMusic(Driver& d);
void CloseMusic(Driver& d);
// `image` is the first byte of a melody image (its signature).
void SetMusic(Driver& d, const uint8_t* image);
int16_t SizeMusic(const Driver& d);
void RunMusic(Driver& d, int16_t from, int16_t to);
uint16_t WhereMusic(const Driver& d);
void HaltMusic(Driver& d);
uint32_t TimeCounter(Driver& d);

// The timer interrupt routine OpenMusic installs on vector 8.
void TimerRoutine(void* driver);

// Plays notes `from`..`to` of `image` on a stepped machine at once, as
// fast as it goes, and hands every sample the speaker makes to `take`, a
// chunk at a time, ending with a moment for the speaker to settle.
void RenderMelody(platform::Machine& machine, const uint8_t* image, int16_t from, int16_t to,
                  const std::function<void(const std::vector<int16_t>&)>& take);

// What a host does at its start: open the driver and make sure CloseMusic
// runs on every way out of the program. `d` must outlive the exit hooks.
void OpenForHost(Driver& d);

}  // namespace musicdrv
