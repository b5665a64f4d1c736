// The split rule on any text and any choice of components: no write past a
// component's buffer, results that fit it, every buffer emptied on a
// failure, and components that put together give the path back.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "quvutils/platform/shell_path.h"
#include "quvutils/systemio/path.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The first byte chooses the components and the sizes of their buffers
// (the splitter's own, or one unit short of it); the rest is the path, with
// most bytes picking units the rule cares about and long runs to reach the
// limits.
struct Case {
  unsigned wanted = 0;
  bool short_buffers = false;
  std::u16string path;
};

Case Decode(const uint8_t* data, size_t size) {
  Case result;
  if (size == 0) return result;
  result.wanted = data[0] & 15;
  result.short_buffers = (data[0] & 16) != 0;
  static constexpr char16_t kUnits[] = u"\\/.:aC x";
  for (size_t i = 1; i < size; ++i) {
    const uint8_t byte = data[i];
    if (byte >= 0xF8) {
      result.path.append(static_cast<size_t>(byte - 0xF8 + 1) * 40, u'a');
    } else if (byte >= 0xF0 && i + 2 < size) {
      const auto unit = static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8));
      i += 2;
      if (unit != 0) result.path.push_back(unit);
    } else {
      result.path.push_back(kUnits[byte % (sizeof(kUnits) / sizeof(kUnits[0]) - 1)]);
    }
  }
  return result;
}

struct Buffer {
  std::unique_ptr<char16_t[]> units;
  size_t size = 0;

  Buffer(bool wanted, size_t full, bool short_buffer) {
    if (!wanted) return;
    size = short_buffer ? full - 1 : full;
    units = std::make_unique<char16_t[]>(size);
    units[0] = u'#';
  }
  std::u16string_view Text() const {
    size_t length = 0;
    while (length < size && units[length]) ++length;
    Require(length < size);
    return {units.get(), length};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Case input = Decode(data, size);
  auto path = std::make_unique<char16_t[]>(input.path.size() + 1);
  input.path.copy(path.get(), input.path.size());
  path[input.path.size()] = 0;

  const Buffer drive(input.wanted & 1, _MAX_DRIVE, input.short_buffers);
  const Buffer dir(input.wanted & 2, _MAX_DIR, input.short_buffers);
  const Buffer fname(input.wanted & 4, _MAX_FNAME, input.short_buffers);
  const Buffer ext(input.wanted & 8, _MAX_EXT, input.short_buffers);
  const errno_t result = _wsplitpath_s(path.get(), drive.units.get(), drive.size, dir.units.get(), dir.size,
                                       fname.units.get(), fname.size, ext.units.get(), ext.size);
  Require(result == 0 || result == ERANGE);
  const Buffer* buffers[] = {&drive, &dir, &fname, &ext};
  std::u16string whole;
  for (const Buffer* buffer : buffers) {
    if (!buffer->units) continue;
    const std::u16string_view text = buffer->Text();
    if (result != 0) Require(text.empty());
    whole += text;
  }
  if (result == 0 && input.wanted == 15) Require(whole == input.path);

  // The library's operations on the rule: parts that fit, and a split that
  // gives the path back.
  std::u16string folder, name, extension;
  if (SystemIO::Path::Split(path.get(), folder, name, extension)) {
    Require(folder.size() < _MAX_DIR + _MAX_DRIVE && name.size() < _MAX_FNAME && extension.size() < _MAX_EXT);
    Require(folder + name + extension == input.path);
  }
  std::u16string top, rest;
  if (input.path.size() < MAX_PATH && SystemIO::Path::SplitTopFolder(path.get(), top, rest))
    Require(top.size() <= input.path.size());
  return 0;
}
