/*
 * Checks the order that sort keys give to single values, to array elements and to whole rows.
 * sql_compare_key compares one pair under one key; sql_compare_rows goes through the keys until
 * one decides, and takes rows either as values or as pointers to values. Results are -1, 0 or 1,
 * with NULL placed first or last before a descending key reverses the outcome. The tests that
 * compare texts set up a TextEnvironment first.
 */
#include "sql/wire/sort_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/support/text_environment.h"

namespace tarv {
namespace {

// The number is set before the NULL, so a NULL made here has a type and was given a number that
// comparisons must ignore.
SQLValueStore integer(int32_t number, bool null = false) {
    SQLValueStore store;
    store.SetInteger(number);
    if (null) store.SetNull();
    return store;
}

// An empty string in the list stands for a NULL element, so these arrays cannot hold an empty text
// that is not NULL.
SQLValueStore texts(std::initializer_list<const char*> elements) {
    SQLValueStore store;
    store.SetArray(static_cast<int32_t>(elements.size()));
    int32_t i = 0;
    for (const char* text : elements) {
        SQLValueStore& element = store.GetElement(i++);
        element.SetMLString("en   ", text, static_cast<int32_t>(std::strlen(text)));
        if (*text == '\0') element.SetNull();
    }
    return store;
}

TEST(SortKeys, PlaceNullByTheNullOrderBeforeTheDirection) {
    const SQLValueStore null = integer(0, true);
    const SQLValueStore five = integer(5);
    EXPECT_EQ(sql_compare_key(null, null, {}, kNullsLast), 0);
    EXPECT_EQ(sql_compare_key(null, five, {}, kNullsFirst), -1);
    // kNullsFirst alone gives -1; the descending key reverses it to 1, so the NULL ends up behind
    // five.
    EXPECT_EQ(sql_compare_key(null, five, {.descending = true}, kNullsFirst), 1);
    EXPECT_EQ(sql_compare_key(null, five, {}, kNullsLast), 1);
    EXPECT_EQ(sql_compare_key(five, null, {.descending = true}, kNullsLast), 1);
    EXPECT_EQ(sql_compare_key(integer(4), five, {.descending = true}, kNullsLast), 1);
}

TEST(SortKeys, LetTheNextKeyDecideTies) {
    // Row values are matched to keys by position, not by the column number: the rows hold two
    // values although the first key names column 3. The first pair ties at 1, then 2 against 3
    // under the descending key gives 1.
    const SQLSortKeys spec{.keys = {{.column = 3}, {.column = 1, .descending = true}}};
    const std::vector<SQLValueStore> a{integer(1), integer(2)};
    const std::vector<SQLValueStore> b{integer(1), integer(3)};
    EXPECT_EQ(sql_compare_rows(a, b, spec), 1);
    EXPECT_EQ(sql_compare_rows(a, a, spec), 0);
    // Without keys nothing can decide, so differing rows count as equal.
    EXPECT_EQ(sql_compare_rows(a, b, SQLSortKeys{}), 0);
    const std::vector<const SQLValueStore*> pa{&a[0], &a[1]}, pb{&b[0], &b[1]};
    EXPECT_EQ(sql_compare_rows(pb, pa, spec), -1);
}

TEST(SortKeys, RowsOrderIntegersAsTheirKeysDo) {
    // The NULL is built on 0 and stands beside a real 0, so a comparison that looked at the number
    // alone would wrongly call them equal.
    const SQLValueStore values[] = {integer(0, true), integer(INT32_MIN), integer(-1),
                                    integer(0),       integer(7),         integer(INT32_MAX)};
    for (const bool descending : {false, true}) {
        for (const int32_t null_order : {kNullsFirst, kNullsLast}) {
            const SQLSortKeys spec{.keys = {{.descending = descending}}, .null_order = null_order};
            for (const SQLValueStore& a : values) {
                for (const SQLValueStore& b : values) {
                    const int expected = sql_compare_key(a, b, spec.keys[0], null_order);
                    EXPECT_EQ(sql_compare_rows(std::span(&a, 1), std::span(&b, 1), spec), expected);
                    const SQLValueStore* const pa = &a;
                    const SQLValueStore* const pb = &b;
                    EXPECT_EQ(sql_compare_rows(std::span(&pa, 1), std::span(&pb, 1), spec), expected);
                }
            }
        }
    }
    // A comparison by 32-bit subtraction would wrap here: INT32_MIN - INT32_MAX comes out as 1,
    // the wrong sign.
    EXPECT_EQ(sql_compare_key(integer(INT32_MIN), integer(INT32_MAX), {}, kNullsLast), -1);
}

TEST(SortKeys, CompareTheChosenElementOfArrays) {
    const test::TextEnvironment environment;
    // Elements count from 0, so this key looks at the second one. In the first comparison "a"
    // against "z" is therefore ignored, and "same" equals "same  " because trailing blanks do not
    // count.
    const SQLSortKey second{.element = 1};
    EXPECT_EQ(sql_compare_key(texts({"a", "same"}), texts({"z", "same  "}), second, kNullsLast), 0);
    EXPECT_EQ(sql_compare_key(texts({"a", "b"}), texts({"a", "c"}), second, kNullsLast), -1);
    EXPECT_EQ(sql_compare_key(texts({"a", ""}), texts({"a", "c"}), second, kNullsLast), 1);
    EXPECT_EQ(sql_compare_key(texts({"a", "c"}), texts({"a", ""}), second, kNullsLast), -1);
    EXPECT_EQ(sql_compare_key(texts({"a", ""}), texts({"a", "c"}), second, kNullsFirst), -1);
    EXPECT_EQ(sql_compare_key(texts({"a", ""}), texts({"a", ""}), second, kNullsLast), 0);
}

TEST(SortKeys, CompareAnArrayElementWithAValueThatIsNoArray) {
    const test::TextEnvironment environment;
    SQLValueStore plain;
    plain.SetString("bb", 2);
    SQLValueStore multi;
    multi.SetMLString("nl   ", "bb", 2);
    SQLValueStore null_text;
    null_text.SetString("zz", 2);
    null_text.SetNull();
    const SQLSortKey second{.element = 1};
    // A value that is no array is compared as a whole, whatever element the key names, and both
    // kinds of string must behave alike.
    for (const SQLValueStore* whole : {&plain, &multi}) {
        EXPECT_EQ(sql_compare_key(texts({"z", "a"}), *whole, second, kNullsLast), -1);
        EXPECT_EQ(sql_compare_key(*whole, texts({"a", "c"}), second, kNullsLast), -1);
        EXPECT_EQ(sql_compare_key(texts({"a", "bb "}), *whole, second, kNullsLast), 0);
        EXPECT_EQ(sql_compare_key(texts({"a", ""}), *whole, second, kNullsLast), 1) << "a NULL element is NULL";
        EXPECT_EQ(sql_compare_key(*whole, texts({"a", ""}), second, kNullsFirst), 1);
    }
    // The text "zz" under the NULL plays no part: the NULL sorts last because of the null order.
    EXPECT_EQ(sql_compare_key(texts({"a", "b"}), null_text, second, kNullsLast), -1);
    EXPECT_EQ(sql_compare_key(null_text, texts({"a", ""}), second, kNullsLast), 0);
    EXPECT_EQ(sql_compare_key(multi, plain, {}, kNullsLast), 0) << "a multi-language string by its text";
}

TEST(SortKeys, GiveAConsistentOrderToASort) {
    const test::TextEnvironment environment;
    std::vector<std::vector<SQLValueStore>> rows;
    for (int32_t i = 0; i < 200; ++i) {
        SQLValueStore text;
        // Seven letters with zero to two trailing blanks give many ties for the second key. Row 7
        // is "a " with 2 and row 21 is "a" with 1; the texts are equal, so the descending number
        // puts row 7 first.
        text.SetString(std::string(1, static_cast<char>('a' + i % 7)) + std::string(static_cast<size_t>(i % 3), ' '));
        if (i % 11 == 0) text.SetNull();
        rows.push_back({text, integer(i % 5, i % 13 == 0)});
    }
    const SQLSortKeys spec{.keys = {{}, {.descending = true}}};
    std::ranges::stable_sort(rows, [&](const auto& a, const auto& b) { return sql_compare_rows(a, b, spec) < 0; });
    for (size_t i = 1; i < rows.size(); ++i) ASSERT_LE(sql_compare_rows(rows[i - 1], rows[i], spec), 0) << i;
    // spec names no null order, so this also pins the default: NULL texts go to the end.
    EXPECT_TRUE(rows.back()[0].IsNull());
}

}  // namespace
}  // namespace tarv
