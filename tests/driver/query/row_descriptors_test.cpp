/*
 * Checks how a dictionary column becomes the layout of a result set's column, as given by
 * qp_rds_column_desc. The columns are described with describe, loaded through the fixture and
 * found again by name, so that the layout is worked out from the dictionary's own entry. The
 * second test alters a copy of such an entry to reach the refusal.
 */
#include "driver/framework/query/row_descriptors.h"

#include "driver/framework/driver_test.h"

namespace tarv::driver::test {
namespace {

// Pairs a column with the layout expected of it. The layout's size is that of one element, and its
// dept is the number of elements or languages.
struct Described {
    ColumnSpec column;
    rds_column layout;
};

class RowDescriptors : public DriverTest {};

TEST_F(RowDescriptors, AColumnIsDescribedByItsTypeItsLengthAndItsElements) {
    const Described cases[] = {
        {{"byte", QDM_CHAR}, {RdsType::kByte, 1, 1}},
        {{"short", QDM_SHORT}, {RdsType::kShort, 2, 1}},
        {{"date", QDM_DATE}, {RdsType::kLong, 4, 1}},
        {{"utc", QDM_TIME}, {RdsType::kLong, 4, 1}},
        {{"single", QDM_FLOAT}, {RdsType::kFloat, 4, 1}},
        {{"real", QDM_DOUBLE}, {RdsType::kDouble, 8, 1}},
        {{"text8", QDM_STRING, 8}, {RdsType::kText, 8, 1}},
        {{"text9", QDM_STRING, 9}, {RdsType::kPackedText, 9, 1}},
        {{"texts", QDM_STRING, 20, kColumnArray, 2}, {RdsType::kText, 20, 2}},
        {{"words", QDM_MBSTRING, 12}, {RdsType::kPackedText, 12, 1}},
        {{"desc", QDM_STRING, 30, kColumnMultiLanguage, 3}, {RdsType::kText, 31, 3}},
        {{"raw8", QDM_RAW, 8}, {RdsType::kRaw, 8, 1}},
        {{"raw9", QDM_RAW, 9}, {RdsType::kPackedRaw, 9, 1}},
        {{"raws", QDM_RAW, 12, kColumnArray, 3}, {RdsType::kRaw, 12, 3}},
    };
    // The key goes first because describe makes the first column the primary key; the cases then
    // follow behind it.
    std::vector<ColumnSpec> columns{kKey};
    for (const Described& described : cases) columns.push_back(described.column);
    const dbs_dd& dd = load(describe("tccom010", columns));
    for (const Described& described : cases) {
        const dbs_column* column = dbs_dd_find_column(dd, described.column.name);
        // The column is dereferenced next, so a missing one has to end the test here.
        ASSERT_NE(column, nullptr) << described.column.name;
        const std::optional<rds_column> layout = qp_rds_column_desc(*column);
        ASSERT_TRUE(layout) << described.column.name;
        EXPECT_EQ(layout->type, described.layout.type) << described.column.name;
        EXPECT_EQ(layout->size, described.layout.size) << described.column.name;
        EXPECT_EQ(layout->dept, described.layout.dept) << described.column.name;
    }
}

TEST_F(RowDescriptors, OnlyTheBaseColumnOfAClientColumnIsDescribed) {
    const dbs_dd& dd = load(describe("tccom010", {kKey, {"name", QDM_STRING, 8}}));
    // A copy, so that clearing the flag leaves the loaded dictionary as it was.
    dbs_column part = *dbs_dd_find_column(dd, "name");
    part.flags &= ~kColBase;
    // Cleared first, so that the error found afterwards can only come from this call.
    dbs_errno = 0;
    EXPECT_FALSE(qp_rds_column_desc(part));
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
}

}  // namespace
}  // namespace tarv::driver::test
