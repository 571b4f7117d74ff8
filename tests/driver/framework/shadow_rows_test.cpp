/*
 * Checks that the shadow table, which holds the texts of a base row in the further languages as
 * rows of their own, keeps in step with that row, and that the repair action finds and mends
 * differences. The tests send row actions through the driver, then read the stored shadow rows
 * straight from the test database, or damage them there first. A repair is a sequence of calls:
 * one without kRepairContinue starts it, and those with it go on until E_QDM_END_OF_FILE. The
 * expected lists compare by position, so the stored order counts too.
 */
#include "driver/framework/rows/shadow_repair.h"
#include "driver/framework/rows/statement.h"
#include "driver/framework/rows_test.h"
#include "env/texts/data_languages.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

class ShadowRows : public RowsTest {
protected:
    /// The indicator bytes '@', 'A' and 'B' stand for the three languages.
    std::string row(int32_t key, const char* en, const char* nl, const char* de) const {
        // The key takes bytes 0 to 3; three cells of 10 text bytes and 1 indicator follow, 3 * 11
        // = 33 bytes, with the indicators at 14, 25 and 36. A text of more than 10 characters
        // would shift the cells after it, as %-10s pads but does not cut.
        return row_of(dd, {key}).replace(4, 33, formatted("%-10s@%-10sA%-10sB", en, nl, de));
    }

    std::vector<std::string> shadow_rows() const {
        std::vector<std::string> texts;
        for (const auto& row : database->tables[dd.shadow->phys_name]) {
            // The language is stored blank-padded, so three characters of "nl   " include the
            // blank that parts it from the text: "nl een".
            texts.push_back(row.at("t__lang").substr(0, 3) + std::string(without_trailing_blanks(row.at("t_desc"))));
        }
        return texts;
    }

    int32_t repair(uint32_t mode, uint32_t group_size = 10) const {
        // The group size goes into the upper 16 bits and the mode into the lower: a size of 10
        // adds 0xA0000.
        return act(dd, kActionRepair, {}, group_size << 16 | mode);
    }

    dbs_dd& dd = load(describe("tccom001", {kKey, kTranslated}));
};

TEST_F(ShadowRows, FollowTheirRow) {
    const std::string first = row(1, "one", "een", "eins");
    ASSERT_EQ(act(dd, kActionInsert, first), 0);
    ASSERT_EQ(act(dd, kActionInsert, row(2, "two", "twee", "zwei"), kIgnoreDuplicate), 0);
    EXPECT_EQ(read(dd, 1).row, first);

    std::string second = row(1, "one", "EEN", "eins");
    // Offset 36 is the last indicator, and 0xc2 is 'B' with its high bit set. The text stays
    // "eins", in the shadow row too, while the mark must come back when the row is read.
    second[4 + 32] = '\xc2';  // the German text is yet to be translated
    EXPECT_EQ(update(dd, first, second), 0);
    EXPECT_EQ(read(dd, 1).row, second);
    EXPECT_THAT(shadow_rows(), ElementsAre("nl EEN", "de eins", "nl twee", "de zwei"));

    EXPECT_EQ(act(dd, kActionDelete, second), 0);
    EXPECT_THAT(shadow_rows(), ElementsAre("nl twee", "de zwei"));
    // Row 2 still has its two shadow rows here, so the clearing has something to take along.
    EXPECT_EQ(act(dd, kActionClearTable, {}), 0);
    EXPECT_THAT(shadow_rows(), IsEmpty());
}

TEST_F(ShadowRows, AStatementOfTheFirstLanguageMarksTheOthersAbsent) {
    ASSERT_EQ(act(dd, kActionInsert, row(1, "one", "een", "eins")), 0);
    dbs_stmt statement{.options = kStmtListedWhere | kStmtOneRow, .where_cols = {&dd.columns[0]}};
    ASSERT_TRUE(dbs_stmt_open(cursor_of(dd).table, statement));
    const std::string key = row_of(dd, {1});
    ASSERT_TRUE(dbs_stmt_execute(statement, key.data(), nullptr, 0));
    std::string fetched(dd.row_len_server, ' ');
    ASSERT_TRUE(dbs_stmt_fetch(statement, fetched.data()));
    // The base language fills its 11 bytes; the other two cells, 22 bytes of text and indicator
    // alike, come back as 0xff.
    EXPECT_EQ(fetched.substr(4, 33), "one       @" + std::string(22, '\xff'));
    EXPECT_TRUE(dbs_stmt_close(statement));
}

TEST_F(ShadowRows, ARepairReportsFirstAndMendsWhenAsked) {
    ASSERT_EQ(act(dd, kActionInsert, row(1, "one", "een", "eins")), 0);
    ASSERT_EQ(act(dd, kActionInsert, row(2, "two", "twee", "zwei")), 0);
    // Relabelling the German row of key 2 makes two differences at once: a language too many and
    // one too few.
    database->tables[dd.shadow->phys_name].back()["t__lang"] = "fr   ";
    // No repair has been started yet, so there is none to continue.
    EXPECT_EQ(repair(kRepairCompare | kRepairContinue), E_QDM_ILLEGAL_STATE);

    // The pattern has to match the whole summary, so nothing follows the dash in this first group
    // of one row. The differences of row 2 come up in the call that continues.
    EXPECT_EQ(repair(kRepairCompare, 1), E_QDM_REFERENCE);
    EXPECT_THAT(detail().extra, testing::MatchesRegex("1 {10}[A-Za-z0-9+/]{22} -"));
    EXPECT_EQ(repair(kRepairCompare | kRepairContinue), E_QDM_REFERENCE);
    EXPECT_THAT(detail().extra, testing::EndsWith("- del unknown [fr   ] add missing [de   ]"));
    EXPECT_EQ(shadow_rows().back(), "fr zwei");

    EXPECT_EQ(repair(kRepairCompare | kRepairApply), E_QDM_REFERENCE);
    EXPECT_EQ(repair(kRepairCompare | kRepairApply | kRepairContinue), E_QDM_END_OF_FILE);
    // The new German row takes the base text "two", because "zwei" went with the row that was
    // deleted.
    EXPECT_THAT(shadow_rows(), ElementsAre("nl een", "de eins", "nl twee", "de two"));
}

TEST_F(ShadowRows, ALanguageBeingAddedFollowsTheBaseAndOneBeingDeletedIsLeftOut) {
    // The row keeps its three cells, so fr has none of its own and is filled from the base text.
    al_read_data_langs("en   :b\nnl   :a\nde   :a\nfr   :+\nes   :-\n");
    const std::string first = row(1, "one", "een", "eins");
    ASSERT_EQ(act(dd, kActionInsert, first), 0);
    EXPECT_THAT(shadow_rows(), ElementsAre("nl een", "de eins", "fr one"));
    const std::string second = row(1, "one", "EEN", "eins");
    ASSERT_EQ(update(dd, first, second), 0);
    const std::string third = row(1, "ONE", "EEN", "eins");
    ASSERT_EQ(update(dd, second, third), 0);
    EXPECT_THAT(shadow_rows(), ElementsAre("nl EEN", "de eins", "fr ONE"));

    // Copies the fr row and relabels the copy, which leaves a row in the language being deleted.
    database->tables[dd.shadow->phys_name].push_back(database->tables[dd.shadow->phys_name].back());
    database->tables[dd.shadow->phys_name].back()["t__lang"] = "es   ";
    EXPECT_EQ(repair(kRepairCompare | kRepairApply), E_QDM_REFERENCE);
    EXPECT_THAT(detail().extra, testing::StartsWith("0 "));
    EXPECT_THAT(detail().extra, testing::EndsWith("- delete data language [es   ] add data language [fr   ]"));
    EXPECT_THAT(shadow_rows(), ElementsAre("nl EEN", "de eins", "fr ONE"));

    database->tables[dd.shadow->phys_name].pop_back();
    // The first call settled the languages as a whole; this one goes through the rows and finds
    // the fr row that was just taken away.
    EXPECT_EQ(repair(kRepairCompare | kRepairApply | kRepairContinue), E_QDM_REFERENCE);
    EXPECT_THAT(detail().extra, testing::EndsWith("- add [fr   ]"));
    EXPECT_EQ(repair(kRepairCompare | kRepairApply | kRepairContinue), E_QDM_END_OF_FILE);
    EXPECT_THAT(shadow_rows(), ElementsAre("nl EEN", "de eins", "fr ONE"));

    database->tables[dd.shadow->phys_name].pop_back();
    EXPECT_EQ(update(dd, third, row(1, "uno", "EEN", "eins")), 0);
    EXPECT_THAT(shadow_rows(), ElementsAre("nl EEN", "de eins")) << "an update makes no row for a language being added";
}

TEST_F(ShadowRows, ALockedRowIsSkippedAndALongSummaryIsCut) {
    ASSERT_EQ(act(dd, kActionInsert, row(1, "one", "een", "eins")), 0);
    auto& shadow = database->tables[dd.shadow->phys_name];
    shadow.pop_back();
    EXPECT_EQ(repair(kRepairCompare, 0), E_QDM_REFERENCE);
    database->broken_tables[dd.phys_name] = E_QDM_LOCKED;
    // The base row cannot be locked, so its difference is reported but not mended, and the lone nl
    // row stays alone.
    EXPECT_EQ(repair(kRepairCompare | kRepairApply | kRepairContinue), E_QDM_REFERENCE);
    EXPECT_THAT(detail().extra, testing::EndsWith("- add missing [de   ] skip record because LOCKED"));
    EXPECT_EQ(shadow.size(), 1u);
    database->broken_tables.clear();

    for (int i = 0; i < 120; ++i) {
        shadow.push_back(shadow.front());
        // The trailing blank makes the code five characters long, like "de   ".
        shadow.back()["t__lang"] = formatted("u%03d ", i);
    }
    EXPECT_EQ(repair(kRepairCompare, 0), E_QDM_REFERENCE);
    EXPECT_EQ(repair(kRepairCompare | kRepairContinue), E_QDM_REFERENCE);
    const std::string& extra = detail().extra;
    // Of the 120 unknown languages, u000 to u095 fit, which is 96. The missing German row, listed
    // after the unknown ones, falls behind the cut.
    EXPECT_THAT(extra, testing::EndsWith(" del unknown [u095 ]...[truncated]")) << "full to the byte";
}

}  // namespace
}  // namespace tarv::driver::test
