/*
 * Sends inserts, updates and deletes as binary row actions to three linked tables and checks the
 * error that comes back and the rows that remain. A case first calls define, which creates the
 * tables and fills `generations`; the helpers find their table by its index there, 0 being the
 * topmost parent. insert_all then fills parents before children, and up_of reads back what an
 * action did to a reference.
 */
#include "db/common/row_action.h"
#include "driver/db2/db2_test.h"
#include "driver/framework/rows/row_actions.h"

namespace tarv::driver::test {
namespace {

using enum ReferenceAction;

constexpr uint32_t kChecked = kDriverChecksParents | kDriverChecksChildren;

/// Three generations of rows, each referring to its parent through the column "up" when that is filled.
class References : public Db2Test {
protected:
    // Packs both actions into one 16-bit word. The shifts bind tighter than the |, so each action
    // reaches its own field before the parts are joined.
    static ReferenceMode mode_of(ReferenceAction on_delete, ReferenceAction on_update) {
        return ReferenceMode{static_cast<uint16_t>(ReferenceMode::kCheckedWhenFilled |
                                                   static_cast<int>(on_delete) << ReferenceMode::kDeleteShift |
                                                   static_cast<int>(on_update) << ReferenceMode::kUpdateShift)};
    }

    /// `keys` names the column of each generation that the next refers to.
    void define(const std::vector<ColumnSpec> (&columns)[3], const char* const (&keys)[3],
                const ReferenceMode (&modes)[2]) {
        connect();
        TableDescription tables[] = {describe("tcref001", columns[0]), describe("tcref002", columns[1]),
                                     describe("tcref003", columns[2])};
        // Starts at 1 because the first table has no parent. Each pass records one reference at
        // both ends with the same mode: for i = 1, "up" of the second table comes in at the first
        // and goes out to keys[0].
        for (size_t i = 1; i < std::size(tables); ++i) {
            const std::string from = tables[i].table.str() + ".up";
            tables[i - 1].references_in.push_back({from, modes[i - 1]});
            tables[i].references_out.push_back({from, tables[i - 1].table.str() + "." + keys[i - 1], modes[i - 1]});
        }
        for (const TableDescription& table : tables) generations.push_back(&create(table).dd);
    }

    void define(ReferenceAction on_delete, ReferenceAction on_update) {
        const std::vector<ColumnSpec> referring{kKey, {"up", QDM_LONG}};
        const ReferenceMode mode = mode_of(on_delete, on_update);
        define({{kKey}, referring, referring}, {"key", "key", "key"}, {mode, mode});
    }

    /// The action's own error number, whether or not it comes as a detail.
    int32_t row_action(int generation, ActionCode code, std::initializer_list<int32_t> values,
                       uint32_t flags = kChecked) const {
        const dbs_dd& dd = *generations[generation];
        std::string action;
        // The action is a byte string of three 32-bit words, the code second and the flags third,
        // followed by the row itself.
        for (const uint32_t word : {1u, static_cast<uint32_t>(code), flags}) ByteWriter(action).write<uint32_t>(word);
        action += row_of(dd, values);
        // Both error places are global, so an earlier refusal is wiped before the call whose error
        // is returned below.
        dbs_errno = 0;
        dbs_get_server().detail_error = {};
        dbs_cursor& cursor = *dbs_find_table(session(), dd.name, dd.log_compnr, CursorUse::kUpdate);
        if (dbs_do_row_action(cursor, action) == 0) return 0;
        return dbs_errno == E_QDM_BUFFERED_UPDATE ? dbs_get_server().detail_error.error : dbs_errno;
    }

    // An update takes two actions: the old row goes first, then the new values under `code`. Only
    // the second result is returned.
    int32_t update(int generation, std::initializer_list<int32_t> old_values, std::initializer_list<int32_t> values,
                   ActionCode code = kActionUpdate) const {
        EXPECT_EQ(row_action(generation, kActionOldRow, old_values), 0);
        return row_action(generation, code, values);
    }

    // The position in the outer list is the generation. Parents must come first, since an insert
    // is refused while its parent is missing.
    void insert_all(std::initializer_list<std::initializer_list<std::initializer_list<int32_t>>> rows) const {
        int generation = 0;
        for (const auto& rows_of_generation : rows) {
            for (const auto& values : rows_of_generation) {
                ASSERT_EQ(row_action(generation, kActionInsert, values), 0) << environment.logs();
            }
            ++generation;
        }
    }

    /// The "up" of a row; none when there is no such row.
    std::optional<int32_t> up_of(int generation, int32_t key) const {
        // The key fills the first four bytes of the row, so "up" starts at offset 4.
        const std::string row = read(table_of(*generations[generation]), key);
        if (row.empty()) return std::nullopt;
        return get_integer(QDM_LONG, ConstRow(row).subspan(4));
    }

    std::vector<const dbs_dd*> generations;
};

TEST_F(References, RestrictedChildrenHoldTheirParentWhereTheirTableExists) {
    define(kRestrictByLookup, kRestrictByLookup);
    // Row 11 has an empty reference, 0, and is accepted although no parent 0 exists; row 12 below
    // names parent 7 and is refused.
    insert_all({{{1}, {2}}, {{10, 1}, {11, 0}}});
    EXPECT_EQ(row_action(1, kActionInsert, {12, 7}), E_QDM_REF_MISSING);
    EXPECT_EQ(row_action(0, kActionDelete, {1}), E_QDM_REF_EXISTS);
    EXPECT_EQ(update(0, {1}, {3}), E_QDM_REF_EXISTS);
    EXPECT_EQ(row_action(0, kActionDelete, {2}), 0);
    EXPECT_EQ(end(D_COMMIT), 0);

    // With the child table dropped, row 10 no longer holds parent 1, so the delete refused above
    // now succeeds.
    EXPECT_EQ(act(*generations[1], T_DRTBL).retval, 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(row_action(0, kActionDelete, {1}), 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(read(table_of(*generations[0]), 1), "");
}

TEST_F(References, ADeleteCascadesThroughTheGenerations) {
    define(kCascade, kNone);
    insert_all({{{1}, {2}}, {{10, 1}, {11, 2}}, {{20, 10}, {21, 11}, {22, 10}}});
    EXPECT_EQ(row_action(0, kActionComplexDelete, {1}), 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    const std::optional<int32_t> gone;
    EXPECT_EQ(std::tuple(up_of(1, 10), up_of(1, 11)), std::tuple(gone, 2));
    EXPECT_EQ(std::tuple(up_of(2, 20), up_of(2, 21), up_of(2, 22)), std::tuple(gone, 11, gone));
}

TEST_F(References, AKeyChangeMovesTheChildrenAndADeleteEmptiesTheirReference) {
    define(kNullify, kCascade);
    insert_all({{{1}, {2}}, {{10, 1}, {11, 2}}, {{20, 10}}});
    EXPECT_EQ(update(0, {1}, {3}, kActionComplexUpdate), 0) << environment.logs();
    EXPECT_EQ(std::tuple(up_of(1, 10), up_of(1, 11)), std::tuple(3, 2));
    // The old row must already carry 3 as its reference, because the key change above moved row 10
    // from parent 1 to parent 3.
    EXPECT_EQ(update(1, {10, 3}, {15, 3}, kActionComplexUpdate), 0) << environment.logs();
    EXPECT_EQ(up_of(2, 20), 15);

    EXPECT_EQ(row_action(0, kActionComplexDelete, {3}), 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(std::tuple(up_of(1, 15), up_of(1, 11), up_of(2, 20)), std::tuple(0, 2, 15));
}

TEST_F(References, AnEmptiedReferenceInTheKeyOfTheChildLeavesTheGrandchildrenAsTheyAre) {
    const ColumnSpec up{"up", QDM_LONG};
    // The child's only column is both its key and its reference, so emptying the reference changes
    // the key from 1 to 0. The grandchild keeps 1 although its own link cascades updates.
    define({{kKey}, {up}, {kKey, up}}, {"key", "up", "key"}, {mode_of(kNullify, kNone), mode_of(kNone, kCascade)});
    insert_all({{{1}}, {{1}}, {{20, 1}}});
    EXPECT_EQ(row_action(0, kActionComplexDelete, {1}), 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(read(table_of(*generations[1]), 1), "");
    EXPECT_NE(read(table_of(*generations[1]), 0), "");
    EXPECT_EQ(up_of(2, 20), 1) << "a nullify cascades no further";
}

}  // namespace
}  // namespace tarv::driver::test
