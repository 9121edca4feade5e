// The virtual PC's printer: each job spooled to PRINTnnn.PRN in a directory,
// and printed by an emulated 8-pin dot-matrix printer to PRINTnnn.PNG beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform.h"

namespace printer {

// Fanfold paper under an 8-pin head: 90 dots an inch across, 72 down, so a
// pin is one row and one bit-image byte is one column.
struct Paper {
  static constexpr int kWidth = 720;  // 8 inches
  static constexpr int kRowBytes = kWidth / 8;
  // A job that runs on past this is cut off: far more than the longest score.
  static constexpr int kMaxRows = 65535;

  int height = 0;             // rows
  std::vector<uint8_t> dots;  // kRowBytes a row, bit 7 leftmost, set where a pin struck

  bool Dot(int x, int y) const {
    return (dots[static_cast<std::size_t>(y) * kRowBytes + x / 8] >> (7 - x % 8)) & 1;
  }
};

// What the printer puts on paper for a job's bytes (ESC/P: ESC * and the
// other 8-pin bit images, CR, LF, FF, ESC J, line spacing; text and
// unknown commands leave no dots). The paper ends where the job's last feed
// or last strip did, at least one row.
Paper PrintJob(std::span<const uint8_t> job);

// The paper as a black-on-white PNG file's bytes; empty if it can't be made.
std::vector<uint8_t> PaperPng(const Paper& paper);

// The DOS code a failing spool write returns: a full disk is the printer
// out of paper (28), anything else a write fault (29).
uint16_t ErrorFromErrno(int error);

class SpoolPrinter : public platform::Printer {
 public:
  // Spool files go into `dir`, which is not created.
  explicit SpoolPrinter(std::filesystem::path dir);
  // A job still open is ended.
  ~SpoolPrinter() override;
  SpoolPrinter(const SpoolPrinter&) = delete;
  SpoolPrinter& operator=(const SpoolPrinter&) = delete;

  // The first write of a job creates its spool file under the first number
  // that no PRINTnnn.PRN or .PNG has yet. On a failure the job's spool file
  // is removed and the next write starts a new job.
  uint16_t Write(const uint8_t* bytes, std::size_t count) override;
  // Prints the job to its PNG; a failure there is reported on stderr.
  void EndJob() override;

  // The spool file of the job in progress, else empty.
  const std::filesystem::path& spool() const { return spool_; }

 private:
  uint16_t Start();
  void Abandon();

  std::filesystem::path dir_;
  std::filesystem::path spool_;
  std::filesystem::path picture_;
  int fd_ = -1;
  std::vector<uint8_t> job_;
};

}  // namespace printer
