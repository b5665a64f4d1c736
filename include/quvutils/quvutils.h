// Everything QuvUtils offers, the platform layer included.
#pragma once

#include "quvutils/cmdline.h"
#include "quvutils/com_error.h"
#include "quvutils/platform/codepage.h"
#include "quvutils/platform/com.h"
#include "quvutils/platform/errors.h"
#include "quvutils/platform/files.h"
#include "quvutils/platform/mmio.h"
#include "quvutils/platform/rpc.h"
#include "quvutils/platform/shell.h"
#include "quvutils/platform/types.h"
#include "quvutils/plist.h"
#include "quvutils/streams.h"
#include "quvutils/systemio.h"
#include "quvutils/textfile.h"
#include "quvutils/threading.h"
#include "quvutils/unicode.h"
