/*
 * Checks SQLSortedBuffer, a container of key and value handles ordered by a comparison callback,
 * and the iterator that walks it. Numbers supplies the callback and counts its calls, so the tests
 * can limit the work as well as check the order. The expected order of equal keys comes from
 * inserted_into_array, a plain model that the buffer must match, and values_in_order reads the
 * buffer from first to last. A buffer refuses equal keys unless AllowDuplicates is called, which
 * the tests do before the first insertion.
 */
#include "sql/exec/rowsource/sorted_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tarv {
namespace {

/// Keys are numbers, compared by their value; the calls are counted.
struct Numbers {
    int calls = 0;
    // Gets the Numbers object back through self, the pointer given to the buffer's constructor.
    // Only datum is compared, so a search for {1, key} finds an entry stored as {0, key}.
    static int compare(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* self) {
        ++static_cast<Numbers*>(self)->calls;
        return key.datum < entry.key.datum ? -1 : (key.datum > entry.key.datum ? 1 : 0);
    }
};

/// The binary insertion into a sorted array that the order of ties is defined by.
std::vector<SQLSortedEntry> inserted_into_array(const std::vector<SQLSortedEntry>& arrivals) {
    std::vector<SQLSortedEntry> array;
    for (const SQLSortedEntry& entry : arrivals) {
        // The loop leaves middle at the place to insert. In an empty array that is 0; without a
        // match low and high meet, and middle equals both.
        size_t low = 0, high = array.size(), middle = high / 2;
        while (low < high) {
            const int64_t c = entry.key.datum - array[middle].key.datum;
            // Stopping at the first equal entry puts the new one directly before it, wherever in
            // the run of ties the search happened to land. This is what makes the order of ties
            // depend on the array's size.
            if (c == 0) break;
            if (c < 0) {
                high = middle;
            } else {
                low = middle + 1;
            }
            middle = (low + high) / 2;
        }
        array.insert(array.begin() + static_cast<std::ptrdiff_t>(middle), entry);
    }
    return array;
}

// Walks the whole buffer and returns the values, not the keys, so that entries with equal keys can
// be told apart. Each use also checks that a cursor past the end reports position -1.
std::vector<int64_t> values_in_order(SQLSortedBuffer& buffer) {
    std::vector<int64_t> values;
    SQLSortedBufferIterator cursor(buffer);
    for (bool more = cursor.First(); more; more = cursor.Next()) values.push_back(cursor.Value().datum);
    EXPECT_EQ(cursor.Position(), -1);
    return values;
}

TEST(SortedBuffer, EqualKeysStandWhereABinaryInsertionPutsThem) {
    {
        Numbers numbers;
        SQLSortedBuffer buffer(&Numbers::compare, &numbers);
        buffer.AllowDuplicates();
        for (int64_t row = 1; row <= 3; ++row) buffer.Insert({0, 7}, {0, row});
        EXPECT_EQ(values_in_order(buffer), (std::vector<int64_t>{2, 3, 1}));
    }
    std::mt19937 random(5);
    // One distinct key makes all rows tie, while 5000 keys for 17 rows leave few ties or none.
    // Between them both the order of keys and the order of ties are compared with the model.
    for (const int distinct : {1, 3, 50, 5000}) {
        for (const int count : {2, 17, 1000, 4000}) {
            Numbers numbers;
            SQLSortedBuffer buffer(&Numbers::compare, &numbers);
            buffer.AllowDuplicates();
            std::vector<SQLSortedEntry> arrivals;
            for (int i = 0; i < count; ++i) {
                // The value is the arrival number, so a comparison of values shows exactly which
                // of several equal entries stands where.
                arrivals.push_back({{0, static_cast<int64_t>(random() % distinct)}, {0, i}});
                buffer.Insert(arrivals.back().key, arrivals.back().value);
                // Reading in between orders what has arrived so far; the later ones still find their places.
                if (i == count / 3) values_in_order(buffer);
            }
            std::vector<int64_t> expected;
            for (const SQLSortedEntry& entry : inserted_into_array(arrivals)) expected.push_back(entry.value.datum);
            EXPECT_EQ(values_in_order(buffer), expected) << distinct << " keys, " << count << " rows";
            EXPECT_EQ(buffer.Count(), count);
        }
    }
}

TEST(SortedBuffer, FindMeetsTheEntryThatABinarySearchMeets) {
    Numbers numbers;
    SQLSortedBuffer buffer(&Numbers::compare, &numbers);
    buffer.AllowDuplicates();
    std::vector<SQLSortedEntry> arrivals;
    for (int64_t i = 0; i < 40; ++i) {
        // Ten entries for each of the keys 0 to 3, with the arrival number as value.
        arrivals.push_back({{0, i % 4}, {0, i}});
        buffer.Insert(arrivals.back().key, arrivals.back().value);
    }
    const std::vector<SQLSortedEntry> array = inserted_into_array(arrivals);
    for (int64_t key = 0; key < 4; ++key) {
        size_t low = 0, high = array.size(), middle = high / 2;
        // Has no end for a missing key, so it may be used only with the keys 0 to 3 that were
        // inserted. It stops at the first equal entry it meets, which need not be the first of its
        // run.
        while (array[middle].key.datum != key) {
            if (key < array[middle].key.datum) {
                high = middle;
            } else {
                low = middle + 1;
            }
            middle = (low + high) / 2;
        }
        EXPECT_EQ(buffer.Find({0, key})->datum, array[middle].value.datum);
        EXPECT_EQ(buffer.Search({0, key}), buffer.Find({0, key}));
    }
    // For a missing key Find throws, whereas Search answers with a null pointer.
    EXPECT_THROW(buffer.Find({0, 9}), SLExNotExists);
    EXPECT_EQ(buffer.Search({0, 9}), nullptr);
}

TEST(SortedBuffer, WithoutDuplicatesAKeyIsThereOnce) {
    Numbers numbers;
    SQLSortedBuffer buffer(&Numbers::compare, &numbers);
    EXPECT_THROW(buffer.Find({0, 1}), SLExNotExists);
    // An empty buffer answers without calling the comparison at all.
    EXPECT_EQ(numbers.calls, 0);
    SQLSortedBufferIterator empty(buffer);
    EXPECT_FALSE(empty.First());
    EXPECT_EQ(empty.Position(), -1);

    for (const int64_t key : {5, 1, 9, 3}) buffer.Insert({0, key}, {0, key * 10});
    // The refused insertion leaves the buffer as it was: the count stays 4 and the value of key 9
    // stays 90.
    EXPECT_THROW(buffer.Insert({0, 9}, {0, 0}), SLExDuplicate);
    EXPECT_EQ(buffer.Count(), 4);
    EXPECT_EQ(values_in_order(buffer), (std::vector<int64_t>{10, 30, 50, 90}));
    // Find points into the buffer, so a write through the pointer changes the stored value.
    buffer.Find({0, 3})->datum = 33;
    EXPECT_EQ(buffer.Find({0, 3})->datum, 33);

    EXPECT_EQ(buffer.Search({0, 3}), buffer.Find({0, 3}));
    EXPECT_EQ(buffer.Search({0, 4}), nullptr);

    buffer.Clear();
    EXPECT_THROW(buffer.Find({0, 5}), SLExNotExists);
    EXPECT_EQ(buffer.Search({0, 5}), nullptr);
    buffer.Insert({0, 2}, {0, 2});
    EXPECT_EQ(values_in_order(buffer), (std::vector<int64_t>{2}));
}

TEST(SortedBuffer, AKeyThatASearchMissedGoesInAtItsPlaceWithoutASecondSearch) {
    for (const bool duplicates : {false, true}) {
        Numbers numbers;
        SQLSortedBuffer buffer(&Numbers::compare, &numbers);
        if (duplicates) buffer.AllowDuplicates();
        std::mt19937 random(2);
        std::vector<int64_t> expected;
        // A search among duplicates puts what arrived in order first, so that case stays small.
        const int count = duplicates ? 400 : 20000;
        for (int i = 0; i < count; ++i) {
            // Keys come from a range a quarter of the count, so many searches hit. Only a miss
            // yields a place for InsertAt, hence the skip after a hit, and expected holds each key
            // once in both passes.
            const auto key = static_cast<int64_t>(random() % (count / 4));
            SQLSortedBuffer::Place place;
            if (const SQLBufferHandle* found = buffer.Search({1, key}, place)) {
                EXPECT_EQ(found->datum, key) << duplicates;
                continue;
            }
            const int searched = numbers.calls;
            // Uses the place at once, with no change to the buffer since the search that filled
            // it.
            buffer.InsertAt(place, {0, key}, {0, key});
            expected.push_back(key);
            // The tree only checks the place, with a few comparisons where a search takes a dozen; the sorted array
            // of duplicates merges later.
            if (!duplicates) {
                EXPECT_LE(numbers.calls - searched, 3);
            }
        }
        std::ranges::sort(expected);
        EXPECT_EQ(values_in_order(buffer), expected) << duplicates;
        EXPECT_EQ(buffer.Count(), static_cast<int32_t>(expected.size()));
    }
}

TEST(SortedBuffer, AdoptedEntriesAreReadAndSearchedInPlaceAndTakeInsertionsLater) {
    for (const bool duplicates : {false, true}) {
        Numbers numbers;
        SQLSortedBuffer buffer(&Numbers::compare, &numbers);
        if (duplicates) buffer.AllowDuplicates();
        buffer.Insert({0, 7}, {0, 7});
        std::vector<SQLSortedEntry> entries;
        // Adopt makes no comparison, as the count of 0 below shows, so the entries must already be
        // in ascending order. They replace what the buffer held: key 7 is gone and the count is 4.
        for (const int64_t key : {2, 4, 6, 8}) entries.push_back({{0, key}, {0, key}});
        buffer.Adopt(entries);
        EXPECT_EQ(numbers.calls, 0) << duplicates;
        EXPECT_EQ(buffer.Count(), 4);
        EXPECT_EQ(values_in_order(buffer), (std::vector<int64_t>{2, 4, 6, 8})) << duplicates;
        EXPECT_EQ(buffer.Find({1, 6})->datum, 6);
        EXPECT_EQ(buffer.Search({1, 5}), nullptr);

        SQLSortedBuffer::Place place;
        EXPECT_EQ(buffer.Search({1, 5}, place), nullptr);
        // The missed search for 5 gave the place between 4 and 6; key 1 then takes the ordinary
        // way to the front.
        buffer.InsertAt(place, {0, 5}, {0, 5});
        buffer.Insert({0, 1}, {0, 1});
        if (!duplicates) {
            EXPECT_THROW(buffer.Insert({0, 8}, {0, 0}), SLExDuplicate);
        }
        EXPECT_EQ(values_in_order(buffer), (std::vector<int64_t>{1, 2, 4, 5, 6, 8})) << duplicates;

        buffer.Adopt(entries);
        buffer.Clear();
        EXPECT_EQ(buffer.Count(), 0);
        SQLSortedBufferIterator cursor(buffer);
        EXPECT_FALSE(cursor.First());
        buffer.Insert({0, 3}, {0, 3});
        EXPECT_EQ(values_in_order(buffer), (std::vector<int64_t>{3})) << duplicates;
    }
}

TEST(SortedBuffer, ManyRowsNeedAboutOneSearchEach) {
    for (const bool duplicates : {false, true}) {
        Numbers numbers;
        SQLSortedBuffer buffer(&Numbers::compare, &numbers);
        if (duplicates) buffer.AllowDuplicates();
        std::mt19937 random(1);
        const int count = 100000;
        // In the pass without duplicates all 100000 draws must differ, since a repeated key makes
        // Insert throw. The fixed seed keeps the draws the same in every run.
        for (int i = 0; i < count; ++i) buffer.Insert({0, static_cast<int64_t>(random())}, {0, i});
        // Reading comes before the count is checked, because a buffer with duplicates may put off
        // part of its comparisons until then.
        values_in_order(buffer);
        // A binary search over n entries compares about log2(n) = 17 times.
        EXPECT_LT(numbers.calls, count * 22) << duplicates;
    }
}

}  // namespace
}  // namespace tarv
