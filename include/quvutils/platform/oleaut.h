// OLE Automation and OLE persistence: BSTR, VARIANT, SAFEARRAY, IDispatch,
// the persistence interfaces and stream helpers, and the in-process class
// registry. Layouts are the platform's 64-bit ones (VARIANT 24 bytes,
// SAFEARRAY 32, BSTR and interface pointers 8), so that code ported from
// Windows reads and writes the same fields; what goes into byte formats
// (a GUID in a stream, a BSTR's byte count) is the platform's exactly.
#pragma once

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/types.h"

// ---------------------------------------------------------------------------
// Basic types

// A BSTR points at its characters; a 32-bit byte count sits right before
// them and two zero bytes right after the counted bytes. Only the Sys*
// functions make and free one.
using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

using VARTYPE = uint16_t;
using VARIANT_BOOL = SHORT;
using DATE = double;
using FLOAT = float;
using DOUBLE = double;
using PVOID = void*;
using LPDWORD = DWORD*;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr ULONG LOCALE_NOUSEROVERRIDE = 0x80000000u;

// The type tags of VARIANT, SAFEARRAY and property values. The low twelve
// bits are the base type; VT_VECTOR, VT_ARRAY and VT_BYREF modify it.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_STREAM = 66,
  VT_STORAGE = 67,
  VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70,
  VT_CF = 71,
  VT_CLSID = 72,
  VT_VERSIONED_STREAM = 73,
  VT_BSTR_BLOB = 0x0FFF,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xFFFF,
  VT_ILLEGALMASKED = 0x0FFF,
  VT_TYPEMASK = 0x0FFF,
};

// The platform's C++ spelling of these records uses nameless structs inside
// unions (v.vt, v.lVal, cy.Hi); ISO C++ has nameless unions only, and both
// compilers support the nameless struct, so the pedantic warning is off for
// the records alone.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#pragma clang diagnostic ignored "-Wnested-anon-types"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif

// Currency: a 64-bit integer scaled by 10,000.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};

// A 96-bit unsigned integer with a sign and a power-of-ten scale (0..28).
struct DECIMAL {
  USHORT wReserved;
  union {
    struct {
      BYTE scale;
      BYTE sign;
    };
    USHORT signscale;
  };
  ULONG Hi32;
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
};

inline constexpr BYTE DECIMAL_NEG = 0x80;

struct IDispatch;
struct IRecordInfo;
struct ITypeInfo;
struct SAFEARRAY;

// A VARIANT is a type tag, three reserved words and a 16-byte value. A
// VT_DECIMAL value overlays the whole record: its wReserved is vt.
struct VARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        // VT_RECORD: the record's memory and the description that knows
        // how to copy and clear it.
        struct {
          PVOID pvRecord;
          IRecordInfo* pRecInfo;
        };
      };
    };
    DECIMAL decVal;
  };
};

using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

// ---------------------------------------------------------------------------
// SAFEARRAY

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// rgsabound holds cDims entries. The entries are stored in the reverse of
// the order SafeArrayCreate was given them, and an index vector's element
// i goes with rgsabound[cDims - 1 - i]; the last entry varies fastest in
// memory.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(sizeof(CY) == 8);
static_assert(sizeof(DECIMAL) == 16);
static_assert(sizeof(VARIANT) == 24);
static_assert(sizeof(SAFEARRAYBOUND) == 8);
static_assert(sizeof(SAFEARRAY) == 32);

using LPSAFEARRAY = SAFEARRAY*;
using LPSAFEARRAYBOUND = SAFEARRAYBOUND*;

inline constexpr USHORT FADF_AUTO = 0x0001;         // on the stack
inline constexpr USHORT FADF_STATIC = 0x0002;       // static memory
inline constexpr USHORT FADF_EMBEDDED = 0x0004;     // inside a structure
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;    // may not be resized
inline constexpr USHORT FADF_RECORD = 0x0020;       // records; IRecordInfo kept with the array
inline constexpr USHORT FADF_HAVEIID = 0x0040;      // interfaces; IID kept with the array
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;  // the element type is kept with the array
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_RESERVED = 0xF008;

// ---------------------------------------------------------------------------
// Interfaces

inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IRecordInfo = {0x0000002F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr CLSID CLSID_NULL = GUID_NULL;

// Arguments of IDispatch::Invoke.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;
inline constexpr DISPID DISPID_CONSTRUCTOR = -6;
inline constexpr DISPID DISPID_DESTRUCTOR = -7;
inline constexpr DISPID DISPID_COLLECT = -8;

// Late-bound access to an object's members. The layer has no type
// libraries: ITypeInfo is known by name only, for the slot's signature.
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

// How VARIANT and SAFEARRAY copy and clear VT_RECORD values.
struct IRecordInfo : IUnknown {
  virtual HRESULT RecordInit(PVOID pvNew) = 0;
  virtual HRESULT RecordClear(PVOID pvExisting) = 0;
  virtual HRESULT RecordCopy(PVOID pvExisting, PVOID pvNew) = 0;
  virtual HRESULT GetGuid(GUID* pguid) = 0;
  virtual HRESULT GetName(BSTR* pbstrName) = 0;
  virtual HRESULT GetSize(ULONG* pcbSize) = 0;
  virtual HRESULT GetTypeInfo(ITypeInfo** ppTypeInfo) = 0;
  virtual HRESULT GetField(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
  virtual HRESULT GetFieldNoCopy(PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField, PVOID* ppvDataCArray) = 0;
  virtual HRESULT PutField(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
  virtual HRESULT PutFieldNoCopy(ULONG wFlags, PVOID pvData, LPCOLESTR szFieldName, VARIANT* pvarField) = 0;
  virtual HRESULT GetFieldNames(ULONG* pcNames, BSTR* rgBstrNames) = 0;
  virtual BOOL IsMatchingType(IRecordInfo* pRecordInfo) = 0;
  virtual PVOID RecordCreate() = 0;
  virtual HRESULT RecordCreateCopy(PVOID pvSource, PVOID* ppvDest) = 0;
  virtual HRESULT RecordDestroy(PVOID pvRecord) = 0;

 protected:
  ~IRecordInfo() = default;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStream : IPersist {
  // S_OK when the object changed since it was last saved, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* pStm) = 0;
  virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;

 protected:
  ~IPersistStream() = default;
};

// IPersistStream's slots, then InitNew; not derived from it, as on the
// platform, but its first slots match, so either pointer saves the same way.
struct IPersistStreamInit : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* pStm) = 0;
  virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* pCbSize) = 0;
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

// ---------------------------------------------------------------------------
// The class registry

// Where a class's code runs. This layer has in-process classes only.
enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_INPROC_SERVER16 = 0x8,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC_HANDLER16 = 0x20,
  CLSCTX_NO_CODE_DOWNLOAD = 0x400,
  CLSCTX_NO_CUSTOM_MARSHAL = 0x1000,
  CLSCTX_ENABLE_CODE_DOWNLOAD = 0x2000,
  CLSCTX_NO_FAILURE_LOG = 0x4000,
  CLSCTX_DISABLE_AAA = 0x8000,
  CLSCTX_ENABLE_AAA = 0x10000,
  CLSCTX_FROM_DEFAULT_CONTEXT = 0x20000,
  CLSCTX_ACTIVATE_32_BIT_SERVER = 0x40000,
  CLSCTX_ACTIVATE_64_BIT_SERVER = 0x80000,
};

inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

enum REGCLS : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
  REGCLS_SUSPENDED = 4,
  REGCLS_SURROGATE = 8,
  REGCLS_AGILE = 0x10,
};

// Where a remote class would be created; never used here (only null is
// accepted), named for the signature of CoGetClassObject.
struct COSERVERINFO;

// ---------------------------------------------------------------------------
// Functions

extern "C" {

// BSTR. A length that cannot be allocated gives null; null is a valid
// (empty) string to every function that reads one.
QUVUTILS_API BSTR SysAllocString(const OLECHAR* psz) noexcept;
QUVUTILS_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept;
QUVUTILS_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) noexcept;
QUVUTILS_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) noexcept;
QUVUTILS_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) noexcept;
QUVUTILS_API void SysFreeString(BSTR bstrString) noexcept;
QUVUTILS_API UINT SysStringLen(BSTR pbstr) noexcept;
QUVUTILS_API UINT SysStringByteLen(BSTR bstr) noexcept;

// VARIANT. A null argument gives E_INVALIDARG.
QUVUTILS_API void VariantInit(VARIANTARG* pvarg) noexcept;
QUVUTILS_API HRESULT VariantClear(VARIANTARG* pvarg) noexcept;
QUVUTILS_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept;
QUVUTILS_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) noexcept;

// SAFEARRAY. Sizes are 32-bit quantities, as on the platform: an element
// count or a data size beyond 32 bits gives E_OUTOFMEMORY (null from the
// creating functions), never a smaller block. Null arguments give
// E_INVALIDARG (SafeArrayDestroy*, SafeArrayCopy of a null array: S_OK).
QUVUTILS_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) noexcept;
QUVUTILS_API SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound, PVOID pvExtra) noexcept;
QUVUTILS_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) noexcept;
QUVUTILS_API SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) noexcept;
QUVUTILS_API HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) noexcept;
QUVUTILS_API HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) noexcept;
QUVUTILS_API HRESULT SafeArrayAllocData(SAFEARRAY* psa) noexcept;
QUVUTILS_API HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept;
QUVUTILS_API HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) noexcept;
QUVUTILS_API HRESULT SafeArrayDestroyData(SAFEARRAY* psa) noexcept;
QUVUTILS_API HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew) noexcept;
QUVUTILS_API UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept;
QUVUTILS_API UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept;
QUVUTILS_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) noexcept;
QUVUTILS_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) noexcept;
QUVUTILS_API HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept;
QUVUTILS_API HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept;
QUVUTILS_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) noexcept;
QUVUTILS_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept;
// pv is the value's address, except for VT_BSTR, VT_UNKNOWN and
// VT_DISPATCH arrays, where it is the string or the interface pointer.
QUVUTILS_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv) noexcept;
QUVUTILS_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) noexcept;
QUVUTILS_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData) noexcept;
QUVUTILS_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) noexcept;
QUVUTILS_API HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) noexcept;
QUVUTILS_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) noexcept;
QUVUTILS_API HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) noexcept;
QUVUTILS_API HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) noexcept;
QUVUTILS_API HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo) noexcept;
QUVUTILS_API HRESULT SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* prinfo) noexcept;

// A double as text: 15 significant digits, '.' as the separator, plain
// notation for decimal exponents -4..14 and d.dddE+xx beyond. Every locale
// gives the invariant form here.
QUVUTILS_API HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) noexcept;

// Persistence in streams: a class identifier is its 16 bytes in memory
// order (Data1, Data2 and Data3 little-endian, then Data4).
QUVUTILS_API HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid) noexcept;
QUVUTILS_API HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid) noexcept;
// The object's class identifier, then what its Save writes.
QUVUTILS_API HRESULT OleSaveToStream(IPersistStream* pPStm, IStream* pStm) noexcept;
// Reads a class identifier, creates the object through the class registry
// and has it load the rest; on failure *ppvObj is null.
QUVUTILS_API HRESULT OleLoadFromStream(IStream* pStm, REFIID iidInterface, LPVOID* ppvObj) noexcept;

// The process's class registry: class objects (answering IClassFactory)
// registered by the application, looked up by class identifier, thread-safe.
// Several registrations of one class are independent; the earliest one on
// view answers. An unknown class gives REGDB_E_CLASSNOTREG, an unknown
// cookie E_INVALIDARG. A class registered with REGCLS_SINGLEUSE serves one
// connection and then leaves public view; it is still revoked as any other.
QUVUTILS_API HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                                           LPDWORD lpdwRegister) noexcept;
QUVUTILS_API HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept;
// Puts the classes registered with REGCLS_SUSPENDED on view.
QUVUTILS_API HRESULT CoResumeClassObjects() noexcept;
QUVUTILS_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                                      LPVOID* ppv) noexcept;
QUVUTILS_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      LPVOID* ppv) noexcept;

}  // extern "C"

// The same for an object that offers IPersistStreamInit (whose first slots
// are IPersistStream's) rather than IPersistStream.
QUVUTILS_API HRESULT OleSaveToStream(IPersistStreamInit* pPStm, IStream* pStm) noexcept;
