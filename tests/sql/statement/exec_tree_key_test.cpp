/*
 * Checks when two execution tree keys match, which bytes their hash covers, and how a recycler
 * with limited room stores and gives back values under such keys. Match and Hash have to agree:
 * keys that match must hash alike, or a lookup could miss an entry that is there.
 */
#include "sql/statement/exec_tree_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/base/recycler.h"

namespace tarv {
namespace {

// The defaults give a key as a lookup has it, with the dependence still unknown. A key for a
// stored tree passes its own dependence.
SQLExecTreeKey key(int32_t compnr, int32_t language, int32_t use = SQLExecTreeKey::kLanguageIgnored,
                   int32_t dependence = SQLExecTreeKey::kDependenceUnknown) {
    return {.retry = 0,
            .compnr = compnr,
            .compnr_values = {},
            .data_language = language,
            .language_use = use,
            .dependence = dependence};
}

TEST(SQLExecTreeKey, TheDataLanguageCountsOnlyWhereATreeDependsOnIt) {
    struct Case {
        SQLExecTreeKey stored;
        SQLExecTreeKey wanted;
        bool match;
    };
    // The arguments are company number, data language, language use and dependence. In the first
    // two rows languages 1 and 2 differ, and dependence 1 or 2 decides the match. With use 2 the
    // languages must be equal even at dependence 1.
    const Case cases[] = {
        {key(100, 1, 1, 1), key(100, 2), true},   // built without reading the language
        {key(100, 1, 1, 2), key(100, 2), false},  // building it read the language
        {key(100, 1, 2, 1), key(100, 2, 2), false}, {key(100, 1, 2, 1), key(100, 1, 2), true},
        {key(100, 1, 1, 1), key(200, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLExecTreeKeyTraits::Match(c.stored, c.wanted), c.match);
        // Only matching keys need equal hashes; keys that differ may still collide.
        if (c.match) {
            EXPECT_EQ(SQLExecTreeKeyTraits::Hash(c.stored), SQLExecTreeKeyTraits::Hash(c.wanted));
        }
    }
    // A different retry value alone prevents a match, and so does one different company-number
    // value below.
    SQLExecTreeKey retry = key(100, 1);
    retry.retry = 1;
    EXPECT_FALSE(SQLExecTreeKeyTraits::Match(retry, key(100, 1)));
    SQLExecTreeKey values = key(100, 1);
    values.compnr_values = {5, 6};
    SQLExecTreeKey other = values;
    other.compnr_values = {5, 7};
    EXPECT_FALSE(SQLExecTreeKeyTraits::Match(values, other));
    EXPECT_TRUE(SQLExecTreeKeyTraits::Match(values, values));
}

TEST(SQLExecTreeKey, HashesTheLittleEndianBytesAsTheCrc32OfThem) {
    SQLExecTreeKey plain = key(1, 7);
    plain.compnr_values = {3};
    // retry 0, company 1, then the one company-number value; the language is left out.
    const std::string bytes("\0\0\0\0\1\0\0\0\3\0\0\0", 12);
    EXPECT_EQ(SQLExecTreeKeyTraits::Hash(plain), sql_hash_string_crc32(bytes));
    // With the language in use, its 7 takes the four bytes after the company number. The explicit
    // length of 12 keeps the zero bytes in the string.
    SQLExecTreeKey language = key(1, 7, SQLExecTreeKey::kLanguageUsed);
    EXPECT_EQ(SQLExecTreeKeyTraits::Hash(language), sql_hash_string_crc32(std::string("\0\0\0\0\1\0\0\0\7\0\0\0", 12)));
    // Up to many company-number parameters, past the bytes that a key is hashed in without an allocation.
    for (int32_t values = 0; values <= 12; ++values) {
        // Company -1 gives four FF bytes. The language runs from 300 to 312, which is 0x012C to
        // 0x0138, so its second byte is 1 throughout.
        SQLExecTreeKey many = key(-1, 300 + values, SQLExecTreeKey::kLanguageUsed);
        std::string expected("\0\0\0\0\xFF\xFF\xFF\xFF", 8);
        expected += std::string{static_cast<char>(300 + values), 1, 0, 0};
        for (int32_t value = 0; value < values; ++value) {
            // Multiplying by 257 puts the value in both low bytes: 3 becomes 771, or 0x0303,
            // hashed as 3, 3, 0, 0.
            many.compnr_values.push_back(value * 257);
            expected += std::string{static_cast<char>(value * 257), static_cast<char>(value), 0, 0};
        }
        EXPECT_EQ(SQLExecTreeKeyTraits::Hash(many), sql_hash_string_crc32(expected)) << values << " values";
    }
}

TEST(Recycler, KeepsItsBucketsAtLeastTwiceItsCapacityAndReusesTheOldestEntry) {
    // Twice 330 is 660, which 769 covers; twice 5 is 10, which 13 covers.
    EXPECT_EQ(Recycler<std::string>(330).BucketCount(), 769);
    Recycler<std::string, SQLExecTreeKey, SQLExecTreeKeyTraits> trees(5);
    EXPECT_EQ(trees.BucketCount(), 13);
    // Six inserts into room for five, so the sixth pushes out the oldest, company 0.
    for (int32_t compnr = 0; compnr < 6; ++compnr)
        trees.Insert(key(compnr, -1, 1, 1), std::make_unique<std::string>(std::to_string(compnr)));
    EXPECT_EQ(trees.Count(), 5);
    EXPECT_THROW(trees.Take(key(0, -1)), RecyclerExNotExists);
    // Take removes the entry it returns, which is why the count ends at 0.
    for (int32_t compnr = 5; compnr >= 1; --compnr) EXPECT_EQ(*trees.Take(key(compnr, -1)), std::to_string(compnr));
    EXPECT_EQ(trees.Count(), 0);
    // The failed Take for company 0 counts as a lookup but not as a hit.
    EXPECT_EQ(trees.Lookups(), 6);
    EXPECT_EQ(trees.Hits(), 5);
}

}  // namespace
}  // namespace tarv
