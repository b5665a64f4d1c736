/*
 * Gives derived streams their COM plumbing: interface lookup, a reference count that deletes the
 * object at zero, and defaults that refuse an operation. CopyTo and Stat do real work on top of
 * this. CopyTo draws its data through the virtual Read, so a derived class that overrides Read can
 * be copied from without writing its own loop.
 */
#include "quvutils/streams/stream_base.h"

#include <memory>
#include <new>

namespace QuvUtils {

StreamBase::~StreamBase() = default;

HRESULT StreamBase::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *object = static_cast<IStream*>(this);
    // The pointer handed out carries its own reference, which the caller must give back with
    // Release.
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG StreamBase::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG StreamBase::Release() {
  // The new count is kept in a local because the member is gone once `delete this` has run.
  const int32_t remaining = --m_refCount;
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

HRESULT StreamBase::Read(void*, ULONG, ULONG*) { return STG_E_ACCESSDENIED; }
HRESULT StreamBase::Write(const void*, ULONG, ULONG*) { return STG_E_ACCESSDENIED; }
HRESULT StreamBase::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return E_FAIL; }
HRESULT StreamBase::SetSize(ULARGE_INTEGER) { return E_FAIL; }
HRESULT StreamBase::Commit(DWORD) { return E_FAIL; }
HRESULT StreamBase::Revert() { return E_FAIL; }
HRESULT StreamBase::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_FAIL; }
HRESULT StreamBase::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_FAIL; }
HRESULT StreamBase::Clone(IStream**) { return E_FAIL; }

HRESULT StreamBase::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read_total,
                           ULARGE_INTEGER* written_total) {
  if (target == nullptr) return STG_E_INVALIDPOINTER;
  // The nothrow form turns a lack of memory into an HRESULT; an exception must not cross a COM
  // interface.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyPieceSize]());
  if (!buffer) return E_OUTOFMEMORY;
  uint64_t remaining = count.QuadPart;
  uint64_t total_read = 0;
  uint64_t total_written = 0;
  HRESULT status = S_OK;
  while (remaining > 0 && SUCCEEDED(status)) {
    // A count of two and a half pieces is asked for as a full piece, another one, then the half. A
    // short read lowers `remaining` only by what arrived, so the next pass asks for the rest.
    const ULONG piece = remaining < kCopyPieceSize ? static_cast<ULONG>(remaining) : kCopyPieceSize;
    ULONG read = 0;
    status = Read(buffer.get(), piece, &read);
    // A successful read of 0 bytes is the end of the source: the copy stops with a success status,
    // and only the totals show that fewer bytes than `count` were moved.
    if (FAILED(status) || read == 0) break;
    total_read += read;
    ULONG written = 0;
    status = target->Write(buffer.get(), read, &written);
    total_written += written;
    // A short write also ends the copy with success. If 100 bytes were read and 60 written, the
    // totals differ by 40 and the source already stands behind all 100.
    if (SUCCEEDED(status) && written < read) break;
    remaining -= read;
  }
  // The totals are stored after a failure too, so the caller can tell how far the copy got.
  if (read_total) read_total->QuadPart = total_read;
  if (written_total) written_total->QuadPart = total_written;
  return status;
}

HRESULT StreamBase::Stat(STATSTG* record, DWORD flags) {
  if (record == nullptr) return STG_E_INVALIDPOINTER;
  *record = STATSTG{};
  if ((flags & STATFLAG_NONAME) == 0) {
    // SHStrDupW allocates the copy with the COM task allocator, and the caller frees it with
    // CoTaskMemFree. With STATFLAG_NONAME the pointer stays null.
    const std::u16string name = GetStreamName();
    if (FAILED(SHStrDupW(name.c_str(), &record->pwcsName))) {
      *record = STATSTG{};
      return STG_E_INSUFFICIENTMEMORY;
    }
  }
  record->type = STGTY_STREAM;
  record->grfMode = STGM_SIMPLE | STGM_READWRITE;
  return S_OK;
}

std::u16string StreamBase::GetStreamName() { return {}; }

}  // namespace QuvUtils
