#include "sql/base/skip_list.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace tarv {
namespace {

using IdList = SkipList<int32_t, std::shared_ptr<int>>;
using IdIterator = SkipListIterator<int32_t, std::shared_ptr<int>>;

std::vector<int32_t> keys_of(IdList& list) {
    std::vector<int32_t> keys;
    IdIterator at(list);
    for (bool more = at.First(); more; more = at.Next()) keys.push_back(at.GetKey());
    return keys;
}

TEST(SkipList, KeepsItsKeysInOrder) {
    IdList list;
    for (int32_t key : {5, 1, 3}) list.Insert(key, std::make_shared<int>(key * 10));
    EXPECT_EQ(keys_of(list), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(*list.Find(3), 30);
    EXPECT_THROW(list.Find(4), SkipListExNotExists);
    EXPECT_THROW(list.Remove(4), SkipListExNotExists);
}

TEST(SkipList, RefusesOrReplacesAnExistingKeyByItsFlags) {
    auto old_value = std::make_shared<int>(1);
    IdList refusing;
    refusing.Insert(4, old_value);
    EXPECT_THROW(refusing.Insert(4, std::make_shared<int>(2)), SkipListExDuplicate);
    EXPECT_EQ(old_value.use_count(), 2);

    IdList replacing(IdList::Compare([](int32_t a, int32_t b) { return a - b; }), kSkipListReplaces);
    replacing.Insert(4, old_value);
    replacing.Insert(4, std::make_shared<int>(2));
    EXPECT_EQ(old_value.use_count(), 2);  // the refusing list still holds it
    EXPECT_EQ(*replacing.Find(4), 2);

    IdList duplicates(IdList::Compare([](int32_t a, int32_t b) { return a - b; }), kSkipListDuplicates);
    duplicates.Insert(4, std::make_shared<int>(1));
    duplicates.Insert(4, std::make_shared<int>(2));
    IdIterator at(duplicates);
    ASSERT_TRUE(at.First());
    EXPECT_EQ(*at.GetValue(), 1);
    ASSERT_TRUE(at.Next());
    EXPECT_EQ(*at.GetValue(), 2);
    EXPECT_FALSE(at.Next());
}

TEST(SkipListIterator, ContinuesAfterItsEntryIsRemoved) {
    IdList list;
    for (int32_t key : {1, 3, 5}) list.Insert(key, std::make_shared<int>(key));
    {
        IdIterator at(list);
        at.First();
        at.Next();
        auto removed = list.Find(3);
        list.Remove(3);
        EXPECT_EQ(removed.use_count(), 2);  // the iterator keeps the entry alive
        ASSERT_TRUE(at.Next());
        EXPECT_EQ(at.GetKey(), 5);
        EXPECT_EQ(removed.use_count(), 1);
        EXPECT_EQ(list.Iterators().size(), 1u);
    }
    EXPECT_TRUE(list.Iterators().empty());

    for (const bool predecessor_first : {true, false}) {
        SCOPED_TRACE(predecessor_first ? "1 removed before 3" : "3 removed before 1");
        IdList both;
        for (int32_t key : {1, 3, 5}) both.Insert(key, std::make_shared<int>(key));
        auto three = both.Find(3);
        IdIterator at(both);
        at.First();
        at.Next();
        for (int32_t key : predecessor_first ? std::vector{1, 3} : std::vector{3, 1}) both.Remove(key);
        ASSERT_TRUE(at.Next());
        EXPECT_EQ(at.GetKey(), 5);
        EXPECT_EQ(three.use_count(), 1) << "node 3 was freed when the iterator left it";
        EXPECT_FALSE(at.Next());
    }

    IdList single;
    single.Insert(1, nullptr);
    IdIterator lone(single);
    lone.First();
    single.Remove(1);
    EXPECT_FALSE(lone.Next());
}

TEST(SkipListIterator, AgreesWithAnOrderedMapUnderRandomChanges) {
    std::mt19937 random(17);
    IdList list;
    std::map<int32_t, int> model;
    IdIterator at(list);
    bool standing = false;
    int32_t last = 0;
    for (int step = 0; step < 20000; ++step) {
        int32_t key = static_cast<int32_t>(random() % 200);
        switch (random() % 4) {
            case 0:
                if (model.emplace(key, key).second) list.Insert(key, std::make_shared<int>(key));
                break;
            case 1:
                if (model.erase(key) != 0) list.Remove(key);
                break;
            default: {
                auto expected = standing ? model.upper_bound(last) : model.begin();
                standing = standing ? at.Next() : at.First();
                if (!standing) {
                    ASSERT_EQ(expected, model.end()) << step;
                    break;
                }
                ASSERT_NE(expected, model.end()) << step;
                ASSERT_EQ(at.GetKey(), expected->first) << step;
                last = at.GetKey();
            }
        }
    }
    EXPECT_LE(list.Level(), kSkipListMaxLevel);
}

TEST(SkipList, LowersItsLevelWhenTheTopEmpties) {
    // The level after inserting keys 0..k is the highest level among them; removing the keys from the last back to
    // k + 1 must bring the level back to it.
    IdList list;
    std::vector<int32_t> level_with(2000);
    for (int32_t key = 0; key < 2000; ++key) {
        list.Insert(key, nullptr);
        level_with[static_cast<size_t>(key)] = list.Level();
    }
    EXPECT_GT(list.Level(), 2);
    for (int32_t key = 1999; key > 0; --key) {
        list.Remove(key);
        ASSERT_EQ(list.Level(), level_with[static_cast<size_t>(key - 1)]) << key;
    }
    list.Remove(0);
    EXPECT_EQ(list.Level(), 0);
    EXPECT_TRUE(list.Empty());
}

TEST(SkipList, DrawsLevelsWithAQuartersChanceEachStep) {
    std::vector<int> counts(kSkipListMaxLevel + 1);
    for (int i = 0; i < 100000; ++i) ++counts[static_cast<size_t>(SkipList<int32_t, int32_t>::RandomLevel())];
    EXPECT_NEAR(counts[0] / 100000.0, 0.75, 0.01);
    EXPECT_NEAR(counts[1] / 100000.0, 0.1875, 0.01);
}

TEST(SkipList, SplitMovesTheUpperEntriesAndTheIteratorsOnThemAndConcatenateTakesThemBack) {
    IdList list(IdList::Compare([](const int32_t& a, const int32_t& b) { return a < b ? -1 : (a > b ? 1 : 0); }),
                kSkipListReplaces);
    for (int32_t key = 0; key < 400; key += 2) list.Insert(key, std::make_shared<int>(key));
    IdIterator low(list);
    IdIterator high(list);
    ASSERT_TRUE(low.First());
    ASSERT_TRUE(high.First());
    while (high.GetKey() != 300) ASSERT_TRUE(high.Next());

    std::unique_ptr<IdList> upper = list.SplitFrom(201);
    EXPECT_EQ(upper->Flags(), kSkipListReplaces);
    EXPECT_EQ(list.Iterators().count(&low), 1u);
    EXPECT_EQ(upper->Iterators().count(&high), 1u) << "it stands on an entry that moved";
    EXPECT_EQ(keys_of(list).back(), 200);
    EXPECT_EQ(keys_of(*upper).front(), 202);
    EXPECT_FALSE(list.Contains(300));
    EXPECT_TRUE(upper->Contains(300));
    ASSERT_TRUE(high.Next());
    EXPECT_EQ(high.GetKey(), 302) << "the moved iterator walks on in its new list";

    upper->ChangeKeys([](int32_t key) { return key + 1000; });
    EXPECT_EQ(*upper->Find(1302), 302) << "the values stay with their keys";
    list.Concatenate(std::move(upper));
    EXPECT_EQ(list.Iterators().count(&high), 1u);
    std::vector<int32_t> expected;
    for (int32_t key = 0; key <= 200; key += 2) expected.push_back(key);
    for (int32_t key = 1202; key < 1400; key += 2) expected.push_back(key);
    EXPECT_EQ(keys_of(list), expected);
    for (int32_t key : expected) EXPECT_TRUE(list.Contains(key)) << key;
    list.Insert(201, std::make_shared<int>(201));
    list.Insert(2000, std::make_shared<int>(2000));
    EXPECT_TRUE(list.Contains(201));
    EXPECT_EQ(keys_of(list).back(), 2000);
}

}  // namespace
}  // namespace tarv
