// QuvUtils::IStreamReadWindow: a stream whose next bytes can be scanned in
// place. A reader that would otherwise make one IStream::Read call per byte
// (the text reader looking for a line end) asks for the window, takes what
// it needs from it and tells the stream how many bytes it took; the
// position moves exactly as that many one-byte reads would have moved it.
//
// Every GetReadWindow is followed by one ConsumeReadWindow (of 0 bytes when
// the reader took none) before any other call on the stream: a stream that
// other threads may change holds its lock from the one to the other. An
// empty window says nothing about the end of the stream: the reader then
// falls back to IStream::Read, which also brings the next bytes into reach.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quvutils/platform/com.h"

namespace QuvUtils {

inline constexpr IID IID_IStreamReadWindow = {
    0x2DA4FA97, 0x74DC, 0x4F76, {0x9C, 0x67, 0xFF, 0xA4, 0xD4, 0x13, 0x2A, 0xC3}};

struct IStreamReadWindow : IUnknown {
  // The bytes from the current position that can be had without a call;
  // begin == end when there are none at hand.
  virtual void GetReadWindow(const uint8_t*& begin, const uint8_t*& end) = 0;
  // Moves the position past the first `count` bytes of the last window and
  // ends the scan.
  virtual void ConsumeReadWindow(size_t count) = 0;

 protected:
  ~IStreamReadWindow() = default;
};

}  // namespace QuvUtils
