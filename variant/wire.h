// Fixed-size transfers of the encoding: a count other than the one asked
// for is E_FAIL, and a failure of the stream is passed on as it is.
#pragma once

#include <cstdint>
#include <optional>

#include "quvutils/platform/com.h"

namespace QuvUtils::VariantCodec {

// What every transfer of a variant stream without a stream answers (its
// file could not be opened).
inline constexpr HRESULT kNoStream = E_HANDLE;

inline HRESULT ReadExact(IStream* stream, void* data, ULONG count) {
  ULONG done = 0;
  const HRESULT hr = stream->Read(data, count, &done);
  if (FAILED(hr)) return hr;
  return done == count ? S_OK : E_FAIL;
}

inline HRESULT WriteExact(IStream* stream, const void* data, ULONG count) {
  ULONG done = 0;
  const HRESULT hr = stream->Write(data, count, &done);
  if (FAILED(hr)) return hr;
  return done == count ? S_OK : E_FAIL;
}

template <typename T>
HRESULT ReadField(IStream* stream, T& field) {
  return ReadExact(stream, &field, sizeof(T));
}

template <typename T>
HRESULT WriteField(IStream* stream, const T& field) {
  return WriteExact(stream, &field, sizeof(T));
}

// How many bytes the stream holds after its position; nothing when the
// stream does not tell its position or size.
std::optional<uint64_t> RemainingBytes(IStream* stream);

// Whether `needed` bytes may still come. A stream that does not tell is
// given the benefit of the doubt: its reads will fail where it ends.
inline bool CanDeliver(IStream* stream, uint64_t needed) {
  const std::optional<uint64_t> remaining = RemainingBytes(stream);
  return !remaining || needed <= *remaining;
}

}  // namespace QuvUtils::VariantCodec
