// The driver reads its requests from a file here, so that a test decides every byte of them.
#include <gmock/gmock.h>

#include <cstdlib>
#include <random>

#include "db/common/row_action.h"
#include "db/query/rds_transfer.h"
#include "driver/support/attached_driver.h"
#include "driver/support/descriptions.h"
#include "programs/pelgar/observer.h"
#include "support/environment.h"

namespace tarv::driver::test {
namespace {

constexpr int32_t kSession = 1;

class BadRequests : public testing::Test {
protected:
    // The value is also the ending of the request file's name in serve(), so the two have to
    // change together.
    BadRequests() { ::setenv("DB_MANUAL", "test", 1); }
    // Not one of the environment's own settings: drivers that later cases start must not wait to be started by hand.
    ~BadRequests() override { ::unsetenv("DB_MANUAL"); }

    // Every request file begins with this: the attachment, the session and the description of the
    // table, on which the inserts and commits that follow depend.
    static std::string opening() {
        return request_bytes(AttachedDriver::attach_request()) + request_bytes(AttSessionRequest{"main"}) +
               request_bytes(DdInfoTableRequest{kSession, describe("tccom001", {{"key", QDM_LONG}})});
    }

    static std::string insert(int32_t key) {
        // Six long columns are declared for the six words written below. The action stands in the
        // second and the key in the fourth.
        const auto actions = rds_open(std::vector(6, kRdsLongColumn), kRdsPacked);
        std::string row;
        for (const int32_t word : {1, int32_t{kActionInsert}, 0, key, 0, 0}) ByteWriter(row).write<int32_t>(word);
        // These checks do not stop the function, because GoogleTest's ASSERT macros cannot be used
        // in a function that returns a value.
        EXPECT_TRUE(rds_put_row(*actions, row));
        const StreamPtr out = smemopen("w");
        encode_request(*out, ExeUpdateRequest{kSession, 1});
        encode(*out, UpdateTable{"tccom001", 100});
        EXPECT_TRUE(rds_send(*actions, *out));
        return std::string(*smem_contents(*out));
    }

    static std::string commit() {
        return request_bytes(ExeDbCntrRequest{kSession, transaction_command_word(D_COMMIT), {}});
    }

    /// The driver's exit status.
    int serve(const std::string& requests) const {
        // Each call starts a new driver on a newly written file, so nothing but the database
        // carries over from one call to the next.
        environment.write("tmp/client.to.dbs.test", opening() + requests);
        return environment.run("pelgar").status;
    }

    tarv::test::Environment environment;
};

TEST_F(BadRequests, EndTheDriverCleanlyWithItsTransactionRolledBack) {
    const ExeTblCntrRequest create{kSession, "tccom001", 100, table_command_word(T_CRTBL)};
    ASSERT_EQ(serve(request_bytes(create) + commit() + insert(1) + commit()), 0);
    tarv::test::Observer observer;
    const auto stored_rows = [&] { return observer.count("SELECT FROM tarv.ttccom001100"); };
    ASSERT_EQ(stored_rows(), 1) << environment.logs();

    std::vector<std::string> endings = {"garbage" + commit()};
    const std::string whole = insert(3) + commit();
    // The cuts take 1, 6, 11 and so on bytes off the end, and so fall inside both the commit and
    // the insert. Starting at 1 matters: with nothing lost, the commit would be complete and the
    // rows would stay.
    for (size_t lost = 1; lost < whole.size(); lost += 5) endings.push_back(whole.substr(0, whole.size() - lost));
    // The seed is fixed, so every run sends the same noise and a failure can be repeated.
    std::mt19937 random(1);
    for (char type = 0; type <= kRequestTypeCount; ++type) {
        std::string& noise = endings.emplace_back(1, type);
        while (noise.size() < 200) noise += static_cast<char>(random());
    }
    // Row 2 is inserted but never validly committed before the bad ending. The driver must still
    // exit with 0, and the count must stay at the one row committed at the start.
    for (const std::string& ending : endings) {
        ASSERT_EQ(serve(insert(2) + ending), 0) << testing::PrintToString(ending) << environment.logs();
        ASSERT_EQ(stored_rows(), 1) << testing::PrintToString(ending);
    }

    // The same requests left whole do commit: rows 2 and 3 join row 1. This shows that the endings
    // failed through their damage alone, and that none of the earlier attempts left key 2 behind.
    ASSERT_EQ(serve(insert(2) + whole), 0);
    EXPECT_EQ(stored_rows(), 3);
}

}  // namespace
}  // namespace tarv::driver::test
