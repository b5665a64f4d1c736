/*
 * Runs a stream over a container of bytes, which may be a caller's buffer, a caller's vector or
 * memory of its own. The container holds the data and its size, while each stream holds a counted
 * reference to it and a 32-bit position. Clones therefore share the bytes but move independently.
 * The position may lie past the end: reads there give nothing, and a write there first grows the
 * container.
 */
#include "quvutils/streams/mem_stream.h"

#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>

namespace QuvUtils {
namespace {

// The arguments are passed on as references, so a container over a vector is given the caller's
// own vector, not a temporary copy.
template <typename Container, typename... Args>
Stream CreateOver(Args&... args) {
  auto* container = new (std::nothrow) Container(args...);
  return container ? MemStream::CreateEx(container) : Stream();
}

}  // namespace

MemStream::MemStream(DataContainer::Base* container, unsigned position) noexcept
    : m_container(container), m_position(position) {
  if (m_container) m_container->AddRef();
}

MemStream::~MemStream() {
  if (m_container) m_container->Release();
}

// Takes over the caller's reference to the container. The stream adds its own, and the release
// below drops the caller's; if no stream could be made, that release is what lets the container
// go.
Stream MemStream::CreateEx(DataContainer::Base* container) {
  Stream result;
  if (container == nullptr) return result;
  if (auto* stream = new (std::nothrow) MemStream(container, 0)) result.Attach(stream);
  container->Release();
  return result;
}

Stream MemStream::Open(const void* data, unsigned size) {
  // The bytes are not copied, so they must outlive the stream and its clones.
  return CreateOver<DataContainer::ConstBuffer>(data, size);
}
Stream MemStream::Open(const std::vector<uint8_t>& bytes) { return CreateOver<DataContainer::ConstVector>(bytes); }
Stream MemStream::Open(const std::vector<int8_t>& bytes) {
  return CreateOver<DataContainer::ConstSignedVector>(bytes);
}
Stream MemStream::Create(std::vector<uint8_t>& bytes) { return CreateOver<DataContainer::Vector>(bytes); }
Stream MemStream::Create(std::vector<int8_t>& bytes) { return CreateOver<DataContainer::SignedVector>(bytes); }
Stream MemStream::Create() { return CreateOver<DataContainer::MemBuffer>(); }

HRESULT MemStream::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // The window stands in for this class's own Read: a derived class that
  // may have replaced Read is read through it.
  if (riid == IID_IStreamReadWindow && typeid(*this) == typeid(MemStream)) {
    *object = static_cast<IStreamReadWindow*>(this);
    AddRef();
    return S_OK;
  }
  return StreamBase::QueryInterface(riid, object);
}

ULONG MemStream::AddRef() { return StreamBase::AddRef(); }

ULONG MemStream::Release() { return StreamBase::Release(); }

void MemStream::GetReadWindow(const uint8_t*& begin, const uint8_t*& end) {
  begin = end = nullptr;
  if (m_container == nullptr) return;
  const unsigned size = m_container->GetSize();
  // Past the end, the subtraction below would wrap to a huge length.
  if (m_position >= size) return;
  const uint8_t* data = m_container->GetData(m_position);
  if (data == nullptr) return;
  begin = data;
  end = data + (size - m_position);
}

// The count must not exceed the length of the window last returned, as it is added without a
// check.
void MemStream::ConsumeReadWindow(size_t count) { m_position += static_cast<unsigned>(count); }

HRESULT MemStream::Read(void* buffer, ULONG count, ULONG* read) {
  if (m_container == nullptr) return STG_E_ACCESSDENIED;
  const unsigned size = m_container->GetSize();
  // A read across the end is cut short and still succeeds: with 10 bytes, position 8 and a count
  // of 5, it delivers 2. A null buffer is refused only if there are bytes to deliver.
  const unsigned available = m_position < size ? size - m_position : 0;
  const unsigned n = count < available ? count : available;
  if (n > 0) {
    if (buffer == nullptr) return STG_E_INVALIDPOINTER;
    const uint8_t* data = m_container->GetData(m_position);
    if (data == nullptr) return E_FAIL;
    std::memcpy(buffer, data, n);
  }
  m_position += n;
  if (read) *read = n;
  return S_OK;
}

// The outcome is collected in two variables so that every path, refusals included, stores a count
// for the caller.
HRESULT MemStream::Write(const void* buffer, ULONG count, ULONG* written) {
  ULONG done = 0;
  HRESULT status = S_OK;
  if (m_container == nullptr || m_container->IsReadOnly()) {
    status = STG_E_ACCESSDENIED;
  } else if (count == 0) {
    status = S_OK;
  } else if (buffer == nullptr) {
    status = STG_E_INVALIDPOINTER;
  } else if (count > std::numeric_limits<unsigned>::max() - m_position) {
    // The end would not fit a 32-bit size.
    status = STG_E_MEDIUMFULL;
  } else {
    const unsigned end = m_position + count;
    // Ask for the data pointer only after the resize, which may move the block. Writing 2 bytes at
    // position 10 of a 4-byte MemBuffer grows it to 12, and bytes 4 to 9 read as zero.
    if (m_container->GetSize() < end && !m_container->Resize(end)) {
      status = STG_E_MEDIUMFULL;
    } else if (uint8_t* data = m_container->GetWritableData(m_position)) {
      std::memcpy(data, buffer, count);
      m_position = end;
      done = count;
    } else {
      status = STG_E_ACCESSDENIED;
    }
  }
  if (written) *written = done;
  return status;
}

HRESULT MemStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  if (m_container == nullptr) return STG_E_ACCESSDENIED;
  const auto low = static_cast<unsigned>(static_cast<uint64_t>(move.QuadPart));
  unsigned target;
  switch (origin) {
    case STREAM_SEEK_SET:
      target = low;
      break;
    case STREAM_SEEK_CUR:
    case STREAM_SEEK_END: {
      const unsigned base = origin == STREAM_SEEK_CUR ? m_position : m_container->GetSize();
      if (move.QuadPart >= 0) {
        target = base + low;
      } else {
        // Negating the low half in unsigned arithmetic gives the distance back: a move of -3 gives
        // 3. From base 10 that leads to 7, and from base 2 it stops at 0.
        const unsigned magnitude = 0u - low;
        target = magnitude > base ? 0 : base - magnitude;
      }
      break;
    }
    default:
      return STG_E_INVALIDFUNCTION;
  }
  m_position = target;
  if (position) position->QuadPart = target;
  return S_OK;
}

HRESULT MemStream::SetSize(ULARGE_INTEGER size) {
  if (m_container == nullptr || m_container->IsReadOnly()) return STG_E_ACCESSDENIED;
  // The position is left alone, so after a cut it may lie past the new end.
  return m_container->Resize(static_cast<unsigned>(size.QuadPart)) ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT MemStream::Stat(STATSTG* record, DWORD flags) {
  const HRESULT status = StreamBase::Stat(record, flags);
  if (FAILED(status)) return status;
  // The base class fills the record first, and these fields then replace its general values.
  record->type = STGTY_LOCKBYTES;
  if (m_container) {
    record->cbSize.QuadPart = m_container->GetSize();
    record->grfMode = m_container->IsReadOnly() ? STGM_SIMPLE : STGM_SIMPLE | STGM_READWRITE;
  }
  return S_OK;
}

HRESULT MemStream::Clone(IStream** clone) {
  if (clone == nullptr) return STG_E_INVALIDPOINTER;
  *clone = new (std::nothrow) MemStream(m_container, m_position);
  return *clone ? S_OK : E_OUTOFMEMORY;
}

}  // namespace QuvUtils
