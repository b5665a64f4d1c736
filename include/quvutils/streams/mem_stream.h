// QuvUtils::MemStream: an IStream over bytes in a counted container. The
// stream keeps a container reference and a 32-bit position; clones share
// the bytes and move their own positions.
//
// Positions and sizes are 32-bit. A write whose end would pass 2^32 - 1
// bytes is refused with STG_E_MEDIUMFULL (nothing is written, the position
// stays); a seek may land anywhere below 2^32 (a move from the current
// position or the end wraps modulo 2^32), and reads and writes there touch
// only bytes inside the container. A caller's vector of more than 4 GiB
// shows its first 0xFFFFFFFF bytes and is never shortened by a write.
//
// A MemStream (not a class derived from it, which may read differently)
// offers IStreamReadWindow: the bytes from the position to the end.
#pragma once

#include <cstdint>
#include <vector>

#include "quvutils/export.h"
#include "quvutils/streams/data_container.h"
#include "quvutils/streams/read_window.h"
#include "quvutils/streams/stream.h"
#include "quvutils/streams/stream_base.h"

namespace QuvUtils {

class QUVUTILS_API MemStream : public StreamBase, public IStreamReadWindow {
 public:
  // Read-only over the caller's bytes, which must outlive every stream on
  // them (clones included).
  static Stream Open(const void* data, unsigned size);
  static Stream Open(const std::vector<uint8_t>& bytes);
  static Stream Open(const std::vector<int8_t>& bytes);
  // A temporary vector would be gone before the stream reads it.
  static Stream Open(std::vector<uint8_t>&&) = delete;
  static Stream Open(std::vector<int8_t>&&) = delete;
  // Writable over the caller's vector: writes overwrite it from its start
  // and grow it past its end.
  static Stream Create(std::vector<uint8_t>& bytes);
  static Stream Create(std::vector<int8_t>& bytes);
  // Writable over bytes of the stream's own.
  static Stream Create();
  // Takes over the caller's container reference (also when it fails).
  static Stream CreateEx(DataContainer::Base* container);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT Stat(STATSTG* record, DWORD flags) override;
  HRESULT Clone(IStream** clone) override;
  void GetReadWindow(const uint8_t*& begin, const uint8_t*& end) override;
  void ConsumeReadWindow(size_t count) override;

 protected:
  MemStream(DataContainer::Base* container, unsigned position) noexcept;
  ~MemStream() override;

 private:
  DataContainer::Base* m_container;
  unsigned m_position;
};

}  // namespace QuvUtils
