#include "driver/msql/msql_test.h"
#include "text/cirvant.h"

namespace tarv::driver::test {
namespace {

class UnicodeText : public MsqlTest {
protected:
    UnicodeText() : MsqlTest(tarv::test::Store::kUnicode) {}

    static std::string tss_of(const std::string& utf8) {
        std::string tss(utf8.size() * kTssMultibyteSize + 1, '\0');
        ConversionControl control{.source_length = static_cast<int32_t>(utf8.size()),
                                  .capacity = static_cast<int32_t>(tss.size()),
                                  .options = kConvertNoTerminator};
        EXPECT_GE(CirvantUtf8ToTss(utf8.data(), tss.data(), &control), 0);
        tss.resize(static_cast<size_t>(control.written));
        return tss;
    }
};

/// The text is split into columns of 8000 bytes of UTF-16; the pair of surrogates at the first boundary stays whole,
/// and a first part that ends short of its column comes back without the column's padding.
TEST_F(UnicodeText, ACharacterBeyondTheBasicPlaneAcrossAPartComesBackWhole) {
    connect();
    constexpr int32_t kCharacters = 4200;
    dbs_table& table =
        create(describe("tcbig001", {{"key", QDM_LONG}, {"text", QDM_MBSTRING, kCharacters * kTssMultibyteSize}}));
    const dbs_column* text = dbs_dd_find_column(table.dd, "text");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->has(kColSplit)) << "the text is split";
    // Before 3998 characters the pair ends the first part; before 3997 the part ends short of its column.
    for (const int32_t lead : {3998, 3997}) {
        const std::string value = tss_of(std::string(lead, 'a') + "\xF0\x9F\x98\x80" + std::string(10, 'b'));
        std::string row = row_of(table.dd, {lead});
        row.replace(text->offset, value.size(), value);
        ASSERT_EQ(insert(table, row), 0) << environment.logs();
        ASSERT_EQ(end(D_COMMIT), 0);
        const std::string read_back = read(table, lead);
        ASSERT_FALSE(read_back.empty()) << environment.logs();
        EXPECT_EQ(read_back.substr(text->offset, value.size()), value) << lead;
    }
}

}  // namespace
}  // namespace tarv::driver::test
