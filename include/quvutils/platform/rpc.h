// The RPC run-time's UUID functions: random identifiers and the standard
// 36-character text form (8-4-4-4-12 hexadecimal digits). A UUID is the
// platform's GUID, so the two convert freely.
#pragma once

#include "quvutils/export.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/types.h"

using UUID = GUID;

// RPC status values are Win32 error codes.
using RPC_STATUS = int32_t;
using RPC_CSTR = unsigned char*;

inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;
inline constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;
inline constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1824;

// Characters of the text form, without a terminator.
inline constexpr size_t kUuidStringLength = 36;

extern "C" {

// A random (version 4, RFC 4122 variant) UUID from the system's random
// source (getrandom). Should the source fail, the UUID is set to nil and the
// status is RPC_S_UUID_NO_ADDRESS: no UUID that could repeat is handed out.
// A null pointer gives RPC_S_INVALID_ARG.
QUVUTILS_API RPC_STATUS UuidCreate(UUID* uuid) noexcept;

// Sets the UUID to nil (all sixteen bytes zero).
QUVUTILS_API RPC_STATUS UuidCreateNil(UUID* uuid) noexcept;

// True when every byte is zero; a null pointer counts as nil.
QUVUTILS_API int32_t UuidIsNil(const UUID* uuid, RPC_STATUS* status) noexcept;

// Parses exactly 36 characters: hyphens at offsets 8, 13, 18 and 23 and
// hexadecimal digits of either case everywhere else. Braces, spaces, a
// missing or extra character give RPC_S_INVALID_STRING_UUID and leave the
// UUID as it was. A null text stands for the nil UUID (RPC_S_OK), but an
// empty one does not parse.
QUVUTILS_API RPC_STATUS UuidFromStringA(RPC_CSTR text, UUID* uuid) noexcept;

// Writes the text form in lower-case hexadecimal into a new block that the
// caller frees with RpcStringFreeA. A null UUID is written as nil; a null
// out pointer gives RPC_S_INVALID_ARG; no memory gives RPC_S_OUT_OF_MEMORY
// and stores null.
QUVUTILS_API RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text) noexcept;

// Frees a text from UuidToStringA and sets the pointer to null. A null
// pointer, or a pointer to null, is accepted.
QUVUTILS_API RPC_STATUS RpcStringFreeA(RPC_CSTR* text) noexcept;

}  // extern "C"
