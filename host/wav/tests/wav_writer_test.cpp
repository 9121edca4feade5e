/*
 * Checks WavWriter by the file it leaves on disk, byte for byte, and by the error it gives when a
 * file cannot be opened.
 */
#include "wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace wav {
namespace {

std::filesystem::path TempPath(const char* name) {
  return std::filesystem::temp_directory_path() /
         ("sonatrix-wav-" + std::to_string(::getpid()) + "-" + name);
}

TEST(WavWriter, WritesAHeaderThatAnyPlayerReads) {
  const auto path = TempPath("three.wav");
  WavWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(path.string(), 48000, error)) << error;
  w.Append({1, -2});
  w.Append({});
  w.Append({0x7FFF});
  ASSERT_TRUE(w.Close(error)) << error;
  EXPECT_FALSE(w.is_open());

  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  // Three samples are 6 data bytes, so the RIFF size is 36 + 6 = 42 (0x2A); the byte rate is 96000
  // (0x17700). The length 50 is given because the literal holds zero bytes, at the first of which
  // it would otherwise end.
  const std::string expected(
      "RIFF\x2A\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xBB\0\0\0\x77\x01\0\x02\0\x10\0"
      "data\x06\0\0\0\x01\0\xFE\xFF\xFF\x7F",
      50);
  EXPECT_EQ(bytes, expected);
}

TEST(WavWriter, SaysWhyAFileCannotBeWritten) {
  WavWriter w;
  std::string error;
  EXPECT_FALSE(w.Open("/nonexistent-dir/out.wav", 48000, error));
  EXPECT_NE(error.find("/nonexistent-dir/out.wav"), std::string::npos) << error;
  EXPECT_FALSE(w.is_open());
}

}  // namespace
}  // namespace wav
