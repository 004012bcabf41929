#include "collection/collection_fault.h"

namespace linkdb2txt {
namespace {

// How a fault travels to the user, and how it ranks against the others
// (lower wins).
struct FaultRule {
    CollectionFault fault;  // the rule
    int rank;               // its place in the order of CollectionVerdict
};

// The order in which faults win, as data: every fault, with its rank.
// The marks and a stored payload's signature are raised at once, before
// anything is read that another fault could come from.
constexpr FaultRule kRules[] = {
    {CollectionFault::kMarksCut, 0},
    {CollectionFault::kOverSizeLimit, 1},
    {CollectionFault::kNoSignature, 2},
    {CollectionFault::kEmptyKey, 2},
    {CollectionFault::kPadCountPastPayload, 2},
    {CollectionFault::kCompressedStreamBad, 2},
    {CollectionFault::kCountCut, 3},
    {CollectionFault::kNameCut, 3},
    {CollectionFault::kDataLengthCut, 3},
    {CollectionFault::kNegativeLength, 3},
    {CollectionFault::kLengthPastPayload, 3},
    {CollectionFault::kDataCut, 3},
    {CollectionFault::kFileChanged, 4},
};

int RankOf(CollectionFault fault) {
    for (const FaultRule& rule : kRules) {
        if (rule.fault == fault) return rule.rank;
    }
    return 0;
}

}  // namespace

void CollectionVerdict::Note(CollectionFault fault, std::optional<LzhFault> lzh) {
    if (fault_ && RankOf(*fault_) <= RankOf(fault)) return;
    fault_ = fault;
    lzh_ = lzh;
}

void CollectionVerdict::Raise(bool layered) const {
    if (fault_) RaiseCollectionFault(*fault_, layered, lzh_);
}

void RaiseCollectionFault(CollectionFault fault, bool layered, std::optional<LzhFault> lzh) {
    switch (fault) {
        case CollectionFault::kOverSizeLimit:
            throw PayloadOverSizeLimit();
        case CollectionFault::kCountCut:
        case CollectionFault::kNameCut:
        case CollectionFault::kDataLengthCut:
        case CollectionFault::kNegativeLength:
        case CollectionFault::kLengthPastPayload:
        case CollectionFault::kDataCut:
            throw ECollectionReadError(fault);
        case CollectionFault::kFileChanged:
            // A file rewritten under the reader reads as one truncated where it
            // changed: its layers fail, or its records run past the end.
            if (!layered) throw ECollectionReadError(fault);
            throw ECorruptFile(fault);
        case CollectionFault::kMarksCut:
        case CollectionFault::kNoSignature:
        case CollectionFault::kEmptyKey:
        case CollectionFault::kPadCountPastPayload:
        case CollectionFault::kCompressedStreamBad:
            break;
    }
    throw ECorruptFile(fault, lzh);
}

}  // namespace linkdb2txt
