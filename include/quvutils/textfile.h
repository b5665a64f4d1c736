// Unicode text files: line-oriented reading (CIUnicodeFile) and writing
// (COUnicodeFile) in UTF-16LE, UTF-16BE, UTF-8 or a code page, with
// byte-order marks.
#pragma once

#include "quvutils/textfile/iunicode_file.h"
#include "quvutils/textfile/ounicode_file.h"
#include "quvutils/textfile/unicode_file.h"
