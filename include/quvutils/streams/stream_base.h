// QuvUtils::StreamBase: the base of every IStream object the library makes.
// It counts references (plainly: one thread at a time uses a library stream),
// refuses every operation a derived class does not replace, and supplies a
// generic CopyTo over the object's own Read.
#pragma once

#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"

namespace QuvUtils {

class QUVUTILS_API StreamBase : public IStream {
 public:
  StreamBase(const StreamBase&) = delete;
  StreamBase& operator=(const StreamBase&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Unsupported transfers answer STG_E_ACCESSDENIED, everything else E_FAIL.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lock_type) override;
  // The fields common to every library stream; derived classes call it
  // first and then fill in their own.
  HRESULT Stat(STATSTG* record, DWORD flags) override;
  HRESULT Clone(IStream** clone) override;

  // The pieces the generic copy moves at a time.
  static constexpr ULONG kCopyPieceSize = 0x10000;

 protected:
  StreamBase() noexcept = default;
  virtual ~StreamBase();
  virtual std::u16string GetStreamName();

 private:
  int32_t m_refCount = 1;
};

}  // namespace QuvUtils
