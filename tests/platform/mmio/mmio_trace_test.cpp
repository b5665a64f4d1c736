// The platform's own traces of its multimedia I/O functions, replayed call
// by call: every result, the chunk record after the call, the file position
// and the exact messages that reached the I/O procedure.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mmio_memory_file.h"
#include "quvutils/platform/mmio.h"

namespace {

using QuvTest::FromHex;
using QuvTest::MemoryFile;

// Turns four characters into a chunk code with the first character in the lowest byte, the order
// in which they lie in the file. Text of any other length gives 0, so a step that leaves `id` or
// `type` empty puts zero in that field. Codes shorter than four letters need their trailing
// spaces: "x   " works, while "x" would silently become 0.
constexpr FOURCC Fcc(std::string_view text) {
  return text.size() == 4 ? mmioFOURCC(text[0], text[1], text[2], text[3]) : 0;
}

// Fields left out (kAny) are not compared.
struct Record {
  // The order matches the one in which the test fills MMCKINFO, so a table entry such as
  // Record{Fcc("data"), 3, 0, 44, 0} reads as id, size, type, data offset, flags. A literal 0 is a
  // value that is compared, unlike an empty optional. In the failed searches of "read-wave-find"
  // those zeros prove that the call left the offset and flags alone.
  std::optional<DWORD> ckid, cksize, fccType, dwDataOffset, dwFlags;
};
// Needed where the record's content after a call is not pinned down. "read-truncated-header" uses
// it for id and size, because only 6 of the 8 header bytes exist there, while type, offset and
// flags must still be 0.
constexpr std::nullopt_t kAny = std::nullopt;

// The switch in the test has no default branch, so a new kind of call needs its own case there.
// Without one the step would make no call and be compared with a result of 0.
enum Call { kCreate, kDescend, kAscend, kWrite, kRead, kSeek };

// One call. Create and Descend fill the named record from id, type and size
// first; Ascend works on the named record as earlier calls left it. For
// Read and Seek `count` is the byte count or the offset; `data` is hex.
struct Step {
  // Designated initializers must follow the order of declaration, so moving a field here breaks
  // the table entries that name it. This one has no default and has to be given in each step.
  Call call;
  // Key of the record in the test's map. Using a name again in a Create or Descend step replaces
  // the whole record, which is how "probe" serves several searches in one scenario. An Ascend step
  // needs a name that an earlier Create or Descend introduced.
  const char* chunk = "";
  // Empty means that no parent is passed and the search runs to the end of the file. Otherwise it
  // names a record filled by an earlier step, and its end limits the search: a RIFF chunk with
  // data offset 8 and size 40 ends at 48, so a Descend that starts at 48 fails after asking for
  // the position, without a READ.
  const char* parent = "";
  // Left empty for RIFF and LIST chunks, where the flags decide the id: the "riff" record starts
  // with id 0 and is expected to hold "RIFF" after the call.
  const char* id = "";
  const char* type = "";
  // The size announced when a chunk is created. It goes into the header at once, and Ascend
  // rewrites it only if it turns out wrong. In "write-preset-size", 10 announced and 4 written
  // gives a second size write of 04000000, whereas 4 announced and 4 written gives none.
  DWORD size = 0;
  // Reaches only mmioCreateChunk and mmioDescend; the test passes 0 to mmioAscend whatever stands
  // here.
  UINT flags = 0;
  // For Read it is also the size of the buffer, so it must not be negative there. For Seek it may
  // be, as in the step back by 4 in "write-seek-in-chunk".
  LONG count = 0;
  int origin = SEEK_SET;
  // Input for Write, but expected output for Read. A Read lists the bytes that really arrive, not
  // the number asked for: 8 requested with 4 left before the end gives "78797a00".
  const char* data = "";
  // Holds three kinds of result: an error code for Create, Descend and Ascend, where the default 0
  // means success; a byte count for Read and Write; and the new position for Seek, or -1 when the
  // seek is refused.
  LONG ret = 0;
  // Only Create, Descend and Ascend steps have a record to compare, so a value given with Write,
  // Read or Seek would have no effect.
  std::optional<Record> record = std::nullopt;
  // Compared after each step, so a step that leaves it out claims that the file stands at 0. It
  // can lie past the end: in "read-size-beyond-end" the file has 22 bytes, yet leaving a chunk
  // with offset 20 and size 64 moves to 84.
  LONG pos = 0;
  // The procedure's messages for this one step, in order and joined by semicolons. SEEK shows
  // offset, origin and result; READ shows the requested and the delivered count; WRITE shows the
  // count, the bytes in hex and the count written. The text is compared as a whole, so an extra or
  // missing seek fails the step even if the result is right.
  const char* messages = "";
};

// A file image and the calls made on it through a single handle. Steps depend on the ones before
// them, since the file position and the named records carry over, so inserting or removing one
// changes what the later steps must expect.
struct Scenario {
  // Becomes part of the test name once hyphens are replaced, so it may hold only letters, digits,
  // hyphens and underscores. It must also stay unique after that replacement.
  const char* name;
  const char* initial;  // hex
  // The reading scenarios leave this empty, as does the one that searches an empty file. A write
  // in one of them would still show up in `messages`.
  const char* final;    // hex, checked when not empty
  std::vector<Step> steps;
};

// GoogleTest finds this overload through the namespace of Scenario, so it has to stay beside the
// type. It makes a failure show the scenario's name instead of a dump of the object's bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// Sizes follow from positions. In "write-riff-wave" the RIFF data offset is 8, because the type
// counts as data, and the file ends at 48, so the size is 40 (28000000 in the file). The "data"
// chunk starts its content at 44 and ends at 47: its size is 3, and a zero byte pads the file to
// 48. That padding is left out of the chunk's own size but counted in its parent's. Several
// reading scenarios use the bytes that a writing scenario produces, so change both together.
const Scenario kScenarios[] = {
    {"write-riff-wave", "", "524946462800000057415645666d74201000000030313233343536373839616263646566646174610300000078797a00", {
         {.call = kCreate, .chunk = "riff", .type = "WAVE", .flags = MMIO_CREATERIFF, .record = Record{Fcc("RIFF"), 0, Fcc("WAVE"), 8, MMIO_DIRTY}, .pos = 12, .messages = "SEEK(0,1)=0;WRITE(12:524946460000000057415645)=12"},
         {.call = kCreate, .chunk = "fmt", .id = "fmt ", .record = Record{Fcc("fmt "), 0, 0, 20, MMIO_DIRTY}, .pos = 20, .messages = "SEEK(0,1)=12;WRITE(8:666d742000000000)=8"},
         {.call = kWrite, .data = "30313233343536373839616263646566", .ret = 16, .pos = 36, .messages = "WRITE(16:30313233343536373839616263646566)=16"},
         {.call = kAscend, .chunk = "fmt", .record = Record{Fcc("fmt "), 16, 0, 20, 0}, .pos = 36, .messages = "SEEK(0,1)=36;SEEK(16,0)=16;WRITE(4:10000000)=4;SEEK(36,0)=36"},
         {.call = kCreate, .chunk = "data", .id = "data", .record = Record{Fcc("data"), 0, 0, 44, MMIO_DIRTY}, .pos = 44, .messages = "SEEK(0,1)=36;WRITE(8:6461746100000000)=8"},
         {.call = kWrite, .data = "78797a", .ret = 3, .pos = 47, .messages = "WRITE(3:78797a)=3"},
         {.call = kAscend, .chunk = "data", .record = Record{Fcc("data"), 3, 0, 44, 0}, .pos = 48, .messages = "SEEK(0,1)=47;WRITE(1:00)=1;SEEK(40,0)=40;WRITE(4:03000000)=4;SEEK(48,0)=48"},
         {.call = kAscend, .chunk = "riff", .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 48, .messages = "SEEK(0,1)=48;SEEK(4,0)=4;WRITE(4:28000000)=4;SEEK(48,0)=48"},
     }},
    {"write-nested-lists", "", "5249464648000000544553544c49535434000000494e464f494e414d0500000061626364650049534654040000007778797a4c4953540e00000053554220782020200100000021007a65726f00000000", {
         {.call = kCreate, .chunk = "riff", .type = "TEST", .flags = MMIO_CREATERIFF, .record = Record{Fcc("RIFF"), 0, Fcc("TEST"), 8, MMIO_DIRTY}, .pos = 12, .messages = "SEEK(0,1)=0;WRITE(12:524946460000000054455354)=12"},
         {.call = kCreate, .chunk = "info", .type = "INFO", .flags = MMIO_CREATELIST, .record = Record{Fcc("LIST"), 0, Fcc("INFO"), 20, MMIO_DIRTY}, .pos = 24, .messages = "SEEK(0,1)=12;WRITE(12:4c49535400000000494e464f)=12"},
         {.call = kCreate, .chunk = "inam", .id = "INAM", .record = Record{Fcc("INAM"), 0, 0, 32, MMIO_DIRTY}, .pos = 32, .messages = "SEEK(0,1)=24;WRITE(8:494e414d00000000)=8"},
         {.call = kWrite, .data = "6162636465", .ret = 5, .pos = 37, .messages = "WRITE(5:6162636465)=5"},
         {.call = kAscend, .chunk = "inam", .record = Record{Fcc("INAM"), 5, 0, 32, 0}, .pos = 38, .messages = "SEEK(0,1)=37;WRITE(1:00)=1;SEEK(28,0)=28;WRITE(4:05000000)=4;SEEK(38,0)=38"},
         {.call = kCreate, .chunk = "isft", .id = "ISFT", .record = Record{Fcc("ISFT"), 0, 0, 46, MMIO_DIRTY}, .pos = 46, .messages = "SEEK(0,1)=38;WRITE(8:4953465400000000)=8"},
         {.call = kWrite, .data = "7778797a", .ret = 4, .pos = 50, .messages = "WRITE(4:7778797a)=4"},
         {.call = kAscend, .chunk = "isft", .record = Record{Fcc("ISFT"), 4, 0, 46, 0}, .pos = 50, .messages = "SEEK(0,1)=50;SEEK(42,0)=42;WRITE(4:04000000)=4;SEEK(50,0)=50"},
         {.call = kCreate, .chunk = "sub", .type = "SUB ", .flags = MMIO_CREATELIST, .record = Record{Fcc("LIST"), 0, Fcc("SUB "), 58, MMIO_DIRTY}, .pos = 62, .messages = "SEEK(0,1)=50;WRITE(12:4c4953540000000053554220)=12"},
         {.call = kCreate, .chunk = "x", .id = "x   ", .record = Record{Fcc("x   "), 0, 0, 70, MMIO_DIRTY}, .pos = 70, .messages = "SEEK(0,1)=62;WRITE(8:7820202000000000)=8"},
         {.call = kWrite, .data = "21", .ret = 1, .pos = 71, .messages = "WRITE(1:21)=1"},
         {.call = kAscend, .chunk = "x", .record = Record{Fcc("x   "), 1, 0, 70, 0}, .pos = 72, .messages = "SEEK(0,1)=71;WRITE(1:00)=1;SEEK(66,0)=66;WRITE(4:01000000)=4;SEEK(72,0)=72"},
         {.call = kAscend, .chunk = "sub", .record = Record{Fcc("LIST"), 14, Fcc("SUB "), 58, 0}, .pos = 72, .messages = "SEEK(0,1)=72;SEEK(54,0)=54;WRITE(4:0e000000)=4;SEEK(72,0)=72"},
         {.call = kAscend, .chunk = "info", .record = Record{Fcc("LIST"), 52, Fcc("INFO"), 20, 0}, .pos = 72, .messages = "SEEK(0,1)=72;SEEK(16,0)=16;WRITE(4:34000000)=4;SEEK(72,0)=72"},
         {.call = kCreate, .chunk = "zero", .id = "zero", .record = Record{Fcc("zero"), 0, 0, 80, MMIO_DIRTY}, .pos = 80, .messages = "SEEK(0,1)=72;WRITE(8:7a65726f00000000)=8"},
         {.call = kAscend, .chunk = "zero", .record = Record{Fcc("zero"), 0, 0, 80, 0}, .pos = 80, .messages = "SEEK(0,1)=80;SEEK(80,0)=80"},
         {.call = kAscend, .chunk = "riff", .record = Record{Fcc("RIFF"), 72, Fcc("TEST"), 8, 0}, .pos = 80, .messages = "SEEK(0,1)=80;SEEK(4,0)=4;WRITE(4:48000000)=4;SEEK(80,0)=80"},
     }},
    {"write-plain-top", "", "6162636401000000310065666768020000003233", {
         {.call = kCreate, .chunk = "abcd", .id = "abcd", .record = Record{Fcc("abcd"), 0, 0, 8, MMIO_DIRTY}, .pos = 8, .messages = "SEEK(0,1)=0;WRITE(8:6162636400000000)=8"},
         {.call = kWrite, .data = "31", .ret = 1, .pos = 9, .messages = "WRITE(1:31)=1"},
         {.call = kAscend, .chunk = "abcd", .record = Record{Fcc("abcd"), 1, 0, 8, 0}, .pos = 10, .messages = "SEEK(0,1)=9;WRITE(1:00)=1;SEEK(4,0)=4;WRITE(4:01000000)=4;SEEK(10,0)=10"},
         {.call = kCreate, .chunk = "efgh", .id = "efgh", .record = Record{Fcc("efgh"), 0, 0, 18, MMIO_DIRTY}, .pos = 18, .messages = "SEEK(0,1)=10;WRITE(8:6566676800000000)=8"},
         {.call = kWrite, .data = "3233", .ret = 2, .pos = 20, .messages = "WRITE(2:3233)=2"},
         {.call = kAscend, .chunk = "efgh", .record = Record{Fcc("efgh"), 2, 0, 18, 0}, .pos = 20, .messages = "SEEK(0,1)=20;SEEK(14,0)=14;WRITE(4:02000000)=4;SEEK(20,0)=20"},
     }},
    {"write-preset-size", "", "7072653104000000616263647072653204000000656667687072653305000000696a6b6c6d00", {
         {.call = kCreate, .chunk = "pre1", .id = "pre1", .size = 10, .record = Record{Fcc("pre1"), 10, 0, 8, MMIO_DIRTY}, .pos = 8, .messages = "SEEK(0,1)=0;WRITE(8:707265310a000000)=8"},
         {.call = kWrite, .data = "61626364", .ret = 4, .pos = 12, .messages = "WRITE(4:61626364)=4"},
         {.call = kAscend, .chunk = "pre1", .record = Record{Fcc("pre1"), 4, 0, 8, 0}, .pos = 12, .messages = "SEEK(0,1)=12;SEEK(4,0)=4;WRITE(4:04000000)=4;SEEK(12,0)=12"},
         {.call = kCreate, .chunk = "pre2", .id = "pre2", .size = 4, .record = Record{Fcc("pre2"), 4, 0, 20, MMIO_DIRTY}, .pos = 20, .messages = "SEEK(0,1)=12;WRITE(8:7072653204000000)=8"},
         {.call = kWrite, .data = "65666768", .ret = 4, .pos = 24, .messages = "WRITE(4:65666768)=4"},
         {.call = kAscend, .chunk = "pre2", .record = Record{Fcc("pre2"), 4, 0, 20, 0}, .pos = 24, .messages = "SEEK(0,1)=24;SEEK(24,0)=24"},
         {.call = kCreate, .chunk = "pre3", .id = "pre3", .size = 2, .record = Record{Fcc("pre3"), 2, 0, 32, MMIO_DIRTY}, .pos = 32, .messages = "SEEK(0,1)=24;WRITE(8:7072653302000000)=8"},
         {.call = kWrite, .data = "696a6b6c6d", .ret = 5, .pos = 37, .messages = "WRITE(5:696a6b6c6d)=5"},
         {.call = kAscend, .chunk = "pre3", .record = Record{Fcc("pre3"), 5, 0, 32, 0}, .pos = 38, .messages = "SEEK(0,1)=37;WRITE(1:00)=1;SEEK(28,0)=28;WRITE(4:05000000)=4;SEEK(38,0)=38"},
     }},
    {"write-list-top", "", "4c495354120000006162636463686e6b05000000313233343500", {
         {.call = kCreate, .chunk = "list", .type = "abcd", .flags = MMIO_CREATELIST, .record = Record{Fcc("LIST"), 0, Fcc("abcd"), 8, MMIO_DIRTY}, .pos = 12, .messages = "SEEK(0,1)=0;WRITE(12:4c4953540000000061626364)=12"},
         {.call = kCreate, .chunk = "chnk", .id = "chnk", .record = Record{Fcc("chnk"), 0, 0, 20, MMIO_DIRTY}, .pos = 20, .messages = "SEEK(0,1)=12;WRITE(8:63686e6b00000000)=8"},
         {.call = kWrite, .data = "3132333435", .ret = 5, .pos = 25, .messages = "WRITE(5:3132333435)=5"},
         {.call = kAscend, .chunk = "chnk", .record = Record{Fcc("chnk"), 5, 0, 20, 0}, .pos = 26, .messages = "SEEK(0,1)=25;WRITE(1:00)=1;SEEK(16,0)=16;WRITE(4:05000000)=4;SEEK(26,0)=26"},
         {.call = kAscend, .chunk = "list", .record = Record{Fcc("LIST"), 18, Fcc("abcd"), 8, 0}, .pos = 26, .messages = "SEEK(0,1)=26;SEEK(4,0)=4;WRITE(4:12000000)=4;SEEK(26,0)=26"},
     }},
    {"write-seek-in-chunk", "", "736b69700400000061625a5a6566", {
         {.call = kCreate, .chunk = "skip", .id = "skip", .record = Record{Fcc("skip"), 0, 0, 8, MMIO_DIRTY}, .pos = 8, .messages = "SEEK(0,1)=0;WRITE(8:736b697000000000)=8"},
         {.call = kWrite, .data = "616263646566", .ret = 6, .pos = 14, .messages = "WRITE(6:616263646566)=6"},
         {.call = kSeek, .count = -4, .origin = 1, .ret = 10, .pos = 10, .messages = "SEEK(-4,1)=10"},
         {.call = kWrite, .data = "5a5a", .ret = 2, .pos = 12, .messages = "WRITE(2:5a5a)=2"},
         {.call = kAscend, .chunk = "skip", .record = Record{Fcc("skip"), 4, 0, 8, 0}, .pos = 12, .messages = "SEEK(0,1)=12;SEEK(4,0)=4;WRITE(4:04000000)=4;SEEK(12,0)=12"},
     }},
    // The create flags have the values of the RIFF and LIST searches: given to mmioDescend they search.
    {"descend-create-values-on-empty", "", "", {
         {.call = kDescend, .chunk = "probe", .type = "WAVE", .flags = MMIO_CREATERIFF, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{0, 0, Fcc("WAVE"), 0, 0}, .pos = 0, .messages = "SEEK(0,1)=0;READ(12)=0;SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "probe", .type = "INFO", .flags = MMIO_CREATELIST, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{0, 0, Fcc("INFO"), 0, 0}, .pos = 0, .messages = "SEEK(0,1)=0;READ(12)=0;SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "probe", .id = "data", .flags = MMIO_FINDCHUNK, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("data"), 0, 0, 0, 0}, .pos = 0, .messages = "SEEK(0,1)=0;READ(12)=0;SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "probe", .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{0, 0, 0, 0, 0}, .pos = 0, .messages = "SEEK(0,1)=0;READ(12)=0;SEEK(0,0)=0"},
     }},
    {"read-wave-descend-0", "524946462800000057415645666d74201000000030313233343536373839616263646566646174610300000078797a00", "", {
         {.call = kDescend, .chunk = "riff", .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "fmt", .parent = "riff", .record = Record{Fcc("fmt "), 16, 0, 20, 0}, .pos = 20, .messages = "SEEK(0,1)=12;READ(12)=12;SEEK(20,0)=20"},
         {.call = kRead, .count = 4, .data = "30313233", .ret = 4, .pos = 24, .messages = "READ(4)=4"},
         {.call = kAscend, .chunk = "fmt", .record = Record{Fcc("fmt "), 16, 0, 20, 0}, .pos = 36, .messages = "SEEK(36,0)=36"},
         {.call = kDescend, .chunk = "data", .parent = "riff", .record = Record{Fcc("data"), 3, 0, 44, 0}, .pos = 44, .messages = "SEEK(0,1)=36;READ(12)=12;SEEK(44,0)=44"},
         {.call = kRead, .count = 8, .data = "78797a00", .ret = 4, .pos = 48, .messages = "READ(8)=4"},
         {.call = kAscend, .chunk = "data", .record = Record{Fcc("data"), 3, 0, 44, 0}, .pos = 48, .messages = "SEEK(48,0)=48"},
         {.call = kDescend, .chunk = "probe", .parent = "riff", .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{0, 0, 0, 0, 0}, .pos = 48, .messages = "SEEK(0,1)=48"},
         {.call = kAscend, .chunk = "riff", .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 48, .messages = "SEEK(48,0)=48"},
         {.call = kDescend, .chunk = "probe", .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{0, 0, 0, 0, 0}, .pos = 48, .messages = "SEEK(0,1)=48;READ(12)=0;SEEK(48,0)=48"},
         {.call = kSeek, .count = 0, .origin = 1, .ret = 48, .pos = 48, .messages = "SEEK(0,1)=48"},
     }},
    {"read-wave-find", "524946462800000057415645666d74201000000030313233343536373839616263646566646174610300000078797a00", "", {
         {.call = kDescend, .chunk = "riff", .type = "WAVE", .flags = MMIO_FINDRIFF, .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "data", .parent = "riff", .id = "data", .flags = MMIO_FINDCHUNK, .record = Record{Fcc("data"), 3, 0, 44, 0}, .pos = 44, .messages = "SEEK(0,1)=12;READ(12)=12;SEEK(36,0)=36;READ(12)=12;SEEK(44,0)=44"},
         {.call = kAscend, .chunk = "data", .record = Record{Fcc("data"), 3, 0, 44, 0}, .pos = 48, .messages = "SEEK(48,0)=48"},
         {.call = kDescend, .chunk = "probe", .parent = "riff", .id = "fmt ", .flags = MMIO_FINDCHUNK, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("fmt "), 0, 0, 0, 0}, .pos = 48, .messages = "SEEK(0,1)=48"},
         {.call = kSeek, .count = 0, .origin = 1, .ret = 48, .pos = 48, .messages = "SEEK(0,1)=48"},
     }},
    {"read-wave-absent", "524946462800000057415645666d74201000000030313233343536373839616263646566646174610300000078797a00", "", {
         {.call = kDescend, .chunk = "probe", .type = "AVI ", .flags = MMIO_FINDRIFF, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 48, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(48,0)=48;READ(12)=0;SEEK(48,0)=48"},
         {.call = kSeek, .count = 0, .pos = 0, .messages = "SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "probe", .type = "WAVE", .flags = MMIO_FINDLIST, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 48, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(48,0)=48;READ(12)=0;SEEK(48,0)=48"},
         {.call = kSeek, .count = 0, .pos = 0, .messages = "SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "probe", .id = "fmt ", .flags = MMIO_FINDCHUNK, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 48, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(48,0)=48;READ(12)=0;SEEK(48,0)=48"},
         {.call = kSeek, .count = 0, .pos = 0, .messages = "SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "riff", .id = "RIFF", .flags = MMIO_FINDCHUNK, .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kSeek, .count = 0, .pos = 0, .messages = "SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "riff", .type = "WAVE", .flags = MMIO_FINDRIFF, .record = Record{Fcc("RIFF"), 40, Fcc("WAVE"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "probe", .parent = "riff", .id = "junk", .flags = MMIO_FINDCHUNK, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("data"), 3, 0x007a7978, 44, 0}, .pos = 48, .messages = "SEEK(0,1)=12;READ(12)=12;SEEK(36,0)=36;READ(12)=12;SEEK(48,0)=48"},
         // Above: the reference reads one more header at the parent's end (48); the search is
         // bounded by the parent, so it stops there without reading.
         {.call = kSeek, .count = 0, .origin = 1, .ret = 48, .pos = 48, .messages = "SEEK(0,1)=48"},
         {.call = kDescend, .chunk = "probe", .parent = "riff", .type = "INFO", .flags = MMIO_FINDLIST, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{0, 0, Fcc("INFO"), 0, 0}, .pos = 48, .messages = "SEEK(0,1)=48"},
     }},
    {"read-nested-find", "5249464648000000544553544c49535434000000494e464f494e414d0500000061626364650049534654040000007778797a4c4953540e00000053554220782020200100000021007a65726f00000000", "", {
         {.call = kDescend, .chunk = "riff", .type = "TEST", .flags = MMIO_FINDRIFF, .record = Record{Fcc("RIFF"), 72, Fcc("TEST"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "info", .parent = "riff", .type = "INFO", .flags = MMIO_FINDLIST, .record = Record{Fcc("LIST"), 52, Fcc("INFO"), 20, 0}, .pos = 24, .messages = "SEEK(0,1)=12;READ(12)=12;SEEK(24,0)=24"},
         {.call = kDescend, .chunk = "isft", .parent = "info", .id = "ISFT", .flags = MMIO_FINDCHUNK, .record = Record{Fcc("ISFT"), 4, 0, 46, 0}, .pos = 46, .messages = "SEEK(0,1)=24;READ(12)=12;SEEK(38,0)=38;READ(12)=12;SEEK(46,0)=46"},
         {.call = kRead, .count = 4, .data = "7778797a", .ret = 4, .pos = 50, .messages = "READ(4)=4"},
         {.call = kAscend, .chunk = "isft", .record = Record{Fcc("ISFT"), 4, 0, 46, 0}, .pos = 50, .messages = "SEEK(50,0)=50"},
         {.call = kDescend, .chunk = "sub", .parent = "info", .type = "SUB ", .flags = MMIO_FINDLIST, .record = Record{Fcc("LIST"), 14, Fcc("SUB "), 58, 0}, .pos = 62, .messages = "SEEK(0,1)=50;READ(12)=12;SEEK(62,0)=62"},
         {.call = kDescend, .chunk = "x", .parent = "sub", .record = Record{Fcc("x   "), 1, 0, 70, 0}, .pos = 70, .messages = "SEEK(0,1)=62;READ(12)=12;SEEK(70,0)=70"},
         {.call = kRead, .count = 4, .data = "21007a65", .ret = 4, .pos = 74, .messages = "READ(4)=4"},
         {.call = kAscend, .chunk = "x", .record = Record{Fcc("x   "), 1, 0, 70, 0}, .pos = 72, .messages = "SEEK(72,0)=72"},
         {.call = kAscend, .chunk = "sub", .record = Record{Fcc("LIST"), 14, Fcc("SUB "), 58, 0}, .pos = 72, .messages = "SEEK(72,0)=72"},
         {.call = kAscend, .chunk = "info", .record = Record{Fcc("LIST"), 52, Fcc("INFO"), 20, 0}, .pos = 72, .messages = "SEEK(72,0)=72"},
         {.call = kDescend, .chunk = "zero", .parent = "riff", .record = Record{Fcc("zero"), 0, 0, 80, 0}, .pos = 80, .messages = "SEEK(0,1)=72;READ(12)=8;SEEK(80,0)=80"},
         {.call = kAscend, .chunk = "zero", .record = Record{Fcc("zero"), 0, 0, 80, 0}, .pos = 80, .messages = "SEEK(80,0)=80"},
         {.call = kDescend, .chunk = "probe", .parent = "riff", .id = "INAM", .flags = MMIO_FINDCHUNK, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("INAM"), 0, 0, 0, 0}, .pos = 80, .messages = "SEEK(0,1)=80"},
     }},
    {"read-nested-descend-0", "5249464648000000544553544c49535434000000494e464f494e414d0500000061626364650049534654040000007778797a4c4953540e00000053554220782020200100000021007a65726f00000000", "", {
         {.call = kDescend, .chunk = "riff", .record = Record{Fcc("RIFF"), 72, Fcc("TEST"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "info", .parent = "riff", .record = Record{Fcc("LIST"), 52, Fcc("INFO"), 20, 0}, .pos = 24, .messages = "SEEK(0,1)=12;READ(12)=12;SEEK(24,0)=24"},
         {.call = kDescend, .chunk = "inam", .parent = "info", .record = Record{Fcc("INAM"), 5, 0, 32, 0}, .pos = 32, .messages = "SEEK(0,1)=24;READ(12)=12;SEEK(32,0)=32"},
         {.call = kAscend, .chunk = "inam", .record = Record{Fcc("INAM"), 5, 0, 32, 0}, .pos = 38, .messages = "SEEK(38,0)=38"},
         {.call = kAscend, .chunk = "info", .record = Record{Fcc("LIST"), 52, Fcc("INFO"), 20, 0}, .pos = 72, .messages = "SEEK(72,0)=72"},
         {.call = kDescend, .chunk = "zero", .parent = "riff", .record = Record{Fcc("zero"), 0, 0, 80, 0}, .pos = 80, .messages = "SEEK(0,1)=72;READ(12)=8;SEEK(80,0)=80"},
         {.call = kAscend, .chunk = "zero", .record = Record{Fcc("zero"), 0, 0, 80, 0}, .pos = 80, .messages = "SEEK(80,0)=80"},
         {.call = kAscend, .chunk = "riff", .record = Record{Fcc("RIFF"), 72, Fcc("TEST"), 8, 0}, .pos = 80, .messages = "SEEK(80,0)=80"},
     }},
    {"read-flags-0x20-0x40", "5249464648000000544553544c49535434000000494e464f494e414d0500000061626364650049534654040000007778797a4c4953540e00000053554220782020200100000021007a65726f00000000", "", {
         {.call = kDescend, .chunk = "riff", .type = "TEST", .flags = 0x20, .record = Record{Fcc("RIFF"), 72, Fcc("TEST"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "info", .parent = "riff", .type = "INFO", .flags = 0x40, .record = Record{Fcc("LIST"), 52, Fcc("INFO"), 20, 0}, .pos = 24, .messages = "SEEK(0,1)=12;READ(12)=12;SEEK(24,0)=24"},
         {.call = kSeek, .count = 0, .pos = 0, .messages = "SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "probe", .type = "INFO", .flags = 0x40, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("RIFF"), 72, Fcc("TEST"), 8, 0}, .pos = 80, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(80,0)=80;READ(12)=0;SEEK(80,0)=80"},
     }},
    {"read-plain-top", "6162636401000000310065666768020000003233", "", {
         {.call = kDescend, .chunk = "efgh", .id = "efgh", .flags = MMIO_FINDCHUNK, .record = Record{Fcc("efgh"), 2, 0, 18, 0}, .pos = 18, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(10,0)=10;READ(12)=10;SEEK(18,0)=18"},
         {.call = kRead, .count = 8, .data = "3233", .ret = 2, .pos = 20, .messages = "READ(8)=2"},
         {.call = kAscend, .chunk = "efgh", .record = Record{Fcc("efgh"), 2, 0, 18, 0}, .pos = 20, .messages = "SEEK(20,0)=20"},
         {.call = kDescend, .chunk = "probe", .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{0, 0, 0, 0, 0}, .pos = 20, .messages = "SEEK(0,1)=20;READ(12)=0;SEEK(20,0)=20"},
         {.call = kSeek, .count = 0, .pos = 0, .messages = "SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "abcd", .record = Record{Fcc("abcd"), 1, 0, 8, 0}, .pos = 8, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(8,0)=8"},
         {.call = kAscend, .chunk = "abcd", .record = Record{Fcc("abcd"), 1, 0, 8, 0}, .pos = 10, .messages = "SEEK(10,0)=10"},
     }},
    {"read-list-top", "4c495354120000006162636463686e6b05000000313233343500", "", {
         {.call = kDescend, .chunk = "list", .type = "abcd", .flags = MMIO_FINDLIST, .record = Record{Fcc("LIST"), 18, Fcc("abcd"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "chnk", .parent = "list", .id = "chnk", .flags = MMIO_FINDCHUNK, .record = Record{Fcc("chnk"), 5, 0, 20, 0}, .pos = 20, .messages = "SEEK(0,1)=12;READ(12)=12;SEEK(20,0)=20"},
     }},
    // The reference copies the 6 bytes it got into ckid and cksize; a header that cannot be read
    // leaves the record as it was.
    {"read-truncated-header", "524946461000", "", {
         {.call = kDescend, .chunk = "probe", .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{kAny, kAny, 0, 0, 0}, .pos = 0, .messages = "SEEK(0,1)=0;READ(12)=6;SEEK(0,0)=0"},
     }},
    {"read-size-beyond-end", "52494646200000005741564564617461400000000102", "", {
         {.call = kDescend, .chunk = "riff", .record = Record{Fcc("RIFF"), 32, Fcc("WAVE"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12"},
         {.call = kDescend, .chunk = "data", .parent = "riff", .record = Record{Fcc("data"), 64, 0, 20, 0}, .pos = 20, .messages = "SEEK(0,1)=12;READ(12)=10;SEEK(20,0)=20"},
         {.call = kRead, .count = 8, .data = "0102", .ret = 2, .pos = 22, .messages = "READ(8)=2"},
         {.call = kAscend, .chunk = "data", .record = Record{Fcc("data"), 64, 0, 20, 0}, .pos = 84, .messages = "SEEK(84,0)=84"},
         {.call = kAscend, .chunk = "riff", .record = Record{Fcc("RIFF"), 32, Fcc("WAVE"), 8, 0}, .pos = 40, .messages = "SEEK(40,0)=40"},
     }},
    {"read-riff-short-type", "52494646020000005741", "", {
         {.call = kDescend, .chunk = "riff", .record = Record{Fcc("RIFF"), 2, 0x00004157, 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=10;SEEK(12,0)=12"},
     }},
    {"read-lowercase-riff", "726966660400000077617665", "", {
         {.call = kDescend, .chunk = "riff", .record = Record{Fcc("riff"), 4, 0, 8, 0}, .pos = 8, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(8,0)=8"},
         {.call = kSeek, .count = 0, .pos = 0, .messages = "SEEK(0,0)=0"},
         {.call = kDescend, .chunk = "probe", .type = "wave", .flags = MMIO_FINDRIFF, .ret = MMIOERR_CHUNKNOTFOUND, .record = Record{Fcc("riff"), 4, Fcc("wave"), 8, 0}, .pos = 12, .messages = "SEEK(0,1)=0;READ(12)=12;SEEK(12,0)=12;READ(12)=0;SEEK(12,0)=12"},
     }},
    {"read-partial", "524946462800000057415645666d74201000000030313233343536373839616263646566646174610300000078797a00", "", {
         {.call = kSeek, .count = -4, .origin = 2, .ret = 44, .pos = 44, .messages = "SEEK(-4,2)=44"},
         {.call = kRead, .count = 8, .data = "78797a00", .ret = 4, .pos = 48, .messages = "READ(8)=4"},
         {.call = kRead, .count = 8, .pos = 48, .messages = "READ(8)=0"},
         {.call = kSeek, .count = 100, .ret = 100, .pos = 100, .messages = "SEEK(100,0)=100"},
         {.call = kRead, .count = 8, .pos = 100, .messages = "READ(8)=0"},
         {.call = kSeek, .count = -1, .ret = -1, .pos = 100, .messages = "SEEK(-1,0)=-1"},
     }},
};

// Holds no state of its own. The file, the handle and the records are local to the test body, so
// scenarios cannot influence each other and can run in any order or alone.
class MmioTrace : public testing::TestWithParam<Scenario> {};

// Each field is checked on its own and labelled, so one run shows all the fields that differ. The
// expectations do not stop the test, and the comparison of position and messages still follows.
void ExpectRecord(const MMCKINFO& actual, const Record& expected) {
  if (expected.ckid) {
    EXPECT_EQ(actual.ckid, *expected.ckid) << "ckid";
  }
  if (expected.cksize) {
    EXPECT_EQ(actual.cksize, *expected.cksize) << "cksize";
  }
  if (expected.fccType) {
    // After a failed search this can hold bytes that are no type at all. Looking for "junk" in the
    // wave file ends with 0x007a7978, which is the content 78 79 7a 00 of the last chunk read,
    // lowest byte first. After a successful descent into a plain chunk the field is 0.
    EXPECT_EQ(actual.fccType, *expected.fccType) << "fccType";
  }
  if (expected.dwDataOffset) {
    // Points behind the 8 bytes of id and size, for RIFF and LIST chunks too. There the file
    // position after the call lies 4 bytes further on, behind the type: offset 20 goes with
    // position 24 for the "INFO" list.
    EXPECT_EQ(actual.dwDataOffset, *expected.dwDataOffset) << "dwDataOffset";
  }
  if (expected.dwFlags) {
    // MMIO_DIRTY is expected after Create and gone after Ascend. Records filled by Descend carry
    // 0, and Ascend then just seeks to the chunk's end without writing a size.
    EXPECT_EQ(actual.dwFlags, *expected.dwFlags) << "dwFlags";
  }
}

// Opens the image, replays the steps and compares four things after each: result, record, position
// and messages. Failed expectations do not end the loop, so once one step has gone wrong the later
// ones may fail as a consequence; look at the lowest step number first.
TEST_P(MmioTrace, EveryCallAnswersAndMovesAsOnThePlatform) {
  const Scenario& scenario = GetParam();
  // Has to outlive the handle, because the log and the bytes are still read after mmioClose.
  MemoryFile file(FromHex(scenario.initial));
  HMMIO hmmio = file.Open();
  // An assertion rather than an expectation, since the steps below cannot run without a handle.
  ASSERT_NE(hmmio, nullptr);
  // Also takes the opening message out of the log, so that the first step sees only its own
  // messages.
  EXPECT_EQ(file.TakeLog(), "OPEN(null,0)");
  // Elements of a std::map stay where they are when others are added, so pointers to a chunk and
  // its parent remain valid while the table of names grows.
  std::map<std::string, MMCKINFO> records;
  int index = 0;
  for (const Step& step : scenario.steps) {
    // Counts from 1 in the order of the scenario's list, and is attached to each failure reported
    // inside this pass of the loop.
    SCOPED_TRACE("step " + std::to_string(++index));
    // Stays null for Write, Read and Seek, which tells the record check below to skip them.
    MMCKINFO* chunk = nullptr;
    LONG ret = 0;
    switch (step.call) {
      case kCreate:
      case kDescend: {
        // Offset and flags start at 0, and the whole record is replaced, so nothing from an
        // earlier use of the name survives. What a failed search leaves in it is therefore either
        // these starting values or something the call itself stored.
        chunk = &(records[step.chunk] = MMCKINFO{Fcc(step.id), step.size, Fcc(step.type), 0, 0});
        // Looked up after the chunk's record has been overwritten, so a step must not name the
        // same record as chunk and parent. A name that no earlier step introduced makes at() throw
        // instead of passing an empty parent.
        const MMCKINFO* parent = *step.parent ? &records.at(step.parent) : nullptr;
        // Both calls first ask for the position. Create then writes 8 bytes, or 12 with a type: a
        // chunk created at 36 gets data offset 44. Descend reads 12 bytes in one go and seeks back
        // to the content if there is no type. While searching it skips by size rounded up to even:
        // "abcd" with offset 8 and size 1 leads to the next header at 10. At least 8 bytes must
        // arrive, so a read of 10 is enough and one of 6 is not.
        ret = static_cast<LONG>(step.call == kCreate ? mmioCreateChunk(hmmio, chunk, step.flags)
                                                     : mmioDescend(hmmio, chunk, parent, step.flags));
        break;
      }
      case kAscend:
        // Works on the stored record itself, not a copy, so the corrected size and the cleared
        // flag are there for later steps.
        chunk = &records.at(step.chunk);
        // For a chunk being written the size is the current position minus the data offset, and it
        // is stored 4 bytes before that offset: 47 - 44 = 3, written at 40. The furthest byte
        // written does not matter. In "write-seek-in-chunk" six bytes are written from 8, then a
        // step back to 10 and two more bytes end at 12, so the size becomes 4 and the last two
        // bytes stay behind the chunk.
        ret = static_cast<LONG>(mmioAscend(hmmio, chunk, 0));
        break;
      case kWrite: {
        const std::vector<uint8_t> bytes = FromHex(step.data);
        ret = mmioWrite(hmmio, reinterpret_cast<const char*>(bytes.data()), static_cast<LONG>(bytes.size()));
        break;
      }
      case kRead: {
        std::vector<char> buffer(static_cast<size_t>(step.count));
        ret = mmioRead(hmmio, buffer.data(), step.count);
        // Guards the conversion to size_t, because a result of -1 would become a huge length. A
        // Read that delivers nothing is judged by the comparison of `ret` below.
        if (ret > 0) {
          EXPECT_EQ(QuvTest::ToHex(buffer.data(), static_cast<size_t>(ret)), step.data);
        }
        break;
      }
      case kSeek:
        // A refused seek must leave the position alone: in "read-partial" a seek to -1 returns -1
        // and the file still stands at 100, which is itself past the end.
        ret = mmioSeek(hmmio, step.count, step.origin);
        break;
    }
    EXPECT_EQ(ret, step.ret);
    if (chunk && step.record) ExpectRecord(*chunk, *step.record);
    // Asks the memory file directly instead of calling mmioSeek, which would add a message to the
    // log checked next.
    EXPECT_EQ(file.position(), step.pos);
    // Has to run once in each step, even where nothing is expected, because it empties the log for
    // the next one.
    EXPECT_EQ(file.TakeLog(), step.messages);
  }
  EXPECT_EQ(mmioClose(hmmio, 0), MMSYSERR_NOERROR);
  // The exact match shows that closing sends no late write or seek: whatever the steps changed had
  // already reached the procedure.
  EXPECT_EQ(file.TakeLog(), "CLOSE(0)");
  if (*scenario.final) {
    // Catches what the messages alone do not show, namely that sizes patched in afterwards landed
    // in the right place and left the bytes around them intact.
    EXPECT_EQ(QuvTest::ToHex(file.bytes().data(), file.bytes().size()), scenario.final);
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so
// "read-flags-0x20-0x40" becomes "read_flags_0x20_0x40". Such a name can be used in a test filter
// to run a single scenario.
std::string ScenarioName(const testing::TestParamInfo<Scenario>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

// Creates one test for each entry of the table, so a new scenario needs no registration beyond its
// entry there.
INSTANTIATE_TEST_SUITE_P(Reference, MmioTrace, testing::ValuesIn(kScenarios), ScenarioName);

}  // namespace
