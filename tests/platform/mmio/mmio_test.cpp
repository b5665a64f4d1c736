// The multimedia I/O functions beyond the platform's recorded traces: the
// handle checks, opening and closing, and what the chunk functions do when
// the file refuses or the data lies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mmio_memory_file.h"
#include "quvutils/platform/mmio.h"

namespace {

using quv_test::FromHex;
using quv_test::MemoryFile;
using quv_test::ToHex;

// The array of five takes a literal of exactly four characters and its terminator, so "fmt " needs
// its blank to compile.
constexpr FOURCC Fcc(const char (&text)[5]) { return mmioFOURCC(text[0], text[1], text[2], text[3]); }

// The view's length decides, zero bytes included: kFormThenJunk passes 34 because a view made from
// a bare literal ends at its first zero.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Opens `file` and closes it when the test is done.
class OpenFile {
 public:
  // Drops the OPEN entry, so a test's log starts with its own calls. Declare the MemoryFile first:
  // locals are destroyed in reverse order, and the destructor's mmioClose still sends a message to
  // the file.
  explicit OpenFile(MemoryFile& file) : m_file(file), m_hmmio(file.Open()) { m_file.TakeLog(); }
  ~OpenFile() {
    if (m_hmmio) mmioClose(m_hmmio, 0);
  }
  // Lets the object stand wherever the mmio functions take an HMMIO.
  operator HMMIO() const { return m_hmmio; }

 private:
  MemoryFile& m_file;
  HMMIO m_hmmio;
};

// How the file refuses, and what a chunk function answers then.
struct Refusal {
  const char* what;
  bool fail_writes;
  bool short_writes;
  bool fail_seeks;
  MMRESULT result;

  // Sets all three switches, so nothing of an earlier refusal lingers. Reads are not touched.
  void ApplyTo(MemoryFile& file) const {
    file.fail_writes = fail_writes;
    file.short_writes = short_writes;
    file.fail_seeks = fail_seeks;
  }
  static void Heal(MemoryFile& file) { file.fail_writes = file.short_writes = file.fail_seeks = false; }
};

TEST(MmioFourcc, CharactersInFileOrder) {
  // The first character is the lowest byte: 'R' is 0x52 and ends the number, so the code lies in a
  // little-endian file as "RIFF".
  static_assert(mmioFOURCC('R', 'I', 'F', 'F') == 0x46464952);
  static_assert(FOURCC_LIST == 0x5453494C);
  // A character above 0x7F must not be sign-extended; as a negative char, 0xFF would set the upper
  // bytes as well.
  static_assert(mmioFOURCC('\xff', 0, 0, 1) == 0x010000FF);
  static_assert(MMIOERR_CHUNKNOTFOUND == 265 && MMIOERR_CANNOTWRITE == 262 && MMIOERR_CANNOTSEEK == 263);
}

TEST(MmioHandles, NullClosedAndForeignHandlesAreRefused) {
  MemoryFile file;
  HMMIO closed = file.Open();
  ASSERT_EQ(mmioClose(closed, 0), MMSYSERR_NOERROR);
  // Its address is real memory that mmioOpenW never gave out as a handle.
  int not_a_file = 0;
  // The reference machine answers some of these with a chunk-search code,
  // 0 (success) for mmioAscend and 5 as the position of mmioSeek; a closed
  // handle is never a success and a failed seek is -1.
  for (HMMIO handle : {HMMIO{}, closed, reinterpret_cast<HMMIO>(&not_a_file)}) {
    char buffer[4];
    MMCKINFO chunk{};
    MMIOINFO info{};
    EXPECT_EQ(mmioRead(handle, buffer, 4), -1);
    EXPECT_EQ(mmioWrite(handle, buffer, 4), -1);
    EXPECT_EQ(mmioSeek(handle, 0, SEEK_SET), -1);
    EXPECT_EQ(mmioDescend(handle, &chunk, nullptr, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioAscend(handle, &chunk, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioCreateChunk(handle, &chunk, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioFlush(handle, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioGetInfo(handle, &info, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioClose(handle, 0), MMSYSERR_INVALHANDLE);
  }
  // Only the first open and close are logged, so none of the refused calls reached the procedure,
  // not even the second close.
  EXPECT_EQ(file.TakeLog(), "OPEN(null,0);CLOSE(0)");
}

TEST(MmioHandles, NullRecordsAreRefusedWithoutTouchingTheFile) {
  MemoryFile file(Bytes("abcd\0\0\0\0"));
  OpenFile hmmio(file);
  EXPECT_EQ(mmioDescend(hmmio, nullptr, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioAscend(hmmio, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioCreateChunk(hmmio, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioGetInfo(hmmio, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(file.TakeLog(), "");
}

TEST(MmioOpen, TheFileRecordIsTheCallersWithItsOwnFlagsAndOffsets) {
  MemoryFile file;
  MMIOINFO info{};
  // A lambda without captures converts to the plain function pointer pIOProc asks for, so what it
  // needs must come through the record.
  info.pIOProc = [](LPSTR record, UINT message, LPARAM, LPARAM) -> LRESULT {
    // The procedure sees the file's own record, user words and all.
    auto* own = reinterpret_cast<MMIOINFO*>(record);
    if (message != MMIOM_OPEN) return 0;
    // Accepts the open only if user word 77 has arrived and hmmio is already set, so the handle
    // must be in the record before MMIOM_OPEN is sent.
    return own->adwInfo[2] == 77 && own->hmmio ? 0 : MMIOERR_CANNOTOPEN;
  };
  info.adwInfo[0] = reinterpret_cast<DWORD_PTR>(&file);
  info.adwInfo[2] = 77;
  // A stale offset and, below, a stale error: the open must start the file's own record at offset
  // 0 and overwrite the caller's error with success.
  info.lDiskOffset = 55;
  info.wErrorRet = 9;
  HMMIO hmmio = mmioOpenW(nullptr, &info, MMIO_READWRITE | MMIO_CREATE);
  ASSERT_NE(hmmio, nullptr);
  EXPECT_EQ(info.wErrorRet, MMSYSERR_NOERROR);
  MMIOINFO own{};
  ASSERT_EQ(mmioGetInfo(hmmio, &own, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(own.dwFlags, MMIO_READWRITE | MMIO_CREATE);
  EXPECT_EQ(own.adwInfo[0], reinterpret_cast<DWORD_PTR>(&file));  // a whole pointer fits
  EXPECT_EQ(own.adwInfo[2], 77u);
  EXPECT_EQ(own.lDiskOffset, 0);
  EXPECT_EQ(own.cchBuffer, 0);
  EXPECT_EQ(own.hmmio, hmmio);
  EXPECT_EQ(mmioFlush(hmmio, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioFlush(hmmio, MMIO_EMPTYBUF), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioClose(hmmio, 0), MMSYSERR_NOERROR);
}

TEST(MmioOpen, TheNameGoesToTheProcedure) {
  MemoryFile file;
  HMMIO hmmio = file.Open(MMIO_READWRITE, u"x.wav");
  ASSERT_NE(hmmio, nullptr);
  EXPECT_EQ(mmioClose(hmmio, MMIO_FHOPEN), MMSYSERR_NOERROR);
  // The name arrives as the first parameter of MMIOM_OPEN, and the close flags as that of
  // MMIOM_CLOSE: MMIO_FHOPEN is the 16.
  EXPECT_EQ(file.TakeLog(), "OPEN(name,0);CLOSE(16)");
}

TEST(MmioOpen, AProcedureThatRefusesLeavesItsCodeAndNoHandle) {
  MemoryFile file;
  file.open_answer = MMIOERR_CANNOTOPEN;
  // Opened through its own record because MemoryFile::Open keeps its record to itself, and the
  // code left in wErrorRet would be lost.
  MMIOINFO info = file.Info();
  EXPECT_EQ(mmioOpenW(nullptr, &info, MMIO_READWRITE), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
  // No CLOSE follows an open that was refused.
  EXPECT_EQ(file.TakeLog(), "OPEN(null,0)");
}

TEST(MmioOpen, WhatTheLayerDoesNotOfferIsRefusedAsUnsupported) {
  MemoryFile file;
  struct Case {
    const char* what;
    bool with_procedure;
    DWORD flags;
    LONG buffer;
  };
  const Case cases[] = {
      {"no procedure (a named file or a built-in one)", false, MMIO_READWRITE, 0},
      {"a buffer to allocate", true, MMIO_READWRITE | MMIO_ALLOCBUF, 0},
      {"a buffer size", true, MMIO_READWRITE, 8192},
      {"parsing a name", true, MMIO_PARSE, 0},
      {"deleting a file", true, MMIO_DELETE, 0},
      {"asking whether a file exists", true, MMIO_EXIST, 0},
      {"a temporary name", true, MMIO_GETTEMP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MMIOINFO info{};
    if (c.with_procedure) {
      // This procedure agrees to everything, so a refusal can only come from mmioOpenW itself.
      info.pIOProc = [](LPSTR, UINT, LPARAM, LPARAM) -> LRESULT { return 0; };
    }
    info.cchBuffer = c.buffer;
    EXPECT_EQ(mmioOpenW(c.with_procedure ? nullptr : u"a.wav", &info, c.flags), nullptr);
    EXPECT_EQ(info.wErrorRet, MMSYSERR_NOTSUPPORTED);
  }
  // Without a record there is nowhere to leave a code; the null handle is the whole answer.
  EXPECT_EQ(mmioOpenW(nullptr, nullptr, MMIO_READWRITE), nullptr);
}

TEST(MmioClose, FreesTheHandleWhateverTheProcedureAnswers) {
  MemoryFile file;
  file.close_answer = MMIOERR_CANNOTCLOSE;
  HMMIO hmmio = file.Open();
  EXPECT_EQ(mmioClose(hmmio, 0), MMIOERR_CANNOTCLOSE);
  // The failed close still used up the handle, so the second attempt is stopped by the handle
  // check and the procedure sees one CLOSE.
  EXPECT_EQ(mmioClose(hmmio, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(file.closes, 1);
}

TEST(MmioTransfer, CountsAndOriginsReachTheProcedureAsGiven) {
  MemoryFile file(Bytes("abcdefgh"));
  OpenFile hmmio(file);
  char buffer[8] = {};
  // Zero counts are passed on rather than answered early; the log below shows both.
  EXPECT_EQ(mmioRead(hmmio, buffer, 0), 0);
  EXPECT_EQ(mmioWrite(hmmio, buffer, 0), 0);
  EXPECT_EQ(mmioSeek(hmmio, 3, 5), 3);  // an unknown origin is the procedure's to judge
  // Position 3 of 8 leaves 5 bytes, so the answer is the count read and not the 8 asked for.
  EXPECT_EQ(mmioRead(hmmio, buffer, 8), 5);
  EXPECT_EQ(std::string(buffer, 5), "defgh");
  EXPECT_EQ(file.TakeLog(), "READ(0)=0;WRITE(0:)=0;SEEK(3,5)=3;READ(8)=5");
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(hmmio, &info, 0), MMSYSERR_NOERROR);
  // The procedure moved lDiskOffset to 3 + 5 = 8 in the file's own record, and mmioGetInfo hands
  // that out.
  EXPECT_EQ(info.lDiskOffset, 8);
}

TEST(MmioTransfer, NegativeCountsAndNullBuffersNeverReachTheProcedure) {
  // The reference hands a negative count on, and a procedure that takes it
  // as unsigned copies gigabytes.
  MemoryFile file(Bytes("abcdefgh"));
  OpenFile hmmio(file);
  char buffer[4];
  EXPECT_EQ(mmioRead(hmmio, buffer, -1), -1);
  EXPECT_EQ(mmioWrite(hmmio, buffer, -1), -1);
  EXPECT_EQ(mmioRead(hmmio, nullptr, 4), -1);
  EXPECT_EQ(mmioWrite(hmmio, nullptr, 4), -1);
  // An empty log shows that the -1 came from the argument check and not from the procedure.
  EXPECT_EQ(file.TakeLog(), "");
}

TEST(MmioTransfer, FailuresOfTheProcedureAreMinusOne) {
  MemoryFile file(Bytes("abcdefgh"));
  OpenFile hmmio(file);
  char buffer[4];
  file.fail_reads = file.fail_writes = file.fail_seeks = true;
  EXPECT_EQ(mmioRead(hmmio, buffer, 4), -1);
  EXPECT_EQ(mmioWrite(hmmio, buffer, 4), -1);
  EXPECT_EQ(mmioSeek(hmmio, 2, SEEK_SET), -1);
}

// RIFF(WAVE){ fmt (4) } followed by a chunk that lies outside the form.
const std::string_view kFormThenJunk("RIFF\x10\0\0\0WAVEfmt \x04\0\0\0abcdjunk\x02\0\0\0xy", 34);

TEST(MmioDescend, ASearchStaysInsideItsParent) {
  // The reference finds "junk" behind the form; the search is confined to
  // the parent chunk, as the platform documents.
  MemoryFile file(Bytes(kFormThenJunk));
  OpenFile hmmio(file);
  // The form's data starts at 8 and its 16 bytes end at 24. Descending reads the type too, so a
  // search inside it starts at 12, at "fmt ".
  MMCKINFO form{.ckid = 0, .cksize = 0, .fccType = Fcc("WAVE"), .dwDataOffset = 0, .dwFlags = 0};
  ASSERT_EQ(mmioDescend(hmmio, &form, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  MMCKINFO junk{.ckid = Fcc("junk"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
  EXPECT_EQ(mmioDescend(hmmio, &junk, &form, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  // "fmt " has its data at 20 and ends at 24, which is also the parent's end, so the search stops
  // there without looking at "junk".
  EXPECT_EQ(file.position(), 24);
  EXPECT_EQ(mmioSeek(hmmio, 24, SEEK_SET), 24);
  junk.ckid = Fcc("junk");  // the failed search left the last header it read
  EXPECT_EQ(mmioDescend(hmmio, &junk, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // With no parent to bound it, the same search from 24 finds the header there, and the data
  // begins 8 bytes on.
  EXPECT_EQ(junk.dwDataOffset, 32u);
}

TEST(MmioDescend, SearchFlagsWinInTheOrderRiffListChunk) {
  // LIST(INFO){ fmt (4) } RIFF(WAVE)
  const std::string_view data("LIST\x10\0\0\0INFOfmt \x04\0\0\0abcdRIFF\x04\0\0\0WAVE", 36);
  // `type` goes into fccType, and `found` is compared only when the descent succeeds. In the data,
  // the list covers bytes 0 to 24 and the RIFF form starts at 24.
  struct Case {
    UINT flags;
    FOURCC type;
    MMRESULT result;
    FOURCC found;
  };
  const Case cases[] = {
      {MMIO_FINDRIFF | MMIO_FINDCHUNK, Fcc("WAVE"), MMSYSERR_NOERROR, FOURCC_RIFF},
      {MMIO_FINDRIFF | MMIO_FINDCHUNK, Fcc("INFO"), MMIOERR_CHUNKNOTFOUND, 0},
      {MMIO_FINDLIST | MMIO_FINDCHUNK, Fcc("INFO"), MMSYSERR_NOERROR, FOURCC_LIST},
      {MMIO_FINDLIST | MMIO_FINDCHUNK, Fcc("WAVE"), MMIOERR_CHUNKNOTFOUND, 0},
      {MMIO_FINDRIFF | MMIO_FINDLIST, Fcc("WAVE"), MMSYSERR_NOERROR, FOURCC_RIFF},
      {MMIO_FINDRIFF | MMIO_FINDLIST, Fcc("INFO"), MMIOERR_CHUNKNOTFOUND, 0},
      {MMIO_FINDCHUNK | 1, Fcc("WAVE"), MMIOERR_CHUNKNOTFOUND, 0},  // "fmt " sits inside the list
      {0x80, Fcc("WAVE"), MMSYSERR_NOERROR, FOURCC_LIST},           // no search: the first chunk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + " type " + std::to_string(c.type));
    MemoryFile file(Bytes(data));
    OpenFile hmmio(file);
    // The id names the "fmt " nested in the list. If MMIO_FINDCHUNK won, the search would look for
    // it at the top level and fail, while the RIFF and LIST rows with a matching type must
    // succeed.
    MMCKINFO chunk{.ckid = Fcc("fmt "), .cksize = 0, .fccType = c.type, .dwDataOffset = 0, .dwFlags = 0};
    EXPECT_EQ(mmioDescend(hmmio, &chunk, nullptr, c.flags), c.result);
    if (c.result == MMSYSERR_NOERROR) {
      EXPECT_EQ(chunk.ckid, c.found);
    }
  }
}

TEST(MmioDescend, SizesThatLieEndTheSearch) {
  // `position_after` is the start of the last header tried. A chunk whose end lies beyond
  // 0x7FFFFFFF cannot be skipped, so the position returns to 0. With size 0x40 the skip goes to 0
  // + 8 + 64 = 72, which MemoryFile allows, and the read there finds nothing. In the last case the
  // second header, at 8, has only 5 of its 8 bytes.
  struct Case {
    const char* what;
    std::string_view data;
    LONG position_after;
  };
  const Case cases[] = {
      // 0 + 8 + 0xFFFFFFF0 wraps to -8 in 32 bits; the reference then reads
      // the chunk's own data as the next header.
      {"a size that wraps 32-bit positions", std::string_view("abcd\xf0\xff\xff\xffzzzzzzzzzzzzzzzz", 24), 0},
      {"a size that passes 2 GiB", std::string_view("abcd\xff\xff\xff\x7fzzzzzzzzzzzzzzzz", 24), 0},
      {"a size that points past the end", std::string_view("abcd\x40\0\0\0zz", 10), 72},
      {"a header cut short", std::string_view("abcd\x00\0\0\0efgh\x01", 13), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile file(Bytes(c.data));
    OpenFile hmmio(file);
    MMCKINFO chunk{.ckid = Fcc("junk"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
    EXPECT_EQ(mmioDescend(hmmio, &chunk, nullptr, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(file.position(), c.position_after);
  }
}

TEST(MmioDescend, AChunkReachingPastItsParentIsSkippedWithTheParentsBound) {
  // RIFF(WAVE) of 12 bytes holds "big " claiming 64; "junk" follows the form.
  const std::string_view data("RIFF\x0c\0\0\0WAVEbig \x40\0\0\0abcdjunk\x02\0\0\0xy", 34);
  MemoryFile file(Bytes(data));
  OpenFile hmmio(file);
  MMCKINFO form{};
  // No flags: the first chunk is entered whatever it is, and the position is left at 12, behind
  // the form type.
  ASSERT_EQ(mmioDescend(hmmio, &form, nullptr, 0), MMSYSERR_NOERROR);
  MMCKINFO junk{.ckid = Fcc("junk"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
  // The form ends at 8 + 12 = 20. "big " starts at 12, inside it, and is examined, but its claimed
  // end of 84 lies outside, so "junk" at 24 is out of reach.
  EXPECT_EQ(mmioDescend(hmmio, &junk, &form, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  EXPECT_EQ(junk.ckid, Fcc("big "));  // the last header examined
  // The header at 12 takes 8 bytes, hence data at 20.
  EXPECT_EQ(junk.dwDataOffset, 20u);
}

TEST(MmioDescend, AFileThatRefusesEndsTheSearchAtTheHeader) {
  MemoryFile file(Bytes(std::string_view("abcd\x02\0\0\0xyefgh\0\0\0\0", 18)));
  OpenFile hmmio(file);
  MMCKINFO chunk{};
  // Reads fail while seeks still work, then the other way round. Both end in
  // MMIOERR_CHUNKNOTFOUND, and the failed read leaves the position at the header.
  file.fail_reads = true;
  EXPECT_EQ(mmioDescend(hmmio, &chunk, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
  EXPECT_EQ(file.position(), 0);
  file.fail_reads = false;
  file.fail_seeks = true;
  EXPECT_EQ(mmioDescend(hmmio, &chunk, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
  file.fail_seeks = false;
  file.TakeLog();
  chunk.ckid = Fcc("efgh");
  EXPECT_EQ(mmioDescend(hmmio, &chunk, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // The search asks for its position, then reads 12 bytes, a header and a possible form type.
  // "abcd" has 2 bytes of data, so the next header is at 0 + 8 + 2 = 10. Only 8 bytes remain
  // there, which is enough for a header, and the last seek goes to its data at 18.
  EXPECT_EQ(file.TakeLog(), "SEEK(0,1)=0;READ(12)=12;SEEK(10,0)=10;READ(12)=8;SEEK(18,0)=18");
}

TEST(MmioAscend, FailuresOfTheFileAreReportedAndTheChunkStaysOpen) {
  // The reference answers 0 to all of these; the documented codes hold.
  const Refusal refusals[] = {
      {"pad byte and size refused", true, false, false, MMIOERR_CANNOTWRITE},
      {"size written short", false, true, false, MMIOERR_CANNOTWRITE},
      {"position unknown", false, false, true, MMIOERR_CANNOTSEEK},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    MemoryFile file;
    OpenFile hmmio(file);
    MMCKINFO chunk{.ckid = Fcc("abcd"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
    ASSERT_EQ(mmioCreateChunk(hmmio, &chunk, 0), MMSYSERR_NOERROR);
    // The header fills bytes 0 to 8 with size 0, and the data ends at 11. Ascending has to store
    // the size 3 and add a pad byte, since 3 is odd.
    ASSERT_EQ(mmioWrite(hmmio, "xyz", 3), 3);
    refusal.ApplyTo(file);
    EXPECT_EQ(mmioAscend(hmmio, &chunk, 0), refusal.result);
    // The flag must survive the failure: it tells the next mmioAscend that the size is still to be
    // written.
    EXPECT_EQ(chunk.dwFlags, MMIO_DIRTY);
    Refusal::Heal(file);
    // Ascending takes the size from the position, 11 - 8 = 3. The refused attempt may have moved
    // it, so it goes back to the end of the data before the retry.
    ASSERT_EQ(mmioSeek(hmmio, 11, SEEK_SET), 11);
    EXPECT_EQ(mmioAscend(hmmio, &chunk, 0), MMSYSERR_NOERROR);
    // Id, size 3 in little-endian order, "xyz" and one zero for padding.
    EXPECT_EQ(ToHex(file.bytes().data(), file.bytes().size()), "616263640300000078797a00");
  }
}

TEST(MmioAscend, APositionBeforeTheDataLeavesTheFileAlone) {
  // The reference writes the size 0xFFFFFFFC over the chunk.
  MemoryFile file;
  OpenFile hmmio(file);
  MMCKINFO chunk{.ckid = Fcc("abcd"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
  ASSERT_EQ(mmioCreateChunk(hmmio, &chunk, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(hmmio, "xyz", 3), 3);
  // Position 4 lies inside the header, 4 bytes before the data at 8, so the distance is negative
  // and no size can be made from it.
  ASSERT_EQ(mmioSeek(hmmio, 4, SEEK_SET), 4);
  EXPECT_EQ(mmioAscend(hmmio, &chunk, 0), MMSYSERR_INVALPARAM);
  // The size field is still 0 and no pad byte was added.
  EXPECT_EQ(ToHex(file.bytes().data(), file.bytes().size()), "616263640000000078797a");
}

TEST(MmioAscend, AnEndBeyond32BitPositionsCannotBeReached) {
  MemoryFile file;
  OpenFile hmmio(file);
  // Filled in by hand, with no dirty flag, so ascending only has to seek to the end. That is 8 +
  // 0xFFFFFFF0 = 0xFFFFFFF8, above the largest signed 32-bit position.
  MMCKINFO chunk{.ckid = Fcc("abcd"), .cksize = 0xFFFFFFF0, .fccType = 0, .dwDataOffset = 8, .dwFlags = 0};
  EXPECT_EQ(mmioAscend(hmmio, &chunk, 0), MMIOERR_CANNOTSEEK);
  // Refused by arithmetic alone: no seek was sent.
  EXPECT_EQ(file.TakeLog(), "");
}

TEST(MmioCreateChunk, AHeaderThatCannotBeWrittenLeavesThePositionWhereItWas) {
  const Refusal refusals[] = {
      {"write refused", true, false, false, MMIOERR_CANNOTWRITE},
      {"write short", false, true, false, MMIOERR_CANNOTWRITE},
      // The reference writes on and records a data offset of 7.
      {"position unknown", false, false, true, MMIOERR_CANNOTSEEK},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    MemoryFile file(Bytes("01234567"));
    OpenFile hmmio(file);
    // Starts at 8, the end of the existing bytes, where the new header would go.
    ASSERT_EQ(mmioSeek(hmmio, 8, SEEK_SET), 8);
    refusal.ApplyTo(file);
    MMCKINFO chunk{.ckid = Fcc("abcd"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
    EXPECT_EQ(mmioCreateChunk(hmmio, &chunk, 0), refusal.result);
    // A chunk that was not created must not be marked dirty, or a later mmioAscend would take its
    // header for one to update.
    EXPECT_EQ(chunk.dwFlags, 0u);
    Refusal::Heal(file);
    // A seek by 0 from the current position reports it without moving. It must be 8 even where the
    // short write had put down one byte.
    EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 8);
  }
}

TEST(MmioCreateChunk, FlagsOtherThanOneCreateFlagMakeAPlainChunk) {
  // Both create flags together, and a bit that is neither of them.
  for (UINT flags : {MMIO_CREATERIFF | MMIO_CREATELIST, UINT{0x10}}) {
    SCOPED_TRACE(flags);
    MemoryFile file;
    OpenFile hmmio(file);
    // The offset 99 and the flags 5 are stale input to be overwritten. The type must not reach the
    // file: a plain header is id and size, 8 bytes, so the data offset becomes 8.
    MMCKINFO chunk{.ckid = Fcc("abcd"), .cksize = 0, .fccType = Fcc("TYPE"), .dwDataOffset = 99, .dwFlags = 5};
    ASSERT_EQ(mmioCreateChunk(hmmio, &chunk, flags), MMSYSERR_NOERROR);
    EXPECT_EQ(ToHex(file.bytes().data(), file.bytes().size()), "6162636400000000");
    EXPECT_EQ(chunk.ckid, Fcc("abcd"));
    EXPECT_EQ(chunk.dwDataOffset, 8u);
    EXPECT_EQ(chunk.dwFlags, MMIO_DIRTY);
  }
}

TEST(MmioHandles, FilesOpenAndCloseFromManyThreads) {
  std::vector<std::thread> threads;
  // One counter per thread. Different elements may be written at the same time without a lock, and
  // they are read only after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the thread runs.
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 500; ++i) {
        MemoryFile file;
        HMMIO hmmio = file.Open();
        MMCKINFO chunk{.ckid = Fcc("abcd"), .cksize = 0, .fccType = 0, .dwDataOffset = 0, .dwFlags = 0};
        // Each round has its own file, so the threads share only what the mmio functions keep
        // between them. Ten bytes are expected: 8 of header, 1 of data and 1 of padding.
        if (!hmmio || mmioCreateChunk(hmmio, &chunk, 0) != MMSYSERR_NOERROR || mmioWrite(hmmio, "x", 1) != 1 ||
            mmioAscend(hmmio, &chunk, 0) != MMSYSERR_NOERROR || mmioClose(hmmio, 0) != MMSYSERR_NOERROR ||
            file.bytes().size() != 10)
          ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
