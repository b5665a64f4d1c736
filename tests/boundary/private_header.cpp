// A private header of the file layer, named directly: must not compile.
#include "platform/files/open_file.h"
