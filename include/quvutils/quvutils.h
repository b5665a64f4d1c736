// Everything QuvUtils offers, the platform layer included.
#pragma once

#include "quvutils/platform/com.h"
#include "quvutils/platform/types.h"
#include "quvutils/unicode.h"
