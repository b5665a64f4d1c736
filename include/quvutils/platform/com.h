// The COM core of the platform layer: status codes, GUIDs, IUnknown and the
// stream interfaces, and the task allocator. Values and slot order are the
// platform's, so that ported code and byte formats behave as on Windows.
#pragma once

#include <compare>
#include <cstring>

// glibc's <fcntl.h> defines LOCK_READ, LOCK_WRITE, LOCK_RW and LOCK_MAND as
// macros for the obsolete mandatory flock, which would rewrite LOCKTYPE's
// LOCK_WRITE. Taking <fcntl.h> here first and dropping those four macros
// gives callers the platform's values whatever order they include headers
// in: a later <fcntl.h> is guarded and defines nothing again. Nothing on
// Linux still honours mandatory flocks.
#include <fcntl.h>
#undef LOCK_MAND
#undef LOCK_READ
#undef LOCK_WRITE
#undef LOCK_RW

#include "quvutils/export.h"
#include "quvutils/platform/types.h"

// ---------------------------------------------------------------------------
// HRESULT

using HRESULT = int32_t;
using SCODE = int32_t;

// The test is on the sign alone, so S_FALSE (1) counts as success too. A caller that must tell
// S_OK from S_FALSE has to compare with the constant itself.
constexpr bool SUCCEEDED(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) noexcept { return hr < 0; }


inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

// Failure codes do not fit a positive int32_t, so they are written as unsigned literals and cast.
// The conversion wraps modulo 2^32: 0x80004001 becomes -2147467263, and the negative sign is what
// FAILED looks for.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_BOUNDS = static_cast<HRESULT>(0x8000000Bu);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// The 0x8007 codes equal what HRESULT_FROM_WIN32 yields for the matching Win32 error: 5 gives
// E_ACCESSDENIED, 14 E_OUTOFMEMORY and 87 E_INVALIDARG.
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Storage codes carry facility 3 in their upper half. Some low words match Win32 errors, yet the
// values differ: STG_E_ACCESSDENIED is 0x80030005 and E_ACCESSDENIED 0x80070005, so a test for one
// does not catch the other.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
inline constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003u);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = static_cast<HRESULT>(0x80030004u);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
inline constexpr HRESULT STG_E_INVALIDHANDLE = static_cast<HRESULT>(0x80030006u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
inline constexpr HRESULT STG_E_NOMOREFILES = static_cast<HRESULT>(0x80030012u);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = static_cast<HRESULT>(0x80030013u);
inline constexpr HRESULT STG_E_SEEKERROR = static_cast<HRESULT>(0x80030019u);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
inline constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020u);
inline constexpr HRESULT STG_E_LOCKVIOLATION = static_cast<HRESULT>(0x80030021u);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057u);
inline constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
inline constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
inline constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
inline constexpr HRESULT STG_E_UNKNOWN = static_cast<HRESULT>(0x800300FDu);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = static_cast<HRESULT>(0x800300FEu);
inline constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);
inline constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_DIVBYZERO = static_cast<HRESULT>(0x80020012u);

inline constexpr HRESULT OLE_E_BLANK = static_cast<HRESULT>(0x80040007u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT CO_E_OBJNOTREG = static_cast<HRESULT>(0x800401FBu);
inline constexpr HRESULT CO_E_OBJISREG = static_cast<HRESULT>(0x800401FCu);

inline constexpr uint32_t FACILITY_WIN32 = 7;

// The HRESULT that carries a Win32 error code (0 stays S_OK).
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t code) noexcept {
  // Read as signed, a value with the top bit set is negative and passes through, so an HRESULT
  // that is already a failure is not wrapped twice. A positive code keeps only its low 16 bits: 5
  // becomes 0x0005 | 0x00070000 | 0x80000000 = 0x80070005, and 0x10005 gives the same result.
  return static_cast<HRESULT>(code) <= 0
             ? static_cast<HRESULT>(code)
             : static_cast<HRESULT>((code & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// ---------------------------------------------------------------------------
// GUID

struct GUID {
  // The first three fields are integers in the machine's byte order, while Data4 is plain bytes.
  // On a little-endian machine a Data1 of 0x0C733A30 lies in memory as 30 3A 73 0C.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  // Equality has to be spelled out because a hand-written <=> does not supply ==; only a defaulted
  // one does.
  friend constexpr bool operator==(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  // Field by field, so that ordered containers keyed by GUID sort the same
  // way on every machine.
  friend constexpr std::strong_ordering operator<=>(const GUID& a, const GUID& b) noexcept {
    // The first differing field decides, compared as a number. A memcmp would order differently on
    // little-endian machines: Data1 of 1 is stored as 01 00 00 00 and 256 as 00 01 00 00, which
    // would put 256 first.
    if (auto c = a.Data1 <=> b.Data1; c != 0) return c;
    if (auto c = a.Data2 <=> b.Data2; c != 0) return c;
    if (auto c = a.Data3 <=> b.Data3; c != 0) return c;
    for (int i = 0; i < 8; ++i)
      if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0) return c;
    return std::strong_ordering::equal;
  }
};
// The fields add up to 4 + 2 + 2 + 8 bytes, so this also proves that there is no padding between
// or after them.
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes in every byte format");

using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// IID, CLSID and FMTID are aliases of GUID, not distinct types, so the compiler does not notice
// when one kind is passed where another is meant.
constexpr bool IsEqualGUID(REFGUID a, REFGUID b) noexcept { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) noexcept { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) noexcept { return a == b; }

// ---------------------------------------------------------------------------
// Interfaces

struct IUnknown;
struct ISequentialStream;
struct IStream;

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Interfaces have no public destructor: objects go away through Release.
struct IUnknown {
  // These three take the first virtual slots of every interface derived from here:
  // ISequentialStream adds slots 3 and 4, IStream 5 to 13. Inserting or reordering a method shifts
  // all that follow. By the COM contract a successful query hands out a counted reference, which
  // the caller must release.
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  // The call that drops the last reference ends the object, so the pointer must not be used after
  // giving up one's own reference.
  virtual ULONG Release() = 0;

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = default;
  IUnknown& operator=(const IUnknown&) = default;
  // Deliberately not virtual: a virtual destructor would take up slots in the method table and
  // break the slot order.
  ~IUnknown() = default;
};

// Both views share the same eight bytes, and the low half comes first to match little-endian
// storage. HighPart is signed because it holds the sign: a QuadPart of -1 reads as LowPart
// 0xFFFFFFFF and HighPart -1.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// The braces zero the union through its first member, u; the assignment then makes QuadPart the
// active one. In a constant expression only QuadPart may therefore be read from the result.
constexpr LARGE_INTEGER MakeLargeInteger(LONGLONG value) noexcept {
  LARGE_INTEGER li{};
  li.QuadPart = value;
  return li;
}
constexpr ULARGE_INTEGER MakeULargeInteger(ULONGLONG value) noexcept {
  ULARGE_INTEGER li{};
  li.QuadPart = value;
  return li;
}

// Unscoped with DWORD as the underlying type, so a value converts implicitly to the DWORD
// parameter of Seek.
enum STREAM_SEEK : DWORD {
  STREAM_SEEK_SET = 0,
  STREAM_SEEK_CUR = 1,
  STREAM_SEEK_END = 2,
};

// Numbering starts at 1, so a zeroed STATSTG::type matches none of these.
enum STGTY : DWORD {
  STGTY_STORAGE = 1,
  STGTY_STREAM = 2,
  STGTY_LOCKBYTES = 3,
  STGTY_PROPERTY = 4,
};

// STATFLAG_NONAME asks Stat to leave out pwcsName, which spares the caller freeing it.
enum STATFLAG : DWORD {
  STATFLAG_DEFAULT = 0,
  STATFLAG_NONAME = 1,
  STATFLAG_NOOPEN = 2,
};

// The constants equal to zero (STGM_DIRECT, STGM_READ, STGM_FAILIFTHERE) cannot be tested with &;
// they hold when the competing bits are absent.
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_SIMPLE = 0x08000000;
// The access mode is a small number, not a set of bits: STGM_READWRITE is 2, so `mode &
// STGM_WRITE` is zero for it. Mask with 3 and compare.
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
// Sharing is likewise one field, to be masked with 0x70 and compared: STGM_SHARE_DENY_READ (0x30)
// contains the bits of both STGM_SHARE_EXCLUSIVE (0x10) and STGM_SHARE_DENY_WRITE (0x20).
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_PRIORITY = 0x00040000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;
inline constexpr DWORD STGM_NOSCRATCH = 0x00100000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;

enum STGC : DWORD {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
  STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
  STGC_CONSOLIDATE = 8,
};

// Each value is a separate bit, so that STATSTG::grfLocksSupported can report several lock types
// at once.
enum LOCKTYPE : DWORD {
  LOCK_WRITE = 1,
  LOCK_EXCLUSIVE = 2,
  LOCK_ONLYONCE = 4,
};

struct STATSTG {
  // By the COM contract this text comes from the task allocator and belongs to the caller of Stat,
  // who releases it with CoTaskMemFree.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  // A short read is not necessarily a failure: at the end of the stream an implementation may
  // return S_OK or S_FALSE, and both pass SUCCEEDED. Callers that need exactly cb bytes must check
  // the count.
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  // Redeclared at each level, since the implicit destructor would be public and let `delete`
  // through this interface compile.
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  // The move is signed, so STREAM_SEEK_CUR and STREAM_SEEK_END can go backwards. A move of 0 from
  // STREAM_SEEK_CUR leaves the position alone and just reports it.
  virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
  // Copying starts at the current position of both streams and advances both, so a caller wanting
  // the whole content seeks to the start first.
  virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  // Offset, length and lock type must repeat those of the LockRegion call being undone.
  virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  // The clone shares the bytes but has its own seek position, which starts at that of the
  // original. The caller owns the returned reference.
  virtual HRESULT Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};

// ---------------------------------------------------------------------------
// The task allocator. Blocks from these functions are freed only by
// CoTaskMemFree; null is a valid argument to the free and realloc calls.

extern "C" {
QUVUTILS_API void* CoTaskMemAlloc(SIZE_T cb) noexcept;
// When memory runs out the result is null and the old block stays allocated, so keep the old
// pointer until the result has been checked; overwriting it at once would leak the block.
QUVUTILS_API void* CoTaskMemRealloc(void* pv, SIZE_T cb) noexcept;
QUVUTILS_API void CoTaskMemFree(void* pv) noexcept;
}

// Copies a null-terminated text into a new task-allocator block. A null
// source gives E_INVALIDARG and stores null; no memory gives E_OUTOFMEMORY.
QUVUTILS_API HRESULT SHStrDupW(LPCWSTR source, LPWSTR* destination) noexcept;
