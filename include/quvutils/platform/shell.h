// The shell's light-weight path and URL functions.
#pragma once

#include "quvutils/platform/shell_path.h"
#include "quvutils/platform/shell_url.h"
