#include "sql/exec/simplify_info.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "env/texts/data_languages.h"
#include "sql/base/logger.h"
#include "sql/support/sql_settings.h"

namespace tarv {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<std::pair<int32_t, LanguageUsage>> entries(ColumnUsageInfo& usage) {
    std::vector<std::pair<int32_t, LanguageUsage>> found;
    for (bool more = usage.First(); more; more = usage.Next()) found.emplace_back(usage.ColumnId(), usage.Usage());
    return found;
}

std::vector<int32_t> ids(ColumnUsageInfo& usage) {
    std::vector<int32_t> found;
    for (const auto& [id, _] : entries(usage)) found.push_back(id);
    return found;
}

template <class Print>
std::string printed(Print print) {
    test::set_sql_trace(kSQLTraceSimplify);
    CaptureStderr();
    print();
    std::string text = GetCapturedStderr();
    test::set_sql_trace(0);
    return text;
}

TEST(ColumnUsageInfo, AddingAColumnAgainMergesItsLanguagesAndKeepsItsIndicator) {
    ColumnUsageInfo usage;
    usage.Add(4, {.languages = 0b001, .langInd = 1});
    usage.Add(1, {.languages = 0b010, .langInd = 0});
    usage.Add(4, {.languages = 0b100, .langInd = 0});
    const auto found = entries(usage);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, 1);
    EXPECT_EQ(found[1].first, 4);
    EXPECT_EQ(found[1].second.languages, 0b101u);
    EXPECT_EQ(found[1].second.langInd, 1);
    EXPECT_EQ(usage.Languages(4), 0b101u) << "the indicator is no part of the answer";
    EXPECT_EQ(usage.Languages(2), 0u) << "a column that is not there";
    EXPECT_FALSE(usage.Contains(2));
}

TEST(ColumnUsageInfo, SplitMovesTheUpperIdsRenumberedAndMergeGivesThemBack) {
    struct Case {
        std::vector<int32_t> ids;
        int32_t at;
        std::vector<int32_t> kept;
        std::vector<int32_t> moved;
    };
    const Case cases[] = {
        {{0, 2, 3, 5}, 3, {0, 2}, {0, 2}},
        {{0, 2}, 3, {0, 2}, {}},
        {{1, 4}, 0, {}, {1, 4}},
        {{}, 2, {}, {}},
    };
    for (const Case& c : cases) {
        ColumnUsageInfo usage;
        for (int32_t id : c.ids) usage.Add(id, {.languages = uint64_t{1} << (id % 3), .langInd = id % 2});
        std::unique_ptr<ColumnUsageInfo> upper = usage.Split(c.at);
        EXPECT_EQ(ids(usage), c.kept) << "split at " << c.at;
        EXPECT_EQ(ids(*upper), c.moved) << "split at " << c.at;
        for (const auto& [id, language] : entries(*upper))
            EXPECT_EQ(language.languages, uint64_t{1} << ((id + c.at) % 3)) << "the value moves with its key";
        usage.Merge(c.at, std::move(upper));
        EXPECT_EQ(ids(usage), c.ids) << "merged at " << c.at;
    }
}

// Large maps have nodes on many levels; the lists must stay whole at each of them.
TEST(ColumnUsageInfo, SplitAndMergeKeepEveryLevelOfALargeMapWhole) {
    std::mt19937 random(26);
    for (int round = 0; round < 20; ++round) {
        ColumnUsageInfo usage;
        std::set<int32_t> all;
        for (int i = 0; i < 2000; ++i) {
            const auto id = static_cast<int32_t>(random() % 5000);
            all.insert(id);
            usage.Add(id, {.languages = 1, .langInd = 0});
        }
        const auto at = static_cast<int32_t>(random() % 5000);
        std::unique_ptr<ColumnUsageInfo> upper = usage.Split(at);
        std::vector<int32_t> below, above;
        for (int32_t id : all) (id < at ? below : above).push_back(id < at ? id : id - at);
        ASSERT_EQ(ids(usage), below);
        ASSERT_EQ(ids(*upper), above);
        for (int32_t id : above) ASSERT_TRUE(upper->Contains(id)) << id;
        if (at > 0) {
            usage.Add(at - 1, {.languages = 2, .langInd = 0});
            all.insert(at - 1);
        }
        upper->Add(0, {.languages = 2, .langInd = 0});
        all.insert(at);
        usage.Merge(at, std::move(upper));
        ASSERT_EQ(ids(usage), std::vector<int32_t>(all.begin(), all.end()));
        for (int32_t id : all) ASSERT_TRUE(usage.Contains(id)) << id;
        usage.Add(at + 5001, {.languages = 1, .langInd = 0});
        EXPECT_TRUE(usage.Contains(at + 5001)) << "the merged list takes new entries at its end";
    }
}

TEST(SQLRSSimplifyInfo, ARecordSplitOffForTheRightInputIsMergedBackAndAnswersLanguages) {
    SQLRSSimplifyInfo info;
    EXPECT_TRUE(info.Mapping().empty());
    for (int32_t id : {0, 3, 4}) info.Usage().Add(id, {.languages = 0b11, .langInd = 0});
    std::unique_ptr<SQLRSSimplifyInfo> right = info.Split(3);
    right->Mapping().push_back(7);
    EXPECT_EQ(ids(right->Usage()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(right->GetLanguages(1), 0b11u);
    EXPECT_EQ(info.GetLanguages(3), 0u);
    info.Merge(3, std::move(right));
    EXPECT_EQ(ids(info.Usage()), (std::vector<int32_t>{0, 3, 4}));
    EXPECT_TRUE(info.Mapping().empty()) << "the split-off record's mapping is not read";
}

TEST(SQLRSSimplifyInfo, PrintsItsUsageAndMappingOneLevelDeeper) {
    al_read_data_langs("en_US:b\nnl:a\nde:a\n");
    SQLRSSimplifyInfo info;
    info.Usage().Add(1, {.languages = sql_full_language_set(), .langInd = 0});
    info.Usage().Add(2, {.languages = 0b101, .langInd = 1});
    info.Usage().Add(5, {.languages = 0, .langInd = 0});
    info.Mapping() = {-1, 0};
    EXPECT_EQ(
        printed([&] { info.Print(); }),
        "SQLRSSimplifyInfo:\n   ColumnUsageInfo: 1:[*],2:[en_US,de   :langInd],5:[]\n   column id mapping: [-1,0]\n");
    SQLRSSimplifyInfo empty;
    EXPECT_EQ(printed([&] { empty.Print(); }), "SQLRSSimplifyInfo:\n   ColumnUsageInfo: \n")
        << "no mapping line for an empty mapping";
    al_read_data_langs("");
}

}  // namespace
}  // namespace tarv
