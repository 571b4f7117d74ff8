/*
 * Checks the text that the SQL trace writes, character by character. TraceCapture sets the trace
 * bits and points the trace's writer at the shared string `traced`, so a test builds a capture
 * first, calls a trace function and then compares `traced` with the text it expects. The string
 * keeps growing until it is cleared, so a test that looks at more than one output clears it in
 * between.
 */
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
        // The lambda captures nothing, so it can reach the text only through a variable of the
        // namespace.
        qp_set_trace_writer([](std::string_view text) { traced += text; });
    }
    // A copy that died would unset the writer and the bits while the first capture was still in
    // use.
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
    // The sum is 600 ms over 3 rows, an average of 0.200 seconds; without the slowest row it is
    // (100 + 200) / 2 = 0.150.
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
    // The first report used up the times, so a second one writes nothing, under whatever caller's
    // name.
    qp_print_fetch_times(query, "SqlBreak");
    EXPECT_EQ(traced, "");
}

TEST(Trace, IndentStopsAt129Blanks) {
    const TraceCapture capture(0);
    qp_log(50, "x");
    qp_log(2, "y");
    // Level 2 gives 6 blanks; at that rate level 50 would take 150, and the indent stops at 129.
    EXPECT_EQ(traced, std::string(129, ' ') + "x      y");
}

TEST(Trace, AValueWithoutItsColumnIsPrintedByItsType) {
    const TraceCapture capture(0);
    // Numbers are read with the highest byte first: 0x0102 is 258 and 0x01020304 is 16909060.
    const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08";
    for (const auto& [type, size, expected] : std::initializer_list<std::tuple<ColumnType, size_t, std::string>>{
             {QDM_NO_TYPE, 4, ""},
             {QDM_ENUM, 1, "  1 "},
             {QDM_SHORT, 2, "  258 "},
             {QDM_DATE, 4, "16909060 "},
             {QDM_STRING, 3, "'\x01\x02\x03' "},
             {QDM_BLOB, 8, "qp_dump:dump_one_col() does not support QDM_BLOB datatype"},
             {QDM_COMBINED, 0, "Illegal type 13 in put_extvar\n"},
             {QDM_RAW, 4, "Illegal type 15 in put_extvar\n"},
         }) {
        traced.clear();
        dump_one_col(nullptr, ConstRow(bytes.data(), size), type);
        EXPECT_EQ(traced, expected) << static_cast<int>(type);
    }
}

}  // namespace
}  // namespace tarv::classic
