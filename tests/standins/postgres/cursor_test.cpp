#include "standins/postgres/cursor.h"

#include <endian.h>
#include <gtest/gtest.h>

#include "support/environment.h"
#include "util/strings.h"

namespace tarv::postgres {
namespace {

std::string text_of(const Reply& reply) {
    if (reply.failure) return "failed: " + reply.failure->message;
    const Field field = reply.rows.at(0, 0);
    return field.bytes ? std::string(*field.bytes) : "NULL";
}

TEST(PagedRead, EachPageReadsTheIndexOnlyUpToItsEndAndLeavesTheSessionAsItWas) {
    // Names that an index orders without telling the rows of one apart; sized so that each page comes near the share
    // of the table that a plan made once expects behind a key.
    constexpr int kRows = 10000;
    const test::Environment environment;
    Connection connection;
    const Outcome opened = connection.open({.search_path = "public", .is_installed = "SELECT true"});
    ASSERT_FALSE(opened) << opened->message;
    for (const char* sql :
         {"CREATE TABLE t (k INTEGER NOT NULL, name CHAR(30) NOT NULL)", "CREATE INDEX t_name ON t (name)",
          "INSERT INTO t SELECT n, 'name ' || n / 2 FROM generate_series(1, 10000) n", "ANALYZE t"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());

    const Query query{.sql = "SELECT a.k, a.name FROM t a WHERE a.name >= $1", .order = {2, 1}, .may_be_paged = true};
    FirstRead first_read;
    const std::vector<Parameter> parameters{{Type::kPaddedText, std::string()}};
    Cursor cursor(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open());
    std::pair<std::string, int32_t> last;
    int rows = 0;
    for (;; ++rows) {
        const Outcome failed = cursor.next(1);
        ASSERT_FALSE(failed) << failed->message;
        if (cursor.at_end()) break;
        ASSERT_TRUE(cursor.is_paged());
        const std::string_view key = *cursor.value(0);
        const std::pair row(std::string(*cursor.value(1)),
                            static_cast<int32_t>(be32toh(*reinterpret_cast<const uint32_t*>(key.data()))));
        ASSERT_LT(last, row) << rows;
        last = row;
    }
    EXPECT_EQ(rows, kRows);

    ASSERT_FALSE(connection.run(Effect::kReads, {"SELECT pg_stat_force_next_flush()", {}, false}).failure);
    const Reply read = connection.run(
        Effect::kReads,
        {"SELECT idx_tup_read::text FROM pg_stat_user_indexes WHERE indexrelname = 't_name'", {}, false});
    const int64_t entries = parse_integer<int64_t>(text_of(read)).value_or(-1);
    EXPECT_GT(entries, 0) << text_of(read);
    EXPECT_LT(entries, 2 * kRows) << "a page read the rest of the table";
    EXPECT_EQ(text_of(connection.run(Effect::kReads, {"SHOW enable_sort", {}, false})), "on");
}

TEST(PagedRead, APageThatFailsLeavesTheSessionAsItWas) {
    const test::Environment environment;
    Connection connection;
    ASSERT_FALSE(connection.open({.search_path = "public", .is_installed = "SELECT true"}));
    for (const char* sql : {"CREATE TABLE t (k INTEGER NOT NULL)", "CREATE UNIQUE INDEX t_k ON t (k)",
                            "INSERT INTO t SELECT generate_series(1, 1000)"}) {
        ASSERT_FALSE(connection.run(Effect::kChanges, {sql, {}, false}).failure) << sql;
    }
    ASSERT_FALSE(connection.commit());

    // Past its first rows, the query divides by zero.
    const Query query{.sql = "SELECT a.k FROM t a WHERE 1 / (a.k - 500) <> $1", .order = {1}, .may_be_paged = true};
    FirstRead first_read;
    const std::vector<Parameter> parameters{{Type::kInteger, std::string(4, '\xff')}};
    Cursor cursor(connection, query, first_read, parameters, 0);
    ASSERT_FALSE(cursor.open());
    Outcome failed;
    while (!(failed = cursor.next(1)) && !cursor.at_end()) {
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->sqlstate, "22012");
    EXPECT_EQ(text_of(connection.run(Effect::kReads, {"SHOW enable_sort", {}, false})), "on");
}

}  // namespace
}  // namespace tarv::postgres
