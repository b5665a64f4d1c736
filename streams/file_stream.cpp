/*
 * Puts the stream interface over a platform file handle, which the stream either owns and closes
 * or merely borrows. Reads try the handle's buffer first and go through ReadFile when that cannot
 * serve them; an owned handle also pins its open file, which gives direct access to that buffer as
 * a read window. Writing, seeking and resizing act on the handle itself, so they share its file
 * pointer. Copies between two plain file streams are offered to the system first, and what it
 * leaves over goes through the base class.
 */
#include "quvutils/streams/file_stream.h"

#include <new>
#include <typeinfo>

#include "platform/files/internal.h"
#include "quvutils/systemio/url.h"

namespace QuvUtils {

namespace {

// The pinned file is held as an untyped pointer, and this is where it gets its type back.
Platform::OpenFile* OpenFileOf(void* pinned) noexcept { return static_cast<Platform::OpenFile*>(pinned); }

}  // namespace

FileStream::FileStream(LPCWSTR path, DWORD access, DWORD share_mode, DWORD disposition, DWORD flags_and_attributes)
    : FileStream(CreateFileW(path, access, share_mode, nullptr, disposition, flags_and_attributes, nullptr), true,
                 path) {}

// Only an owned handle may be read through its object: a caller's handle
// is the caller's to close at any time, and then reads have to fail.
FileStream::FileStream(HANDLE handle, bool owns_handle, LPCWSTR name)
    : m_handle(handle),
      m_ownsHandle(owns_handle),
      m_fileName(name == nullptr ? u"" : name),
      m_openFile(owns_handle ? Platform::PinReadableFile(handle) : nullptr) {}

FileStream::~FileStream() {
  if (m_openFile != nullptr) OpenFileOf(m_openFile)->Release();
  if (m_ownsHandle) CloseHandle(m_handle);
}

Stream FileStream::CreateEx(LPCWSTR path, DWORD access, DWORD share_mode, DWORD disposition,
                            DWORD flags_and_attributes) {
  HANDLE handle = CreateFileW(path, access, share_mode, nullptr, disposition, flags_and_attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Stream();
  return CreateEx(handle, true, path);
}

// With owns_handle set, the handle belongs to this call from the start: it ends up in the stream
// or is closed here, so the caller must not close it after a failure.
Stream FileStream::CreateEx(HANDLE handle, bool owns_handle, LPCWSTR name) {
  FileStream* stream = nullptr;
  try {
    stream = new FileStream(handle, owns_handle, name);
  } catch (const std::bad_alloc&) {
    // The destructor does not run for an object whose constructor threw, so this is the only
    // close.
    if (owns_handle) CloseHandle(handle);
    return Stream();
  }
  // Passing false hands over the new object's first reference instead of adding a second one.
  return Stream(static_cast<IStream*>(stream), false);
}

Stream FileStream::Open(LPCWSTR path) {
  return CreateEx(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

Stream FileStream::Create(LPCWSTR path) {
  // CREATE_ALWAYS empties a file that already exists. Read access is asked for as well, so the
  // content can be read back through the same stream.
  return CreateEx(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

HRESULT FileStream::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IStreamResourceLocator) {
    *object = static_cast<IStreamResourceLocator*>(this);
    AddRef();
    return S_OK;
  }
  // The window stands in for this class's own Read: a derived class that
  // may have replaced Read is read through it.
  if (riid == IID_IStreamReadWindow && typeid(*this) == typeid(FileStream)) {
    *object = static_cast<IStreamReadWindow*>(this);
    AddRef();
    return S_OK;
  }
  return StreamBase::QueryInterface(riid, object);
}

ULONG FileStream::AddRef() { return StreamBase::AddRef(); }

// References taken through the extra interfaces end in the same count as those taken through
// IStream.
ULONG FileStream::Release() { return StreamBase::Release(); }

void FileStream::GetReadWindow(const uint8_t*& begin, const uint8_t*& end) {
  // Without a pinned file the window stays empty, and the reader has to go through Read.
  begin = end = nullptr;
  if (m_openFile != nullptr) OpenFileOf(m_openFile)->ReadWindow(begin, end);
}

void FileStream::ConsumeReadWindow(size_t count) {
  if (m_openFile != nullptr) OpenFileOf(m_openFile)->ConsumeWindow(count);
}

// Call this directly after the platform call that failed, because another call in between may
// replace the last error. Only a denied access keeps a code of its own.
HRESULT FileStream::FailureOfLastCall() const noexcept {
  return GetLastError() == ERROR_ACCESS_DENIED ? STG_E_ACCESSDENIED : E_FAIL;
}

HRESULT FileStream::Read(void* buffer, ULONG count, ULONG* read) {
  if (buffer == nullptr) return STG_E_INVALIDPOINTER;
  // Text is read a byte at a time: the handle's buffer serves most reads
  // at once, and this path stays free of any call.
  DWORD done = 0;
  if (m_openFile != nullptr ? Platform::ReadFromBuffer(*OpenFileOf(m_openFile), buffer, count, done)
                            : Platform::ReadFromBuffer(m_handle, buffer, count, done)) {
    if (read != nullptr) *read = done;
    return S_OK;
  }
  return ReadThroughPlatform(buffer, count, read);
}

HRESULT FileStream::ReadThroughPlatform(void* buffer, ULONG count, ULONG* read) {
  DWORD done = 0;
  // At the end of a file ReadFile succeeds with 0 bytes, so the end shows as S_OK with a count of
  // 0, not as an error.
  if (!ReadFile(m_handle, buffer, count, &done, nullptr)) return FailureOfLastCall();
  if (read != nullptr) *read = done;
  return S_OK;
}

HRESULT FileStream::Write(const void* buffer, ULONG count, ULONG* written) {
  if (buffer == nullptr) return STG_E_INVALIDPOINTER;
  DWORD done = 0;
  // A write that fails part way still tells how much arrived, as WriteFile
  // does: a caller that sends the rest again must not send those bytes twice.
  // A refusal stores no count.
  const BOOL complete = WriteFile(m_handle, buffer, count, &done, nullptr);
  if (written != nullptr && (complete || done > 0)) *written = done;
  return complete ? S_OK : FailureOfLastCall();
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  // Equal values let the origin go to SetFilePointerEx without a translation.
  static_assert(STREAM_SEEK_SET == FILE_BEGIN && STREAM_SEEK_CUR == FILE_CURRENT && STREAM_SEEK_END == FILE_END);
  if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
  LARGE_INTEGER reached{};
  if (!SetFilePointerEx(m_handle, move, &reached, origin)) return E_FAIL;
  if (position != nullptr) position->QuadPart = static_cast<ULONGLONG>(reached.QuadPart);
  return S_OK;
}

// SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved to the new
// size and put back afterwards. With the position at 100 and a new size of 40, the file ends at 40
// and the position returns to 100, past the end.
HRESULT FileStream::SetSize(ULARGE_INTEGER size) {
  ULARGE_INTEGER remembered{};
  if (const HRESULT status = Seek(MakeLargeInteger(0), STREAM_SEEK_CUR, &remembered); FAILED(status)) return status;
  if (const HRESULT status = Seek(MakeLargeInteger(static_cast<LONGLONG>(size.QuadPart)), STREAM_SEEK_SET, nullptr);
      FAILED(status))
    return status;
  // The status is settled before the pointer moves back, since that seek could replace the last
  // error.
  const HRESULT status = SetEndOfFile(m_handle) ? S_OK : FailureOfLastCall();
  Seek(MakeLargeInteger(static_cast<LONGLONG>(remembered.QuadPart)), STREAM_SEEK_SET, nullptr);
  return status;
}

HRESULT FileStream::Stat(STATSTG* record, DWORD flags) {
  if (const HRESULT status = StreamBase::Stat(record, flags); FAILED(status)) return status;
  LARGE_INTEGER size{};
  // If the handle has no size to give, the record keeps what the base class put there and the call
  // still succeeds.
  if (GetFileSizeEx(m_handle, &size)) record->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
  return S_OK;
}

HRESULT FileStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
  // Only this class's own transfers may be replaced by the system's copy:
  // a derived class may have its own Read or Write.
  auto* file = dynamic_cast<FileStream*>(target);
  // The cast gives null for a null target and for other kinds of stream, and the base class deals
  // with both.
  if (file == nullptr || typeid(*this) != typeid(FileStream) || typeid(*file) != typeid(FileStream))
    return StreamBase::CopyTo(target, count, read, written);
  uint64_t copied = 0;
  const Platform::KernelCopy result = Platform::CopyBetweenHandles(m_handle, file->m_handle, count.QuadPart, copied);
  // The system may copy part of the range before it gives up. For a count of 1000 with 600 copied,
  // the buffer path below is asked for 400, and both totals start from 600. Totals are stored on
  // failure too, so the caller learns how far the copy came.
  if (result.outcome != Platform::KernelCopy::kUnsupported) {
    if (read != nullptr) read->QuadPart = copied;
    if (written != nullptr) written->QuadPart = copied;
    if (result.outcome == Platform::KernelCopy::kDone) return S_OK;
    return result.error == ERROR_ACCESS_DENIED ? STG_E_ACCESSDENIED : E_FAIL;
  }
  // The rest through a buffer.
  ULARGE_INTEGER rest_read{}, rest_written{};
  ULARGE_INTEGER rest{};
  rest.QuadPart = count.QuadPart - copied;
  const HRESULT status = StreamBase::CopyTo(target, rest, &rest_read, &rest_written);
  if (read != nullptr) read->QuadPart = copied + rest_read.QuadPart;
  if (written != nullptr) written->QuadPart = copied + rest_written.QuadPart;
  return status;
}

HRESULT FileStream::Clone(IStream** clone) {
  if (clone == nullptr) return STG_E_INVALIDPOINTER;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), m_handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return HRESULT_FROM_WIN32(GetLastError());
  FileStream* stream = nullptr;
  try {
    // The clone owns the duplicate, so each stream closes its own handle whatever becomes of the
    // other.
    stream = new FileStream(copy, true, m_fileName.c_str());
  } catch (const std::bad_alloc&) {
    // No stream has taken over the duplicate yet.
    CloseHandle(copy);
    *clone = nullptr;
    return E_OUTOFMEMORY;
  }
  *clone = stream;
  return S_OK;
}

std::u16string FileStream::GetFileURI() {
  // A stream made from a bare handle may have no name, and then it has no URI either.
  if (m_fileName.empty()) return {};
  return SystemIO::URL::FromFilePath(m_fileName.c_str());
}

}  // namespace QuvUtils
