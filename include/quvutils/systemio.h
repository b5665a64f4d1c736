// Paths, files, folders, URLs, system error texts and GUIDs.
#pragma once

#include "quvutils/systemio/error.h"
#include "quvutils/systemio/file.h"
#include "quvutils/systemio/folder.h"
#include "quvutils/systemio/guid.h"
#include "quvutils/systemio/path.h"
#include "quvutils/systemio/path_system.h"
#include "quvutils/systemio/url.h"
