/*
 * Checks what the driver answers to an AlterTableRequest and which statements it passes to the
 * database layer. A test describes an old and a new form of tccom001, loads both and sends a row
 * of initial values for added columns. The new form must be loaded under new_version_name, because
 * the request names only the old table. The calls recorded by layer then show the order of the
 * changes, or that there were none.
 */
#include "driver/framework/driver_test.h"

namespace tarv::driver::test {
namespace {

class AlterTable : public DriverTest {
protected:
    // Filling the row with 'i' makes initial values recognisable in the recorded calls. A wrong
    // retval is reported without stopping, so the result is returned then too.
    AlterResult alter(const TableDescription& from, TableDescription to, AlterTableMode mode = kAlterAtomic) {
        to.table = new_version_name(from.table);
        load(from);
        const std::string initial_row(load(to).row_len, 'i');
        const AlterTableAnswer answer = call(AlterTableRequest{from.table, 100, mode, s_id, initial_row});
        EXPECT_EQ(answer.retval, 0);
        return static_cast<AlterResult>(answer.result);
    }

    static TableDescription with(std::vector<ColumnSpec> columns) {
        // The key takes position 0, so index part {1} means the first column passed in.
        columns.insert(columns.begin(), kKey);
        return describe("tccom001", columns);
    }
};

TEST_F(AlterTable, AsksForBothVersions) {
    const AlterTableAnswer answer = call(AlterTableRequest{"tccom001", 100, kAlterCheck, s_id, ""});
    EXPECT_EQ(answer.retval, 513);
    EXPECT_THAT(answer.missing, ElementsAre(dd_missing_entry{"tccom001", 100}, dd_missing_entry{"Tccom001", 100}));
}

TEST_F(AlterTable, RefusesAnUnknownModeWithoutChangingAnything) {
    const TableDescription from = with({{"gone", QDM_LONG}});
    TableDescription to = with({});
    // With both forms loaded, the refusal cannot come from a missing description.
    load(from);
    to.table = new_version_name(from.table);
    const std::string initial_row(load(to).row_len, 'i');
    for (const int32_t mode : {0, 4}) {
        const AlterTableAnswer answer = call(AlterTableRequest{from.table, 100, mode, s_id, initial_row});
        EXPECT_EQ(answer.retval, E_QDM_BAD_ARGUMENT);
        EXPECT_EQ(answer.result, static_cast<int32_t>(AlterResult::kError));
    }
    EXPECT_THAT(layer->take_calls(), IsEmpty());
}

TEST_F(AlterTable, ListsWhatDiffers) {
    TableDescription from = with({{"gone", QDM_LONG}, {"text", QDM_STRING, 300}});
    // Position 1 is gone in the old form and new in the other, so index 2 is rebuilt. Size 300
    // splits into 254+46 and 600 into 254+254+92: part 1 stays, part 2 grows, part 3 is added
    // empty.
    from.indexes.push_back({2, 1, 1, {1}});
    TableDescription to = with({{"new", QDM_STRING, 2}, {"text", QDM_STRING, 600}});
    to.indexes.push_back({2, 1, 1, {1}});
    EXPECT_EQ(alter(from, to), AlterResult::kOk);
    EXPECT_THAT(layer->take_calls(), ElementsAre("drop index 2", "drop t_gone", "modify t_text_2", "add t_new 'ii'",
                                                 "add t_text_3 ''", "add index 2"));
}

TEST_F(AlterTable, DecidesSomeChangesWithoutTheDatabase) {
    const ColumnSpec text{"text", QDM_STRING, 10};
    EXPECT_EQ(alter(with({text}), with({text})), AlterResult::kOkNoAction);
    // Size 300 needs two parts, so t_text itself could not stay.
    EXPECT_EQ(alter(with({text}), with({{"text", QDM_STRING, 300}})), AlterResult::kNotPossible);
    EXPECT_EQ(alter(with({text}), with({text, {"pict", QDM_BLOB, 49}})), AlterResult::kNotPossible);
    EXPECT_EQ(alter(with({text, kTranslated}), with({text})), AlterResult::kNotPossible);
    EXPECT_THAT(layer->take_calls(), IsEmpty());
}

TEST_F(AlterTable, RefusesTextThatWouldChangeItsEncodingOrStartCutInTwo) {
    EXPECT_EQ(alter(with({{"text", QDM_STRING, 8}}), with({{"text", QDM_MBSTRING, 8}})), AlterResult::kNotPossible);

    const TableDescription from = with({});
    TableDescription to = with({{"mb", QDM_MBSTRING, 4}});
    to.table = new_version_name(from.table);
    load(from);
    const dbs_dd& dd = load(to);
    const size_t offset = dbs_dd_find_column(dd, "mb")->offset;
    std::string initial_row(dd.row_len, ' ');
    const auto answer_with = [&](std::string_view value) {
        // The value must be four bytes long, or later columns would shift.
        initial_row.replace(offset, 4, value);
        return static_cast<AlterResult>(
            call(AlterTableRequest{from.table, 100, kAlterCheck, s_id, initial_row}).result);
    };
    // The character led by \x9b takes four bytes, and after "ab" only two are left.
    EXPECT_EQ(answer_with("ab\x9b\x01"), AlterResult::kNotPossible) << "a character that the value cuts off";
    EXPECT_EQ(answer_with("\x9b\x01\x02\x03"), AlterResult::kOk);
    EXPECT_THAT(layer->take_calls(), ElementsAre("add t_mb '\x9b\x01\x02\x03'"));
}

TEST_F(AlterTable, TheShadowTableFollowsOrTheChangeFails) {
    const TableDescription from = with({kTranslated});
    const TableDescription to = with({kTranslated, {"more", QDM_STRING, 2, kColumnMultiLanguage, 3}});
    EXPECT_EQ(alter(from, to, kAlterCheck), AlterResult::kNotAtomic);
    EXPECT_THAT(layer->take_calls(),
                ElementsAre("add t__more 'en'", "add t_more 'ii'", "add t__more 'und'", "add t_more 'ii'"));
    // The same change fails as a whole once the shadow table refuses its part.
    layer->shadow_alter_result = AlterResult::kNotPossible;
    EXPECT_EQ(alter(from, to, kAlterCheck), AlterResult::kNotPossible);
}

}  // namespace
}  // namespace tarv::driver::test
