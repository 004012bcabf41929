// Which of several faults a file is reported for, and the report line each
// fault ends in.
#include "collection/collection_fault.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace linkdb2txt {
namespace {

using F = CollectionFault;

// The report a user sees for a verdict, and the fault it carries.
std::string ReportOf(const CollectionVerdict& verdict, bool layered) {
    try {
        // Raise returns normally only when it has no fault to report, so a noted fault that failed
        // to throw would show up as "no failure" and miss its expected line. An exception of a
        // type not caught below leaves this function and fails the test.
        verdict.Raise(layered);
        return "no failure";
    } catch (const PayloadOverSizeLimit&) {
        // A fixed text stands for this exception, so its own message is not compared.
        return "out of memory";
    } catch (const ECorruptFile& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    } catch (const ECollectionReadError& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
}

TEST(CollectionVerdict, TheFaultOfTheEarliestRankWinsAndOfOneRankTheFirstFound) {
    struct Case {
        const char* what;
        // Order matters: in the size limit row the winner is noted last and must displace both
        // earlier faults, while in the kNameCut row the later kFileChanged must not displace the
        // first.
        std::vector<F> found;  // in the order the pass met them
        F wins;
    };
    const Case cases[] = {
        {"a directory fault, then the layer's verdict",
         {F::kDataCut, F::kCompressedStreamBad},
         F::kCompressedStreamBad},
        {"the size limit over everything",
         {F::kNoSignature, F::kNegativeLength, F::kOverSizeLimit},
         F::kOverSizeLimit},
        {"a change after a directory fault", {F::kNameCut, F::kFileChanged}, F::kNameCut},
        {"two of one rank", {F::kEmptyKey, F::kNoSignature}, F::kEmptyKey},
        {"a change alone", {F::kFileChanged}, F::kFileChanged},
    };
    for (const Case& c : cases) {
        // Note accumulates faults, so each row needs a fresh verdict; a shared one would carry the
        // previous row's winner along.
        CollectionVerdict verdict;
        for (const F fault : c.found) verdict.Note(fault);
        EXPECT_EQ(verdict.Fault(), c.wins) << c.what;
    }
    // A verdict with nothing noted must not throw.
    EXPECT_EQ(ReportOf(CollectionVerdict(), false), "no failure");
}

TEST(CollectionVerdict, EachFaultEndsInItsReportLine) {
    struct Case {
        F fault;
        // Passed on to Raise. Only kFileChanged is listed with both values: false gives the
        // EReadError line, true the ECorruptFile line.
        bool layered;
        const char* report;
    };
    const Case cases[] = {
        {F::kMarksCut, false, "ECorruptFile: File is corrupt."},
        {F::kNoSignature, true, "ECorruptFile: File is corrupt."},
        {F::kOverSizeLimit, false, "out of memory"},
        {F::kEmptyKey, true, "ECorruptFile: File is corrupt."},
        {F::kPadCountPastPayload, true, "ECorruptFile: File is corrupt."},
        {F::kCompressedStreamBad, true, "ECorruptFile: File is corrupt."},
        {F::kCountCut, true, "EReadError: Stream read error"},
        {F::kNameCut, false, "EReadError: Stream read error"},
        {F::kDataLengthCut, false, "EReadError: Stream read error"},
        {F::kNegativeLength, false, "EReadError: Stream read error"},
        {F::kLengthPastPayload, true, "EReadError: Stream read error"},
        {F::kDataCut, false, "EReadError: Stream read error"},
        // A file changed under the reader ends as a cut one would.
        {F::kFileChanged, false, "EReadError: Stream read error"},
        {F::kFileChanged, true, "ECorruptFile: File is corrupt."},
    };
    for (const Case& c : cases) {
        CollectionVerdict verdict;
        verdict.Note(c.fault);
        // Both kFileChanged rows print the same number here; the expected report tells them apart.
        EXPECT_EQ(ReportOf(verdict, c.layered), c.report) << static_cast<int>(c.fault);
    }
}

}  // namespace
}  // namespace linkdb2txt
