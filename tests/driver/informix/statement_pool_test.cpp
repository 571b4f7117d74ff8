// The statement pool of a session: the statements of its own commands, each prepared once and bounded by the
// session's limit, on the embedded-SQL stand-in.
#include <gmock/gmock.h>

#include <vector>

#include "driver/informix/failing_call.h"
#include "driver/informix/informix_test.h"
#include "driver/informix/records.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Counts matches that do not overlap: the search resumes after the whole match, so "aaaa" holds
// "aa" twice. The part must not be empty, or the search would stay where it is.
size_t occurrences(const std::string& text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

using FailingPrepare = FailingCall<&EsqlCalls::esql_prepare>;

// The tests look at the pool from two sides: own() shows its entries, and log() the trace that
// connect_traced switches on. A lock of a table is their way to make the session prepare a
// statement of its own.
class StatementPool : public InformixTest {
protected:
    // Extra resources follow the two trace settings, so they must come as whole lines that end in
    // a newline.
    void connect_traced(std::string_view resources = "") {
        connect("dbslog:01400\ndbslog_name:" + environment.path("pool.log") + "\n" + std::string(resources));
    }

    // Tables are named tclka001, tclkb001 and so on, which keeps their lock statements distinct; a
    // count above 26 would run past the letters.
    std::vector<dbs_table*> tables(int count) {
        std::vector<dbs_table*> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(&create(describe(formatted("tclk%c001", 'a' + i), {{"key", QDM_LONG}})));
        }
        return made;
    }

    int32_t lock(const dbs_table& table) const { return act(table.dd, T_LOCK, 2).retval; }

    const inf_session& own() const { return static_cast<const inf_session&>(*session().layer_data); }

    std::string log() const { return environment.read("pool.log"); }
};

TEST_F(StatementPool, ALockOfTheSameTableIsPreparedOnceAndHeldUntilTheTableIsDropped) {
    connect_traced();
    const std::vector<dbs_table*> made = tables(2);
    EXPECT_EQ(lock(*made[0]), 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(lock(*made[0]), 0);
    // A second connection asks the server itself. The commit above ended the first lock, so the
    // one found here comes from the second execution of the kept statement.
    const tarv::test::DirectConnection other;
    EXPECT_EQ(other.number("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = "
                           "'ttclka001100' AND l.mode = 'ExclusiveLock'"),
              1);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(own().pool.entries.size(), 1u);
    EXPECT_EQ(occurrences(log(), "In get_q_info GOT NEW "), 1u);
    EXPECT_EQ(occurrences(log(), "ttclka001100 in exclusive mode"), 1u) << "one PREPARE";
    EXPECT_EQ(occurrences(log(), "EXECUTE STMT ID "), 2u);
    EXPECT_TRUE(own().pool.entries.front().flags & kEntryClosed) << "after the commit";

    EXPECT_EQ(act(made[0]->dd, T_DRTBL).retval, 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(own().pool.free.size(), 1u) << "the dropped table's statement is freed";
    EXPECT_THAT(log(), HasSubstr("victim q_info "));
    // The second table's lock takes up the entry that the drop freed, so the pool is back at one
    // entry instead of growing.
    EXPECT_EQ(lock(*made[1]), 0);
    EXPECT_THAT(log(), HasSubstr("In get_q_info GOT FREE "));
    EXPECT_EQ(own().pool.entries.size(), 1u);
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(StatementPool, AtItsLimitASessionReusesTheOldestEntry) {
    connect_traced("inf_max_cursors:3\n");
    // Ten locks fill the raised limit and the eleventh must take over an entry, hence exactly one
    // GOT USED before the first table is locked again.
    const std::vector<dbs_table*> made = tables(11);
    for (const dbs_table* table : made) {
        ASSERT_EQ(lock(*table), 0) << table->dd.name.c_str() << environment.logs();
        EXPECT_LE(own().pool.held(), 10u) << "the limit is raised to 10";
    }
    EXPECT_EQ(own().pool.entries.size(), 10u);
    EXPECT_EQ(occurrences(log(), "In get_q_info GOT USED "), 1u);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(lock(*made[0]), 0) << "its statement was given up and is prepared again";
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(StatementPool, APrepareThatFindsTheServerOutOfMemoryFreesOtherEntriesAndTriesOnce) {
    // The setting lives in the process environment, so the test removes it at its end to keep it
    // from later tests.
    setenv("INF_RELEASE_COUNT", "1", 1);
    connect_traced();
    const std::vector<dbs_table*> made = tables(4);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(lock(*made[static_cast<size_t>(i)]), 0);
    {
        // One code fails one call: the first prepare gets -208 and the second try goes through, so
        // the lock still succeeds.
        const FailingPrepare failing({-208});
        EXPECT_EQ(lock(*made[3]), 0) << environment.logs();
    }
    EXPECT_THAT(log(), HasSubstr("ERROR 208 retry\n"));
    EXPECT_THAT(log(), HasSubstr("In release_qinfo free_count = 1\n"));
    EXPECT_EQ(occurrences(log(), "victim q_info "), 1u) << "one victim for a count of 1";
    EXPECT_EQ(own().pool.free.size(), 1u);
    {
        // Two codes also fail the second try, and the error reaches the caller. The failures
        // strike a prepare, so this lock relies on the third table's statement having been given
        // up above.
        const FailingPrepare failing({-208, -208});
        EXPECT_EQ(lock(*made[2]), 1208);
    }
    EXPECT_THAT(log(), HasSubstr(" 208 Fail\n"));
    EXPECT_THAT(environment.logs(), HasSubstr("Informix 208 failure encountered on prepare statement."));
    EXPECT_EQ(end(D_ABORT), 0);
    unsetenv("INF_RELEASE_COUNT");
}

TEST_F(StatementPool, TooManyStatementsIsTriedOnceMoreAndFromThenOnEntriesAreReused) {
    connect_traced();
    const std::vector<dbs_table*> made = tables(3);
    ASSERT_EQ(lock(*made[0]), 0);
    {
        const FailingPrepare failing({-257});
        EXPECT_EQ(lock(*made[1]), 0) << environment.logs();
    }
    EXPECT_THAT(environment.logs(), HasSubstr("Max cursor limit (session "));
    EXPECT_EQ(own().pool.limit_reached, 2);
    // With no failure set, the third lock still takes over an entry in use, so two entries serve
    // three tables.
    EXPECT_EQ(lock(*made[2]), 0);
    EXPECT_THAT(log(), HasSubstr("In get_q_info GOT USED "));
    EXPECT_EQ(own().pool.entries.size(), 2u);
    {
        // The first table's statement had to make way for the third's, so this lock prepares
        // again; two failures use up its one retry.
        const FailingPrepare failing({-257, -257});
        EXPECT_EQ(lock(*made[0]), E_QDM_BAD_CURSOR);
    }
    EXPECT_EQ(end(D_ABORT), 0);
}

}  // namespace
}  // namespace tarv::driver::test
