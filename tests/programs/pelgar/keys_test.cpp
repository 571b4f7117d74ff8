#include <gmock/gmock.h>

#include <algorithm>
#include <optional>

#include "db/client/client.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/row_commands.h"
#include "db/client/table_commands.h"
#include "db/client/transactions.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "statement/statement.h"
#include "support/sample_dictionary.h"
#include "text/collation.h"
#include "text/locale.h"

namespace tarv::test {
namespace {

using Key = std::optional<std::string>;

/// Of six bytes, in the order of their bytes.
std::vector<Key> awkward_keys() {
    constexpr std::string_view kAlphabet = "\1\t\x1f !a\x7f\x80\xe9\xff";
    std::vector<Key> keys;
    for (const char first : kAlphabet) {
        for (const char second : kAlphabet) {
            for (const char* rest : {"\1\1\1\1", "   \1", "    ", "\xff\xff\xff\xff"}) {
                keys.push_back(std::string{first, second} + rest);
            }
        }
    }
    return keys;
}

class Keys : public testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        log_start_program("test");
        al_init_user(0);
        ASSERT_EQ(TSSchange_locale(kDefaultLocaleName, nullptr), 0);
        init_local_dd();
        ASSERT_EQ(qdm_logon("test"), 0) << environment.logs();
        sql_init();
        const qpd_table& table = *qpd_get_table("tccom002");
        row.assign(table.default_row.begin(), table.default_row.end());
        key_field = table.stored_columns.front()->place(Row(row));
        handle = qdm_open("tccom002", 100, Row(row).first(table.int_len), qdm_start_session("main"));
        int32_t argument = 0;
        ASSERT_EQ(c_check_compnr(*handle, T_CRTBL, argument), 0) << environment.logs();
    }

    void TearDown() override { test::log_off_for_good(); }

    /// The key of the row that the command arrives at.
    Key run(RowCommand command, const Key& key = {}) {
        if (key) std::ranges::copy(*key, key_field.begin());
        return c_check_command(*handle, command, 0) == 0 ? Key(as_text(key_field)) : std::nullopt;
    }

    std::vector<Key> walk(RowCommand start, RowCommand step) {
        std::vector<Key> seen;
        for (Key key = run(start); key; key = run(step)) seen.push_back(key);
        return seen;
    }

    Environment environment{GetParam()};
    std::vector<char> row;
    Row key_field;
    dbc_table_handle* handle = nullptr;
};

TEST_P(Keys, OfAnyBytesComeBackInOrderAndNoRangeMissesOne) {
    const std::vector<Key> keys = awkward_keys();
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(run(DB_INSERT, keys[i * 7 % keys.size()])) << qdm_errno;

    // In the Unicode mode a table's first row is looked for from the blank key on, and some of these lie before it.
    const bool is_classic = GetParam() == Store::kClassic;
    std::ranges::copy(*keys.front(), key_field.begin());
    const std::vector<Key> order = walk(is_classic ? DB_FIRST : DB_GE, DB_NEXT);
    ASSERT_EQ(order.size(), keys.size());
    ASSERT_TRUE(is_classic ? order == keys : std::ranges::is_permutation(order, keys));

    // The collation passes over these characters, and so leaves open where the padding begins.
    std::vector<Key> weighed = order;
    std::erase_if(weighed, [](const Key& key) { return key->find_first_of("\1\x1f\x7f\x80") != std::string::npos; });
    EXPECT_TRUE(std::ranges::is_sorted(weighed, [](const Key& a, const Key& b) { return TSSmbs_collate(*a, *b) < 0; }));

    EXPECT_EQ(walk(DB_LAST, DB_PREV), std::vector(order.rbegin(), order.rend()));
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(run(DB_EQ, order[i]), order[i]);
        ASSERT_EQ(run(DB_GT, order[i]), i + 1 < order.size() ? order[i + 1] : Key());
        ASSERT_EQ(run(DB_LT, order[i]), i > 0 ? order[i - 1] : Key());
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, Keys, testing::Values(Store::kClassic, Store::kUnicode),
                         [](const auto& test) { return test.param == Store::kClassic ? "Classic" : "Unicode"; });

}  // namespace
}  // namespace tarv::test
