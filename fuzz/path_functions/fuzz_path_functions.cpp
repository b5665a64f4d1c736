// The path functions that edit a MAX_PATH buffer in place or answer a
// question about a path, and the SystemIO::Path wrappers over them, on any
// two texts. The buffer is allocated to exactly MAX_PATH units so that a
// write past it is caught; every edit leaves a terminated text in it, and
// the pointers the functions answer point into the text they were given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "quvutils/platform/shell_path.h"
#include "quvutils/systemio/path.h"

namespace {

using QuvFuzz::Require;

// A MAX_PATH buffer holding `text`, cut to fit with its terminator.
class PathBuffer {
 public:
  explicit PathBuffer(const std::u16string& text) : m_units(std::make_unique<char16_t[]>(MAX_PATH)) {
    const size_t length = text.size() < MAX_PATH ? text.size() : MAX_PATH - 1;
    text.copy(m_units.get(), length);
    m_units[length] = u'\0';
  }
  LPWSTR get() const { return m_units.get(); }
  size_t Length() const {
    size_t length = 0;
    while (length < MAX_PATH && m_units[length] != u'\0') ++length;
    Require(length < MAX_PATH);
    return length;
  }
  bool Holds(LPCWSTR pointer) const { return pointer >= m_units.get() && pointer <= m_units.get() + Length(); }

 private:
  std::unique_ptr<char16_t[]> m_units;
};

void EditInPlace(const std::u16string& path, const std::u16string& other) {
  {
    PathBuffer buffer(path);
    const LPWSTR end = PathAddBackslashW(buffer.get());
    if (end != nullptr) Require(end == buffer.get() + buffer.Length());
  }
  {
    PathBuffer buffer(path);
    const LPWSTR at = PathRemoveBackslashW(buffer.get());
    Require(at == nullptr || buffer.Holds(at));
  }
  const auto check = [&](auto edit) {
    PathBuffer buffer(path);
    edit(buffer.get());
    buffer.Length();
  };
  check([](LPWSTR p) { PathRemoveExtensionW(p); });
  check([&](LPWSTR p) { PathRenameExtensionW(p, other.c_str()); });
  check([](LPWSTR p) { PathRemoveFileSpecW(p); });
  check([](LPWSTR p) { PathStripToRootW(p); });
  check([](LPWSTR p) { PathMakePrettyW(p); });
  check([](LPWSTR p) { PathQuoteSpacesW(p); });
  check([](LPWSTR p) { PathUnquoteSpacesW(p); });

  PathBuffer buffer(path);
  Require(buffer.Holds(PathFindExtensionW(buffer.get())));
  Require(buffer.Holds(PathFindFileNameW(buffer.get())));
}

void AskQuestions(const std::u16string& path, const std::u16string& other, DWORD flags) {
  PathIsRelativeW(path.c_str());
  PathIsRootW(path.c_str());
  PathIsSameRootW(path.c_str(), other.c_str());
  PathIsUNCW(path.c_str());
  PathIsUNCServerW(path.c_str());
  PathIsUNCServerShareW(path.c_str());
  PathIsNetworkPathW(path.c_str());
  PathMatchSpecExW(path.c_str(), other.c_str(), flags);
}

void UseWrappers(const std::u16string& path, const std::u16string& other) {
  namespace Path = SystemIO::Path;
  const char16_t* p = path.c_str();
  const char16_t* q = other.c_str();
  for (void (*edit)(std::u16string&) : {Path::AddBackslash, Path::RemoveBackslash, Path::RemoveExtension,
                                        Path::MakePretty, Path::QuoteSpaces, Path::UnQuoteSpaces}) {
    std::u16string edited = path;
    edit(edited);
  }
  std::u16string edited = path;
  Path::RemoveFileName(edited);
  edited = path;
  Path::AddExtension(edited, q);
  Path::GetPathWithoutExtension(p);
  Path::GetRoot(p);
  Path::MakeValidFileName(path);
  Path::GetParentFolder(p);
  Path::ReplaceExtension(p, q);
  Path::Combine(p, q);
  Path::Combine(p, q, q);
  Path::GetAbsolutePath(p, q);
  Path::ReplaceFileName(p, q);
  Path::ReplaceFolderName(p, q);
  Path::GetFolderName(p);
  Path::GetExtension(p);
  Path::GetFileNameWithoutExtension(p);
  // A file name is the end of the path it came from.
  const std::u16string name = Path::GetFileName(p);
  Require(name.size() <= path.size());
  std::u16string a, b, c;
  Path::GetFileNameAndExtension(p, a, b);
  Path::Split(p, a, b, c);
  Path::Split(p, a, b);
  if (!Path::SplitTopFolder(p, a, b)) Require(a.empty() && b == path);
  Path::HasExtension(p);
  Path::HasFolder(p);
  Path::HasFileName(p);
  Path::IsFullyQualified(p);
  // Equality of canonical forms is symmetric.
  Require(Path::Compare(p, q) == Path::Compare(q, p));
  Path::IsNetworkPath(p);
  Path::IsRelative(p);
  Path::IsRoot(p);
  Path::IsSameRoot(p, q);
  Path::IsUNC(p);
  Path::IsUNCServer(p);
  Path::IsUNCServerShare(p);
  Path::MatchSpec(p, q);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  QuvFuzz::Input input(data, size);
  const DWORD flags = input.Byte();
  const std::u16string path = input.Text();
  const std::u16string other = input.Text();
  EditInPlace(path, other);
  AskQuestions(path, other, flags);
  UseWrappers(path, other);
  return 0;
}
