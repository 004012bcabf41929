#include "collection/collection_fault.h"

namespace linkdb2txt {
namespace {

// The exception a fault travels in to the user.
enum class Report {
    kCorrupt,      // ECorruptFile: "File is corrupt."
    kReadError,    // EReadError: "Stream read error"
    kOutOfMemory,  // std::bad_alloc: "Out of memory"
    kAsCut,        // as a file truncated there: corrupt when layered, else a read error
};

// How a fault travels to the user, and how it ranks against the others
// (lower wins).
struct FaultRule {
    CollectionFault fault;  // the rule
    int rank;               // its place in the order of CollectionVerdict
    Report report;          // the exception it is raised in
};

// Every fault, as data: its rank and its report.  The marks and a stored
// payload's signature are raised at once, before anything is read that
// another fault could come from.  A file rewritten under the reader reads
// as one truncated where it changed: its layers fail, or its records run
// past the end.
constexpr FaultRule kRules[] = {
    {CollectionFault::kMarksCut, 0, Report::kCorrupt},
    {CollectionFault::kOverSizeLimit, 1, Report::kOutOfMemory},
    {CollectionFault::kNoSignature, 2, Report::kCorrupt},
    {CollectionFault::kEmptyKey, 2, Report::kCorrupt},
    {CollectionFault::kPadCountPastPayload, 2, Report::kCorrupt},
    {CollectionFault::kCompressedStreamBad, 2, Report::kCorrupt},
    {CollectionFault::kCountCut, 3, Report::kReadError},
    {CollectionFault::kNameCut, 3, Report::kReadError},
    {CollectionFault::kDataLengthCut, 3, Report::kReadError},
    {CollectionFault::kNegativeLength, 3, Report::kReadError},
    {CollectionFault::kLengthPastPayload, 3, Report::kReadError},
    {CollectionFault::kDataCut, 3, Report::kReadError},
    {CollectionFault::kFileChanged, 4, Report::kAsCut},
};

const FaultRule& RuleOf(CollectionFault fault) {
    for (const FaultRule& rule : kRules) {
        if (rule.fault == fault) return rule;
    }
    return kRules[0];  // every fault has its row
}

}  // namespace

void CollectionVerdict::Note(CollectionFault fault, std::optional<LzhFault> lzh) {
    if (fault_ && RuleOf(*fault_).rank <= RuleOf(fault).rank) return;
    fault_ = fault;
    lzh_ = lzh;
}

void CollectionVerdict::Raise(bool layered) const {
    if (fault_) RaiseCollectionFault(*fault_, layered, lzh_);
}

void RaiseCollectionFault(CollectionFault fault, bool layered, std::optional<LzhFault> lzh) {
    switch (RuleOf(fault).report) {
        case Report::kOutOfMemory:
            throw PayloadOverSizeLimit();
        case Report::kAsCut:
            if (layered) throw ECorruptFile(fault);
            [[fallthrough]];
        case Report::kReadError:
            throw ECollectionReadError(fault);
        case Report::kCorrupt:
            break;
    }
    throw ECorruptFile(fault, lzh);
}

}  // namespace linkdb2txt
