/*
 * Drives the RIFF handle over memory, slice, file and probe streams. Trees of chunks are written
 * through one handle, compared with recorded bytes where there are any, and read back through a
 * second handle, so both directions are checked against each other. The nested-list fixture then
 * searches one such tree from known offsets. The remaining tests pin down positions, failures and
 * ownership: copies of a handle share one open file, and that file holds one reference to its
 * stream until the last copy lets go.
 */
#include "quvutils/streams/riff.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "probe_stream.h"
#include "quvutils/streams/file_stream.h"
#include "quvutils/streams/mem_stream.h"
#include "quvutils/streams/stream_slice.h"
#include "riff_tree.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvUtils::MMIO::Handle;
using QuvTest::Chunk;
using QuvTest::Data;
using QuvTest::Fcc;
using QuvTest::Form;
using QuvTest::List;
using QuvTest::ProbeStream;

// Two digits per byte, high half first, so the byte 0x52 becomes "52" and the text lines up with
// the recorded strings.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct TreeCase {
  const char* name;
  Chunk tree;
  const char* platform_bytes;  // hex, what the platform writes; empty when not recorded
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// messages instead of a dump of its bytes.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

// Later tests take the first two entries by index, so new cases belong at the end. A chunk's own
// size leaves out its pad byte, but its parent's size includes it: in the first tree "data"
// records 3, while the form records 4 + 24 + 12 = 40, which is 0x28.
const TreeCase kTrees[] = {
    {"wave_form_with_an_odd_data_chunk",
     Form("WAVE", {Data("fmt ", "0123456789abcdef"), Data("data", "xyz")}),
     "524946462800000057415645666d74201000000030313233343536373839616263646566646174610300000078797a00"},
    {"nested_lists",
     Form("TEST", {List("INFO", {Data("INAM", "abcde"), Data("ISFT", "wxyz"), List("SUB ", {Data("x   ", "!")})}),
                   Data("zero", "")}),
     "5249464648000000544553544c49535434000000494e464f494e414d0500000061626364650049534654040000007778797a4c4953540e"
     "00000053554220782020200100000021007a65726f00000000"},
    {"every_small_size",
     Form("TEST", {Data("s0  ", ""), Data("s1  ", "a"), Data("s2  ", "ab"), Data("s3  ", "abc"), Data("s4  ", "abcd")}),
     ""},
    {"empty_lists", Form("TEST", {List("EMPT", {}), List("OUTR", {List("INNR", {})})}), ""},
    {"binary_data_with_zero_bytes", Form("BINS", {Data("bin ", std::string("\0\xff\0\x01\x80", 5))}), ""},
};

class RiffTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(RiffTrees, WrittenThroughOneHandleAndFoundAgainThroughAnother) {
  const TreeCase& c = GetParam();
  std::vector<uint8_t> bytes;
  {
    // The inner block destroys the handle and then the stream before the bytes are looked at, so
    // the comparison sees the finished form with its final sizes.
    Stream stream = MemStream::Create(bytes);
    Handle writer = Handle::FromStream(stream);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(QuvTest::WriteChunk(writer, c.tree));
  }
  // Cases without recorded bytes still have their length and their round trip checked.
  if (*c.platform_bytes) {
    EXPECT_EQ(Hex(bytes), c.platform_bytes);
  }
  EXPECT_EQ(bytes.size() % 2, 0u) << "every chunk ends on an even offset";

  Stream stream = MemStream::Open(bytes);
  Handle reader = Handle::FromStream(stream);
  ASSERT_TRUE(reader);
  // With no parent the reader runs to the end of the data, so stray bytes that parsed as a second
  // chunk would make the count differ from 1.
  const std::vector<Chunk> read = QuvTest::ReadChunks(reader, nullptr);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], c.tree);
}

// GoogleTest accepts letters, digits and underscores in parameter names, and they must be unique,
// which is why the cases are named in that style.
std::string TreeName(const testing::TestParamInfo<TreeCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Trees, RiffTrees, testing::ValuesIn(kTrees), TreeName);

// Writes the wave form through a handle on `target`, then reads it back
// through a handle on what `reopen` gives.
void ExpectRoundTrip(Stream target, const std::function<Stream()>& reopen) {
  const Chunk& wave = kTrees[0].tree;
  {
    Handle writer = Handle::FromStream(target);
    ASSERT_TRUE(QuvTest::WriteChunk(writer, wave));
  }
  // The writer is gone by now, and this gives up the function's own reference, so a file stream
  // can close before reopen opens the same path.
  target.Release();
  Stream source = reopen();
  Handle reader = Handle::FromStream(source);
  ASSERT_TRUE(reader);
  EXPECT_EQ(QuvTest::ReadChunks(reader, nullptr), std::vector<Chunk>{wave});
}

TEST(RiffStreams, ASliceHoldsRiffDataAfterOtherBytes) {
  std::vector<uint8_t> bytes = Bytes("header of 16 by.");
  Stream inner = MemStream::Create(bytes);
  // The slice starts empty, right behind the 16 header bytes, and has to grow as the form is
  // written.
  ExpectRoundTrip(QuvUtils::StreamSlice::Create(inner, 16, 16), [&bytes] {
    // The vector is captured by reference, so its size is read after the writing: 16 header bytes
    // plus a form of 48 give 64.
    return QuvUtils::StreamSlice::Create(MemStream::Open(bytes), 16, static_cast<int64_t>(bytes.size()));
  });
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "header of 16 by.");
  // The same bytes as in a stream of its own: the slice's offset must not leak into the chunk
  // sizes.
  EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin() + 16, bytes.end())), kTrees[0].platform_bytes);
}

TEST(RiffStreams, AFileStreamHoldsRiffDataOnDisk) {
  const QuvTest::TempFolder folder;
  const std::u16string path = folder.Wide("form.riff");
  ExpectRoundTrip(QuvUtils::FileStream::Create(path.c_str()),
                  [&path] { return QuvUtils::FileStream::Open(path.c_str()); });
  // Reads the file with the standard library, so a mistake shared by the stream's writing and
  // reading would still show.
  std::ifstream file(folder.Native("form.riff"), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(Hex(bytes), kTrees[0].platform_bytes);
}

class RiffNested : public testing::Test {
 protected:
  // Leaves the handle inside the form at offset 12, after the 8-byte header and the form type. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    Stream writer_stream = MemStream::Create(bytes);
    Handle writer = Handle::FromStream(writer_stream);
    ASSERT_TRUE(QuvTest::WriteChunk(writer, kTrees[1].tree));
    // Closed before the same vector is opened for reading, so that the form is complete by then.
    writer.Close();
    stream = MemStream::Open(bytes);
    handle = Handle::FromStream(stream);
    form.fccType = Fcc("TEST");
    ASSERT_TRUE(handle.Descend(form, nullptr, MMIO_FINDRIFF));
  }

  // Members are destroyed in reverse order: the handle first, then the stream it uses, then the
  // vector beneath the stream. Keep the declarations in this order.
  std::vector<uint8_t> bytes;
  Stream stream;
  Handle handle;
  MMCKINFO form{};
};

TEST_F(RiffNested, ChunksAreFoundByIdentifierAndListsByType) {
  MMCKINFO info{.ckid = 0, .cksize = 0, .fccType = Fcc("INFO"), .dwDataOffset = 0, .dwFlags = 0};
  ASSERT_TRUE(handle.FindList(info, &form));
  // The type takes 4 bytes, INAM 8 + 5 + 1 pad, ISFT 8 + 4, and the inner list 8 + 14, which makes
  // 52.
  EXPECT_EQ(info.cksize, 52u);
  MMCKINFO name{.ckid = Fcc("ISFT"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
  ASSERT_TRUE(handle.FindChunk(name, &info));
  char text[4];
  ASSERT_TRUE(handle.Read(text, 4));
  EXPECT_EQ(std::string(text, 4), "wxyz");
  // Leaves ISFT, so that the next search starts at the following sibling, the inner list at offset
  // 50.
  ASSERT_TRUE(handle.Ascend(name));
  MMCKINFO sub{.ckid = 0, .cksize = 0, .fccType = Fcc("SUB "), .dwDataOffset = 0, .dwFlags = 0};
  EXPECT_TRUE(handle.FindList(sub, &info));
  // The inner list's header starts at 50, and its data offset points behind the 8 bytes of
  // identifier and size, at the list type.
  EXPECT_EQ(sub.dwDataOffset, 58u);
}

TEST_F(RiffNested, AParentThatDoesNotHoldTheChunkFindsNothing) {
  struct Case {
    const char* what;
    FOURCC id;
    FOURCC type;
    bool list;
  };
  // All of these exist in the data, but not as children of the form.
  const Case cases[] = {
      {"a chunk inside a list of the form", Fcc("INAM"), 0, false},
      {"a list inside a list of the form", 0, Fcc("SUB "), true},
      {"the form itself", FOURCC_RIFF, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts at the form's first child, 8 + 4 = 12, because the search before it may
    // have moved the position.
    ASSERT_EQ(handle.Seek(static_cast<LONG>(form.dwDataOffset + 4), SEEK_SET), 12);
    MMCKINFO chunk{.ckid = c.id, .cksize = 0, .fccType = c.type, .dwDataOffset = 0, .dwFlags = 0};
    EXPECT_FALSE(c.list ? handle.FindList(chunk, &form) : handle.FindChunk(chunk, &form));
  }
}

TEST_F(RiffNested, ASearchInsideAListDoesNotLeaveIt) {
  MMCKINFO info{.ckid = 0, .cksize = 0, .fccType = Fcc("INFO"), .dwDataOffset = 0, .dwFlags = 0};
  ASSERT_TRUE(handle.FindList(info, &form));
  // "zero" follows the list inside the same form.
  MMCKINFO zero{.ckid = Fcc("zero"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
  // The list's data starts at 20 and is 52 long, so the search has to stop at 72, exactly where
  // "zero" begins.
  EXPECT_FALSE(handle.FindChunk(zero, &info));
  ASSERT_TRUE(handle.Ascend(info));
  // The record is filled in during a search, so the failed one may have left another chunk's
  // identifier in it.
  zero.ckid = Fcc("zero");
  EXPECT_TRUE(handle.FindChunk(zero, &form));
  EXPECT_EQ(zero.cksize, 0u);
}

TEST(RiffHandle, FromStreamRewindsTheStream) {
  // The length is given because the text contains zero bytes; without it the view would end after
  // five characters. It holds two chunks, "abcd" with 2 bytes of data and an empty "efgh" at
  // offset 10.
  std::vector<uint8_t> bytes = Bytes(std::string_view("abcd\x02\0\0\0xyefgh\0\0\0\0", 18));
  Stream stream = MemStream::Open(bytes);
  // From here a forward search would meet "efgh" and miss "abcd", so finding "abcd" proves the
  // rewind.
  stream.Seek(10, STREAM_SEEK_SET);
  Handle handle = Handle::FromStream(stream);
  MMCKINFO chunk{.ckid = Fcc("abcd"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
  EXPECT_TRUE(handle.FindChunk(chunk));
  EXPECT_EQ(chunk.cksize, 2u);
}

TEST(RiffHandle, ShortReadsAreShortAndCountedReadsAreTrue) {
  std::vector<uint8_t> bytes = QuvTest::Pattern(48);
  Stream stream = MemStream::Open(bytes);
  Handle handle = Handle::FromStream(stream);
  char buffer[8];
  ASSERT_EQ(handle.Seek(-4, SEEK_END), 44);
  // Four bytes are left of the eight asked for. Without a count to report the shortfall, the read
  // has to answer false.
  EXPECT_FALSE(handle.Read(buffer, 8));
  // The short read moved the position to the end, so the counted read needs the seek again.
  ASSERT_EQ(handle.Seek(-4, SEEK_END), 44);
  LONG read = -1;
  EXPECT_TRUE(handle.Read(buffer, 8, read));
  EXPECT_EQ(read, 4);
  EXPECT_EQ(static_cast<uint8_t>(buffer[3]), bytes[47]);
  // At the end of the data a counted read still succeeds, with a count of 0, so callers that loop
  // must test the count and not the result.
  EXPECT_TRUE(handle.Read(buffer, 8, read));
  EXPECT_EQ(read, 0);
  EXPECT_EQ(handle.Seek(-1, SEEK_SET), -1);
}

TEST(RiffHandle, SkipMovesForwardWithinThirtyTwoBitPositions) {
  std::vector<uint8_t> bytes = QuvTest::Pattern(16);
  Stream stream = MemStream::Open(bytes);
  Handle handle = Handle::FromStream(stream);
  EXPECT_TRUE(handle.Skip(6));
  EXPECT_EQ(handle.Seek(0, SEEK_CUR), 6);
  // Taken as a 32-bit offset this count would seek backwards.
  EXPECT_FALSE(handle.Skip(0xFFFFFFFEu));
  // As a signed 32-bit value 0xFFFFFFFE is -2, which would have led to 4. The refusal leaves the
  // position at 6.
  EXPECT_EQ(handle.Seek(0, SEEK_CUR), 6);
}

TEST(RiffHandle, TheIoProcedureKeepsTheStreamAndThePositionInTheRecord) {
  std::vector<uint8_t> bytes = QuvTest::Pattern(16);
  Stream stream = MemStream::Open(bytes);
  Handle handle = Handle::FromStream(stream);
  char buffer[5];
  ASSERT_TRUE(handle.Read(buffer, 5));
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(handle, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.adwInfo[0], reinterpret_cast<DWORD_PTR>(static_cast<IStream*>(stream)));
  EXPECT_EQ(info.adwInfo[1], 0u);
  // Exactly the five bytes asked for have been taken from the stream, so nothing was read ahead
  // into a buffer.
  EXPECT_EQ(info.lDiskOffset, 5);
  EXPECT_EQ(handle.Seek(3, SEEK_CUR), 8);
  ASSERT_EQ(mmioGetInfo(handle, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.lDiskOffset, 8);
  EXPECT_TRUE(handle.Flush());
}

TEST(RiffHandle, TheCreateFlagGivenToDescendSearchesInstead) {
  // Descend cannot write: CreateChunk is the way to start a chunk.
  std::vector<uint8_t> bytes;
  Stream stream = MemStream::Create(bytes);
  Handle handle = Handle::FromStream(stream);
  MMCKINFO form{.ckid = 0, .cksize = 0, .fccType = Fcc("WAVE"), .dwDataOffset = 0, .dwFlags = 0};
  // MMIO_CREATERIFF and MMIO_FINDRIFF have the same value in the Windows headers, so this is a
  // search for a WAVE form, and in empty data it finds none.
  EXPECT_FALSE(handle.Descend(form, nullptr, MMIO_CREATERIFF));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(handle.CreateChunk(form, MMIO_CREATERIFF));
  EXPECT_TRUE(handle.Ascend(form));
  // The size is 4: the form type counts as part of the form's data, and nothing else was written.
  EXPECT_EQ(Hex(bytes), "524946460400000057415645");
}

TEST(RiffHandle, CopiesShareTheFileAndTheLastOneReleasesTheStream) {
  bool destroyed = false;
  ProbeStream* probe = ProbeStream::Make(Bytes(std::string_view("abcd\x02\0\0\0xy", 10)), {.destroyed = &destroyed});
  Stream stream(probe, false);
  Handle first = Handle::FromStream(stream);
  // One reference belongs to the stream variable, which took over the initial one, and one to the
  // open file.
  EXPECT_EQ(probe->References(), 2u);
  Handle copy = first;
  EXPECT_EQ(static_cast<HMMIO>(copy), static_cast<HMMIO>(first));
  EXPECT_EQ(probe->References(), 2u);  // one reference for the file, not per handle
  EXPECT_TRUE(first.Close());
  EXPECT_FALSE(first);
  // The first Close emptied this handle, so it has no file left to close, while the copy goes on
  // using the shared one.
  EXPECT_FALSE(first.Close());
  MMCKINFO chunk{};
  EXPECT_TRUE(copy.Descend(chunk, nullptr, 0));
  EXPECT_EQ(chunk.ckid, Fcc("abcd"));
  EXPECT_EQ(probe->References(), 2u);
  // Close empties the handle, so the raw value is kept to ask the multimedia API about the file
  // afterwards.
  const HMMIO file = copy;
  EXPECT_TRUE(copy.Close());
  EXPECT_EQ(probe->References(), 1u);
  EXPECT_EQ(mmioSeek(file, 0, SEEK_SET), -1) << "the file is closed";
  stream.Release();
  EXPECT_TRUE(destroyed);
}

TEST(RiffHandle, AHandleKeepsItsStreamAliveAfterTheCallerLetsGo) {
  bool destroyed = false;
  // Declared after the flag, so the flag still exists if the handle is the one to destroy the
  // stream.
  Handle handle;
  {
    Stream stream(ProbeStream::Make(Bytes(std::string_view("abcd\x02\0\0\0xy", 10)), {.destroyed = &destroyed}),
                  false);
    handle = Handle::FromStream(stream);
  }
  EXPECT_FALSE(destroyed);
  MMCKINFO chunk{};
  EXPECT_TRUE(handle.Descend(chunk, nullptr, 0));
  // Assigning an empty handle drops the last share: the file closes and releases the last
  // reference to the stream.
  handle = Handle();
  EXPECT_TRUE(destroyed);
}

TEST(RiffHandle, AssignmentSharesReleasesAndTakesOwnership) {
  std::vector<uint8_t> first_bytes = QuvTest::Pattern(8);
  std::vector<uint8_t> second_bytes = QuvTest::Pattern(8);
  Stream first_stream = MemStream::Open(first_bytes);
  Stream second_stream = MemStream::Open(second_bytes);
  Handle a = Handle::FromStream(first_stream);
  Handle b = Handle::FromStream(second_stream);
  const HMMIO second_file = b;

  Handle& alias = a;
  a = alias;  // self-assignment is the case under test
  EXPECT_TRUE(a);
  a = b;  // a's file had no other owner: it is closed
  EXPECT_EQ(static_cast<HMMIO>(a), second_file);
  b = static_cast<HMMIO>(a);  // the file b already holds: nothing changes
  EXPECT_EQ(static_cast<HMMIO>(b), second_file);
  // The file stays open because a shares it, as the seek through a shows.
  EXPECT_TRUE(b.Close());
  EXPECT_TRUE(a);
  EXPECT_EQ(a.Seek(2, SEEK_SET), 2);

  MMIOINFO info{};
  // Zero means success for the open message, so this procedure yields an open file with no storage
  // behind it.
  info.pIOProc = [](LPSTR, UINT, LPARAM, LPARAM) -> LRESULT { return 0; };
  a = mmioOpenW(nullptr, &info, MMIO_READWRITE);  // takes ownership, closes the shared one
  EXPECT_TRUE(a);
  EXPECT_EQ(mmioSeek(second_file, 0, SEEK_SET), -1);
  a = HMMIO{};
  EXPECT_FALSE(a);
  EXPECT_FALSE(Handle(HMMIO{}));
}

TEST(RiffHandle, EveryOperationOnAnEmptyHandleFails) {
  // Three ways to an empty handle. The list's elements are const, so each is copied before the
  // calls that need a changeable handle.
  for (const Handle& empty : {Handle(), Handle::FromStream(nullptr), Handle(HMMIO{})}) {
    Handle handle = empty;
    char buffer[4] = {};
    // A value no call would produce, so that the later check shows the failed calls left the count
    // alone.
    LONG count = 77;
    MMCKINFO chunk{};
    MMCKINFO parent{};
    EXPECT_FALSE(handle);
    EXPECT_EQ(static_cast<HMMIO>(handle), nullptr);
    EXPECT_FALSE(handle.Read(buffer, 4, count));
    EXPECT_FALSE(handle.Read(buffer, 4));
    EXPECT_FALSE(handle.Write(buffer, 4, count));
    EXPECT_FALSE(handle.Write(buffer, 4));
    EXPECT_EQ(count, 77);
    EXPECT_EQ(handle.Seek(0, SEEK_SET), -1);
    EXPECT_FALSE(handle.Skip(1));
    EXPECT_FALSE(handle.Descend(chunk, nullptr, 0));
    EXPECT_FALSE(handle.Descend(chunk, &parent, MMIO_FINDCHUNK));
    EXPECT_FALSE(handle.FindChunk(chunk));
    EXPECT_FALSE(handle.FindList(chunk, &parent));
    EXPECT_FALSE(handle.CreateChunk(chunk, 0));
    EXPECT_FALSE(handle.Ascend(chunk));
    EXPECT_FALSE(handle.Flush());
    EXPECT_FALSE(handle.Close());
  }
}

TEST(RiffHandle, StreamFailuresBecomeFalse) {
  struct Case {
    const char* what;
    QuvTest::ProbeScript script;
  };
  const Case cases[] = {
      {"reads refused", {.read_result = STG_E_ACCESSDENIED}},
      {"writes refused", {.write_result = STG_E_ACCESSDENIED}},
      {"writes cut short", {.write_limit = 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream stream(ProbeStream::Make(Bytes(std::string_view("abcd\x02\0\0\0xy", 10)), c.script), false);
    Handle handle = Handle::FromStream(stream);
    ASSERT_TRUE(handle);
    const bool reads = SUCCEEDED(c.script.read_result);
    MMCKINFO chunk{};
    char buffer[4];
    EXPECT_EQ(handle.Descend(chunk, nullptr, 0), reads);
    // Two bytes are exactly the data of the one chunk, so success depends on the script and not on
    // the data running out.
    EXPECT_EQ(handle.Read(buffer, 2), reads);
    // The limits in play are 2 and the default of ~0u. A limit of 2 cuts short both the 8-byte
    // chunk header and the 3-byte write below.
    const bool writes = SUCCEEDED(c.script.write_result) && c.script.write_limit > 12;
    MMCKINFO created{.ckid = Fcc("new "), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
    EXPECT_EQ(handle.CreateChunk(created, 0), writes);
    EXPECT_EQ(handle.Write("abc", 3), writes);
  }
}

}  // namespace
