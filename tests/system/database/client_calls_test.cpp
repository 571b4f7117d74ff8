// What command files cannot say: whole graphs of rows, restriction checks and BLOBs, against the real driver.
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "db/client/client.h"
#include "db/client/handles.h"
#include "db/client/log_off.h"
#include "db/client/logon.h"
#include "db/client/references/restrictions.h"
#include "db/client/row_commands.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/common/debug.h"
#include "db/common/row_action.h"
#include "db/dictionary/fixture.h"
#include "statement/statement.h"
#include "system/database/placement.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr Compnr kCompany = 100;
constexpr const char* kAssemblies = "tcbom001";
constexpr const char* kParts = "tcbom002";
constexpr const char* kOffers = "tcbom003";
constexpr const char* kNotes = "tcbom004";

constexpr Placement kOnOneDriver{"OnOneDriver", "*:*:db2\n"};
// Only the parts live on side b, so a reference between a part and a row of another table crosses
// drivers, while one from assembly to assembly or part to part stays on one.
constexpr Placement kOnTwoDrivers{"OnTwoDrivers", "tcbom002:*:db2(SIDE=b)\n*:*:db2(SIDE=a)\n"};
constexpr Placement kInProcess{"InProcess", "*:*:db2lib\n"};

/// The row of all these tables. A reference of 0 is empty.
struct Node {
    // Tests write rows as short brace lists, and what is left out is 0: {2, 1} is row 2 in
    // assembly 1 without a part.
    int32_t id = 0;
    int32_t assembly = 0;
    int32_t part = 0;
    bool operator==(const Node&) const = default;
};

/// The modes of a table's references to the assemblies and to the parts.
const std::map<std::string, std::array<const char*, 2>> kModes = {
    {kAssemblies, {"1cc10", "1cc10"}},
    {kParts, {"1cc10", "1cc10"}},
    {kOffers, {"1tt10", "1rr10"}},
    {kNotes, {"1cc10", "1rr10"}},
};

// Builds the dictionary text of one table from kModes. The references to its parents stand with
// its own columns; the list of children that refer to it is gathered on the side and goes last, in
// its own section.
std::string dictionary_of(const std::string& table) {
    const char* const columns[] = {".assembly", ".part"};
    const char* const parents[] = {kAssemblies, kParts};
    const auto field = [&](const char* column) { return "F\n:NAME " + table + column + "\n:DOMA tclong\n"; };
    // A column that the database lacks leaves a gap in the client's rows.
    std::string text = ":RESD in.use\n" + field(".id") + field(".unused") + ":DBIN\n";
    std::string children;
    for (size_t side = 0; side < std::size(columns); ++side) {
        text += field(columns[side]) + formatted(":REFR %s.id\n:REFM %s\n", parents[side], kModes.at(table)[side]);
        // Only the assemblies and the parts are parents. For the offers and notes the loop adds no
        // children, and the R section is then left out.
        if (table != parents[side]) continue;
        for (const auto& [child, modes] : kModes) {
            // The column name is padded to 17 characters with the mode right behind it.
            // tcbom001.assembly fills all 17, so no blank separates it from 1cc10, while
            // tcbom001.part gets four.
            children += formatted(":REFC %-17s%s\n", (child + columns[side]).c_str(), modes[side]);
        }
    }
    text += field(".Refcntd") + field(".Refcntu") + "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF " + table + ".id\n";
    return children.empty() ? text : text + "R\n" + children;
}

// The error number is read only after a failure, so a number left by an earlier call is not taken
// for this one's.
int32_t error_of(int result) {
    return result == 0 ? 0 : qdm_errno;
}

/// A table in one transaction. Its functions return the error number.
class Table {
public:
    // Binds the three columns to the members of `row`. Commands take their values from there and
    // reads put theirs there, which is why run() needs to pass no data.
    Table(const std::string& name, int32_t trans_id) {
        const std::string names[] = {name + ".id", name + ".assembly", name + ".part"};
        const FieldDescription fields[] = {
            {names[0], QDM_LONG, &row.id}, {names[1], QDM_LONG, &row.assembly}, {names[2], QDM_LONG, &row.part}};
        handle = qdm_open(name, kCompany, fields, trans_id);
    }
    // The handle is bound to the addresses inside this object's row; a copy would work on the
    // original's buffer.
    Table(const Table&) = delete;

    // Puts the values in the bound row before the command. After a successful read `row` holds
    // what was found, so the values passed in are gone.
    int32_t run(int command, Node values, uint32_t flags = 0) {
        row = values;
        return error_of(c_check_command(*handle, command, flags));
    }

    // The argument is a local copy, so a number that the command writes back is lost. A test that
    // wants it, such as the row count, calls c_check_compnr itself.
    int32_t table_command(int command, int32_t argument = 0) {
        return error_of(c_check_compnr(*handle, command, argument));
    }

    void insert(std::initializer_list<Node> rows) {
        for (const Node& values : rows) EXPECT_EQ(run(DB_INSERT, values), 0) << values.id;
    }

    // Locks the row by its old id and then runs the command with the new values, which may carry
    // another id: update(1, {5, 1, 10}) locks row 1 and turns it into row 5. The lock belongs to
    // the table's transaction and outlasts the call.
    int32_t change(int command, int32_t id, Node values) {
        EXPECT_EQ(run(DB_EQ_LOCKED, {id}), 0);
        return run(command, values);
    }

    int32_t update(int32_t id, Node values) { return change(DB_UPDATE, id, values); }
    int32_t remove(int32_t id) { return change(DB_DELETE, id, {id}); }

    // Reads the whole table, from the first row on. The loop stops at any error, so the check
    // after it tells the end of the table from a failed read that would otherwise look like a
    // shorter table.
    std::vector<Node> rows() {
        std::vector<Node> all;
        // Passing `row` back to run() leaves the buffer as the last read filled it.
        for (int command = DB_FIRST; run(command, row) == 0; command = DB_NEXT) all.push_back(row);
        EXPECT_EQ(qdm_errno, E_QDM_END_OF_FILE);
        return all;
    }

    Node row;
    dbc_table_handle* handle;
};

class RealDriver : public DictionaryFixture, public testing::WithParamInterface<Placement> {
protected:
    // The dictionaries, the table placement and the lock timeout are written before the logon. The
    // two sessions give the tests separate transactions, so that one can meet the other's locks
    // and changes.
    RealDriver() {
        test::add_reference_counters(environment);
        for (const auto& [table, modes] : kModes) write("d" + table, dictionary_of(table));
        environment.write("lib/tabledef6.2", GetParam().table_definitions);
        ::setenv("TARV_LOCK_TIMEOUT", "200", 1);
        EXPECT_EQ(qdm_logon("test"), 0);
        sql_init();
        own = qdm_start_session("own");
        other = qdm_start_session("other");
    }

    // The client logs off before the database cluster stops. The logs are added to a failed test
    // here, while the environment still exists.
    ~RealDriver() override {
        test::log_off_for_good();
        if (HasFailure()) ADD_FAILURE() << environment.logs();
        environment.run("dbcluster", {"stop"});
    }

    static int32_t commit(int32_t trans_id) { return error_of(c_exec_flags(D_COMMIT, trans_id)); }

    int32_t own = 0;
    int32_t other = 0;
};

// The tables open as members, after the base constructor has logged on and set `own`. They are
// created in SetUp because ASSERT macros cannot be used in a constructor.
class Graphs : public RealDriver {
protected:
    void SetUp() override {
        for (Table* table : {&assemblies, &parts, &offers}) ASSERT_EQ(table->table_command(T_CRTBL), 0);
    }

    Table assemblies{kAssemblies, own};
    Table parts{kParts, own};
    Table offers{kOffers, own};
};

// Parts and assemblies refer to each other here, so a cascade has to pass through both tables,
// several levels deep, and must stop when it comes back to a row that it has already handled.
TEST_P(Graphs, CascadesFollowEveryLevelAndEndInCircles) {
    assemblies.insert({{1}, {2, 1}, {4}});
    parts.insert({{10, 1}, {11, 1, 10}, {12, 2, 11}, {13, 4}});
    assemblies.insert({{3, 0, 11}});
    // Closes two circles: assembly 1 now refers to itself, and to part 10, which refers to
    // assembly 1. An update does it because part 10 needed assembly 1 first.
    ASSERT_EQ(assemblies.update(1, {1, 1, 10}), 0);

    // The new values still name assembly 1 as the row's own parent, yet the row ends as {5, 5,
    // 10}: its reference to itself follows the new key like those of assembly 2 and parts 10 and
    // 11. Part 12 keeps assembly 2, whose key has not changed.
    EXPECT_EQ(assemblies.update(1, {5, 1, 10}), 0);
    EXPECT_THAT(assemblies.rows(), ElementsAre(Node{2, 5}, Node{3, 0, 11}, Node{4}, Node{5, 5, 10}));
    EXPECT_THAT(parts.rows(), ElementsAre(Node{10, 5}, Node{11, 5, 10}, Node{12, 2, 11}, Node{13, 4}));

    // Assembly 5 takes assembly 2 and parts 10 and 11 with it; part 11 takes assembly 3 and part
    // 12. Only assembly 4 and its part 13 are outside the graph.
    EXPECT_EQ(assemblies.remove(5), 0);
    EXPECT_EQ(commit(own), 0);
    EXPECT_THAT(assemblies.rows(), ElementsAre(Node{4}));
    EXPECT_THAT(parts.rows(), ElementsAre(Node{13, 4}));
}

TEST_P(Graphs, ARefusedDeleteKeepsItsChildren) {
    assemblies.insert({{1}, {2}, {3}});
    parts.insert({{10, 1}, {11, 2}, {12, 3}, {13, 3}});
    offers.insert({{20, 1}, {21, 0, 13}});
    ASSERT_EQ(commit(own), 0);

    // Part 10 could go with its assembly, but offer 20 refers to assembly 1 and restricts. Nothing
    // has been deleted yet, so the transaction can still commit.
    EXPECT_EQ(assemblies.remove(1), E_QDM_REF_EXISTS);
    EXPECT_EQ(commit(own), 0);

    // A delayed read takes no lock that stops the other session, which changes and commits the
    // same row. The delete then has to notice that the row is no longer the one that was read.
    ASSERT_EQ(assemblies.run(DB_EQ_DELAYED, {2}), 0);
    EXPECT_EQ(Table(kAssemblies, other).update(2, {2, 2}), 0);
    EXPECT_EQ(commit(other), 0);
    EXPECT_EQ(assemblies.run(DB_DELETE_DELAYED, {2}), E_QDM_ROW_CHANGED);
    EXPECT_EQ(commit(own), 0);

    // Assembly 3 has parts 12 and 13, and offer 21 holds part 13. The refusal comes when part 12
    // is already deleted, so the transaction may no longer commit; the counts of four parts and
    // three assemblies show that part 12 is back.
    EXPECT_EQ(assemblies.remove(3), E_QDM_REF_EXISTS) << "after the first of its parts has gone";
    EXPECT_EQ(commit(own), E_QDM_TRANSACTION_ABORTED);
    EXPECT_THAT(parts.rows(), testing::SizeIs(4));
    EXPECT_THAT(assemblies.rows(), testing::SizeIs(3));
    // The failed commit ended the aborted transaction, so the next one succeeds.
    EXPECT_EQ(commit(own), 0);
}

TEST_P(Graphs, RestrictionsCanBeAskedForAndEndWithAClear) {
    assemblies.insert({{1}, {2}});
    parts.insert({{10}, {11}});
    // These inserts are buffered, so a result of 0 does not yet prove that the row is in the
    // table. The commit sends what is left.
    for (int32_t id = 1; id <= 120; ++id) ASSERT_EQ(offers.run(DB_INSERT_INTERNAL, {id, 1, 10}), 0);
    ASSERT_EQ(commit(own), 0);
    // Asks whether a delete of the row would be refused, without deleting it. The answer is the
    // children's :RESD text, here "in.use", or an empty text when nothing restricts; "failed"
    // keeps an error apart from both.
    const auto restriction = [](Table& table, int32_t id) {
        table.row = {id};
        std::string text;
        return c_check_restricted(*table.handle, ParentChange::kDelete, text) < 0 ? "failed" : text;
    };
    EXPECT_EQ(restriction(assemblies, 1), "in.use");
    EXPECT_EQ(restriction(assemblies, 2), "");
    EXPECT_EQ(restriction(parts, 10), "in.use");
    EXPECT_EQ(restriction(parts, 11), "");
    ASSERT_EQ(commit(own), 0);

    // The clear commits by itself: the other session sees the empty table though `own` has not
    // committed. With the 120 offers gone, assembly 1 and part 10 are free again.
    EXPECT_EQ(offers.table_command(T_CLTBL, kClearInOwnTransaction), 0);
    EXPECT_THAT(Table(kOffers, other).rows(), IsEmpty());
    EXPECT_EQ(restriction(assemblies, 1), "");
    EXPECT_EQ(parts.remove(10), 0);
}

TEST_P(Graphs, AnIgnoredErrorMustBeTheActionsOwn) {
    assemblies.insert({{1}});
    // Repeats id 1, but the buffered insert returns 0, so the duplicate is still waiting to be
    // reported.
    ASSERT_EQ(assemblies.run(DB_INSERT_INTERNAL, {1}), 0);
    // The flag covers a duplicate of offer 20 only. The pending one belongs to the assemblies and
    // has to surface either here or at the commit; which of the two is left open, and the commit
    // is tried only if the insert succeeded.
    const bool inserted = offers.run(DB_INSERT_INTERNAL, {20}, kIgnoreDuplicate) == 0;
    EXPECT_FALSE(inserted && commit(own) == 0);
}

TEST_P(Graphs, ALargeBufferArrivesWhole) {
    constexpr int32_t kRows = 3000;
    parts.insert({{10}});
    // Odd ids refer to part 10 and even ids have an empty reference, so the buffer mixes 1500 rows
    // of each kind.
    for (int32_t id = 1; id <= kRows; ++id) ASSERT_EQ(offers.run(DB_INSERT_INTERNAL, {id, 0, id % 2 * 10}), 0);
    ASSERT_EQ(commit(own), 0);
    int32_t count = 0;
    EXPECT_EQ(c_check_compnr(*offers.handle, T_NRROWS, count), 0);
    EXPECT_EQ(count, kRows);
}

TEST_P(Graphs, AClearDoesNotCommitWhatHasLostChanges) {
    ASSERT_EQ(assemblies.run(DB_INSERT_INTERNAL, {1}), 0);
    ASSERT_EQ(assemblies.run(DB_INSERT_INTERNAL, {1}), 0);
    // The check brings out the duplicate that the two buffered inserts hid, and leaves the
    // transaction aborted.
    ASSERT_EQ(c_ex_fet_check_transaction(own), -1);
    // A clear in its own transaction would have to commit the pending work first. It must refuse
    // instead, and the empty table afterwards shows that the first insert was not kept either.
    EXPECT_EQ(offers.table_command(T_CLTBL, kClearInOwnTransaction), E_QDM_TRANSACTION_ABORTED);
    EXPECT_THAT(assemblies.rows(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(RealDriver, Graphs, testing::Values(kOnOneDriver, kOnTwoDrivers),
                         testing::PrintToStringParamName());

/// A child on the other driver that restricts by being looked for, and whose table the database does not have.
class MissingChild : public RealDriver {
protected:
    MissingChild() {
        write("dtcbom005",
              "F\n:NAME tcbom005.id\n:DOMA tclong\nF\n:NAME tcbom005.part\n:DOMA tclong\n:REFR tcbom002.id\n"
              ":REFM 1tt10\nF\n:NAME tcbom005.Refcntd\n:DOMA tclong\nF\n:NAME tcbom005.Refcntu\n:DOMA tclong\n"
              "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF tcbom005.id\n");
        // dictionary_of(kParts) ends in its list of children, so the extra line joins that list.
        // The file is replaced before a test opens the parts.
        write(std::string("d") + kParts,
              dictionary_of(kParts) + formatted(":REFC %-17s%s\n", "tcbom005.part", "1tt10"));
    }
};

TEST_P(MissingChild, HasNoRowsAndLeavesNoErrorBehind) {
    Table parts(kParts, own);
    // Only the parts are created. The lookup in tcbom005 therefore goes to a table that its driver
    // cannot find, which has to count as having no rows.
    ASSERT_EQ(parts.table_command(T_CRTBL), 0);
    parts.insert({{10}, {11}});
    ASSERT_EQ(commit(own), 0);
    parts.row = {10};
    // Starts with a text so that the test can tell an emptied result from an untouched one.
    std::string text = "left over";
    EXPECT_EQ(c_check_restricted(*parts.handle, ParentChange::kDelete, text), 0);
    EXPECT_EQ(text, "");
    // The missing table raises an error inside the check; it must not stay in qdm_errno for a
    // later caller to read.
    EXPECT_EQ(qdm_errno, 0);
    EXPECT_EQ(parts.remove(11), 0);
    EXPECT_EQ(commit(own), 0);
    EXPECT_THAT(parts.rows(), ElementsAre(Node{10}));
}

INSTANTIATE_TEST_SUITE_P(RealDriver, MissingChild, testing::Values(kOnTwoDrivers), testing::PrintToStringParamName());

/// Children whose reference to an assembly is emptied when its key changes, and counted against its delete.
class EmptiedChildren : public RealDriver {
protected:
    static constexpr const char* kFittings = "tcbom006";

    EmptiedChildren() {
        const auto field = [](const char* column) {
            return formatted("F\n:NAME %s.%s\n:DOMA tclong\n", kFittings, column);
        };
        // The :REFR and :REFM lines belong to the field before them, so they must directly follow
        // `assembly`. The part column is a plain number here.
        write(std::string("d") + kFittings, field("id") + field("assembly") + ":REFR tcbom001.id\n:REFM 1nr10\n" +
                                                field("part") + field("Refcntd") + field("Refcntu") +
                                                "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF tcbom006.id\n");
        write(std::string("d") + kAssemblies,
              dictionary_of(kAssemblies) + formatted(":REFC %-17s%s\n", "tcbom006.assembly", "1nr10"));
    }
};

TEST_P(EmptiedChildren, NoLongerHoldTheParentsDeleteUp) {
    Table assemblies(kAssemblies, own);
    Table fittings(kFittings, own);
    for (Table* table : {&assemblies, &fittings}) ASSERT_EQ(table->table_command(T_CRTBL), 0);
    assemblies.insert({{1}, {2}});
    fittings.insert({{30, 1}, {31, 1}, {32, 2}});
    ASSERT_EQ(commit(own), 0);
    // Fitting 32 still refers to assembly 2.
    EXPECT_EQ(assemblies.remove(2), E_QDM_REF_EXISTS) << "a counted child holds it";
    ASSERT_EQ(commit(own), 0);

    // Fittings 30 and 31 do not follow the key from 1 to 5 but lose their reference, so they end
    // as {30} and {31}.
    EXPECT_EQ(assemblies.update(1, {5}), 0);
    EXPECT_EQ(commit(own), 0);
    EXPECT_THAT(fittings.rows(), ElementsAre(Node{30}, Node{31}, Node{32, 2}));
    // This succeeds only if the counter of the parent went down when the two references were
    // emptied; a count of 2 left behind would still refuse the delete.
    EXPECT_EQ(assemblies.remove(5), 0);
    EXPECT_EQ(commit(own), 0);
    EXPECT_THAT(assemblies.rows(), ElementsAre(Node{2}));
}

/// The fittings on another driver leave the nullify to the client.
constexpr Placement kFittingsApart{"FittingsApart", "tcbom006:*:db2(SIDE=b)\n*:*:db2(SIDE=a)\n"};

INSTANTIATE_TEST_SUITE_P(RealDriver, EmptiedChildren, testing::Values(kOnOneDriver, kFittingsApart),
                         testing::PrintToStringParamName());

/// A child whose key is its reference to a parent, emptied when the parent's key changes, and a grandchild that
/// follows the child's key.
class EmptiedKeys : public RealDriver {
protected:
    static constexpr const char* kParents = "tcbom007";
    static constexpr const char* kChildren = "tcbom008";
    static constexpr const char* kGrandchildren = "tcbom009";

    // Gives the three tables the same columns, so that Table can open each of them, and puts the
    // reference on the one column named by `referring`.
    static std::string dictionary(const char* table, const char* referring, const char* parent, const char* modes) {
        std::string text;
        for (const char* column : {"id", "assembly", "part"}) {
            text += formatted("F\n:NAME %s.%s\n:DOMA tclong\n", table, column);
            // `parent` is tested first because the top table passes null for `referring` too, and
            // comparing a string_view with a null pointer is undefined.
            if (parent && std::string_view(column) == referring) {
                text += formatted(":REFR %s.id\n:REFM %s\n", parent, modes);
            }
        }
        for (const char* column : {"Refcntd", "Refcntu"})
            text += formatted("F\n:NAME %s.%s\n:DOMA tclong\n", table, column);
        return text + formatted("I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF %s.id\n", table);
    }

    // Makes a chain of two references: a child's id refers to a parent's id, and a grandchild's
    // assembly refers to that child's id. Each is declared twice, at the referring column and in
    // the parent's list.
    EmptiedKeys() {
        write(std::string("d") + kParents, dictionary(kParents, nullptr, nullptr, nullptr) +
                                               formatted("R\n:REFC %-17s%s\n", "tcbom008.id", "1nc10"));
        write(std::string("d") + kChildren, dictionary(kChildren, "id", kParents, "1nc10") +
                                                formatted("R\n:REFC %-17s%s\n", "tcbom009.assembly", "1cc10"));
        write(std::string("d") + kGrandchildren, dictionary(kGrandchildren, "assembly", kChildren, "1cc10"));
    }
};

TEST_P(EmptiedKeys, AreNotHandedOnToTheGrandchildren) {
    Table parents(kParents, own);
    Table children(kChildren, own);
    Table grandchildren(kGrandchildren, own);
    for (Table* table : {&parents, &children, &grandchildren}) ASSERT_EQ(table->table_command(T_CRTBL), 0);
    parents.insert({{1}});
    children.insert({{1}});
    grandchildren.insert({{20, 1}});
    ASSERT_EQ(commit(own), 0);

    // The child's key is emptied to 0 instead of becoming 3. Handing that on would empty the
    // grandchild as well, so it keeps the 1 although no child has that id any more.
    EXPECT_EQ(parents.update(1, {3}), 0);
    EXPECT_EQ(commit(own), 0);
    EXPECT_THAT(children.rows(), ElementsAre(Node{0}));
    EXPECT_THAT(grandchildren.rows(), ElementsAre(Node{20, 1})) << "a nullify cascades no further";
}

INSTANTIATE_TEST_SUITE_P(RealDriver, EmptiedKeys, testing::Values(kOnOneDriver), testing::PrintToStringParamName());

using DriverCascades = Graphs;

// Note 30 restricts the delete of part 10, but it also hangs on assembly 1, which goes with that
// part. The cascade removes the note on its way, so the restriction must not be judged before the
// cascade is done.
TEST_P(DriverCascades, MayTakeARestrictionAway) {
    Table notes(kNotes, own);
    ASSERT_EQ(notes.table_command(T_CRTBL), 0);
    parts.insert({{10}});
    assemblies.insert({{1, 0, 10}});
    notes.insert({{30, 1, 10}});
    EXPECT_EQ(parts.remove(10), 0);
    EXPECT_EQ(commit(own), 0);
    EXPECT_THAT(notes.rows(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(RealDriver, DriverCascades, testing::Values(kOnOneDriver), testing::PrintToStringParamName());

using Blobs = RealDriver;

TEST_P(Blobs, AChangeLocksItsOwnRow) {
    int32_t id = 0;
    // A read puts the row's locator into this buffer, over the last one. The test copies it to
    // keep hold of a row after moving on.
    std::string locator(BlobLocator::kLength, ' ');
    const FieldDescription fields[] = {{"tctst002.id", QDM_LONG, &id},
                                       {"tctst002.data", QDM_BLOB, locator.data(), BlobLocator::kLength}};
    dbc_table_handle& mine = *qdm_open("tctst002", kCompany, fields, own);
    dbc_table_handle& theirs = *qdm_open("tctst002", kCompany, fields, other);
    const auto change = [&](BlobAction action, std::string_view of_row, std::string data = "") {
        BlobTransfer transfer{BlobLocator(of_row), 0, data};
        return error_of(c_open_cursor(own, action, transfer));
    };
    // Asks for the size first, then reads into a buffer one byte larger, so that a read running
    // past the end would show as extra data. Offsets count from 1: offset 5 skips the four bytes
    // of "head".
    const auto contents = [&](std::string_view of_row, int32_t offset = 1) {
        BlobTransfer measured{BlobLocator(of_row)};
        EXPECT_EQ(error_of(c_open_cursor(own, kBlobSize, measured)), 0);
        std::string data(static_cast<size_t>(measured.size) + 1, '?');
        BlobTransfer read{BlobLocator(of_row), offset, data};
        EXPECT_EQ(error_of(c_open_cursor(own, kBlobRead, read)), 0);
        return data.substr(0, static_cast<size_t>(read.size));
    };
    int32_t argument = 0;
    ASSERT_EQ(c_check_compnr(mine, T_CRTBL, argument), 0);
    // The loop variable is the bound id column itself, so each pass inserts the row with that
    // number.
    for (id = 1; id <= 2; ++id) ASSERT_EQ(error_of(c_check_command(mine, DB_INSERT, 0)), 0);
    ASSERT_EQ(commit(own), 0);

    ASSERT_EQ(error_of(c_check_command(mine, DB_FIRST, 0)), 0);
    // A plain read gives a locator but no right to change the BLOB. After the delayed read below,
    // the same append may take the lock itself.
    EXPECT_EQ(change(kBlobAppend, locator, "x"), E_QDM_NOT_LOCKED);
    ASSERT_EQ(c_check_command(mine, DB_FIRST_DELAYED, 0), 0);
    const std::string first = locator;
    ASSERT_EQ(c_check_command(mine, DB_NEXT_DELAYED, 0), 0);
    const std::string second = locator;
    // The length of 4 is needed because the text starts with a zero byte. The quote, the backslash
    // and the byte 0xff would show any escaping or conversion on the way.
    const std::string binary = std::string("\0\xff'\\", 4) + std::string(100'000, 'b');
    // The first change locks the row and puts its image again as locked, which the trace of delayed locks shows.
    qdm_debug = kQdmDebugDelayedLocks;
    testing::internal::CaptureStderr();
    EXPECT_EQ(change(kBlobAppend, first, "head"), 0);
    const std::string traces = testing::internal::GetCapturedStderr();
    qdm_debug = 0;
    EXPECT_THAT(traces, testing::ContainsRegex("Put dlock id [0-9]+ \\(start [0-9]+\\) for tctst002"));
    EXPECT_EQ(change(kBlobAppend, first, binary), 0);
    // Compared with EXPECT_TRUE, so that a failure does not print 100,000 characters.
    EXPECT_TRUE(contents(first) == "head" + binary);
    EXPECT_TRUE(contents(first, 5) == binary);
    EXPECT_EQ(contents(second), "");
    // The lock covers the changed row alone: the other session is refused the first row but gets
    // the last one.
    EXPECT_EQ(error_of(c_check_command(theirs, DB_FIRST_LOCKED, 0)), E_QDM_LOCKED);
    EXPECT_EQ(error_of(c_check_command(theirs, DB_LAST_LOCKED, 0)), 0);
    ASSERT_EQ(commit(own), 0);

    // The commit released the lock, so the kept locator can still be read from but no longer
    // changed.
    EXPECT_EQ(change(kBlobClear, first), E_QDM_NOT_LOCKED);
    ASSERT_EQ(c_check_command(mine, DB_FIRST_LOCKED, 0), 0);
    EXPECT_EQ(change(kBlobClear, locator), 0);
    EXPECT_EQ(contents(first), "");
    // The abort has to bring the cleared contents back in full: 4 bytes of "head" and 100,004 of
    // `binary`.
    ASSERT_EQ(c_exec_flags(D_ABORT, own), 0);
    EXPECT_EQ(contents(first).size(), 4 + binary.size());
}

INSTANTIATE_TEST_SUITE_P(RealDriver, Blobs, testing::Values(kOnOneDriver, kInProcess),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace tarv
