// Input that claims more than it holds: refused before anything large is
// allocated, with a failure and nothing leaked (the sanitizer build checks
// the leaks).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quvutils/streams/stream_base.h"
#include "variant_support.h"

namespace {

using namespace QuvTest;
using QuvUtils::VariantStream;

// Bytes in memory behind a stream that tells neither its position nor its
// size, as a pipe would.
class SizelessStream final : public QuvUtils::StreamBase {
 public:
  static QuvUtils::Stream Make(Bytes bytes) { return QuvUtils::Stream(new SizelessStream(std::move(bytes)), false); }

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    const size_t n = std::min<size_t>(count, m_bytes.size() - m_position);
    if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

 private:
  explicit SizelessStream(Bytes bytes) : m_bytes(std::move(bytes)) {}
  ~SizelessStream() override = default;

  Bytes m_bytes;
  size_t m_position = 0;
};

struct HostileCase {
  const char* name;
  Bytes bytes;
  HRESULT expected;
};

// The case fails as expected and leaves the variant as it was.
template <typename Decoder>
void ExpectRefusedUntouched(const HostileCase& c, Decoder decode) {
  SCOPED_TRACE(c.name);
  Variant value;
  value->vt = VT_I2;
  value->iVal = 3;
  EXPECT_EQ(decode(c.bytes, *value), c.expected);
  EXPECT_EQ(value->vt, VT_I2);
  EXPECT_EQ(value->iVal, 3);
}

TEST(VariantHostileInput, ClaimsBeyondTheStreamOrMemoryAreRefusedUntouched) {
  const HostileCase cases[] = {
      // 16 bytes claiming 2^30 four-byte elements: 4 GiB.
      {"4 GiB array", Hex("03 20 01 00 00 00 00 00 00 00 00 40 00 00 00 00"), E_FAIL},
      {"4 GiB of variants", Hex("0c 20 01 00 00 00 00 00 ff ff ff ff 00 00 00 00"), E_FAIL},
      {"product passing 32 bits", Hex("11 20 02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00"), E_OUTOFMEMORY},
      {"product passing 64 bits",
       Hex("11 20 03 00") + Hex("00 00 00 00 ff ff ff ff 00 00 00 00 ff ff ff ff 00 00 00 00 ff ff ff ff"),
       E_OUTOFMEMORY},
      {"no dimensions", Hex("03 20 00 00"), E_INVALIDARG},
      {"bounds cut short", Hex("03 20 02 00 00 00 00 00 01 00 00 00"), E_FAIL},
      {"most dimensions, no bounds", Hex("03 20 ff ff"), E_FAIL},
      {"array of empties", Hex("00 20 01 00 00 00 00 00 ff ff ff ff"), DISP_E_TYPEMISMATCH},
      {"array of nulls", Hex("01 20 01 00 00 00 00 00 ff ff ff ff"), DISP_E_TYPEMISMATCH},
      {"array of decimals", Hex("0e 20 01 00 00 00 00 00 01 00 00 00") + Bytes(16, 0), DISP_E_TYPEMISMATCH},
      {"array of records", Hex("24 20 01 00 00 00 00 00 01 00 00 00"), DISP_E_TYPEMISMATCH},
  };
  for (const HostileCase& c : cases)
    ExpectRefusedUntouched(c, [](const Bytes& bytes, VARIANT& value) { return Decode(bytes, value); });
}

TEST(VariantHostileInput, StringLengthsBeyondTheStreamAreRefused) {
  Variant value;
  EXPECT_EQ(Decode(Hex("08 00 ff ff ff ff 61 00"), *value), E_FAIL);
  EXPECT_EQ(value->vt, VT_BSTR);
  EXPECT_EQ(value->bstrVal, nullptr);

  const Bytes wide = Hex("ff ff ff ff 61 00");
  VariantStream stream(wide.data(), static_cast<unsigned>(wide.size()));
  std::u16string text = u"kept";
  EXPECT_EQ(stream.Read(text), E_OUTOFMEMORY);
  EXPECT_EQ(text, u"kept");

  const Bytes wideLong = Hex("00 00 00 40 61 00");
  VariantStream longStream(wideLong.data(), static_cast<unsigned>(wideLong.size()));
  EXPECT_EQ(longStream.Read(text), E_FAIL);

  // Inside an array the claim stops the reading at that element.
  Variant array;
  EXPECT_EQ(Decode(Hex("08 20 01 00 00 00 00 00 02 00 00 00 ff ff ff 7f 00 00 00 00"), *array), E_FAIL);
  EXPECT_EQ(array->vt, VT_ARRAY | VT_BSTR);
}

TEST(VariantHostileInput, AStreamThatDoesNotTellItsSizeIsReadPieceByPiece) {
  // Long strings still come through whole...
  const std::u16string text(20000, u'x');
  Bytes bytes = Le32(static_cast<uint32_t>(text.size() * 2));
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  QuvUtils::Stream source = SizelessStream::Make(bytes);
  VariantStream stream(source);
  BSTR read = nullptr;
  ASSERT_EQ(stream.Read(read), S_OK);
  EXPECT_EQ(std::u16string(read, SysStringLen(read)), text);
  SysFreeString(read);

  // ...and a claim of 2 GiB costs no more than the bytes that are there.
  QuvUtils::Stream claim = SizelessStream::Make(Hex("fe ff ff 7f 61 00 62 00"));
  VariantStream claimStream(claim);
  EXPECT_EQ(claimStream.Read(read), E_FAIL);
  EXPECT_EQ(read, nullptr);
  QuvUtils::Stream wideClaim = SizelessStream::Make(Hex("ff ff ff 7f 61 00 62 00"));
  VariantStream wideStream(wideClaim);
  std::u16string wide = u"kept";
  EXPECT_EQ(wideStream.Read(wide), E_FAIL);
  EXPECT_EQ(wide, u"kept");
}

// What a value read from a stream that does not tell its size gives.
HRESULT DecodeSizeless(const Bytes& bytes, VARIANT& value) {
  QuvUtils::Stream source = SizelessStream::Make(bytes);
  return VariantStream(source).Read(value);
}

TEST(VariantHostileInput, AnArrayFromAStreamThatDoesNotTellItsSizeIsHeldOnlyAsItComes) {
  const HostileCase claims[] = {
      // 12 bytes claiming 4 GiB of variants, then of doubles.
      {"variants", Hex("0c 20 01 00 00 00 00 00 aa aa aa 0a"), E_FAIL},
      {"doubles", Hex("05 20 01 00 00 00 00 00 ff ff ff 1f"), E_FAIL},
      {"strings, some of which come", Hex("08 20 01 00 00 00 00 00 ff ff ff 1f 02 00 00 00 61 00"), E_FAIL},
      {"in two dimensions", Hex("03 20 02 00 00 00 00 00 00 10 00 00 05 00 00 00 00 10 00 00 07 00 00 00"), E_FAIL},
      {"most dimensions, few bounds", Hex("03 20 ff ff 00 00 00 00 01 00 00 00"), E_FAIL},
  };
  for (const HostileCase& c : claims) ExpectRefusedUntouched(c, DecodeSizeless);

  // Inside a small array of variants, the claim is the element that failed.
  Variant outer;
  EXPECT_EQ(DecodeSizeless(Hex("0c 20 01 00 00 00 00 00 02 00 00 00 03 00 07 00 00 00 "
                               "05 20 01 00 00 00 00 00 ff ff ff 1f"),
                           *outer),
            E_FAIL);
  ASSERT_EQ(outer->vt, VT_ARRAY | VT_VARIANT);
  const auto* elements = static_cast<const VARIANT*>(outer->parray->pvData);
  EXPECT_EQ(elements[0].vt, VT_I4);
  EXPECT_EQ(elements[0].lVal, 7);
  EXPECT_EQ(elements[1].vt, VT_EMPTY);
}

TEST(VariantHostileInput, ALargeArrayFromAStreamThatDoesNotTellItsSizeReadsAsFromAnyOther) {
  struct Case {
    VARTYPE type;
    std::vector<SAFEARRAYBOUND> bounds;
  };
  const Case cases[] = {
      {VT_I4, {{100000, 0}}},
      {VT_I2, {{300, -5}, {1, 0}, {200, 3}}},
      {VT_BSTR, {{120, 1}, {100, 0}}},
      {VT_VARIANT, {{4000, 0}, {2, 0}}},
  };
  uint32_t number = 0;
  for (const Case& c : cases) {
    Variant value;
    value->vt = static_cast<VARTYPE>(VT_ARRAY | c.type);
    value->parray = SafeArrayCreate(c.type, static_cast<UINT>(c.bounds.size()), c.bounds.data());
    SAFEARRAY* array = value->parray;
    ASSERT_NE(array, nullptr);
    SCOPED_TRACE(value->vt);
    // Every element distinct, in the data's own order.
    auto* data = static_cast<uint8_t*>(array->pvData);
    const ULONG count = [array] {
      ULONG n = 1;
      for (USHORT d = 0; d < array->cDims; ++d) n *= array->rgsabound[d].cElements;
      return n;
    }();
    for (ULONG i = 0; i < count; ++i, ++number) {
      void* slot = data + size_t{i} * array->cbElements;
      if (value->vt == (VT_ARRAY | VT_BSTR)) {
        const std::u16string text = u"s" + std::u16string(number % 7, u'x');
        *static_cast<BSTR*>(slot) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      } else if (value->vt == (VT_ARRAY | VT_VARIANT)) {
        auto* element = static_cast<VARIANT*>(slot);
        element->vt = VT_I4;
        element->lVal = static_cast<LONG>(number);
      } else {
        std::memcpy(slot, &number, array->cbElements);
      }
    }
    const Encoded written = Encode(*value);
    ASSERT_EQ(written.hr, S_OK);
    Variant back;
    ASSERT_EQ(DecodeSizeless(written.bytes, *back), S_OK);
    EXPECT_EQ(back->vt, value->vt);
    EXPECT_EQ(Encode(*back).bytes, written.bytes);

    // Cut short, the array is dropped with the elements that came.
    const Bytes cut(written.bytes.begin(), written.bytes.end() - 1);
    Variant partial;
    EXPECT_EQ(DecodeSizeless(cut, *partial), E_FAIL);
    EXPECT_EQ(partial->vt, VT_EMPTY);
  }
}

// Variant arrays of one element each, `depth` deep, around a VT_I2.
Bytes Nested(unsigned depth) {
  const Bytes level = Hex("0c 20 01 00 00 00 00 00 01 00 00 00");
  Bytes bytes;
  bytes.reserve(level.size() * depth + 4);
  for (unsigned i = 0; i < depth; ++i) bytes.insert(bytes.end(), level.begin(), level.end());
  return bytes + Hex("02 00 05 00");
}

TEST(VariantHostileInput, NestingIsBoundedAndTheLimitItselfReads) {
  Variant deepest;
  ASSERT_EQ(Decode(Nested(VariantStream::kMaxNesting), *deepest), S_OK);
  EXPECT_EQ(HexOf(Encode(*deepest).bytes), HexOf(Nested(VariantStream::kMaxNesting)));

  Variant tooDeep;
  EXPECT_EQ(Decode(Nested(VariantStream::kMaxNesting + 1), *tooDeep), DISP_E_TYPEMISMATCH);
  // Far deeper than any stack would take, refused just the same.
  Variant farTooDeep;
  EXPECT_EQ(Decode(Nested(100000), *farTooDeep), DISP_E_TYPEMISMATCH);
}

}  // namespace
