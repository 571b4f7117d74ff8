/*
 * Checks where an error goes with and without a query in scope. Without one, qp_error falls back
 * to the process-wide trace writer: a condition line comes each time, the text with the details
 * flag, and an errno line where a source is set. With a RecordedQuery alive, the text lands in
 * that query's errors instead. The writer, the errno source and the trace flag are globals, so the
 * fixture's destructor puts them back for later tests.
 */
#include "db/query/diagnostics.h"

#include <gmock/gmock.h>

#include "db/query/recorded_query.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

class WithoutQuery : public testing::Test {
protected:
    WithoutQuery() {
        qp_set_trace_writer([](std::string_view text) { trace += text; });
        // The string is static and outlives each test object, so text from the test before has to
        // go.
        trace.clear();
    }
    ~WithoutQuery() override {
        qp_set_trace_writer(nullptr);
        qp_set_errno_source(nullptr);
        TT_SQL_TRACE = 0;
    }

    static inline std::string trace;
};

TEST_F(WithoutQuery, AnErrorIsAnIllegalConditionAndItsTextIsTracedOnlyWithDetails) {
    qp_error("No dd for '%s' found.", "tccom001");
    qp_add_errtext("more");
    // The added text has no query to join either and so brings a condition line of its own, hence
    // two.
    EXPECT_THAT(trace, MatchesRegex("Illegal condition at qc_iface:[0-9]+\nIllegal condition at qc_iface:[0-9]+\n"));

    trace.clear();
    TT_SQL_TRACE = kQpTraceDetails;
    qp_error("No dd for '%s' found.", "tccom001");
    EXPECT_THAT(trace, MatchesRegex("Illegal condition at qc_iface:[0-9]+\n"
                                    "Errmsg 'No dd for 'tccom001' found.' while no current query\n"));

    trace.clear();
    qp_set_errno_source([] { return 304; });
    qp_error("No dd for '%s' found.", "tccom001");
    EXPECT_THAT(trace, MatchesRegex("Errno 304 while no current query\n"
                                    "Illegal condition at qc_iface:[0-9]+\n"
                                    "Errmsg 'No dd for 'tccom001' found.' while no current query\n"));
}

TEST_F(WithoutQuery, AQueryInScopeTakesTheErrorInstead) {
    {
        test::RecordedQuery query;
        test::RecordedQuery::trace.clear();
        qp_error("Value not in range");
        EXPECT_THAT(query.errors, testing::ElementsAre("Value not in range"));
        EXPECT_THAT(query.trace, Not(HasSubstr("Illegal condition")));
    }
    // Set again so that the text reaches the fixture's string, whatever writer the inner scope
    // left behind.
    qp_set_trace_writer([](std::string_view text) { trace += text; });
    qp_error("after");
    EXPECT_THAT(trace, HasSubstr("Illegal condition"));
}

}  // namespace
}  // namespace tarv
