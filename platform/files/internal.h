// What the library's own families may use of the file layer beyond
// include/quvutils/platform/files.h, and nothing more: the open file's read
// buffer (the file stream's path for small reads), the conversion between
// the paths callers write and native paths, the emptying of a folder tree
// without following links, folders made for their owner alone (the
// temporary folders of the path functions), and the walk of a folder tree
// by descriptors. The build lets no family of the library include any other
// private header of the file layer.
#pragma once

#include "folder_tree.h"
#include "native_path.h"
#include "open_file.h"
#include "private_folder.h"
#include "tree_walk.h"
