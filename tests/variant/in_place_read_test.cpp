// Over a memory stream, values lying wholly in its bytes are taken in place;
// everything else is read field by field. Both must give the same results,
// values and positions, wherever the bytes end.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quvutils/streams/mem_stream.h"
#include "quvutils/streams/read_window.h"
#include "quvutils/streams/stream_base.h"
#include "quvutils/streams/stream_slice.h"
#include "variant_support.h"

namespace {

using QuvUtils::MemStream;
using QuvUtils::Stream;
using QuvUtils::VariantStream;
using QuvTest::Bytes;
using QuvTest::Hex;
using QuvTest::Le16;
using QuvTest::Le32;
using QuvTest::operator+;

// What one read gave, in a form that compares whole.
struct Outcome {
  HRESULT hr = S_OK;
  VARTYPE vt = VT_EMPTY;
  std::string value;  // the 16 value bytes, a string's bytes or an array's data
  // Tells a null BSTR from an empty one, since StringBytes gives no bytes for both.
  bool null_string = false;
  // Taken after failing reads too, so both ways of reading must also stop at the same byte.
  uint64_t position = 0;

  bool operator==(const Outcome&) const = default;
};

// Counts bytes, not characters: a string of 33 bytes has 16 whole characters, and SysStringLen
// would hide a difference in the last byte.
std::string StringBytes(BSTR text) {
  return text ? std::string(reinterpret_cast<const char*>(text), SysStringByteLen(text)) : std::string();
}

// Copies out whatever the variant holds, even when the read failed, so what a failure leaves
// behind is compared as well. The copy matters because the caller's variant ends with its loop
// pass.
Outcome Settle(HRESULT hr, VARIANT& value, const Stream& stream) {
  Outcome outcome;
  outcome.hr = hr;
  outcome.vt = value.vt;
  if (value.vt == VT_BSTR) {
    outcome.value = StringBytes(value.bstrVal);
    outcome.null_string = value.bstrVal == nullptr;
  } else if ((value.vt & VT_ARRAY) != 0 && value.parray != nullptr) {
    const SAFEARRAY& array = *value.parray;
    size_t elements = 1;
    // The data size is the product of all dimensions times the element size: one dimension of 2
    // VT_I4 elements gives 8 bytes.
    for (USHORT i = 0; i < array.cDims; ++i) elements *= array.rgsabound[i].cElements;
    outcome.value.assign(static_cast<const char*>(array.pvData), elements * array.cbElements);
  } else {
    // Takes all 16 bytes although a scalar may fill only one of them, which compares reliably only
    // because ReadValues zeroes the variant first. An array type with a null parray also ends up
    // here.
    outcome.value.assign(reinterpret_cast<const char*>(&value.llVal), 16);
  }
  outcome.position = stream.GetPosition();
  return outcome;
}

// A memory stream offers its bytes in place; a slice of one does not.
Stream InPlace(const Bytes& bytes) { return MemStream::Open(bytes.data(), static_cast<unsigned>(bytes.size())); }
// The slice spans the whole memory stream from offset 0, so its positions compare directly with
// those of InPlace.
Stream FieldByField(const Bytes& bytes) {
  return QuvUtils::StreamSlice::Create(InPlace(bytes), 0, static_cast<int64_t>(bytes.size()));
}

// Reads values until one fails and keeps that failure as the last outcome, so even empty input
// gives one entry. The loop ends because each value that reads takes at least its two type bytes.
std::vector<Outcome> ReadValues(const Stream& stream) {
  VariantStream in(stream);
  std::vector<Outcome> outcomes;
  for (;;) {
    QuvTest::Variant value;
    std::memset(value.get(), 0, sizeof(VARIANT));
    const HRESULT hr = in.Read(*value);
    outcomes.push_back(Settle(hr, *value, stream));
    if (FAILED(hr)) return outcomes;
  }
}

std::vector<Outcome> ReadStrings(const Stream& stream) {
  VariantStream in(stream);
  std::vector<Outcome> outcomes;
  for (;;) {
    // On failure too, Read has to store a null or a real string here, because StringBytes and
    // SysFreeString below use the pointer whatever the result was.
    BSTR text = reinterpret_cast<BSTR>(&outcomes);  // must be replaced
    const HRESULT hr = in.Read(text);
    Outcome outcome;
    outcome.hr = hr;
    outcome.vt = VT_BSTR;
    outcome.value = StringBytes(text);
    outcome.null_string = text == nullptr;
    outcome.position = stream.GetPosition();
    outcomes.push_back(outcome);
    // Comes before the return so that a string left by a failing read is freed too; a null is
    // accepted.
    SysFreeString(text);
    if (FAILED(hr)) return outcomes;
  }
}

// A 32-bit byte count, then bytes that step by 7 modulo 256: ByteCounted(3) is 03 00 00 00 01 08
// 0f. Neighbouring bytes differ, so a copy taken from the wrong offset shows up.
Bytes ByteCounted(uint32_t bytes) {
  Bytes text(bytes);
  for (uint32_t i = 0; i < bytes; ++i) text[i] = static_cast<uint8_t>(i * 7 + 1);
  return Le32(bytes) + text;
}

struct Input {
  const char* name;
  Bytes bytes;
};

// Several inputs put one value behind another, so a read that stops at the wrong byte also spoils
// the next value. VT_INT (16 00) is followed by eight value bytes, and the VT_I4 after it checks
// that all eight were taken.
std::vector<Input> Inputs() {
  const Bytes bstr = Le16(VT_BSTR);
  return {
      {"i4", Hex("0300 78563412")},
      {"i1 ui1 i2 bool", Hex("1000 80 1100 ff 0200 0180 0b00 ffff")},
      {"r8 cy i8 date", Hex("0500 0000000000000840 0600 0100000000000000 1400 ffffffffffffff7f 0700 0000000000c0e240")},
      {"empty null", Hex("0000 0100 0000")},
      {"int, widened", Hex("1600 0100000002000000 0300 05000000")},
      {"bstr empty", bstr + ByteCounted(0)},
      {"bstr odd", bstr + ByteCounted(1) + bstr + ByteCounted(33)},
      {"bstr 16 chars then i4", bstr + ByteCounted(32) + Hex("0300 01000000")},
      {"bstr 4096 bytes", bstr + ByteCounted(4096)},
      {"bstr 4097 bytes", bstr + ByteCounted(4097)},
      {"bstr 5000 bytes", bstr + ByteCounted(5000) + Hex("0100")},
      {"unknown type", Hex("0300 01000000 0e00 00")},
      {"array after a scalar", Hex("0300 01000000 0320 0100 00000000 02000000 0700000008000000")},
  };
}

// Every cut near the start and the end of each value; the whole input.
std::vector<size_t> Cuts(size_t size) {
  // For 40 bytes this gives 0 to 11 and 29 to 40, 24 cuts in all; up to 23 bytes every length is
  // tried. Skipping the middle keeps the strings of thousands of bytes quick.
  std::vector<size_t> cuts;
  for (size_t n = 0; n <= size; ++n)
    if (n < 12 || n + 12 > size) cuts.push_back(n);
  return cuts;
}

TEST(VariantInPlaceReads, ValuesComeOutAsFieldByFieldReadsGiveThem) {
  for (const Input& input : Inputs()) {
    for (const size_t cut : Cuts(input.bytes.size())) {
      SCOPED_TRACE(std::string(input.name) + ", first " + std::to_string(cut) + " bytes");
      // The cut is a vector of its own, so its last byte is also the end of the data and nothing
      // readable is promised behind it.
      const Bytes bytes(input.bytes.begin(), input.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(ReadValues(InPlace(bytes)), ReadValues(FieldByField(bytes)));
    }
  }
}

TEST(VariantInPlaceReads, StringsComeOutAsFieldByFieldReadsGiveThem) {
  const std::vector<Input> inputs = {
      {"empty, odd, 16 chars", ByteCounted(0) + ByteCounted(3) + ByteCounted(32)},
      {"4096 bytes", ByteCounted(4096) + ByteCounted(2)},
      {"4097 bytes", ByteCounted(4097)},
      {"claims more than there is", Le32(4000) + Bytes(100)},
  };
  for (const Input& input : inputs) {
    for (const size_t cut : Cuts(input.bytes.size())) {
      SCOPED_TRACE(std::string(input.name) + ", first " + std::to_string(cut) + " bytes");
      const Bytes bytes(input.bytes.begin(), input.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(ReadStrings(InPlace(bytes)), ReadStrings(FieldByField(bytes)));
    }
  }
}

// A stream of another kind that offers its bytes in place and counts every
// call made on it while a window is open, or a window opened twice.
class WindowProbe : public QuvUtils::StreamBase, public QuvUtils::IStreamReadWindow {
 public:
  explicit WindowProbe(Bytes bytes) : m_bytes(std::move(bytes)) {}

  // The window interface is answered here, with the pointer cast to that base; everything else is
  // left to StreamBase.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object != nullptr && riid == QuvUtils::IID_IStreamReadWindow) {
      *object = static_cast<IStreamReadWindow*>(this);
      AddRef();
      return S_OK;
    }
    return StreamBase::QueryInterface(riid, object);
  }
  // One pair of overrides serves both bases, so references taken through either interface share
  // the count in StreamBase.
  ULONG AddRef() override { return StreamBase::AddRef(); }
  ULONG Release() override { return StreamBase::Release(); }
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    Call();
    // At the end n is 0 and the read still succeeds with a count of 0; the copy is then skipped,
    // as an empty vector may have no data pointer.
    const size_t n = std::min<size_t>(count, m_bytes.size() - m_position);
    if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    Call();
    // Only the question for the current position is answered, a move of 0 from where the stream
    // stands.
    if (origin != STREAM_SEEK_CUR || move.QuadPart != 0) return E_NOTIMPL;
    if (position) position->QuadPart = m_position;
    return S_OK;
  }
  HRESULT Stat(STATSTG* record, DWORD flags) override {
    Call();
    const HRESULT hr = StreamBase::Stat(record, flags);
    if (SUCCEEDED(hr)) record->cbSize.QuadPart = m_bytes.size();
    return hr;
  }
  // The check comes before m_open is set: a first window counts as no misuse, while a second one
  // opened over it does. At the end of the bytes the window is empty but open all the same.
  void GetReadWindow(const uint8_t*& begin, const uint8_t*& end) override {
    Call();
    m_open = true;
    begin = m_bytes.data() + m_position;
    end = m_bytes.data() + m_bytes.size();
  }
  // Does not go through Call, since this is the one call allowed while a window is open. A count
  // of 0 closes the window without moving; closing when none is open is a misuse.
  void ConsumeReadWindow(size_t count) override {
    if (!m_open) ++m_misuses;
    m_open = false;
    m_position += count;
  }

  int Misuses() const { return m_misuses; }

 private:
  // Leaves the window open, so each further call made before it is consumed adds to the count.
  void Call() {
    if (m_open) ++m_misuses;
  }

  Bytes m_bytes;
  size_t m_position = 0;
  bool m_open = false;
  int m_misuses = 0;
};

TEST(VariantInPlaceReads, EveryLookAtAWindowIsClosedBeforeTheNextCall) {
  for (const Input& input : Inputs()) {
    for (const size_t cut : Cuts(input.bytes.size())) {
      SCOPED_TRACE(std::string(input.name) + ", first " + std::to_string(cut) + " bytes");
      const Bytes bytes(input.bytes.begin(), input.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      // The raw pointer is kept to read the counter and is used only while the stream below still
      // holds the object.
      auto* probe = new WindowProbe(bytes);
      const Stream stream(probe, false);
      // Settle asks for the position after every read, so a window left open by the last, failing
      // read is caught too.
      EXPECT_EQ(ReadValues(stream), ReadValues(FieldByField(bytes)));
      EXPECT_EQ(probe->Misuses(), 0);
    }
  }
}

TEST(VariantInPlaceReads, CopiesShareTheStreamAndItsPosition) {
  const Bytes bytes = Hex("0300 01000000 0300 02000000");
  VariantStream first(bytes.data(), static_cast<unsigned>(bytes.size()));
  // The copy has no position of its own: each value takes 6 of the 12 bytes, so the second stream
  // reads 2 and the first then finds nothing left.
  VariantStream second = first;
  QuvTest::Variant a, b;
  ASSERT_EQ(first.Read(*a), S_OK);
  ASSERT_EQ(second.Read(*b), S_OK);
  EXPECT_EQ(a->lVal, 1);
  EXPECT_EQ(b->lVal, 2);
  EXPECT_EQ(first.Read(*a), E_FAIL);
}

}  // namespace
