/*
 * Checks how writes to a parent table and to the child table that refers to it affect each other:
 * counters kept in the parent, refusals, cascades and blanked references. Most tests call define()
 * with a delete rule and an update rule, send row requests with the checking flags, and compare
 * the return value, the error detail and the stored rows. To reach states that requests would not
 * allow, they reach past the driver and erase rows in `database->tables` or make a table answer
 * with an error through `database->broken_tables`.
 */
#include "driver/framework/rows/child_rows.h"
#include "driver/framework/rows_test.h"

namespace tarv::driver::test {
namespace {

using enum ReferenceAction;

// Asks for both directions: a child's write looks after its parents, and a parent's write looks
// after its children. The parents of define() are inserted without it.
constexpr uint32_t kChecked = kDriverChecksParents | kDriverChecksChildren;

class References : public RowsTest {
protected:
    /// Parents 1 and 2, and a table whose columns "a" and "b" both refer to them when they are filled.
    void define(ReferenceAction on_delete, ReferenceAction on_update) {
        // One word holds the whole rule: the flag that lets an empty column (0) pass without a
        // parent, and the two actions, each shifted to its own place.
        const ReferenceMode mode{static_cast<uint16_t>(ReferenceMode::kCheckedWhenFilled |
                                                       static_cast<int>(on_delete) << ReferenceMode::kDeleteShift |
                                                       static_cast<int>(on_update) << ReferenceMode::kUpdateShift)};
        TableDescription parents = describe("tccom001", {kKey});
        TableDescription children = describe("tccom002", {kKey, {"a", QDM_LONG}, {"b", QDM_LONG}});
        parents.counters = TableDescription::kDeleteCounterUsed | TableDescription::kUpdateCounterUsed;
        // A reference is described on both sides, incoming at the parent and outgoing at the
        // child, with the same mode; the checks start from either end.
        for (const char* column : {"tccom002.a", "tccom002.b"}) {
            parents.references_in.push_back({column, mode});
            children.references_out.push_back({column, "tccom001.key", mode});
        }
        parent = &load(parents);
        child = &load(children);
        for (const int32_t key : {1, 2}) ASSERT_EQ(act(*parent, kActionInsert, parent_row(key)), 0);
    }

    std::string parent_row(int32_t key) const { return row_of(*parent, {key}); }
    std::string child_row(std::initializer_list<int32_t> values) const { return row_of(*child, values); }
    int32_t insert_child(std::initializer_list<int32_t> values, uint32_t flags = 0) const {
        return act(*child, kActionInsert, child_row(values), kChecked | flags);
    }
    // The delete counters, one for each stored parent, so {1, 0} means that parent 1 is referred
    // to once and parent 2 not at all.
    std::vector<int32_t> counters() const { return stored(*parent, "Refcntd"); }

    dbs_dd* parent = nullptr;
    dbs_dd* child = nullptr;
};

TEST_F(References, CountersFollowTheChildAndGuardTheParent) {
    define(kRestrictByCounter, kRestrictByCounter);
    ASSERT_EQ(insert_child({10, 1, 0}), 0);
    EXPECT_THAT(counters(), ElementsAre(1, 0));
    EXPECT_EQ(act(*parent, kActionDelete, parent_row(1), kChecked), E_QDM_REF_EXISTS);
    EXPECT_EQ(update(*parent, parent_row(1), parent_row(3), kChecked), E_QDM_REF_EXISTS);
    EXPECT_EQ(read(*parent, 1, kCheckDeleteCounter).retval, E_QDM_REF_EXISTS);
    EXPECT_THAT(environment.logs(), testing::Not(HasSubstr("can't delete")));
    dbs_settings().enable_refmsg = 1;
    EXPECT_EQ(read(*parent, 1, kCheckDeleteCounter).retval, E_QDM_REF_EXISTS);
    EXPECT_EQ(read(*parent, 2, kCheckDeleteCounter).retval, 0);
    EXPECT_THAT(environment.logs(), HasSubstr("Refcntd = 1 for tccom001 ( key `1` ) => can't delete"));
    dbs_settings().enable_refmsg = 0;

    // Column "a" leaves parent 1, whose counter falls from 1 to 0, and both columns now name
    // parent 2, which is counted once per column: 0 + 2 = 2. The delete after it takes both off
    // again.
    EXPECT_EQ(update(*child, child_row({10, 1, 0}), child_row({10, 2, 2}), kChecked), 0);
    EXPECT_THAT(counters(), ElementsAre(0, 2));
    EXPECT_EQ(act(*child, kActionDelete, child_row({10, 2, 2}), kChecked), 0);
    EXPECT_THAT(counters(), ElementsAre(0, 0));
}

TEST_F(References, AnActionThatFailsLeavesTheCountersAlone) {
    define(kRestrictByCounter, kNone);
    ASSERT_EQ(insert_child({10, 1, 0}), 0);
    ASSERT_EQ(insert_child({11, 0, 0}), 0);
    // Key 10 is taken, so nothing is written although the answer is 0, and the two references to
    // parent 2 must not be counted. The next two updates are tolerated likewise: one runs into the
    // existing key 11, the other finds no row 12.
    EXPECT_EQ(insert_child({10, 2, 2}, kIgnoreDuplicate), 0);
    EXPECT_EQ(update(*child, child_row({10, 1, 0}), child_row({11, 2, 0}), kChecked | kIgnoreDuplicate), 0);
    EXPECT_EQ(update(*child, child_row({12, 1, 0}), child_row({12, 2, 0}), kChecked | kIgnoreNoRecord), 0);
    // Column "a" names parent 2, which exists, and "b" names 7, which doesn't. The refusal has to
    // leave parent 2 at 0, so no count of the first column may remain.
    EXPECT_EQ(insert_child({12, 2, 7}, kReportMissingReference), E_QDM_REF_MISSING);
    EXPECT_EQ(detail().compnr, kNoCompnr);
    EXPECT_EQ(detail().extra,
              "Reference does not exist: tccom002.b->tccom001.key [7]\nThe primary key is: _index1={12}");
    EXPECT_THAT(counters(), ElementsAre(1, 0));
}

TEST_F(References, AParentThatCannotBeReadFailsTheCheck) {
    define(kCascade, kCascade);
    EXPECT_EQ(insert_child({10, 7, 0}), E_QDM_REF_MISSING);
    // A lock on the parent and a missing parent table are translated into reference errors;
    // another number, such as 1911, comes through unchanged.
    for (const auto& [error, reported] : std::map<int32_t, int32_t>{
             {E_QDM_LOCKED, E_QDM_REF_LOCKED}, {E_QDM_NO_TABLE, E_QDM_REF_MISSING}, {1911, 1911}}) {
        database->broken_tables[parent->phys_name] = error;
        EXPECT_EQ(insert_child({10, 1, 0}), reported);
    }
    EXPECT_THAT(stored(*child, "key"), IsEmpty());
}

TEST_F(References, AVanishedParentNeedsNoLowering) {
    define(kRestrictByCounter, kNone);
    ASSERT_EQ(insert_child({10, 1, 0}), 0);
    // Removes parent 1 behind the driver's back while child 10 still refers to it. Taking a
    // reference away from a vanished parent passes, but adding one needs the row: the update below
    // finds nothing to lower for 1 and raises 2.
    database->tables[parent->phys_name].erase(database->tables[parent->phys_name].begin());
    EXPECT_EQ(update(*child, child_row({10, 1, 0}), child_row({10, 2, 0}), kChecked), 0);
    EXPECT_THAT(counters(), ElementsAre(1));
    for (const int32_t error : {E_QDM_NO_TABLE, E_QDM_END_OF_FILE}) {
        database->broken_tables[parent->phys_name] = error;
        EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {2, -2, 0})), 0) << error;
        EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {2, 2, 0})), E_QDM_REF_MISSING) << error;
    }
    // The parent table still answers with the last error of the loop here, so the lowering that
    // belongs to this delete is let pass too.
    EXPECT_EQ(act(*child, kActionDelete, child_row({10, 2, 0}), kChecked), 0);
}

TEST_F(References, AChildWhoseReferencesStayNeedsNoParent) {
    define(kRestrictByCounter, kNone);
    ASSERT_EQ(insert_child({10, 1, 0}), 0);
    database->tables[parent->phys_name].erase(database->tables[parent->phys_name].begin());
    // Only the key changes, from 10 to 11, while "a" stays 1. An unchanged reference isn't checked
    // again, so the missing parent doesn't matter.
    EXPECT_EQ(update(*child, child_row({10, 1, 0}), child_row({11, 1, 0}), kChecked), 0);
    EXPECT_THAT(stored(*child, "key"), ElementsAre(11));
}

TEST_F(References, AKeyChangeIsRefusedWhileARestrictingChildExists) {
    define(kNone, kRestrictByLookup);
    ASSERT_EQ(insert_child({10, 1, 0}), 0);
    EXPECT_EQ(update(*parent, parent_row(1), parent_row(3), kChecked), E_QDM_REF_EXISTS);
    EXPECT_EQ(act(*parent, kActionDelete, parent_row(1), kChecked), 0) << "the delete rule does not restrict";
}

// The second value is an amount whose lowest bit tells adding from setting. Even amounts add half
// of themselves: 6 adds 3 and -2 takes 1 off, which leaves 2. Odd ones set the counter to the half
// rounded down: 15 gives 7, then 5 gives 2. For a parent that isn't there, lowering passes, while
// an amount of 0 still demands the row.
TEST_F(References, ACounterRowAddsOrSets) {
    define(kRestrictByCounter, kNone);
    EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {1, 6, 0})), 0);
    EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {1, -2, 0})), 0);
    EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {2, 15, 0})), 0);
    EXPECT_THAT(counters(), ElementsAre(2, 7));
    EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {2, 5, 0})), 0);
    EXPECT_THAT(counters(), ElementsAre(2, 2)) << "an odd amount sets the counter";
    EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {3, -2, 0})), 0);
    EXPECT_EQ(act(*parent, kActionRefcnt, row_of(*parent, {3, 0, 0})), E_QDM_REF_MISSING);
    EXPECT_EQ(detail().extra, "Reference in tccom001100 does not exist [3]");
}

TEST_F(References, ChildrenFollowOnlyAKeyThatReallyChanged) {
    define(kNullify, kCascade);
    ASSERT_EQ(insert_child({10, 1, 2}), 0);
    // The new key 2 is taken and the duplicate is tolerated, so the parent keeps key 1. Had the
    // children followed, "a" would name the wrong parent. The next update does change the key, and
    // "a" goes to 3; the delete of parent 2 then sets "b" to 0.
    EXPECT_EQ(update(*parent, parent_row(1), parent_row(2), kChecked | kIgnoreDuplicate, kActionComplexUpdate), 0);
    EXPECT_THAT(stored(*child, "a"), ElementsAre(1));
    EXPECT_EQ(update(*parent, parent_row(1), parent_row(3), kChecked, kActionComplexUpdate), 0);
    EXPECT_EQ(act(*parent, kActionComplexDelete, parent_row(2), kChecked), 0);
    EXPECT_EQ(read(*child, 10).row, child_row({10, 3, 0}));
}

TEST_F(References, TheChildrenOfARowThatIsGoneFollowItsKeyChangeWhereAMissingRowIsLetPass) {
    define(kNullify, kCascade);
    ASSERT_EQ(insert_child({10, 1, 0}), 0);
    database->tables[parent->phys_name].erase(database->tables[parent->phys_name].begin());
    EXPECT_EQ(update(*parent, parent_row(1), parent_row(3), kChecked, kActionComplexUpdate), E_QDM_NO_RECORD);
    EXPECT_EQ(read(*child, 10).row, child_row({10, 1, 0}));
    // With the missing row let pass, the cascade still runs from 1 to 3, though there was no
    // parent row to change.
    EXPECT_EQ(update(*parent, parent_row(1), parent_row(3), kChecked | kIgnoreNoRecord, kActionComplexUpdate), 0);
    EXPECT_EQ(read(*child, 10).row, child_row({10, 3, 0}));
}

TEST_F(References, AFailedCascadeIsNeverTolerated) {
    define(kCascade, kCascade);
    // The duplicate error comes from the child table, while kIgnoreDuplicate covers the parent's
    // own row, so it must reach the caller.
    database->broken_tables[child->phys_name] = E_QDM_DUPLICATE;
    EXPECT_EQ(update(*parent, parent_row(1), parent_row(3), kChecked | kIgnoreDuplicate, kActionComplexUpdate),
              E_QDM_DUPLICATE);
}

TEST_F(References, AClearTakesTheChildrenAlong) {
    define(kCascade, kNone);
    ASSERT_EQ(insert_child({10, 1, 2}), 0);
    ASSERT_EQ(insert_child({11, 0, 0}), 0);
    EXPECT_EQ(act(*parent, kActionClearTable, {}, kChecked | kWriteThrough), 0);
    // Child 10 refers to parents that the clear removes and goes with them; child 11 has no filled
    // reference and stays.
    EXPECT_THAT(stored(*child, "key"), ElementsAre(11));
    EXPECT_EQ(layer->take_calls().back(), "D_COMMIT");
}

TEST_F(References, AClearIsNotHeldUpByRowsOfTheTableThatReferToEachOther) {
    const auto mode = [](uint16_t more) {
        return ReferenceMode{static_cast<uint16_t>(ReferenceMode::kCheckedWhenFilled |
                                                   static_cast<int>(kRestrictByLookup) << ReferenceMode::kDeleteShift |
                                                   more)};
    };
    TableDescription description = describe("tccom001", {kKey, {"a", QDM_LONG}, {"b", QDM_LONG}});
    for (const auto& [column, more] :
         {std::pair("tccom001.a", uint16_t{0}), {"tccom001.b", ReferenceMode::kSwitchedOff}}) {
        description.references_in.push_back({column, mode(more)});
        description.references_out.push_back({column, "tccom001.key", mode(more)});
    }
    dbs_dd& dd = load(description);
    ASSERT_EQ(act(dd, kActionInsert, row_of(dd, {1, 0, 0}), kChecked), 0);
    ASSERT_EQ(act(dd, kActionInsert, row_of(dd, {2, 1, 0}), kChecked), 0);
    ASSERT_EQ(act(dd, kActionComplexDelete, row_of(dd, {1, 0, 0}), kChecked), E_QDM_REF_EXISTS);

    // Row 2 refers to row 1, which is why the single delete above is refused. The clear switches
    // the table's references to itself off while it runs, for otherwise the same refusal would
    // stop it.
    EXPECT_EQ(act(dd, kActionClearTable, {}, kChecked), 0);
    EXPECT_THAT(stored(dd, "key"), IsEmpty());
    for (const dbs_reference& reference : dd.refs_in) {
        EXPECT_FALSE(reference.attr.switched_off()) << "switched on again, also the one that was off before";
    }
}

TEST_F(References, ARestrictionPassesWhereTheChildTableDoesNotExist) {
    define(kRestrictByLookup, kNone);
    ASSERT_EQ(insert_child({10, 1, 0}), 0);
    EXPECT_EQ(act(*parent, kActionDelete, parent_row(1), kChecked), E_QDM_REF_EXISTS);
    // Where the child table doesn't exist there can be no child row, so the restriction that held
    // a moment ago is logged and passed.
    database->broken_tables[child->phys_name] = E_QDM_NO_TABLE;
    EXPECT_EQ(act(*parent, kActionDelete, parent_row(1), kChecked), 0);
    EXPECT_THAT(environment.logs(), HasSubstr("Table tccom002100 does not exist"));
    EXPECT_THAT(stored(*parent, "key"), ElementsAre(2));
}

TEST_F(References, ANullifiedTextReferenceIsBlank) {
    const ReferenceMode mode{static_cast<uint16_t>(ReferenceMode::kCheckedWhenFilled |
                                                   static_cast<int>(kNullify) << ReferenceMode::kDeleteShift)};
    TableDescription parents = describe("tccom001", {{"code", QDM_STRING, 4}});
    TableDescription children = describe("tccom002", {kKey, {"c", QDM_STRING, 4}});
    parents.references_in.push_back({"tccom002.c", mode});
    children.references_out.push_back({"tccom002.c", "tccom001.code", mode});
    const dbs_dd& parent_dd = load(parents);
    const dbs_dd& child_dd = load(children);
    std::string parent_row = "abcd";
    parent_row.resize(parent_dd.row_len);
    std::string child_row = row_of(child_dd, {10});
    // The text column follows the key, which takes the first 4 bytes of the row.
    child_row.replace(4, 4, "abcd");
    ASSERT_EQ(act(parent_dd, kActionInsert, parent_row), 0);
    ASSERT_EQ(act(child_dd, kActionInsert, child_row, kChecked), 0);

    EXPECT_EQ(act(parent_dd, kActionComplexDelete, parent_row, kChecked), 0);
    const auto& rows = database->tables[child_dd.phys_name];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().at("t_c"), "    ");
}

TEST_F(References, ChildrenAreSoughtInEveryCompanyThatSharesTheParent) {
    define(kCascade, kNone);
    // A copy, so that renaming the referring table leaves the loaded description as it is. The
    // answer depends on that table: company 100 alone for tccom002, but 200 as well for tdsls001.
    dbs_reference reference = parent->refs_in.front();
    EXPECT_THAT(child_companies(*parent, reference), ElementsAre(100));
    reference.from.table = "tdsls001";
    EXPECT_THAT(child_companies(*parent, reference), ElementsAre(100, 200));
}

}  // namespace
}  // namespace tarv::driver::test
