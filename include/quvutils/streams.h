// Streams: the Stream handle, the stream object base, memory streams and
// their containers, stream slices, file streams, write buffering and RIFF
// chunk I/O.
#pragma once

#include "quvutils/streams/buffered_stream.h"
#include "quvutils/streams/data_container.h"
#include "quvutils/streams/file_stream.h"
#include "quvutils/streams/mem_stream.h"
#include "quvutils/streams/read_window.h"
#include "quvutils/streams/riff.h"
#include "quvutils/streams/stream.h"
#include "quvutils/streams/stream_base.h"
#include "quvutils/streams/stream_slice.h"
