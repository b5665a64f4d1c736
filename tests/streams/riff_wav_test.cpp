// WAV files that no one here wrote: made by sox, read through the handle;
// and a WAV written through the handle, judged by soxi.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "quvutils/streams/mem_stream.h"
#include "quvutils/streams/riff.h"
#include "riff_tree.h"
#include "run_program.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvUtils::MMIO::Handle;
using quvtest::Fcc;
using quvtest::ProgramRun;
using quvtest::RunProgram;

// soxi comes with sox and has no --version of its own.
bool HaveProgram(const std::string& name) {
  // A status of 0 is taken as proof that the program is installed and can run.
  const ProgramRun run = RunProgram({name, "--version"});
  return run.status == 0;
}

// Little-endian, as RIFF stores its numbers: the bytes 0x40 0x1F give 8000. Both at and at + 1
// must lie inside the vector.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
// The upper half is widened to an unsigned 32-bit value before the shift, so a set top bit does
// not land in the sign of an int.
uint32_t Dword(const std::vector<uint8_t>& bytes, size_t at) { return Word(bytes, at) | (uint32_t{Word(bytes, at + 2)} << 16); }

class SoxWav : public testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so the tests need no check of
  // their own.
  void SetUp() override {
    if (!HaveProgram("sox")) GTEST_SKIP() << "sox is not installed (Debian package 'sox')";
  }

  std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

  // A file that cannot be opened gives an empty vector and no error, so callers have to check the
  // size or the contents.
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  QuvTest::TempFolder m_temp;
  // Initialised from m_temp, which therefore has to be declared before it.
  const std::filesystem::path m_folder{m_temp.Native()};
};

// The data size is samples times channels times bytes per sample: 100 stereo samples of 16 bits
// give 100 * 2 * 2 = 400.
struct SoxCase {
  const char* what;
  const char* length;  // samples, as sox counts them ("7s")
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  uint32_t data_size;
};

TEST_F(SoxWav, AWavFileMadeBySoxIsReadThroughTheHandle) {
  const SoxCase cases[] = {
      {"16-bit mono", "80s", 1, 8000, 16, 160},
      {"16-bit stereo", "100s", 2, 22050, 16, 400},
      {"8-bit mono with an odd number of samples", "7s", 1, 11025, 8, 7},
  };
  for (const SoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("made-by-sox.wav");
    // Rate and channels of the generator, so that the samples are not resampled.
    ASSERT_EQ(RunProgram({"sox", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels), "-n", "-b",
                          std::to_string(c.bits), path, "synth", c.length, "sine", "440"})
                  .status,
              0);
    const std::vector<uint8_t> bytes = ReadFile(path);
    // The smallest layout is 12 bytes for the form, 8 + 16 for the format chunk and 8 for the data
    // header, 44 in all.
    ASSERT_GE(bytes.size(), 44u);

    Stream stream = MemStream::Open(bytes);
    Handle handle = Handle::FromStream(stream);
    MMCKINFO form{.ckid = 0, .cksize = 0, .fccType = Fcc("WAVE"), .dwDataOffset = 0, .dwFlags = 0};
    ASSERT_TRUE(handle.Descend(form, nullptr, MMIO_FINDRIFF));
    // The form's size leaves out its own identifier and size fields, 8 bytes together.
    EXPECT_EQ(form.cksize, bytes.size() - 8);

    MMCKINFO format{.ckid = Fcc("fmt "), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
    ASSERT_TRUE(handle.FindChunk(format, &form));
    // The fields read below end at offset 15, so a shorter chunk would be indexed past its end.
    ASSERT_GE(format.cksize, 16u);
    std::vector<uint8_t> fields(format.cksize);
    ASSERT_TRUE(handle.Read(fields.data(), static_cast<LONG>(fields.size())));
    EXPECT_EQ(Word(fields, 2), c.channels);
    EXPECT_EQ(Dword(fields, 4), c.rate);
    EXPECT_EQ(Word(fields, 14), c.bits);
    // Moves behind the format chunk, whatever its length, so that the next search starts at a
    // sibling.
    ASSERT_TRUE(handle.Ascend(format));

    MMCKINFO data{.ckid = Fcc("data"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
    ASSERT_TRUE(handle.FindChunk(data, &form));
    EXPECT_EQ(data.cksize, c.data_size);
    std::vector<uint8_t> samples(data.cksize);
    ASSERT_TRUE(handle.Read(samples.data(), static_cast<LONG>(samples.size())));
    // The stream starts at the file's first byte, so the chunk's data offset is also an index into
    // the file's bytes.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), bytes.begin() + data.dwDataOffset));
    ASSERT_TRUE(handle.Ascend(data));
    // Leaving the last chunk must land on the form's end, pad included. With a 44-byte head and
    // 160 bytes of samples that is 8 + 196 = 204, the file's length.
    EXPECT_EQ(handle.Seek(0, SEEK_CUR), static_cast<LONG>(form.dwDataOffset + form.cksize + (form.cksize & 1)));
  }
}

TEST_F(SoxWav, AWavFileWrittenThroughTheHandleIsAcceptedBySoxi) {
  constexpr uint32_t kRate = 8000;
  constexpr uint16_t kChannels = 1;
  constexpr uint16_t kBits = 16;
  constexpr uint32_t kSamples = 441;
  std::vector<uint8_t> fmt;
  // Appends the low byte first, so put(8000, 4) adds 0x40 0x1F 0 0. The calls below must keep the
  // order of the format chunk's fields.
  const auto put = [&fmt](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) fmt.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(1, 2);  // PCM
  put(kChannels, 2);
  put(kRate, 4);
  // Bytes per second, 8000 * 1 * 16 / 8 = 16000, and then bytes per sample frame, 2. With the bit
  // depth the chunk comes to 16 bytes.
  put(kRate * kChannels * kBits / 8, 4);
  put(kChannels * kBits / 8, 2);
  put(kBits, 2);
  std::string samples;
  for (uint32_t i = 0; i < kSamples; ++i) {
    // A sawtooth that starts again every 40 samples. Its peak of 39 * 800 = 31200 still fits a
    // signed 16-bit sample.
    const auto value = static_cast<uint16_t>((i % 40) * 800);
    samples.push_back(static_cast<char>(value & 0xff));
    samples.push_back(static_cast<char>(value >> 8));
  }
  // An odd-sized chunk before the samples: readers must honour its pad byte.
  const quvtest::Chunk wave = quvtest::Form(
      "WAVE", {quvtest::Data("fmt ", std::string(fmt.begin(), fmt.end())), quvtest::Data("note", "odd"),
               quvtest::Data("data", samples)});
  std::vector<uint8_t> bytes;
  {
    // The block ends the handle and the stream, so the vector holds the finished form before it is
    // saved.
    Stream stream = MemStream::Create(bytes);
    Handle handle = Handle::FromStream(stream);
    ASSERT_TRUE(quvtest::WriteChunk(handle, wave));
  }
  const std::string path = PathOf("written-by-quv.wav");
  // The temporary file object is destroyed at the end of this statement, which flushes and closes
  // the file before soxi opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));

  struct Query {
    const char* option;
    std::string answer;
  };
  const Query queries[] = {
      {"-t", "wav"},
      {"-r", std::to_string(kRate)},
      {"-c", std::to_string(kChannels)},
      {"-b", std::to_string(kBits)},
      {"-s", std::to_string(kSamples)},
  };
  for (const Query& query : queries) {
    SCOPED_TRACE(query.option);
    const ProgramRun run = RunProgram({"soxi", query.option, path});
    EXPECT_EQ(run.status, 0);
    // soxi ends its answer with a newline, and the whole output is compared, so an extra warning
    // in it would fail too.
    EXPECT_EQ(run.output, query.answer + "\n");
  }
  // sox decodes every sample back to the same bytes.
  const std::string raw = PathOf("samples.raw");
  // Raw output has no header, so the file is the samples alone, 441 * 2 = 882 bytes, and can be
  // compared whole.
  ASSERT_EQ(RunProgram({"sox", path, "-t", "raw", raw}).status, 0);
  const std::vector<uint8_t> decoded = ReadFile(raw);
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), samples);
}

}  // namespace
