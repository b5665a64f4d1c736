// Structured-storage property values: PROPVARIANT and its clear and copy
// functions, PROPERTYKEY and IPropertyStore, and the serialized property
// value (the TypedPropertyValue of the published property set format) with
// StgConvertVariantToProperty and StgConvertPropertyToVariant.
//
// Every block hung on a PROPVARIANT comes from the task allocator
// (CoTaskMemAlloc), BSTR strings from SysAllocString* and safe arrays from
// SafeArrayCreate, so that PropVariantClear releases them.
#pragma once

#include <cstring>

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/oleaut.h"
#include "quvutils/platform/types.h"

struct IStorage;

// ---------------------------------------------------------------------------
// Value members

using PROPID = ULONG;

struct BLOB {
  ULONG cbSize;
  BYTE* pBlobData;
};

struct BSTRBLOB {
  ULONG cbSize;
  BYTE* pData;
};

// cbSize counts ulClipFmt and the data: the data holds cbSize - 4 bytes.
struct CLIPDATA {
  ULONG cbSize;
  LONG ulClipFmt;
  BYTE* pClipData;
};

struct VERSIONEDSTREAM {
  GUID guidVersion;
  IStream* pStream;
};
using LPVERSIONEDSTREAM = VERSIONEDSTREAM*;

struct PROPVARIANT;

// The counted vectors: cElems elements at pElems.
template <typename Element>
struct PropVariantVector {
  ULONG cElems;
  Element* pElems;
};
using CAC = PropVariantVector<CHAR>;
using CAUB = PropVariantVector<BYTE>;
using CAI = PropVariantVector<SHORT>;
using CAUI = PropVariantVector<USHORT>;
using CAL = PropVariantVector<LONG>;
using CAUL = PropVariantVector<ULONG>;
using CAH = PropVariantVector<LARGE_INTEGER>;
using CAUH = PropVariantVector<ULARGE_INTEGER>;
using CAFLT = PropVariantVector<float>;
using CADBL = PropVariantVector<double>;
using CABOOL = PropVariantVector<VARIANT_BOOL>;
using CASCODE = PropVariantVector<SCODE>;
using CACY = PropVariantVector<CY>;
using CADATE = PropVariantVector<DATE>;
using CAFILETIME = PropVariantVector<FILETIME>;
using CACLSID = PropVariantVector<CLSID>;
using CACLIPDATA = PropVariantVector<CLIPDATA>;
using CABSTR = PropVariantVector<BSTR>;
using CABSTRBLOB = PropVariantVector<BSTRBLOB>;
using CALPSTR = PropVariantVector<LPSTR>;
using CALPWSTR = PropVariantVector<LPWSTR>;
using CAPROPVARIANT = PropVariantVector<PROPVARIANT>;

// The platform's layout: the 16-bit tag, three reserved words, then the
// value; a DECIMAL overlays the whole record, its first word being the tag.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#pragma clang diagnostic ignored "-Wnested-anon-types"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
struct PROPVARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        CHAR cVal;
        BYTE bVal;
        SHORT iVal;
        USHORT uiVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        LARGE_INTEGER hVal;
        ULARGE_INTEGER uhVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        FILETIME filetime;
        CLSID* puuid;
        CLIPDATA* pclipdata;
        BSTR bstrVal;
        BSTRBLOB bstrblobVal;
        BLOB blob;
        LPSTR pszVal;
        LPWSTR pwszVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        IStream* pStream;
        IStorage* pStorage;
        LPVERSIONEDSTREAM pVersionedStream;
        SAFEARRAY* parray;
        CAC cac;
        CAUB caub;
        CAI cai;
        CAUI caui;
        CAL cal;
        CAUL caul;
        CAH cah;
        CAUH cauh;
        CAFLT caflt;
        CADBL cadbl;
        CABOOL cabool;
        CASCODE cascode;
        CACY cacy;
        CADATE cadate;
        CAFILETIME cafiletime;
        CACLSID cauuid;
        CACLIPDATA caclipdata;
        CABSTR cabstr;
        CABSTRBLOB cabstrblob;
        CALPSTR calpstr;
        CALPWSTR calpwstr;
        CAPROPVARIANT capropvar;
        CHAR* pcVal;
        BYTE* pbVal;
        SHORT* piVal;
        USHORT* puiVal;
        LONG* plVal;
        ULONG* pulVal;
        INT* pintVal;
        UINT* puintVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        DECIMAL* pdecVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        PROPVARIANT* pvarVal;
      };
    };
    DECIMAL decVal;
  };
};
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
static_assert(sizeof(PROPVARIANT) == 24, "PROPVARIANT is a tag, three words and a 16-byte value");
using LPPROPVARIANT = PROPVARIANT*;
using REFPROPVARIANT = const PROPVARIANT&;

// An empty value (VT_EMPTY, every byte zero).
inline void PropVariantInit(PROPVARIANT* value) noexcept { std::memset(value, 0, sizeof *value); }

extern "C" {

// Frees everything the value owns (strings, blobs, arrays, every element of
// a vector, vectors of values recursively; interfaces are released; by
// reference values own nothing) and sets every byte to zero. Null pointers
// anywhere are skipped. A null value gives S_OK. A tag the platform does
// not know gives STG_E_INVALIDPARAMETER and leaves the value as it was.
QUVUTILS_API HRESULT PropVariantClear(PROPVARIANT* value) noexcept;

// Clears each of `count` values; STG_E_INVALIDPARAMETER when one of them
// had an unknown tag (the others are still cleared).
QUVUTILS_API HRESULT FreePropVariantArray(ULONG count, PROPVARIANT* values) noexcept;

// A deep copy into `destination`, which is overwritten, not cleared first.
// Interfaces are shared with a new reference; by reference values copy the
// pointer. On failure (E_OUTOFMEMORY, STG_E_INVALIDPARAMETER for an unknown
// tag or a null pointer where the tag wants one, E_INVALIDARG for null
// arguments) the destination is VT_EMPTY and nothing is leaked.
QUVUTILS_API HRESULT PropVariantCopy(PROPVARIANT* destination, const PROPVARIANT* source) noexcept;

}  // extern "C"

// ---------------------------------------------------------------------------
// Property keys and stores

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

inline constexpr bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) noexcept {
  return a.fmtid == b.fmtid && a.pid == b.pid;
}
inline constexpr bool IsEqualPropertyKey(const PROPERTYKEY& a, const PROPERTYKEY& b) noexcept { return a == b; }

inline constexpr IID IID_IPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};

struct IPropertyStore : IUnknown {
  virtual HRESULT GetCount(DWORD* cProps) = 0;
  virtual HRESULT GetAt(DWORD iProp, PROPERTYKEY* pkey) = 0;
  virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) = 0;
  virtual HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) = 0;
  virtual HRESULT Commit() = 0;

 protected:
  ~IPropertyStore() = default;
};

// ---------------------------------------------------------------------------
// Serialized property values

inline constexpr PROPID PID_ILLEGAL = 0xFFFFFFFF;
inline constexpr USHORT CP_WINUNICODE = 1200;

// The bytes of a TypedPropertyValue: the 16-bit type and 16 bits of zero
// (together dwType), then the value, padded with zeros to a multiple of 4.
struct SERIALIZEDPROPERTYVALUE {
  DWORD dwType;
  BYTE rgb[1];
};

// The allocator StgConvertPropertyToVariant takes for the blocks it hangs on
// the value: Allocate first, Free second, as the platform's class has them.
class PMemoryAllocator {
 public:
  virtual void* Allocate(ULONG cbSize) = 0;
  virtual void Free(void* pv) = 0;

 protected:
  PMemoryAllocator() = default;
  PMemoryAllocator(const PMemoryAllocator&) = default;
  PMemoryAllocator& operator=(const PMemoryAllocator&) = default;
  ~PMemoryAllocator() = default;
};

// Serializes `value` in `code_page` (1200: strings as UTF-16; any other code
// page the code-page layer converts to: BSTR and VT_LPSTR strings in it).
// Every type a property set may hold is written: the scalars, the vectors
// (a vector of variants also holds VT_EMPTY and VT_NULL, which the published
// list leaves open) and the arrays. The format's array dimension 0 is the
// descriptor's first stored bound, the last one given to SafeArrayCreate and
// the slowest-varying, so the elements go in the order they lie in memory.
// Booleans other than 0 are written as 0xFFFF, the format's true.
// Refused: types outside the format (interfaces, VT_BYREF, VT_VARIANT
// alone, ...), the indirect types (streams and storages: this layer has no
// storage to put them in), null pointers where the type needs data (CLSID,
// CLIPDATA, blob bytes, vector elements), a CLIPDATA smaller than its format
// word, and a BSTR of odd byte length (a UTF-16 count cannot hold the odd
// byte). A null BSTR, VT_LPSTR or VT_LPWSTR is written as the empty string
// (its terminator).
// Size protocol: with `buffer` null, *size becomes the byte count and the
// result is null; with a buffer of *size bytes (at least the count), the
// bytes are written, *size becomes the count and the result is `buffer`; a
// smaller *size gives null with *size set to the count. A refused value
// gives null with *size 0. `pid` and `indirect_count` serve the indirect
// types only; `reserved` must be FALSE (null, *size 0 otherwise).
QUVUTILS_API SERIALIZEDPROPERTYVALUE* StgConvertVariantToProperty(const PROPVARIANT* value, USHORT code_page,
                                                                  SERIALIZEDPROPERTYVALUE* buffer, ULONG* size,
                                                                  PROPID pid, BOOLEAN reserved,
                                                                  ULONG* indirect_count) noexcept;

// Reads a serialized property value into `value` (overwritten, not cleared
// first), with blocks from `allocator` (BSTRs from SysAllocStringLen, safe
// arrays from SafeArrayCreate). The result is TRUE for an indirect property,
// which this layer never produces, so FALSE. Like the platform's, this form
// takes no length and trusts the bytes to be complete: use it only for
// bytes made by StgConvertVariantToProperty. A value it cannot read (where
// the platform raises an exception) leaves `value` VT_EMPTY.
QUVUTILS_API BOOLEAN StgConvertPropertyToVariant(const SERIALIZEDPROPERTYVALUE* property, USHORT code_page,
                                                 PROPVARIANT* value, PMemoryAllocator* allocator) noexcept;

// The bounded form: reads no byte at or beyond `property` + `size`. TRUE
// with the value filled and *consumed (when not null) set to the bytes the
// value took, its padding included as far as the input holds it. FALSE,
// with `value` VT_EMPTY and nothing left allocated, for bytes that do not
// hold one whole value of a type the format allows, or break one of its
// rules: a non-zero padding word after the type, an element type a vector,
// array or variant may not hold, a string without its terminator, an odd
// UTF-16 byte count, a boolean other than 0 and 0xFFFF, a clipboard size
// below 4, an array header whose type is not the value's. A count larger
// than the remaining bytes could hold is refused before anything is
// allocated. A failing allocator gives FALSE as well. On failure *consumed
// is the offset of the field where the reading stopped.
QUVUTILS_API BOOL StgConvertPropertyToVariantBounded(const SERIALIZEDPROPERTYVALUE* property, ULONG size,
                                                     USHORT code_page, PROPVARIANT* value,
                                                     PMemoryAllocator* allocator, ULONG* consumed) noexcept;
