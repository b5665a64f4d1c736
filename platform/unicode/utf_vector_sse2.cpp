/*
 * Gives this build's internal-linkage block loops external names with the signatures of
 * Utf8Decoder and Utf8Encoder.
 */
#include "utf_vector_blocks.h"

namespace QuvUtils::Unicode::Vector {

Progress DecodeUtf8Sse2(const unsigned char* in, size_t size, char16_t* out) noexcept {
  return DecodeBlocks(in, size, out);
}

Progress EncodeUtf8Sse2(const char16_t* in, size_t size, char* out) noexcept { return EncodeBlocks(in, size, out); }

}  // namespace QuvUtils::Unicode::Vector
