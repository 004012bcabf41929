// Reading the link database out of its two streams: "Version" holds the
// format number, "Data" the groups and their entries, laid out one way
// from format 122 on and another way before (the byte layouts of both are
// in docs/architecture.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collection/collection_reader.h"
#include "converter/link_database.h"
#include "dates/date_time.h"
#include "support/byte_source.h"

namespace linkdb2txt {

// First format number with the current entry layout.
inline constexpr std::int32_t kCurrentLayoutFormat = 122;

// Bytes of the first date text that did not read kept for the warning that
// quotes it: more than a message shows, and a small bound on a text that
// may be 65,535 bytes long.
inline constexpr std::size_t kBadDateKept = 64;

// What a walk of the database handed on, and what it could not.  Damaged
// data is no failure, so this is how a run learns that the export holds
// less than the file claims.
struct ReadSummary {
    std::size_t entries = 0;              // entries handed to the sink, truncated ones included
    std::size_t date_texts = 0;           // date texts read whole that hold more than blanks
    std::size_t bad_dates = 0;            // of those, the ones that did not parse (left at 0)
    std::string first_bad_date;           // the first of those, blanks trimmed, its first
                                          // kBadDateKept bytes
    std::size_t first_bad_date_size = 0;  // that text's whole size, trimmed
    bool cut = false;                     // a non-empty Data stream ended before its counts
                                          // were met, or a count was lowered to what the bytes
                                          // could back
};

// Reads the link database out of the collection in input: the format
// number from its first "Version" record and the groups and entries from
// its first "Data" record (names compared without case; later records of
// the same names are passed over).  Data is read as it passes when Version
// came before it, else once the whole directory has been read (a missing
// Version is format 0).  The collection's failures propagate as
// CollectionReader::Finish raises them, after the sink may have been handed
// lines; then what the sink raised.
ReadSummary ReadLinkDatabase(InputSource& input, const CollectionOptions& options,
                             const ShortDateFormat& date_format, LinkDatabaseSink& sink);

// The format number: the first 4 bytes of Version, a shorter stream giving
// the bytes it has with the missing high bytes 0.
std::int32_t ReadFormatNumber(ByteSource& version);

// Walks the length bytes of a Data stream once, in stored order, handing
// each group and entry to sink as it is read.  Damaged data is no failure:
// the walk ends quietly at the first field the data cannot deliver whole,
// after passing on the entry being read with the fields that arrived, and
// the groups the count announced but the data never reached follow as
// unnamed, empty groups.  A stream that ends before its length (the
// collection then fails as a whole) ends the walk without them.  What the
// sink raises (a failed write, memory running out) ends the walk and
// propagates.  An empty stream is an empty database, not a truncated one.  The
// sink's Finish ends a walk that raised nothing.
ReadSummary ReadDataStream(ByteSource& data, std::uint64_t length, std::int32_t format,
                           const ShortDateFormat& date_format, LinkDatabaseSink& sink);

// Status code of an older file's status text: 0 (unchecked) to 5.
std::uint8_t StatusFromText(std::string_view text);

// Older files keep the tail as three separate values; the model holds them
// as "V1","V2","V3" with V3 trimmed of blanks, appended here to tail (the
// reader reuses one buffer for every entry).
void AppendJoinedTail(std::string_view v1, std::string_view v2, std::string_view v3,
                      std::string& tail);

}  // namespace linkdb2txt
