#include "driver/msql/msql_test.h"
#include "text/support/text_environment.h"

namespace tarv::driver::test {
namespace {

using tarv::test::tss;

class JapaneseText : public MsqlTest {};

/// A text longer than one database column is split into parts of at most 7997 bytes of Shift JIS, in fixed-length
/// columns here; a two-byte character at the boundary goes whole into the next part, wherever the boundary falls, and
/// a part that ends short of its column comes back without the column's padding.
TEST_F(JapaneseText, IsNeverSplitInsideACharacter) {
    connect("locale:SJIS\n");
    constexpr int32_t kLength = 16000;
    dbs_table& table = create(describe("tcjap001", {{"key", QDM_LONG}, {"text", QDM_MBSTRING, kLength}}));
    const dbs_column* text = dbs_dd_find_column(table.dd, "text");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->has(kColSplit)) << "the text is split";
    for (int32_t lead = 7995; lead <= 7997; ++lead) {
        const std::string value = tss(std::string(static_cast<size_t>(lead), 'a') + "語語z");
        std::string row = row_of(table.dd, {lead});
        row.replace(text->offset, value.size(), value);
        ASSERT_EQ(insert(table, row), 0) << environment.logs();
        const std::string read_back = read(table, lead);
        ASSERT_FALSE(read_back.empty()) << lead << " bytes before the character\n" << environment.logs();
        const auto [at, _] = std::ranges::mismatch(read_back, row);
        EXPECT_EQ(at - read_back.begin(), std::ssize(row)) << lead << " bytes before the character: where they differ";
    }
}

}  // namespace
}  // namespace tarv::driver::test
