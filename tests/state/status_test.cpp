// The status door: what each grade does to the three status words, and the
// result a finished conversion reports.
#include <gtest/gtest.h>

#include "state/conversion_state.h"
#include "state/status.h"

namespace {

// One call of record_status: the two words before it, the code and grade passed in, then the
// words, the abort flag and the return value expected after it.
struct RecordCase {
    const char* what;
    int16_t first_before, pending_before;
    Status code;
    Grade grade;
    int16_t first_after, pending_after;
    bool abort_after;
    Status returned;
};

// A warning sets the pending word and returns kOk; it also sets the first word unless a failure is
// there, so 4/0 with code 5 becomes 4/5. A wind down leaves the pending word alone, asks for the
// abort and returns its code, but 4 in the first word stays 4. A stop at once only returns its
// code.
constexpr RecordCase record_cases[] = {
    {"warning on a clean run", 0, 0, kStrayByte, Grade::kWarning, 12, 12, false, kOk},
    {"warning replaces a warning", 5, 5, kStrayByte, Grade::kWarning, 12, 12, false, kOk},
    {"page index full is a warning", 0, 0, kPageIndexFull, Grade::kWarning, 11, 11, false, kOk},
    {"warning after a failure keeps it", 4, 0, kReadPastEnd, Grade::kWarning, 4, 5, false, kOk},
    {"wind down on a clean run", 0, 0, kWriteFailed, Grade::kWindDown, 4, 0, true, kWriteFailed},
    {"wind down replaces a warning", 12, 12, kReadError, Grade::kWindDown, 2, 12, true, kReadError},
    {"the first failure stays", 4, 0, kWroteNothing, Grade::kWindDown, 4, 0, true, kWroteNothing},
    {"stop at once leaves the words", 0, 0, kExceptionListWriteFailed, Grade::kStopAtOnce, 0, 0,
     false, kExceptionListWriteFailed},
    {"stop at once after a warning", 12, 12, kOutOfMemory, Grade::kStopAtOnce, 12, 12, false,
     kOutOfMemory},
};

TEST(RecordStatus, EachGradeChangesTheWordsItOwns) {
    for (const RecordCase& c : record_cases) {
        SCOPED_TRACE(c.what);
        ConversionState s;
        s.first_status = c.first_before;
        s.pending_status = c.pending_before;
        EXPECT_EQ(record_status(s, c.code, c.grade), c.returned);
        EXPECT_EQ(s.first_status, c.first_after);
        EXPECT_EQ(s.pending_status, c.pending_after);
        EXPECT_EQ(s.abort_requested, c.abort_after);
    }
}

// The pending word starts with a warning so that a cancel that cleared or replaced it would show.
TEST(RecordStatus, ACancelStopsTheLoopAndRecordsNoStatus) {
    ConversionState s;
    s.pending_status = kStrayByte;
    record_cancel(s);
    EXPECT_TRUE(s.abort_requested);
    EXPECT_EQ(s.first_status, kOk);
    EXPECT_EQ(s.pending_status, kStrayByte);
}

struct ResultCase {
    int16_t first, pending;
    Status result;
};

// The pending word decides unless the first word holds a failure: 12/11 gives 11, but 4/12 gives
// 4. Code 5 in either word comes out as kStrayByte, 12.
constexpr ResultCase result_cases[] = {
    {0, 0, kOk},
    {0, 12, kStrayByte},
    {0, 11, kPageIndexFull},
    {12, 11, kPageIndexFull},  // the pending warning is the last one
    {5, 0, kStrayByte},        // reading past the end shows as a stray byte
    {0, 5, kStrayByte},
    {2, 0, kReadError},
    {4, 12, kWriteFailed},  // a failure is never hidden behind a warning
    {10, 11, kWroteNothing},
};

TEST(FinalStatus, PendingWarningUnlessAFailureWasRecorded) {
    for (const ResultCase& c : result_cases) {
        ConversionState s;
        s.first_status = c.first;
        s.pending_status = c.pending;
        EXPECT_EQ(final_status(s), c.result) << c.first << "/" << c.pending;
    }
}

// The warning puts 5 in both words and the clear takes it out of the pending one, which leaves the
// 5/0 case of the table above.
TEST(FinalStatus, AWarningFromBeforeTheLoopSurvivesOnlyInFirstStatus) {
    ConversionState s;
    record_status(s, kReadPastEnd, Grade::kWarning);
    clear_pending_status(s);
    EXPECT_EQ(s.pending_status, kOk);
    EXPECT_EQ(final_status(s), kStrayByte);
}

}  // namespace
