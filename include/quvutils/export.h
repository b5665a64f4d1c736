// Symbol visibility of the library. Everything is hidden by default; the
// classes and functions that form the interface are marked QUVUTILS_API.
#pragma once

#if defined(QUVUTILS_STATIC)
#define QUVUTILS_API
#else
#define QUVUTILS_API __attribute__((visibility("default")))
#endif
