// Loading collections from bytes in memory and reading their streams back,
// for the collection and converter tests.
#pragma once

#include <string>
#include <string_view>

#include "testlib/stream_collection.h"
#include "testlib/test_helpers.h"

namespace linkdb2txt::testlib {

// Loads a whole collection file given as bytes.
inline void LoadBytes(StreamCollection& streams, std::string_view file) {
    ByteStream source = StreamOf(file);
    streams.LoadFromStream(source);
}

// The named stream's bytes through GetStream; empty when it is missing.
inline std::string FetchStream(const StreamCollection& streams, std::string_view name) {
    ByteStream dest;
    streams.GetStream(name, dest);
    return Contents(dest);
}

}  // namespace linkdb2txt::testlib
