// The run-time library's path splitter, _wsplitpath_s.
#include <cerrno>

#include "path_text.h"

namespace {

// One component's output: a buffer and its size, or none (null and 0).
struct Component {
  LPWSTR buffer;
  size_t size;

  bool Wanted() const noexcept { return buffer != nullptr; }
  bool Consistent() const noexcept { return (buffer == nullptr) == (size == 0); }
  // The comparison is strict to leave room for the terminator: a size of 4 takes at most three
  // units. A component nobody asked for fits whatever its length.
  bool Fits(std::u16string_view text) const noexcept { return !Wanted() || text.size() < size; }
  void Store(std::u16string_view text) const noexcept {
    if (Wanted()) QuvUtils::ShellPath::StoreBounded(buffer, text, size);
  }
  void Clear() const noexcept {
    if (Wanted()) buffer[0] = 0;
  }
};

}  // namespace

extern "C" {

errno_t _wsplitpath_s(LPCWSTR path, LPWSTR drive, size_t drive_size, LPWSTR dir, size_t dir_size, LPWSTR fname,
                      size_t fname_size, LPWSTR ext, size_t ext_size) noexcept {
  const Component components[] = {{drive, drive_size}, {dir, dir_size}, {fname, fname_size}, {ext, ext_size}};
  // Empties the outputs before reporting an error. The size is tested as well because this also
  // runs for a buffer passed with size 0, which has no room even for a terminator.
  auto fail = [&](errno_t code) {
    for (const Component& component : components)
      if (component.Wanted() && component.size > 0) component.Clear();
    return code;
  };
  if (!path) return fail(EINVAL);
  for (const Component& component : components)
    if (!component.Consistent()) return fail(EINVAL);

  std::u16string_view rest(path);
  std::u16string_view drive_part;
  if (rest.size() >= 2 && rest[1] == u':') {
    drive_part = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  const size_t last_separator = rest.find_last_of(u"\\/");
  // The directory keeps its last separator: 'C:\a\b.txt' splits into 'C:', '\a\', 'b' and '.txt'.
  const size_t name_start = last_separator == rest.npos ? 0 : last_separator + 1;
  const std::u16string_view dir_part = rest.substr(0, name_start);
  std::u16string_view name_part = rest.substr(name_start);
  // The search covers only the name, so a dot in a folder is not taken for an extension. The last
  // dot wins: 'a.tar.gz' gives 'a.tar' and '.gz'.
  const size_t dot = name_part.rfind(u'.');
  const std::u16string_view ext_part = dot == name_part.npos ? std::u16string_view() : name_part.substr(dot);
  name_part = name_part.substr(0, dot == name_part.npos ? name_part.size() : dot);

  const std::u16string_view parts[] = {drive_part, dir_part, name_part, ext_part};
  // Every part is measured before the first is stored, so success means that all requested parts
  // are complete.
  for (size_t i = 0; i < 4; ++i)
    if (!components[i].Fits(parts[i])) return fail(ERANGE);
  for (size_t i = 0; i < 4; ++i) components[i].Store(parts[i]);
  return 0;
}

}  // extern "C"
