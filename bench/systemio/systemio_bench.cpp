// GUIDs made, parsed and printed, and File::Find over a tree of files beside
// a plain std::filesystem walk that matches the same names.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quvutils/systemio/file.h"
#include "quvutils/systemio/guid.h"
#include "quvutils/unicode.h"
#include "support/temp_folder.h"

namespace {

void BM_GuidGenerate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QuvUtils::Guid::Generate());
}
BENCHMARK(BM_GuidGenerate);

void BM_GuidFromString(benchmark::State& state) {
  QuvUtils::Guid guid;
  for (auto _ : state) benchmark::DoNotOptimize(guid.FromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
}
BENCHMARK(BM_GuidFromString);

void BM_GuidToString(benchmark::State& state) {
  // Made once ahead of the loop, so that only the printing is timed.
  const QuvUtils::Guid guid = QuvUtils::Guid::Generate();
  for (auto _ : state) benchmark::DoNotOptimize(guid.ToString());
}
BENCHMARK(BM_GuidToString);

// 20 folders of 100 files each, half of them '.txt'.
class Tree {
 public:
  // Builds the whole tree on disk. The benchmarks create it before their loops, so this work is
  // not in their times.
  Tree() : m_root(m_folder.Native()) {
    for (int folder = 0; folder < 20; ++folder) {
      const auto sub = m_root / ("folder" + std::to_string(folder));
      std::filesystem::create_directories(sub);
      // Each temporary ofstream creates an empty file and closes it at the end of the statement.
      // Odd numbers get ".txt", so a search should find 50 a folder, 1000 in all.
      for (int file = 0; file < 100; ++file)
        std::ofstream(sub / ("file" + std::to_string(file) + (file % 2 ? ".txt" : ".bin")));
    }
  }
  const std::filesystem::path& Root() const { return m_root; }

 private:
  // Must stay ahead of m_root: members are initialised in the order of declaration, and m_root is
  // made from this folder's path.
  QuvTest::TempFolder m_folder;
  std::filesystem::path m_root;
};

void BM_FileFind(benchmark::State& state) {
  const Tree tree;
  const std::u16string root = QuvUtils::Unicode::Utf8ToUtf16(tree.Root().string());
  for (auto _ : state) {
    // A fresh list each round; otherwise the matches of earlier rounds would pile up in it.
    std::vector<std::u16string> files;
    SystemIO::File::Find(root.c_str(), u"*.txt", files, true);
    benchmark::DoNotOptimize(files.data());
  }
  // Counts the entries visited and not the matches: 20 folders + 20 * 100 files = 2020. Change it
  // here and in BM_FilesystemWalk whenever Tree changes.
  state.SetItemsProcessed(state.iterations() * 2020);
}
BENCHMARK(BM_FileFind)->Unit(benchmark::kMicrosecond);

void BM_FilesystemWalk(benchmark::State& state) {
  const Tree tree;
  for (auto _ : state) {
    std::vector<std::u16string> files;
    // The extension test is exact about case, and each match is converted to UTF-16 so that this
    // walk ends with the same kind of list as File::Find.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root()))
      if (entry.is_regular_file() && entry.path().extension() == ".txt")
        files.push_back(QuvUtils::Unicode::Utf8ToUtf16(entry.path().string()));
    benchmark::DoNotOptimize(files.data());
  }
  state.SetItemsProcessed(state.iterations() * 2020);
}
BENCHMARK(BM_FilesystemWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
