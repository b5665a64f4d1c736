/*
 * Works out how much of a stream is left from its size and position.
 */
#include "variant/wire.h"

namespace QuvUtils::VariantCodec {

std::optional<uint64_t> RemainingBytes(IStream* stream) {
  ULARGE_INTEGER position{};
  if (FAILED(stream->Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &position))) return std::nullopt;
  STATSTG status{};
  if (FAILED(stream->Stat(&status, STATFLAG_NONAME))) return std::nullopt;
  const uint64_t size = status.cbSize.QuadPart;
  // A position beyond the end gives 0, where plain subtraction would wrap round.
  return size > position.QuadPart ? size - position.QuadPart : 0;
}

}  // namespace QuvUtils::VariantCodec
