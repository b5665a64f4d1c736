// quv variant: shows every value of a file written with the variant stream
// encoding.
#include <cstdio>
#include <string>

#include "commands.h"
#include "file_access.h"
#include "quvutils/systemio/guid.h"
#include "quvutils/variant.h"
#include "variant_text.h"

namespace Quv {
namespace {

constexpr char kUsage[] =
    "usage: quv variant dump FILE [--offset N]\n"
    "\n"
    "dump  reads the values of the variant stream encoding from byte N of\n"
    "      FILE (default 0) to its end and prints each one: the byte it\n"
    "      starts at, its type and its value. Arrays show their bounds, then\n"
    "      one element a line with its indices, in the order SafeArrayCreate\n"
    "      and SafeArrayGetElement take them (the stream holds the bounds the\n"
    "      other way round); the last index varies fastest.\n"
    "      Objects in their persistent form cannot be loaded (quv knows no\n"
    "      classes) and end the dump with their class identifier. Damaged\n"
    "      data ends the dump with exit status 1, naming the byte.\n";

// The class identifier just read by a failed object load.
std::string ClassBefore(QuvUtils::Stream& stream) {
  const uint64_t position = stream.GetPosition();
  // The position is unsigned, so this test has to come before the subtraction: with fewer than 16
  // bytes behind it, stepping back would wrap round. An empty result only leaves the class out of
  // the message.
  if (position < sizeof(GUID)) return "";
  // Going back 16 bytes and reading them again leaves the stream where it was.
  stream.Seek(static_cast<int64_t>(position - sizeof(GUID)), STREAM_SEEK_SET);
  GUID id{};
  if (!stream.Read(&id, sizeof id)) return "";
  std::string text = ": ";
  text += ToUtf8(QuvUtils::Guid(id).ToString());
  return text;
}

int RunDump(Args args) {
  const std::string& path = Require(args, 0, "the file to dump");
  const uint64_t offset = OffsetOption(args, 1);
  QuvUtils::Stream stream = OpenFileStream(path);
  const uint64_t size = StreamSize(stream, path);
  // An offset equal to the size passes; the loop then never runs and the summary reports 0 values
  // in 0 bytes.
  if (offset > size)
    throw CommandError("offset " + std::to_string(offset) + " lies past the end of '" + path + "' (" +
                       std::to_string(size) + " bytes)");
  stream.Seek(static_cast<int64_t>(offset), STREAM_SEEK_SET);

  QuvUtils::VariantStream values(stream);
  unsigned count = 0;
  // The next value starts wherever the last read stopped, so a read has to end exactly behind its
  // value. `at` keeps the start for the printed line and the error text.
  for (uint64_t at = offset; at < size; at = stream.GetPosition()) {
    QuvUtils::ScopedVariant value;
    const HRESULT hr = values.Read(value.Get());
    if (FAILED(hr)) {
      // Lines printed for earlier values stand; only the summary is lost.
      std::string reason = DescribeReadFailure(hr);
      if (hr == REGDB_E_CLASSNOTREG) reason += ClassBefore(stream);
      throw CommandError("'" + path + "': the value at byte " + std::to_string(at) + " is damaged: " + reason);
    }
    // The indent of 14 is the ten-column offset, the two spaces and two more, so array elements
    // sit slightly right of their header.
    std::printf("%10llu  %s\n", static_cast<unsigned long long>(at), RenderVariant(value.Get(), 14).c_str());
    ++count;
  }
  std::printf("%u %s in %llu bytes\n", count, count == 1 ? "value" : "values",
              static_cast<unsigned long long>(size - offset));
  return 0;
}

}  // namespace

int RunVariant(Args args) {
  if (ShowHelp(args, kUsage)) return 0;
  const std::string& action = Require(args, 0, "an action (dump)");
  if (action != "dump") throw UsageError("unknown action '" + action + "'");
  // Dropping the action makes the file argument 0 of RunDump.
  return RunDump(args.subspan(1));
}

}  // namespace Quv
