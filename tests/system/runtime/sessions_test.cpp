// Processes that work on tables: sessions that the tools table describes, and the turn of one that writes.

#include <gmock/gmock.h>

#include <string_view>

#include "support/runtime.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// Runs small programs under the runtime and compares what they print. Each test gets a fresh
// environment with the sample dictionary and its reference counters, and installs its own programs
// there before the run that needs them. One test lets a session start others by name and follows
// key values between their main tables; the other puts a writer beside a counting process and
// tells from the counter whether the writer kept its turn.
class Sessions : public testing::Test {
protected:
    Sessions() {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
    }

    Environment environment;
};

TEST_F(Sessions, PassKeysAlongTheReferencesBetweenTheirMainTables) {
    install_tools_table(environment);
    // The third field of desc names the session's main table. The rows are committed before the
    // first session is activated by name.
    install_program(environment, "tools", R"(table tttadv999
        function describe(const string session(), const string program(), const string main.table()) {
            ttadv999.keyr = sprintf$("%-8sprog%-13s   01", "std", session)
            ttadv999.desc = "0" & program & "|14|" & main.table & "|||||||"
            db.insert(tttadv999)
        }
        function main() {
            db.create.table(tttadv999)
            describe("tcsls1", "./orders", "tcsls001")
            describe("tccom1", "./customers", "tccom001")
            describe("tcsls2", "./lines", "tcsls002")
            describe("tcsls3", "./following", "tcsls001")
            commit.transaction()
            wait.and.activate("tcsls1")
        })");
    install_program(environment, "orders", R"(table ttcsls001
        function main() {
            tcsls001.orno = 7
            tcsls001.cuno = "C1"
            wait.and.activate("tccom1")
            wait.and.activate("tcsls2")
            wait.and.activate("tcsls3")
            vek.mesg$(concat$(" ", "order", tcsls001.orno, "of", strip$(tcsls001.cuno)))
        })");
    // get.ref.var fills tccom001.cuno with the C1 that orders holds in tcsls001.cuno; C2 goes back
    // to that field, which put.ref.var names.
    install_program(environment, "customers", R"(table ttccom001
        function main() {
            get.ref.var(parent)
            vek.mesg$("customer " & strip$(tccom001.cuno))
            tccom001.cuno = "C2"
            put.ref.var(parent, "tcsls001.cuno")
        })");
    install_program(environment, "lines", R"(table ttcsls002
        function main() {
            get.ref.var(parent)
            vek.mesg$(concat$(" ", "lines of", tcsls002.orno, get.ref.var(99)))
        })");
    install_program(environment, "following", R"(table ttcsls001
        function main() {
            get.ref.var(parent)
            tcsls001.orno = tcsls001.orno + 1
            put.ref.var(parent)
        })");
    // The parent waits for each session, so the lines come in this order: orno 7 reaches lines,
    // get.ref.var(99) gives -1, and following hands back 7 + 1 = 8.
    EXPECT_EQ(run_runtime(environment, {"./tools"}).output, "customer C1\nlines of 7 -1\norder 8 of C2\n");
}

TEST_F(Sessions, WithBonusTicksAWriterKeepsItsTurnUntilItCommits) {
    // count is extern so that the writer can read it with get.var. The loop never ends, so the
    // writer has to kill this process.
    install_program(environment, "counter", "extern long count function main() { while 1 count = count + 1 endwhile }");
    // Two readings of count around 10000 idle steps tell who ran: equal readings mean that the
    // counter waited.
    install_program(environment, "writer", R"(table ttccom002
        long other
        function string others.meanwhile() {
            long earlier, later, turn
            get.var(other, "count", earlier)
            for turn = 1 to 10000 later = turn endfor
            get.var(other, "count", later)
            return(later = earlier ? "waited" : "ran")
        }
        function main() {
            other = activate("./counter")
            if argv$(1) = "A" then db.create.table(ttccom002) endif
            tccom002.srep = argv$(1)
            db.insert(ttccom002)
            vek.mesg$(others.meanwhile())
            suspend(1)
            commit.transaction()
            vek.mesg$(others.meanwhile())
            kill(other)
        })");
    // Run A creates the table; B and C insert into the one it left, each with its own srep.
    EXPECT_EQ(run_runtime(environment, {"./writer", "A"}).output, "ran\nran\n");
    EXPECT_EQ(run_runtime(environment, {"-set", "QRV_BONUS_ENABLE=1", "./writer", "B"}).output, "waited\nran\n");
    const ProgramResult warned = run_runtime(
        environment, {"-set", "QRV_BONUS_ENABLE=1", "-set", "QRV_BONUS_TIMEOUT_WARNING=1", "./writer", "C"});
    EXPECT_THAT(warned.output, HasSubstr("suspend() in object ./writer: Bonus process is scheduled out"));
}

}  // namespace
}  // namespace tarv::test
