/*
 * Runs transaction commands on an Oracle session and checks two things after each: the flag bits
 * that the layer keeps for the session, and what became of the rows and locks. A read-only start
 * or a lock for drop sets a bit, and the commit or rollback that ends the transaction has to clear
 * it.
 */
#include "driver/framework/server/table_actions.h"
#include "driver/oracle/oracle_test.h"
#include "driver/oracle/records.h"

namespace tarv::driver::test {
namespace {

class Transactions : public OracleTest {
protected:
    // Call connect() first, as the session has its layer data from there. Data of another type
    // throws std::bad_cast.
    const ora_session& layer_session() const { return dynamic_cast<const ora_session&>(*session().layer_data); }
};

TEST_F(Transactions, AReadOnlyTransactionRefusesChangesUntilItEnds) {
    connect();
    dbs_table& table = create(describe("tccom001", {kKey}));
    ASSERT_EQ(end(D_READONLY), 0) << environment.logs();
    EXPECT_EQ(layer_session().flags & kOraReadOnly, kOraReadOnly);
    EXPECT_NE(insert(table, row_of(table.dd, {1})), 0);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(layer_session().flags, 0) << "the rollback clears the read-only bit";
    EXPECT_EQ(insert(table, row_of(table.dd, {1})), 0);
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Transactions, AStartDoesNothingAndAnUnknownCommandIsAnInternalError) {
    connect();
    dbs_table& table = create(describe("tccom001", {kKey}));
    ASSERT_EQ(insert(table, row_of(table.dd, {1})), 0);
    EXPECT_EQ(end(D_START_TRANS), 0);
    EXPECT_EQ(end(D_PREPARE), E_QDM_ILLEGAL_STATE);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Illegal condition"));
    EXPECT_EQ(end(D_ABORT), 0);
    // The rollback took the insert back, leaving 0 rows; a commit by either command would have
    // left 1.
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 0) << "neither command ended the transaction";
}

TEST_F(Transactions, ACommitAfterALockForDropEndsTheAdministrationSessionsWorkAndClearsBothBits) {
    connect();
    dbs_table& table = create(describe("tccom001", {kKey}));
    ASSERT_EQ(act(table.dd, T_LOCK, kLockForDrop).retval, 0) << environment.logs();
    EXPECT_EQ(layer_session().flags & kOraAdminLock, kOraAdminLock);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(layer_session().flags, 0);
    // A second session shows that the lock is gone.
    const int32_t other = open_session("other");
    EXPECT_EQ(act(table.dd, T_LOCK, 0, other).retval, 0) << "the owner's lock ended with the commit";
    EXPECT_EQ(end(D_ABORT, other), 0);
}

}  // namespace
}  // namespace tarv::driver::test
