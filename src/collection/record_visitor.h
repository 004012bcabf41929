// What a reader of a collection wants of its records.  The directory is
// walked once, in stored order; each record's name is offered, and the
// records wanted are handed over as their bytes arrive.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/byte_source.h"

namespace linkdb2txt {

// What to do with one record.
enum class RecordUse {
    kPassOver,   // not needed: its bytes are passed over, never kept
    kReadNow,    // handed to Read as it passes
    kReadLater,  // handed to Read after the last record, once the whole
                 // file has passed its checks; at most one record
};

class RecordVisitor {
public:
    virtual ~RecordVisitor() = default;

    // Called for every record, in directory order, with its name (valid
    // only for the call).
    virtual RecordUse Want(std::string_view name) = 0;
    // The record Want has just asked for (kReadNow).  data delivers the
    // record's length bytes, fewer only where the payload ends first (the
    // read then fails as a whole); what the visitor leaves unread is passed
    // over.
    virtual void Read(ByteSource& data, std::uint64_t length) = 0;
    // The record Want asked to read later, as Read gets its records.
    virtual void ReadLater(ByteSource& data, std::uint64_t length) = 0;
};

}  // namespace linkdb2txt
