/*
 * Checks what happens to a transaction's notifications when the audit table's dictionary cannot be
 * found.
 */
#include "db/client/notifications.h"

#include <filesystem>

#include "db/client/fixture.h"
#include "env/system/tools_version.h"
#include "env/users/user_record.h"

namespace tarv {
namespace {

using Notifications = ClientFixture;

TEST_F(Notifications, WithoutTheDictionaryOfTheAuditTableTheCommitFails) {
    std::filesystem::remove_all(environment.path("application/dttaud"));
    dt_version_from_text("da7.1_z");
    user_record().usertype = 'S';
    log_on("db2(a)");
    dbc_transaction& transaction = start();
    // Succeeds without the dictionary, as there is nothing to write yet.
    EXPECT_TRUE(qdm_end_notifications(transaction));

    transaction.notifications = {{"tccom001", 100, 1, 2}, {"tccom002", 200, 3, 4}};
    EXPECT_EQ(qdm_end_notifications(transaction).error(), E_QDM_AUDIT_COMMIT);
    EXPECT_THAT(environment.logs(), testing::AllOf(testing::HasSubstr("DD of ttaud110 not found;"),
                                                   testing::HasSubstr("Can't create transaction notification; ABORT")));
    // The list is emptied on failure too, so the next end of the same transaction has nothing to
    // write and succeeds.
    EXPECT_TRUE(transaction.notifications.empty());
    EXPECT_TRUE(qdm_end_notifications(transaction));
}

}  // namespace
}  // namespace tarv
