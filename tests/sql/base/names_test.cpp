#include "sql/base/names.h"

#include <gtest/gtest.h>

#include "sql/base/value_types.h"

namespace tarv {
namespace {

TEST(EnumerationTexts, NameEveryCode) {
    EXPECT_EQ(sql_type_name(QUARL_INTERVAL_SECONDS), "INTERVAL SECONDS");
    EXPECT_EQ(sql_type_name(QUARL_ML_STRING), "ML STRING");
    EXPECT_EQ(sql_join_type_name(kJoinFullOuter), "FULL OUTER JOIN");
    EXPECT_EQ(sql_trim_spec_name(kTrimBoth), "BOTH");
    EXPECT_EQ(sql_datetime_field_name(kFieldSecond), "SECOND");
    EXPECT_EQ(sql_datetime_field_name(6), "<?>");
    EXPECT_EQ(sql_truth_value_name(kTruthUnknown), "UNKNOWN");
    EXPECT_EQ(sql_truth_value_name(3), "<?>");
}

TEST(EnumerationTextsDeathTest, StopTheEngineForACodeThatCannotOccur) {
    EXPECT_DEATH(sql_type_name(QUARL_ARRAY), "Internal error:\nUnexpected type 128");
    EXPECT_DEATH(sql_join_type_name(4), "Unexpected JoinType 4");
    EXPECT_DEATH(sql_trim_spec_name(-1), "Unknown trim spec -1");
}

}  // namespace
}  // namespace tarv
