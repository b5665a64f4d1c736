// The command-line parser and string join and split.
#pragma once

#include "quvutils/cmdline/command_line.h"
#include "quvutils/cmdline/join_split.h"
