#include "db/classic/trace.h"

#include <gmock/gmock.h>

namespace tarv::classic {
namespace {

std::string traced;

/// Takes the trace while it lives.
class TraceCapture {
public:
    explicit TraceCapture(uint32_t bits) {
        traced.clear();
        TT_SQL_TRACE = bits;
        qp_set_trace_writer([](std::string_view text) { traced += text; });
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    ~TraceCapture() {
        qp_set_trace_writer(nullptr);
        TT_SQL_TRACE = 0;
    }
};

TEST(Trace, FetchTimesAreSummedUpOnceAndStartAnew) {
    const TraceCapture capture(kQpTraceFetchTimes);
    SqlBinder binder;
    SqlId query(binder, 7, "");
    query.text = "select cuno from tccom001";
    query.times.emplace();
    for (const int32_t milliseconds : {100, 300, 200}) query.times->add(milliseconds, true);
    qp_print_fetch_times(query, "SqlClose");
    const std::string equals(48, '='), dashes(48, '-');
    EXPECT_EQ(traced, equals + "\nFetch times of Query (QID : " + std::to_string(query.qid) +
                          ") Trans 7 (< unknown >) in SqlClose :\n\nselect cuno from tccom001\n" + dashes +
                          "\n"
                          "Nr Rows Fetched                 :     3\n"
                          "Fetch Time for 1st Row          :  0.100 sec\n"
                          "Max Fetch Time                  :  0.300 sec\n"
                          "Average Fetch Time              :  0.200 sec\n"
                          "Average Fetch Time (except Max) :  0.150 sec\n"
                          "Total Time                      :  0.600 sec\n" +
                          equals + "\n");
    traced.clear();
    qp_print_fetch_times(query, "SqlBreak");
    EXPECT_EQ(traced, "");
}

TEST(Trace, IndentStopsAt129Blanks) {
    const TraceCapture capture(0);
    qp_log(50, "x");
    qp_log(2, "y");
    EXPECT_EQ(traced, std::string(129, ' ') + "x      y");
}

}  // namespace
}  // namespace tarv::classic
