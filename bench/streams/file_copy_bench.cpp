// Copying a file of 64 or 256 MiB from one file stream to another, against
// cp doing the same and against the copy through a 64 KiB buffer that
// Stream::CopyTo made before the system did it. The files go in
// QUV_BENCH_FOLDER when it is set (a folder on a file system that clones,
// such as XFS or btrfs), else in a temporary folder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "quvutils/streams/file_stream.h"
#include "quvutils/unicode.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

using QuvUtils::FileStream;
using QuvUtils::Stream;

class CopyFolder {
 public:
  static CopyFolder& Get() {
    static CopyFolder folder;
    return folder;
  }
  // A source file of `mebibytes`, made once.
  const std::string& Source(int64_t mebibytes) {
    std::string& path = m_sources[mebibytes == 64 ? 0 : 1];
    if (path.empty()) {
      path = Native("source-" + std::to_string(mebibytes) + ".bin");
      std::ofstream out(path, std::ios::binary);
      std::vector<char> block(1 << 20);
      for (int64_t i = 0; i < mebibytes; ++i) {
        for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((k * 31 + static_cast<size_t>(i)) % 251);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    return path;
  }
  std::string Target() const { return Native("target.bin"); }
  std::string Native(const std::string& name) const { return m_base + "/" + name; }

 private:
  CopyFolder() {
    const char* chosen = std::getenv("QUV_BENCH_FOLDER");
    if (chosen != nullptr && *chosen != '\0') {
      m_base = chosen;
    } else {
      m_temporary = std::make_unique<QuvTest::TempFolder>();
      m_base = m_temporary->Native();
    }
  }
  std::unique_ptr<QuvTest::TempFolder> m_temporary;
  std::string m_base;
  std::string m_sources[2];
};

// Every variant starts without a target, as a fresh copy would.
void RemoveTarget(benchmark::State& state, const std::string& target) {
  state.PauseTiming();
  ::unlink(target.c_str());
  ::sync();
  state.ResumeTiming();
}

void BM_StreamCopyTo(benchmark::State& state) {
  CopyFolder& folder = CopyFolder::Get();
  const std::u16string source = QuvUtils::Unicode::Utf8ToUtf16(folder.Source(state.range(0)));
  const std::u16string target = QuvUtils::Unicode::Utf8ToUtf16(folder.Target());
  for (auto _ : state) {
    RemoveTarget(state, folder.Target());
    Stream from = FileStream::Open(source.c_str());
    Stream to = FileStream::Create(target.c_str());
    uint64_t copied = 0;
    if (!from.CopyTo(to, &copied) || copied != static_cast<uint64_t>(state.range(0)) << 20)
      state.SkipWithError("the copy failed");
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_Cp(benchmark::State& state) {
  CopyFolder& folder = CopyFolder::Get();
  std::string source = folder.Source(state.range(0)), target = folder.Target();
  char command[] = "cp";
  char* arguments[] = {command, source.data(), target.data(), nullptr};
  for (auto _ : state) {
    RemoveTarget(state, target);
    pid_t child = 0;
    int status = 0;
    if (::posix_spawnp(&child, "cp", nullptr, nullptr, arguments, environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

// The copy as it was made before: 64 KiB pieces through a buffer.
void BM_CopyThroughBuffer(benchmark::State& state) {
  CopyFolder& folder = CopyFolder::Get();
  const std::u16string source = QuvUtils::Unicode::Utf8ToUtf16(folder.Source(state.range(0)));
  const std::u16string target = QuvUtils::Unicode::Utf8ToUtf16(folder.Target());
  std::vector<char> piece(64 << 10);
  for (auto _ : state) {
    RemoveTarget(state, folder.Target());
    Stream from = FileStream::Open(source.c_str());
    Stream to = FileStream::Create(target.c_str());
    unsigned read = 0;
    while (from.Read(piece.data(), static_cast<unsigned>(piece.size()), read) && read != 0) {
      if (!to.Write(piece.data(), read)) {
        state.SkipWithError("a write failed");
        break;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

BENCHMARK(BM_StreamCopyTo)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyThroughBuffer)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
