// 4GL programs that change audited tables, and the trails that their audit servers write at commit.

#include <gmock/gmock.h>

#include <string>

#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "support/shared_memory_server.h"
#include "trail_reader.h"
#include "util/bytes.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

constexpr std::string_view kAuditedColumns = "A\n:COLS tccom001.cuno    tccom001.name    tccom001.kind\n";

class Commits : public testing::Test {
protected:
    Commits() {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        write_dictionary_file(environment, "dtccom001",
                              environment.read("application/dtccom/dtccom001") + std::string(kAuditedColumns));
        environment.write("lib/tabledef6.2", "tccom:*:db2:Y\n*:*:db2\n");
        environment.write("lib/auditdef6.2", "tc:*:" + environment.path("trails") + "\n");
        register_environment(environment);
        server.emplace(environment);
    }

    std::string info_path() const { return environment.path("trails/atccom/acom001000.inf"); }

    ProgramResult run(const std::string& name, std::string_view source) {
        install_program(environment, name, source);
        // Not in install mode, which runs without shared memory and so without auditing.
        const std::string log = environment.path("tmp/" + name + ".log");
        const ProgramResult result = environment.run("ntvekta", {"-server", "-logfile", log, "./" + name});
        return split_runtime_log(result.status, result.errors + environment.read("tmp/" + name + ".log"));
    }

    Environment environment;
    std::optional<SharedMemoryServer> server;
};

TEST_F(Commits, ACommittedInsertIsInTheTrailAndTheNotificationNamesItsPlace) {
    const ProgramResult made = run("setup", R"(table ttccom001 table tttaud110
        function main() {
            db.create.table(tttaud110)
            commit.transaction()
            db.create.table(ttccom001)
            commit.transaction()
            tccom001.cuno = "C1"
            tccom001.name = "First"
            db.insert(ttccom001)
            commit.transaction()
            select ttaud110.* from ttaud110 where 1 = 1
            selectdo
                vek.mesg$(concat$(" ", strip$(ttaud110.tabl), ttaud110.comp, ttaud110.seqn, ttaud110.trof))
            endselect
        })");
    EXPECT_EQ(made.status, 0) << made.errors;
    const ReadTrail trail = read_trail(info_path());
    ASSERT_EQ(trail.fault, "") << environment.logs();
    const std::vector<ReadTransaction> committed = trail.committed();
    ASSERT_EQ(committed.size(), 2u) << "the creation and the insert";
    EXPECT_EQ(committed[0].images[0].action, 'C');
    ASSERT_EQ(committed[1].images.size(), 1u);
    EXPECT_EQ(committed[1].images[0].action, 'I');
    EXPECT_THAT(committed[1].images[0].data, HasSubstr("C1"));
    EXPECT_THAT(made.output, HasSubstr("tccom001 0 0 " + std::to_string(committed[1].offset)));
}

TEST_F(Commits, UpdatesDeletesTableActionsAndAbortsReachTheTrailAsCommitted) {
    // The second argument of db.eq asks for a lock.
    const ProgramResult made = run("changes", R"(table ttccom001 table tttaud110
        function main() {
            db.create.table(tttaud110)
            commit.transaction()
            db.create.table(ttccom001)
            commit.transaction()
            tccom001.cuno = "C1"
            tccom001.name = "First"
            db.insert(ttccom001)
            tccom001.cuno = "C2"
            tccom001.name = "Second"
            db.insert(ttccom001)
            commit.transaction()
            tccom001.cuno = "C1"
            db.eq(ttccom001, 1)
            tccom001.name = "Renamed"
            db.update(ttccom001)
            commit.transaction()
            tccom001.cuno = "C2"
            db.eq(ttccom001, 1)
            db.delete(ttccom001)
            abort.transaction()
            tccom001.cuno = "C2"
            db.eq(ttccom001, 1)
            db.delete(ttccom001)
            commit.transaction()
            db.clear.table(ttccom001)
            commit.transaction()
            db.drop.table(ttccom001)
            commit.transaction()
        })");
    EXPECT_EQ(made.status, 0) << made.errors;
    const ReadTrail trail = read_trail(info_path());
    ASSERT_EQ(trail.fault, "") << environment.logs();
    std::string actions;
    for (const ReadTransaction& transaction : trail.committed()) {
        for (const ReadImage& image : transaction.images) actions += image.action;
        actions += '|';
    }
    // The client clears this table by deleting its rows, each of which is an image.
    EXPECT_EQ(actions, "C|II|U|D|D|R|");
    const std::vector<ReadTransaction> committed = trail.committed();
    ASSERT_GE(committed.size(), 3u);
    const std::string& update = committed[2].images[0].data;
    EXPECT_THAT(update, HasSubstr("First")) << "the old value";
    EXPECT_THAT(update, HasSubstr("Renamed")) << "the new value";
    EXPECT_EQ(update.substr(0, 3), std::string("\0\0N", 3)) << "the unchanged key, logged always";
}

}  // namespace
}  // namespace tarv::test
