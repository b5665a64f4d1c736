// Canonical paths and joined paths: PathCanonicalizeW and PathAppendW.
#include <algorithm>
#include <memory>
#include <new>

#include "path_text.h"

namespace QuvUtils::ShellPath {
namespace {

// A scratch buffer of a given size: on the stack for the paths of everyday
// length, from the heap for longer ones (which may still canonicalize to
// something that fits).
class Scratch {
 public:
  explicit Scratch(size_t size) noexcept {
    if (size <= sizeof(m_local) / sizeof(m_local[0])) {
      m_data = m_local;
    } else {
      m_heap.reset(new (std::nothrow) char16_t[size]);
      m_data = m_heap.get();
    }
  }
  char16_t* data() const noexcept { return m_data; }

 private:
  char16_t m_local[2 * MAX_PATH];
  std::unique_ptr<char16_t[]> m_heap;
  char16_t* m_data = nullptr;
};

// The canonical form of `path` ('.' and '..' components removed), written
// to `out`, which has room for path.size() + 2 units. Answers its length.
// `separator` is what a root or a bare drive gets.
size_t CanonicalizeInto(std::u16string_view path, char16_t* out, char16_t separator) noexcept {
  if (path.empty()) {
    out[0] = separator;
    return 1;
  }
  const size_t end = path.size();
  auto at = [&](size_t i) -> char16_t { return i < end ? path[i] : u'\0'; };
  size_t length = 0;
  size_t i = 0;
  while (i < end) {
    const char16_t c = path[i];
    if (c == u'.') {
      const char16_t before = i > 0 ? path[i - 1] : u'\0';
      // '.\' at the start of a component (or behind a drive) goes.
      if (IsSeparator(at(i + 1)) && (i == 0 || IsSeparator(before) || before == u':')) {
        i += 2;
        continue;
      }
      // '..' behind a separator takes the component before it along. The
      // shell takes any run that starts with two dots for '..', and keeps
      // the roots: 'C:\', '\\server' and the like.
      if (at(i + 1) == u'.' && length > 0 && IsSeparator(out[length - 1])) {
        const bool drive_root = (length == 3 && out[1] == u':' && out[0] != u':') || (length == 2 && out[0] == u':');
        if (drive_root) {
          --length;
          i += 2;
          continue;
        }
        if (length == 2 && IsSeparator(out[0])) {
          length = 1;
          i += 2;
          continue;
        }
        size_t k = length >= 2 ? length - 2 : 0;
        while (k > 0 && !IsSeparator(out[k])) --k;
        if (k == 1 && IsSeparator(out[0]) && IsSeparator(out[1])) {
          length = out[length - 2] == u':' ? 1 : length - 1;
          i += 2;
          continue;
        }
        if (k == 0) {
          // Up past the first component: what is left is the root, and
          // the separator that followed the dots goes with them.
          out[0] = separator;
          length = 1;
          i = std::min(i + 3, end);
          continue;
        }
        length = k;
        i += 2;
        continue;
      }
    }
    out[length++] = c;
    ++i;
  }
  // A bare drive stands for its root.
  if (length == 2 && out[1] == u':') out[length++] = separator;
  return length;
}

// Writes the canonical form of `path` to `out` (MAX_PATH units). False, and
// `out` emptied, when it does not fit or no scratch space is left.
bool CanonicalizeBounded(std::u16string_view path, LPWSTR out, char16_t separator) noexcept {
  Scratch scratch(path.size() + 2);
  if (!scratch.data()) {
    *out = 0;
    return false;
  }
  const size_t length = CanonicalizeInto(path, scratch.data(), separator);
  if (!StoreBounded(out, std::u16string_view(scratch.data(), length))) {
    *out = 0;
    return false;
  }
  return true;
}

}  // namespace

}  // namespace QuvUtils::ShellPath

using QuvUtils::ShellPath::IsSeparator;
using QuvUtils::ShellPath::ViewOf;

extern "C" {

BOOL PathCanonicalizeW(LPWSTR out, LPCWSTR path) noexcept {
  if (!out) return FALSE;
  if (!path) {
    *out = 0;
    return FALSE;
  }
  return QuvUtils::ShellPath::CanonicalizeBounded(path, out, QuvUtils::ShellPath::SeparatorFor(path));
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) noexcept {
  if (!path || !more) return FALSE;
  const std::u16string_view base(path);
  std::u16string_view added(more);
  // A second part with a network prefix stands on its own; of any other a
  // single leading separator is dropped, and then one with a drive stands
  // on its own.
  QuvUtils::ShellPath::BoundedPath joined;
  bool fits = true;
  const bool network = QuvUtils::ShellPath::StartsWithUnc(added);
  // The separator follows both texts as given: a '/' in front of the second
  // part makes a native join.
  const char16_t separator = QuvUtils::ShellPath::SeparatorFor(base, added);
  if (!network && !added.empty() && IsSeparator(added.front())) added.remove_prefix(1);
  if (network || QuvUtils::ShellPath::StartsWithDrive(added)) {
    fits = joined.Append(added);
  } else {
    fits = joined.Append(base);
    if (fits && !added.empty()) {
      if (!base.empty() && !IsSeparator(base.back())) fits = joined.Append(separator);
      fits = fits && joined.Append(added);
    }
  }
  // The joined text may have lost the only '/' (a second part of just "/"),
  // so the root it canonicalizes to takes the separator of the inputs.
  if (!fits || !QuvUtils::ShellPath::CanonicalizeBounded(joined.view(), path, separator)) {
    *path = 0;
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
