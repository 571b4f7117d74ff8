#include "db/client/dlock_store.h"

#include "db/dictionary/fixture.h"

namespace tarv {
namespace {

using DelayedLockStore = DictionaryFixture;

std::string row_with_key(const qpd_table& table, std::string_view key, std::string_view name = "") {
    std::string row(as_text(table.default_row));
    put_text(table.primary_key_column->place(row), key);
    if (!name.empty()) put_text(qpd_find_column(table, "name")->place(row), name);
    return row;
}

TEST_F(DelayedLockStore, ARowReadAgainGetsItsEntryBackAndIdsRise) {
    const qpd_table& table = *qpd_get_table("tccom001");
    dlock_header store;
    std::vector<int32_t> ids;
    for (int key = 0; key < 30; ++key) {
        const auto [entry, added] = store.put(table, row_with_key(table, formatted("c%d", key)));
        EXPECT_TRUE(added);
        ids.push_back(entry.id);
    }
    EXPECT_TRUE(std::ranges::is_sorted(ids));
    EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());

    const auto [again, added] = store.put(table, row_with_key(table, "c7", "read again"));
    EXPECT_FALSE(added);
    EXPECT_EQ(again.id, ids[7]);
    EXPECT_EQ(std::string_view(again.row), row_with_key(table, "c7", "read again").substr(0, table.real_len));
    EXPECT_EQ(store.entries().size(), 30U);
    EXPECT_EQ(store.find_by_key(table, row_with_key(table, "c7")), &again);
    EXPECT_EQ(store.find_by_key(table, row_with_key(table, "c99")), nullptr);

    store.replace(table, again, row_with_key(table, "c99"));
    EXPECT_EQ(store.find_by_key(table, row_with_key(table, "c7")), nullptr) << "the old key is let go";
    EXPECT_EQ(store.find_by_key(table, row_with_key(table, "c99")), &again);
}

}  // namespace
}  // namespace tarv
