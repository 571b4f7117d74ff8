// The driver framework as the audit server's program runs it: the requests that it answers without a database.

#include <gmock/gmock.h>

#include "driver/audit/audit_log.h"
#include "driver/audit/layer.h"
#include "driver/audit/transaction_ids.h"
#include "driver/framework/server/server.h"
#include "driver/support/attached_driver.h"
#include "ipc/shared_memory.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/shared_memory_server.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Starts the driver program inside the test process with the audit layer set and sends it requests
// in the order of a real start: attach, company maps, two sessions, then SQL messages. Each
// message must come back with the packets it carried. Detaching the server must then close both
// sessions while the audit log still takes lines, which the log file read back afterwards shows.
TEST(AuditServerRequests, AnSqlMessageComesBackAsItWentAndOpenSessionsCloseBeforeTheServer) {
    const tarv::test::Environment environment;
    tarv::test::register_environment(environment);
    const tarv::test::SharedMemoryServer shared(environment);
    audit_forget_seqnr_shm();
    start_driver_program();
    ::setenv("AUDITLOG", "1", 1);
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    dbs_set_layer(audit_init_driver_ops());
    // Attached, it waits for the company maps before it takes a session.
    AttachedDriver::call(AttachedDriver::attach_request());
    AttachedDriver::call(SendCompnrRequest{"maps", {{"tc", {{100, {200}}}}}});
    ASSERT_GT(AttachedDriver::call(AttSessionRequest{"main"}).s_id, 0);
    ASSERT_GT(AttachedDriver::call(AttSessionRequest{"second"}).s_id, 0);

    // The explicit length of 10 (four bytes, five letters and 0xff) keeps the zero bytes in front,
    // at which a plain C string would already end. The 70000 bytes are more than a 16-bit length
    // can count.
    for (const std::string& packets : {std::string("\0\0\0\5hello\xff", 10), std::string(), std::string(70000, 'q')}) {
        const SqlMessage answer = AttachedDriver::call(SqlMessage{packets});
        EXPECT_EQ(answer.packets, packets);
    }
    EXPECT_THAT(environment.logs(), Not(HasSubstr("SQL_MESSAGE")));

    dbs_detach_server();
    const std::string log = platform::read_file(log_path).value_or("");
    EXPECT_THAT(log, HasSubstr("In detach_session Session main\n"));
    EXPECT_THAT(log, HasSubstr("In detach_session Session second\n")) << "each closed before the log was";
    static_cast<void>(platform::remove_file(log_path));
    audit_forget_seqnr_shm();
    unlink_shm();
}

}  // namespace
}  // namespace tarv::driver::test
