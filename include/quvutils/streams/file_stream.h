// QuvUtils::FileStream: an IStream over an open file of the platform layer,
// made from a path (which it opens) or from a caller's handle. The file
// position is the handle's own, so a clone, whose handle is a duplicate,
// shares it. IStreamResourceLocator tells a holder of any stream whether it
// comes from a file and where that file is.
#pragma once

#include <string>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/files.h"
#include "quvutils/streams/read_window.h"
#include "quvutils/streams/stream.h"
#include "quvutils/streams/stream_base.h"

namespace QuvUtils {

inline constexpr IID IID_IStreamResourceLocator = {
    0x06720455, 0xB578, 0x0FA6, {0x46, 0x78, 0x0E, 0xFE, 0x61, 0x37, 0xF1, 0x68}};

struct IStreamResourceLocator : IUnknown {
  // The file's location as a file URL; empty when the stream has no name.
  virtual std::u16string GetFileURI() = 0;

 protected:
  ~IStreamResourceLocator() = default;
};

class QUVUTILS_API FileStream : public StreamBase, public IStreamResourceLocator, public IStreamReadWindow {
 public:
  // Opens `path` with CreateFileW; an empty handle when it cannot be opened
  // (the last error tells why).
  static Stream CreateEx(LPCWSTR path, DWORD access, DWORD share_mode, DWORD disposition, DWORD flags_and_attributes);
  // A stream over the caller's handle, which is not tested. With
  // `owns_handle` the stream closes it when it goes, also when it cannot
  // be made (an empty handle then).
  static Stream CreateEx(HANDLE handle, bool owns_handle, LPCWSTR name);
  // An existing file, read-only; others may read it meanwhile. Empty, with
  // ERROR_SHARING_VIOLATION, while another open stands that writes it or
  // shares no reading.
  static Stream Open(LPCWSTR path);
  // A new or emptied file, for reading and writing; others may read it.
  // Empty, with ERROR_SHARING_VIOLATION and the file left as it is, while
  // another open stands that writes it or does not share both reading and
  // writing.
  static Stream Create(LPCWSTR path);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Refusals: STG_E_ACCESSDENIED when the platform denies access, E_FAIL
  // for every other failure of the platform; no count is stored then, except
  // by a write that stored some bytes before it failed (a full disk), which
  // tells how many.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  // Cuts or extends the file; the position stays where it was, also beyond
  // a new end.
  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT Stat(STATSTG* record, DWORD flags) override;
  HRESULT Clone(IStream** clone) override;
  // Between two file streams the system copies (copy_file_range: in the
  // kernel, and by sharing the file's extents where the file system
  // clones); where it cannot, and for any other target or a class derived
  // from this one, the bytes go through a buffer as StreamBase copies.
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;

  std::u16string GetFileURI() override;

  // The bytes the handle has buffered from the position on; offered only
  // by a stream that owns its handle. While other threads may be about,
  // the file is locked from GetReadWindow to ConsumeReadWindow, so that a
  // write through another handle never changes the bytes being scanned. A
  // class derived from FileStream is not asked for them (QueryInterface
  // refuses the window), so that its own Read is used.
  void GetReadWindow(const uint8_t*& begin, const uint8_t*& end) override;
  void ConsumeReadWindow(size_t count) override;

 protected:
  // Opens the path; the result is not checked (the factories check it).
  FileStream(LPCWSTR path, DWORD access, DWORD share_mode, DWORD disposition, DWORD flags_and_attributes);
  FileStream(HANDLE handle, bool owns_handle, LPCWSTR name);
  ~FileStream() override;

 private:
  HRESULT ReadThroughPlatform(void* buffer, ULONG count, ULONG* read);
  HRESULT FailureOfLastCall() const noexcept;

  HANDLE m_handle;
  bool m_ownsHandle;
  std::u16string m_fileName;
  // The platform's open file behind an owned handle that may read, held
  // for the fast path of small reads; null otherwise. Opaque here: its type
  // is the platform layer's own.
  void* m_openFile = nullptr;
};

}  // namespace QuvUtils
