#include "driver/framework/entry.h"

#include "driver/framework/server/server.h"

#include "driver/framework/driver_test.h"
#include "env/settings/variables.h"
#include "env/system/host_addresses.h"
#include "env/trace/trace_log.h"

namespace tarv::driver::test {
namespace {

TEST(DriverProgram, RollsBackAndEndsCleanlyWhenGarbageFollowsItsRequests) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("lib/defaults/db_resource", "dbslog:040\ndbslog_name:" + environment.path("dbs.log") + "\n");
    environment.write("tmp/client.to.dbs.abc", request_bytes(AttachedDriver::attach_request()) +
                                                   request_bytes(AttSessionRequest{"main"}) +
                                                   request_bytes(ExeDbCntrRequest{1, D_READONLY, {}}) + "garbage");
    al_setenv("DB_MANUAL", "abc");
    tarv::test::ForkedProcess driver([] {
        char name[] = "driver";
        char* const args[] = {name};
        return dbs_program_main(args,
                                []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
    });

    EXPECT_EQ(driver.wait(), 0);
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("D_ABORT on session"));
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown request of type 103"));
    EXPECT_EQ(environment.read("tmp/dbs.to.client.abc").size(), 21u + 8 + 4) << "three answers";
    EXPECT_EQ(environment.read("tmp/driver" + std::to_string(driver.id()) + ".err"), "Started db driver manually\n");
}

TEST(DriverProgram, IsNamedByItsFirstArgumentOrAsTheLocalServer) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("tmp/client.to.dbs.abc", "");
    al_setenv("DB_MANUAL", "abc");
    char name[] = "db2server";
    char* const named[] = {name};
    for (const auto& [args, expected] :
         {std::pair(std::span<char* const>(named), "db2server"), std::pair(std::span<char* const>(), "local_server")}) {
        tarv::test::ForkedProcess driver([&] {
            dbs_driver_init(args,
                            []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
            return dbs_server_name() == expected ? 0 : 1;
        });
        EXPECT_EQ(driver.wait(), 0) << expected;
    }
}

TEST(DriverProgram, PutsTheAddressOfItsClientAtTheHeadOfTheTrace) {
    const tarv::test::Environment environment;
    start_driver_program();
    environment.write("tmp/client.to.dbs.abc", "");
    al_setenv("DB_MANUAL", "abc");
    const std::string trace = environment.path("trace");
    tarv::test::ForkedProcess driver([&] {
        char name[] = "driver", port[] = "4711x";
        char* const args[] = {name, port};
        dbs_driver_init(args, []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
        blat_set_selection("log \"" + trace + "\" proc 2");
        return 0;
    });
    ASSERT_EQ(driver.wait(), 0);

    std::vector<std::string> records;
    const std::string written = environment.read("trace");
    for (ByteReader in(written); !in.at_end();) {
        in.skip(8);
        const auto area = in.read<uint16_t>();
        const std::string data(in.bytes(in.read<uint16_t>()));
        ASSERT_TRUE(in.ok());
        if (area == kTraceProcess) records.push_back(data);
    }
    std::string address;
    ByteWriter out(address);
    out.write<int16_t>(2);
    out.zeros(2);
    out.write<uint32_t>(ipc_host_addr());
    out.write<int32_t>(4711);
    // Then the start of the process, and the selection that opened the trace.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], address);
    EXPECT_EQ(ByteReader(records[1]).read<uint16_t>(), 0);
}

TEST(DriverProgram, StartsItsLogForTheSqlTraceWhenNothingElseDid) {
    // In a process of its own: a case that ran before in this one may have started the log, which the driver
    // forked from it would find started.
    in_own_process([] {
        const tarv::test::Environment environment;
        start_driver_program();
        environment.write("lib/defaults/db_resource",
                          "tarv_sql_trace:1\ndbslog_name:" + environment.path("dbs.log") + "\n");
        environment.write("tmp/client.to.dbs.abc", request_bytes(AttachedDriver::attach_request()));
        al_setenv("DB_MANUAL", "abc");
        tarv::test::ForkedProcess driver([] {
            char name[] = "driver";
            char* const args[] = {name};
            return dbs_program_main(
                args, []() -> std::unique_ptr<dbs_driver_ops> { return std::make_unique<RecordingLayer>(); });
        });

        EXPECT_EQ(driver.wait(), 0);
        EXPECT_THAT(environment.read("dbs.log"),
                    HasSubstr("Logging started mode 02000\n\t---- LOG QPS   INFO [0002000] ----"));
    });
}

}  // namespace
}  // namespace tarv::driver::test
