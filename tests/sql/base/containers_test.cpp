#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "sql/base/buffer_stack.h"
#include "sql/base/diagnostics.h"
#include "sql/base/hash_table.h"
#include "sql/base/recycler.h"
#include "sql/base/session_table.h"

namespace tarv {
namespace {

TEST(SQLHashTable, FindsTheNewestEntryOfAKeyAndCountsLookups) {
    SQLHashTable<int32_t, std::string> table(1000);
    table.Insert(7, "old");
    table.Insert(7, "new");
    table.Insert(8, "other");
    EXPECT_EQ(table.Find(7), "new");
    table.Remove(7);
    EXPECT_EQ(table.Find(7), "old");
    table.Remove(7);
    EXPECT_THROW(table.Find(7), HashExNotExists);
    EXPECT_THROW(table.Remove(7), HashExNotExists);
    EXPECT_EQ(table.GetLookups(), 6);
    EXPECT_EQ(table.GetHits(), 4);
    EXPECT_DOUBLE_EQ(table.HitRatio(), 4.0 / 6.0);
    EXPECT_EQ(table.Count(), 1u);
    const SQLHashTable<int32_t, int32_t> unused;
    EXPECT_DOUBLE_EQ(unused.HitRatio(), 0.0);
}

/// A value whose move fails, as an allocation in it would.
struct FailingMove {
    FailingMove() = default;
    FailingMove(const FailingMove&) = default;
    FailingMove(FailingMove&&) { throw std::bad_alloc(); }
};

TEST(SQLHashTable, AKeyRemovedLeavesNoTraceWhenItsEntryServesTheNextKey) {
    SQLHashTable<uint32_t, std::string> table(10);
    for (uint32_t key = 1; key <= 50; ++key) {
        table.Insert(key, "value " + std::to_string(key));
        if (key % 3 != 0) table.Remove(key);
    }
    EXPECT_EQ(table.Count(), 16u);
    for (uint32_t key = 1; key <= 50; ++key) {
        EXPECT_EQ(table.Contains(key), key % 3 == 0) << key;
        if (key % 3 == 0) {
            EXPECT_EQ(table.Find(key), "value " + std::to_string(key));
        }
    }
    size_t visited = 0;
    table.ForEach([&](uint32_t key, const std::string& value) {
        EXPECT_EQ(value, "value " + std::to_string(key));
        ++visited;
    });
    EXPECT_EQ(visited, 16u);
}

TEST(SQLHashTable, AFailedInsertLeavesTheKeyAbsent) {
    SQLHashTable<int32_t, FailingMove> table(1);
    const FailingMove value;
    EXPECT_THROW(table.Insert(3, value), std::bad_alloc);
    EXPECT_FALSE(table.Contains(3));
    EXPECT_THROW(table.Find(3), HashExNotExists);
    EXPECT_EQ(table.Count(), 0u);
    // Also where the entry of the failed key is one that served another before.
    EXPECT_THROW(table.Insert(4, value), std::bad_alloc);
    EXPECT_FALSE(table.Contains(4));
    EXPECT_EQ(table.Count(), 0u);
}

TEST(SQLHashTable, TakesItsBucketCountsFromThePrimeTable) {
    EXPECT_EQ(sql_prime_bucket_count(2000), 3067);
    EXPECT_EQ(sql_prime_bucket_count(2), 13);
    EXPECT_EQ(sql_prime_bucket_count(3067), 3067);
    EXPECT_EQ(sql_prime_bucket_count(int64_t{1} << 40), 805306357);
}

TEST(SQLHashTable, TextKeysHashByTheirCrc32) {
    EXPECT_EQ(sql_hash_string_crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(sql_hash_string_crc32(""), 0u);
    EXPECT_EQ(sql_hash_string_crc32(std::string_view("\0\xff", 2)), 0x6CDBFD72u);
    EXPECT_NE(sql_hash_string_crc32("tccom001"), sql_hash_string_crc32("TCCOM001"));
    // Longer texts, as Python's zlib.crc32 gives them: whole blocks of eight bytes and a rest.
    EXPECT_EQ(sql_hash_string_crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    std::string every_byte;
    for (int round = 0; round < 3; ++round)
        for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
    EXPECT_EQ(sql_hash_string_crc32(every_byte), 0xB0C0DF2Au);
}

TEST(SQLSessionTable, VisitsEveryEntryOnce) {
    auto& table = sql_session_table<int>();
    int a = 1, b = 14;
    table.Insert(1, &a);
    table.Insert(14, &b);
    int sum = 0;
    table.ForEach([&](uint32_t key, int* value) { sum += static_cast<int>(key) * *value; });
    EXPECT_EQ(sum, 1 + 14 * 14);
    EXPECT_EQ(*table.Find(14), 14);
}

TEST(BufferStack, ResolvesLevelsFromTheInnermostScopeAndGrowsBeyondTen) {
    struct Source {};
    BufferStack<int, Source> stack;
    EXPECT_EQ(stack.Top(), -1);
    std::vector<int> values(40);
    std::vector<Source> sources(20);
    for (int level = 0; level < 20; ++level) {
        values[2 * level] = 100 * level;
        values[2 * level + 1] = 100 * level + 1;
        stack.PushBuffer({&values[2 * level], &values[2 * level + 1]});
        stack.PushRowSource(&sources[level]);
    }
    EXPECT_EQ(stack.Top(), 19);
    EXPECT_EQ(*stack.Get(0, 1), 1901);
    EXPECT_EQ(*stack.Get(-19, 0), 0);
    EXPECT_EQ(stack.Get(-20, 0), nullptr);
    EXPECT_EQ(stack.Get(0, 2), nullptr);
    EXPECT_EQ(stack.GetRowSource(-1), &sources[18]);

    BufferStack<int, Source> copy = stack;
    stack.Pop();
    stack.PopRowSource();
    EXPECT_EQ(*stack.Get(0, 0), 1800);
    EXPECT_EQ(*copy.Get(0, 0), 1900);
    EXPECT_EQ(copy.GetLength(0), 2);
}

TEST(SQLDiagnostics, ReportTheFirstRecordWithinTheCallersBuffer) {
    pSQLDiagRecList list;
    char state[6];
    int32_t native = -1, length = -1, line = -1;
    char message[1024];
    EXPECT_EQ(list.Get(1, state, &native, message, sizeof message, &length, &line), kSQLNoData);
    EXPECT_STREQ(state, "00000");
    EXPECT_EQ(native, 0);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(length, 0);

    list.Add("22012", 306, std::string(2000, 'm'), 3);
    list.Add("21000", 310, "second", 4);
    EXPECT_EQ(list.Get(1, state, &native, message, sizeof message, &length, &line), 0);
    EXPECT_STREQ(state, "22012");
    EXPECT_EQ(native, 306);
    EXPECT_EQ(std::string(message), std::string(1023, 'm'));
    EXPECT_EQ(length, 2000);
    EXPECT_EQ(line, 3);

    char small[8];
    std::memset(small, '#', sizeof small);
    list.Get(1, nullptr, nullptr, small, 5, nullptr, nullptr);
    EXPECT_STREQ(small, "mmmm");
    EXPECT_EQ(small[5], '#');

    list.Clear();
    list.Add("42000", 302, std::string(40000, 'x'), 9);
    list.Get(1, nullptr, nullptr, nullptr, 0, &length, nullptr);
    EXPECT_EQ(length, 32767);
}

TEST(SQLDiagnostics, ServeEachRecordByItsNumberAndNoDataPastTheLast) {
    pSQLDiagRecList list;
    list.Add("HYS05", 0, "Parameter number 1 not bound before exec", 0);
    list.Add("HYS05", 0, "Parameter number 2 not bound before exec", 0);
    EXPECT_EQ(list.Count(), 2u);
    char state[6];
    char message[64];
    int32_t length = -1;
    EXPECT_EQ(list.Get(2, state, nullptr, message, sizeof message, &length, nullptr), 0);
    EXPECT_STREQ(message, "Parameter number 2 not bound before exec");
    EXPECT_EQ(list.Get(1, state, nullptr, message, sizeof message, &length, nullptr), 0);
    EXPECT_STREQ(message, "Parameter number 1 not bound before exec");

    // A loop over 1, 2, ... ends at the first number past the last record.
    EXPECT_EQ(list.Get(3, state, nullptr, message, sizeof message, &length, nullptr), kSQLNoData);
    EXPECT_STREQ(state, "00000");
    EXPECT_STREQ(message, "");
    EXPECT_EQ(length, 0);

    std::memset(message, '#', sizeof message);
    int32_t native = -1;
    EXPECT_EQ(list.Get(0, state, &native, message, sizeof message, &length, nullptr), kSQLBadRecordNumber);
    EXPECT_EQ(native, -1);
    EXPECT_EQ(list.Get(1, state, &native, message, -3, &length, nullptr), 0);
    EXPECT_EQ(message[0], '#');
    EXPECT_EQ(native, 0);
    EXPECT_EQ(length, 40);
}

TEST(Recycler, EvictsTheOldestAndHandsBackTheNewest) {
    Recycler<std::string> cache(2);
    cache.Insert("select 1", std::make_unique<std::string>("first"));
    cache.Insert("select 1", std::make_unique<std::string>("second"));
    EXPECT_EQ(*cache.Take("select 1"), "second");
    cache.Insert("select 2", std::make_unique<std::string>("third"));
    cache.Insert("select 3", std::make_unique<std::string>("fourth"));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_THROW(cache.Take("select 1"), RecyclerExNotExists);
    EXPECT_EQ(*cache.Take("select 2"), "third");
    EXPECT_DOUBLE_EQ(cache.Efficiency(), 2.0 / 3.0);

    Recycler<std::string> one(1);
    one.Insert("a", std::make_unique<std::string>("a"));
    one.Insert("b", std::make_unique<std::string>("b"));
    EXPECT_THROW(one.Take("a"), RecyclerExNotExists);
    EXPECT_EQ(*one.Take("b"), "b");
}

TEST(Recycler, TakeGivesTheKeysHashWhereverItFindsTheEntryAndWhenItFindsNone) {
    Recycler<std::string> cache(4);
    for (const char* text : {"select 1", "select 2", "select 3"})
        cache.Insert(text, std::make_unique<std::string>(text));
    for (const char* text : {"select 3", "select 1", "select 2"}) {
        std::string stored;
        uint32_t hash = 0;
        EXPECT_EQ(*cache.Take(text, &stored, hash), text);  // the newest, then older ones
        EXPECT_EQ(stored, text);
        EXPECT_EQ(hash, sql_hash_string_crc32(text));
        cache.Insert(stored, std::make_unique<std::string>(text + std::string(" again")), hash);
    }
    uint32_t hash = 0;
    EXPECT_THROW(cache.Take("select 4", nullptr, hash), RecyclerExNotExists);
    EXPECT_EQ(hash, sql_hash_string_crc32("select 4"));
    // What went back under the hash that Take gave is found by a lookup that hashes the key itself.
    EXPECT_EQ(*cache.Take("select 3"), "select 3 again");
    EXPECT_EQ(cache.Lookups(), 5);
    EXPECT_EQ(cache.Hits(), 4);
}

}  // namespace
}  // namespace tarv
