// A stream collection: one file holding any number of named byte streams,
// optionally compressed and optionally encrypted as a whole.
//
// Two mark bytes (compressed, encrypted), then the payload; with both
// layers removed (encryption is the outer one) the payload is the
// directory of named records (directory_walker.h).  The byte layouts are
// in docs/architecture.md.
//
// A collection is read in one pass from the file's start, through a fixed
// set of buffers whatever its size: the file, then the decryption, then
// the decompression, then the directory, record by record.  The records a
// visitor wants are handed over as they pass; every other one is passed
// over without being kept.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "collection/record_visitor.h"
#include "support/byte_source.h"
#include "support/exceptions.h"

namespace linkdb2txt {

// The collection's own failure: the file is damaged.
LINKDB2TXT_EXCEPTION_CLASS(ECorruptFile, Exception);
inline constexpr const char* kFileIsCorrupt = "File is corrupt.";

// Asked for the key of an encrypted file; key holds the configured key on
// entry and the key to use on return.  Asked once per file read.
using KeyPrompt = std::function<void(std::string& key)>;
// Told that the file being read is damaged, just before ECorruptFile.
using CorruptNotice = std::function<void()>;

// How to read a collection.
struct CollectionOptions {
    std::string key;           // the key for an encrypted payload
    KeyPrompt ask_for_key;     // optional: may replace the key
    CorruptNotice on_corrupt;  // optional: told of a damaged file
};

// What a collection said about itself, once it has been read whole.
struct CollectionLayers {
    bool compressed = false;  // the compression mark was set
    bool encrypted = false;   // the encryption mark was set
    std::string key;          // the key it was decrypted with (the prompt's answer)
};

// The largest payload: sizes in the format are signed 32-bit counts.
inline constexpr std::uint64_t kMaxPayloadSize = 0x7FFFFFFF;

// Reads the collection in input once, from its start, and hands visitor the
// records it wants.  Returns once the whole file has passed its checks;
// otherwise raises the one failure the file earns, the first of:
//  1. ECorruptFile: fewer than two bytes; a payload stored as it is that
//     does not start with the signature (checked before anything else is
//     read, so an endless device is refused at once);
//  2. std::bad_alloc: a payload longer than kMaxPayloadSize (a regular
//     file's size says so at once; a pipe is read to its end to count);
//  3. ECorruptFile: a layer's fault: a key that cannot decrypt, a pad count
//     past the payload, a compressed stream no encoder makes (decoded on to
//     its declared size even after the records are read), the signature
//     missing once the layers are off;
//  4. EReadError "Stream read error": a record that runs past the end of
//     the payload, or one with a negative length; then a regular file
//     that is no longer what it was when opened (InputSource::Unchanged)
//     at the end of the pass, first or second, which ends as a cut file
//     does: ECorruptFile when layered, EReadError when stored;
//  5. whatever the visitor raised (it is asked nothing more after that).
// The visitor may have been handed records before a failure; a record
// asked for later is handed over only after a verdict without failure: a
// regular file is then read again from the start (the key is not asked a
// second time) and must still be the file first opened, else the run ends
// as for a file that was cut; a pipe's record waits in memory.
CollectionLayers ReadCollection(InputSource& input, const CollectionOptions& options,
                                RecordVisitor& visitor);

// How many bytes of a file's start LooksLikeCollection looks at: the two
// marks and the signature of a stored payload.
inline constexpr std::size_t kCollectionStartSize = 10;

// Whether a file that starts with start (its first kCollectionStartSize
// bytes, or all of a shorter file) is a collection: either mark is set, or
// the signature follows the marks.  An export never starts so (its first
// line starts with a tag), so a file that does is a database, never an
// export to replace.
bool LooksLikeCollection(std::string_view start);

}  // namespace linkdb2txt
