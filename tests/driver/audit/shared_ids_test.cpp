// The identifiers that audit servers draw from the environment's shared memory.

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "driver/audit/transaction_ids.h"
#include "env/log/log.h"
#include "ipc/shared_memory.h"
#include "platform/process_mutex.h"
#include "support/shared_memory_server.h"

namespace tarv::test {
namespace {

using namespace driver;

// Checks that transaction identifiers stay unique when several processes draw them, when a process
// dies holding the mutex, and when the server is started anew. The fixture sets up an environment
// and its shared memory server, links this process to the memory and clears what the process
// remembers of the sequence record. A test then calls audit_init_seqnr_shm before it draws
// identifiers or touches the record, and the destructor forgets the record before it unlinks the
// memory.
class SharedIds : public testing::Test {
protected:
    SharedIds() {
        log_start_program("audit");
        register_environment(environment);
        server.emplace(environment);
        EXPECT_EQ(link_shm(), 0);
        audit_forget_seqnr_shm();
    }
    ~SharedIds() override {
        audit_forget_seqnr_shm();
        unlink_shm();
    }

    // The reference points into shared memory, so a change made through it is seen by every
    // process linked there. It must not be used after unlink_shm.
    AuditSeqnrRecord& record() { return *static_cast<AuditSeqnrRecord*>(shm_slot(ShmSlot::audit_sequence)); }

    Environment environment;
    std::optional<SharedMemoryServer> server;
};

TEST_F(SharedIds, AreUniqueAcrossProcessesAndOutliveAKilledHolderOfTheMutex) {
    ASSERT_TRUE(audit_init_seqnr_shm());
    EXPECT_FALSE(audit_init_seqnr_shm()) << "once a process";
    EXPECT_EQ(record().version, kSeqnrVersion);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    constexpr int kChildren = 4;
    constexpr int kEach = 500;
    for (int child = 0; child < kChildren; ++child) {
        if (::fork() == 0) {
            ::close(ends[0]);
            for (int i = 0; i < kEach; ++i) {
                const std::optional<TransactionId> id = audit_get_transaction_id();
                // Packs both halves into one number, with 0 for a failed draw. The cast to
                // unsigned keeps a negative second half from filling the upper bits: 1 and -1 give
                // 0x00000001ffffffff, not -1.
                const int64_t both = id ? (int64_t{id->first} << 32 | static_cast<uint32_t>(id->second)) : 0;
                // Writes of eight bytes to a pipe are atomic, so the numbers of the four children
                // cannot mix.
                if (::write(ends[1], &both, sizeof both) != sizeof both) ::_exit(2);
            }
            ::_exit(0);
        }
    }
    ::close(ends[1]);
    std::set<int64_t> ids;
    int64_t id = 0;
    // The loop ends at end of file, which comes only when no process holds the write end; hence
    // the parent closed its own copy first.
    while (::read(ends[0], &id, sizeof id) == sizeof id) {
        EXPECT_NE(id, 0);
        EXPECT_TRUE(ids.insert(id).second) << "a second " << id;
    }
    ::close(ends[0]);
    for (int child = 0; child < kChildren; ++child) {
        int status = 0;
        ::wait(&status);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(ids.size(), size_t{kChildren * kEach});

    // This child exits with the mutex still locked. The parent waits for its death before drawing,
    // so the next draw has to recover the abandoned mutex and must still give a new identifier.
    const pid_t holder = ::fork();
    if (holder == 0) {
        static_cast<void>(platform::lock_process_mutex(record().mutex));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(holder, &status, 0);
    const std::optional<TransactionId> after = audit_get_transaction_id();
    ASSERT_TRUE(after);
    EXPECT_FALSE(ids.contains(int64_t{after->first} << 32 | static_cast<uint32_t>(after->second)));
}

TEST_F(SharedIds, AServerStartedAgainGivesNoneThatTheOneBeforeGave) {
    ASSERT_TRUE(audit_init_seqnr_shm());
    std::set<std::pair<int32_t, int32_t>> given;
    for (int i = 0; i < 3; ++i) {
        const std::optional<TransactionId> id = audit_get_transaction_id();
        ASSERT_TRUE(id);
        given.emplace(id->first, id->second);
    }
    // The process lets go of the old memory before its server is replaced, then links and
    // initialises again as a new process would.
    audit_forget_seqnr_shm();
    unlink_shm();
    server.reset();
    server.emplace(environment);
    ASSERT_EQ(link_shm(), 0);
    ASSERT_TRUE(audit_init_seqnr_shm());
    for (int i = 0; i < 3; ++i) {
        const std::optional<TransactionId> id = audit_get_transaction_id();
        ASSERT_TRUE(id);
        // emplace reports false for a pair already in the set, so a repeat from either run fails
        // here.
        EXPECT_TRUE(given.emplace(id->first, id->second).second) << id->first << " " << id->second;
    }
}

TEST_F(SharedIds, ARecordOfAnotherVersionIsRefused) {
    ASSERT_TRUE(audit_init_seqnr_shm());
    // The record is altered in shared memory and the process then forgets it, so that the second
    // call checks the version again; without that it would return false merely for being called
    // twice.
    record().version = 601;
    audit_forget_seqnr_shm();
    EXPECT_FALSE(audit_init_seqnr_shm());
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Audit server version mismatch"));
    record().version = kSeqnrVersion;
}

}  // namespace
}  // namespace tarv::test
