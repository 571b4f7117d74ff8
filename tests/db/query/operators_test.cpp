/*
 * Checks the table that maps operator codes to names and flag bits. Names and flags are compared
 * with sample rows, and the two place queries must agree with bits 0x08 and 0x10 of the same
 * flags. A code outside the table gives an empty name and zero flags and logs a condition line,
 * which the fixture catches through the global trace writer.
 */
#include "db/query/operators.h"

#include <gmock/gmock.h>

#include <string>

#include "db/query/diagnostics.h"

namespace tarv {
namespace {

class OperatorTable : public testing::Test {
protected:
    OperatorTable() {
        qp_set_trace_writer([](std::string_view text) { trace += text; });
        trace.clear();
    }
    ~OperatorTable() override { qp_set_trace_writer(nullptr); }

    static inline std::string trace;
};

TEST_F(OperatorTable, GivesNamesAndPlacesOfCodes) {
    struct Case {
        int code;
        const char* name;
        uint16_t flags;
    };
    // As an example, 0x19 contains both bits and is allowed in both places, 0x0A has 0x08 alone
    // and 0x12 has 0x10 alone.
    const Case cases[] = {
        {1, "=", 0x19},
        {10, "#<=", 0x19},
        {15, "EXISTS", 0x09},
        {22, "NOT_INRANGE", 0x19},
        {26, "REF (clrunref)", 0x09},
        {32, "EndQ", 0x1A},
        {38, "QpNullValue", 0x09},
        {40, "QpcCol", 0x0A},
        {41, "QpcSelPart", 0x12},
        {42, "QpcHaving", 0x12},
        {51, "QpcDbView", 0x02},
        {60, "", 0x0A},
        {62, "", 0x12},
        {66, "", 0x1A},
        {70, "", 0x01},
        {79, "QpsPermCheck", 0x09},
        {111, "LIKE", 0x19},
        {112, "NOT LIKE", 0x19},
        {154, "\\", 0},
        {158, "(,,)", 0},
        {186, "DBV_HINTS", 0},
        {211, "AllowedCompnrs", 0x02},
        {229, "DBV_RCV_ERROR", 0},
    };
    for (const Case& c : cases) {
        const auto code = static_cast<QpCode>(c.code);
        EXPECT_STREQ(qp_oper_name(code), c.name) << c.code;
        EXPECT_EQ(qp_oper_flags(code), c.flags) << c.code;
        EXPECT_EQ(qp_oper_in_where(code), (c.flags & 0x08) != 0) << c.code;
        EXPECT_EQ(qp_oper_in_having(code), (c.flags & 0x10) != 0) << c.code;
    }
    // Codes such as 60 have an empty name but are in the table, so looking them up must log
    // nothing.
    EXPECT_EQ(trace, "");
}

// The number in the line tells the lookups apart: the name reports 201, while both place queries
// and the flags report 211. Code 19 is a gap inside the table and 230 lies past the last code
// sampled above.
TEST_F(OperatorTable, AnswersACodeOutsideItFromAnEmptyRowAfterLoggingIt) {
    EXPECT_STREQ(qp_oper_name(static_cast<QpCode>(19)), "");
    EXPECT_EQ(trace, "Illegal condition at qp_oper:201\n");
    trace.clear();
    EXPECT_FALSE(qp_oper_in_having(static_cast<QpCode>(19)));
    EXPECT_FALSE(qp_oper_in_where(static_cast<QpCode>(230)));
    EXPECT_EQ(qp_oper_flags(static_cast<QpCode>(53)), 0);
    EXPECT_EQ(trace,
              "Illegal condition at qp_oper:211\n"
              "Illegal condition at qp_oper:211\n"
              "Illegal condition at qp_oper:211\n");
}

}  // namespace
}  // namespace tarv
