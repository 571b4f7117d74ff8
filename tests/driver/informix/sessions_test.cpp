// Sessions of the driver: their logons and their transactions.
#include "driver/informix/informix_test.h"

namespace tarv::driver::test {
namespace {

class Sessions : public InformixTest {};

TEST_F(Sessions, ALogonWrittenAsThisMachineBackslashTheUserConnects) {
    connect("inf_init:02000\n");
    EXPECT_EQ(end(D_START_TRANS), 0);
    EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
}

TEST_F(Sessions, WithoutATransactionACommitOrAnAbortSendsNothing) {
    connect();
    for (const TransactionCommand command : {D_READONLY, D_COMMIT, D_ABORT, D_COMMIT}) {
        EXPECT_EQ(end(command), 0) << static_cast<int>(command) << environment.logs();
    }
}

}  // namespace
}  // namespace tarv::driver::test
