// A family that uses the file layer reaches what it offers.
#include "platform/files/internal.h"

bool PinsReadableFiles(HANDLE handle) { return QuvUtils::Platform::PinReadableFile(handle) != nullptr; }
