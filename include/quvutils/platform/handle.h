// Handles of the platform layer's objects (open files, searches).
//
// A HANDLE names an object that the layer keeps in a process-wide table,
// so that a closed or made-up handle is refused with ERROR_INVALID_HANDLE
// instead of touching freed memory. Handle values are multiples of four and
// are reused late, as on Windows. Closing a handle while another thread is
// inside a call on that same handle is a fault of the caller.
#pragma once

#include <cstdint>

#include "quvutils/export.h"
#include "quvutils/platform/errors.h"
#include "quvutils/platform/types.h"

using HANDLE = void*;
using LPHANDLE = HANDLE*;

// Not constexpr: a pointer made from an integer cannot be.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// The pseudo handle of the calling process, the only process DuplicateHandle
// works within here.
inline HANDLE GetCurrentProcess() noexcept { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

// Closes a file handle; the file itself closes with its last handle.
// Search handles close with FindClose only.
QUVUTILS_API BOOL CloseHandle(HANDLE object) noexcept;

// A second handle on the same open file: both share one file position.
// Without DUPLICATE_SAME_ACCESS the copy gets `access`, which may not exceed
// the source's (ERROR_ACCESS_DENIED). Inheritance has no meaning here and is
// ignored.
QUVUTILS_API BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target,
                                  DWORD access, BOOL inherit, DWORD options) noexcept;
