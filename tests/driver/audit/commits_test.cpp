// 4GL programs that change audited tables, and the trails that their audit servers write at commit.

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "platform/file.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "support/shared_memory_server.h"
#include "trail_reader.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// Added to the end of a dictionary file that already describes the table. The trail's columns
// follow the order of these names, so the key `cuno` comes first in an image, which the check of
// the update's first bytes relies on.
constexpr std::string_view kAuditedColumns = "A\n:COLS tccom001.cuno    tccom001.name    tccom001.kind\n";

// The store is a parameter because the same setup serves both kinds. The derived fixtures only
// choose one, and each test gets an environment and a server of its own.
class CommitsIn : public testing::Test {
protected:
    // The order matters: the dictionary file must be installed before it can be read and extended,
    // and the configuration is written before the server starts.
    explicit CommitsIn(Store store) : environment(store) {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        write_dictionary_file(environment, "dtccom001",
                              environment.read("application/dtccom/dtccom001") + std::string(kAuditedColumns));
        // The rule for tccom carries a fourth field, `Y`, that the catch-all rule lacks. The table
        // ttaud110 falls under the catch-all, so the tests can create it without it adding to the
        // trail they read.
        environment.write("lib/tabledef6.2", "tccom:*:db2:Y\n*:*:db2\n");
        // Sends the trails of package tc to the folder in which `info_path()` looks for them.
        environment.write("lib/auditdef6.2", "tc:*:" + environment.path("trails") + "\n");
        register_environment(environment);
        // Started last, and held in an optional for that reason: a plain member would be
        // constructed before the body has written any file.
        server.emplace(environment);
    }

    // The path is made of the parts of the table name and the company: tccom001 in company 0 gives
    // the folder `atccom` and the file `acom001000.inf`, with the company as three digits.
    std::string info_path() const { return environment.path("trails/atccom/acom001000.inf"); }

    // Compiles nothing into the result itself: the error stream and the log file are joined and
    // then split again, so that `output` holds what the program said and `errors` what went wrong.
    ProgramResult run(const std::string& name, std::string_view source) {
        install_program(environment, name, source);
        // Not in install mode, which runs without shared memory and so without auditing.
        const std::string log = environment.path("tmp/" + name + ".log");
        const ProgramResult result = environment.run("ntvekta", {"-server", "-logfile", log, "./" + name});
        return split_runtime_log(result.status, result.errors + environment.read("tmp/" + name + ".log"));
    }

    Environment environment;
    // Declared after the environment, so it is destroyed first, while the environment that it was
    // started with still exists.
    std::optional<SharedMemoryServer> server;
};

class Commits : public CommitsIn {
protected:
    Commits() : CommitsIn(Store::kClassic) {}
};

/// Multi-language columns need the Unicode store.
class UnicodeCommits : public CommitsIn {
protected:
    UnicodeCommits() : CommitsIn(Store::kUnicode) {}
};

// The program reads its own notification back from ttaud110 and prints table, company, sequence
// and offset. The test then compares that place with the one at which the reader found the
// transaction.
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
    // With the insert at offset 700, for example, the program must have printed `tccom001 0 0
    // 700`.
    EXPECT_THAT(made.output, HasSubstr("tccom001 0 0 " + std::to_string(committed[1].offset)));
}

// The actions are flattened into one string with a bar after each transaction, so the check covers
// the order of the images and also which commit each belongs to.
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
    // Expected are C for the creation, II for two inserts in one commit, U for the rename, D for
    // the second deletion of C2, D for C1 when the table is cleared, and R for the drop. The
    // aborted deletion adds nothing, not even an empty transaction.
    for (const ReadTransaction& transaction : trail.committed()) {
        for (const ReadImage& image : transaction.images) actions += image.action;
        actions += '|';
    }
    // The client clears this table by deleting its rows, each of which is an image.
    EXPECT_EQ(actions, "C|II|U|D|D|R|");
    const std::vector<ReadTransaction> committed = trail.committed();
    ASSERT_GE(committed.size(), 3u);
    // Index 2 is the update, behind the creation and the pair of inserts.
    const std::string& update = committed[2].images[0].data;
    EXPECT_THAT(update, HasSubstr("First")) << "the old value";
    EXPECT_THAT(update, HasSubstr("Renamed")) << "the new value";
    // The length is given because the literal begins with null bytes; without it the expected
    // string would be empty.
    EXPECT_EQ(update.substr(0, 3), std::string("\0\0N", 3)) << "the unchanged key, logged always";
}

// With `error.bypass` set, the program survives the failed creation and prints its error number.
// The commit that follows has nothing to write, and the later insert must be alone in its
// transaction.
TEST_F(Commits, ACreationThatTheDatabaseRefusesLeavesNoImageForALaterCommit) {
    const ProgramResult made = run("again", R"(table ttccom001 table tttaud110
        extern long error.bypass
        function main() {
            db.create.table(tttaud110)
            commit.transaction()
            db.create.table(ttccom001)
            commit.transaction()
            error.bypass = 1
            vek.mesg$(concat$(" ", "again", db.create.table(ttccom001)))
            error.bypass = 0
            commit.transaction()
            tccom001.cuno = "C1"
            tccom001.name = "First"
            db.insert(ttccom001)
            commit.transaction()
        })");
    EXPECT_EQ(made.status, 0) << made.errors;
    EXPECT_THAT(made.output, HasSubstr("again 507")) << "the table exists";
    const ReadTrail trail = read_trail(info_path());
    ASSERT_EQ(trail.fault, "") << environment.logs();
    std::string actions;
    for (const ReadTransaction& transaction : trail.committed()) {
        for (const ReadImage& image : transaction.images) actions += image.action;
        actions += '|';
    }
    // An image left over from the refused creation would show as a second C, either in a
    // transaction of its own or ahead of the I.
    EXPECT_EQ(actions, "C|I|") << environment.logs();
}

// Counts occurrences that do not overlap: "aa" is found twice in "aaaa". The part must not be
// empty, since the search moves on by its length.
size_t count_of(const std::string& text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Each program has an audit server of its own, and a refused commit ends it: the servers say it together, once.
TEST_F(Commits, AFullTrailRefusesTheCommitsOfEveryProgramAndTheLogSaysSoOnce) {
    // Small limits, so that the inserts below fill the trail well before their loop ends. They
    // must be in place before the setup program creates the trail.
    environment.write("lib/audit_spec", "tccom:*:TOSEQ 2 MAXSEQSIZE 64K\n");
    ::setenv("AUD_NO_MINSEQSIZE", "1", 1);
    ASSERT_EQ(run("setup", R"(table ttccom001 table tttaud110
        function main() {
            db.create.table(tttaud110)
            db.create.table(ttccom001)
            commit.transaction()
        })")
                  .status,
              0);
    // The prefix from the command line starts each key, as in A00101 for the first row of A.
    // Programs with different prefixes therefore never collide on a key, and a failure comes from
    // the audit and not from a duplicate.
    install_program(environment, "fill", R"(table ttccom001
        function main() {
            long n, row
            for n = 1 to 1000
                for row = 1 to 40
                    tccom001.cuno = sprintf$("%s%03d%02d", argv$(1), n, row)
                    tccom001.name = "a name that makes the images of the rows long enough"
                    db.insert(ttccom001)
                endfor
                commit.transaction()
            endfor
        })");
    // Unlike `run()`, this passes an argument and does not install the program again for each
    // start.
    const auto fill = [this](const std::string& prefix) {
        const std::string log = environment.path("tmp/fill.log");
        const ProgramResult result = environment.run("ntvekta", {"-server", "-logfile", log, "./fill", prefix});
        return split_runtime_log(result.status, result.errors + environment.read("tmp/fill.log"));
    };
    // The trail keeps the settings that it was made with; each server says first that it has no specification, before
    // it says why it refuses.
    ASSERT_TRUE(platform::remove_file(environment.path("lib/audit_spec")));
    const ProgramResult first = fill("A");
    EXPECT_NE(first.status, 0);
    const std::string refusal = "Seq no 0 of tccom001000 exists. Delete it using Audit 4GL";
    ASSERT_EQ(count_of(environment.read("log/audit.log"), refusal), 1u) << environment.logs();
    // Taken after the first refusal, as the size that the log must still have after ten more.
    const size_t size = environment.read("log/audit.log").size();
    // These are the prefixes B to K; L is left for the last program.
    for (int program = 0; program < 10; ++program) {
        const ProgramResult again = fill(std::string(1, static_cast<char>('B' + program)));
        EXPECT_THAT(again.output + again.errors,
                    HasSubstr("Error 254 (Commit transaction has failed in the audit server)"));
    }
    std::string log = environment.read("log/audit.log");
    EXPECT_EQ(count_of(log, refusal), 1u);
    EXPECT_EQ(log.size(), size) << log.substr(size);

    // Another cause in the same minute is told.
    std::string info = environment.read("trails/atccom/acom001000.inf");
    // The header starts with a version of four characters. The replacement has the same length, so
    // everything behind it keeps its place.
    info.replace(0, 4, "9   ");
    environment.write("trails/atccom/acom001000.inf", info);
    EXPECT_NE(fill("L").status, 0);
    log = environment.read("log/audit.log");
    EXPECT_EQ(count_of(log, "have structure version 9   , which can not be used"), 1u);
    ::unsetenv("AUD_NO_MINSEQSIZE");
}

// The widths are computed from the sequence header rather than written down, and are then used to
// find each element within the image.
TEST_F(UnicodeCommits, AMultiLanguageColumnAndAnArrayGoIntoTheImageElementByElement) {
    // Three languages give the multi-language column its depth of 3, in this order: en_US is the
    // first element and nl_NL the second.
    environment.write("lib/data_langs", "en_US:b\nnl_NL:a\nde_DE:a\n");
    // Replaces the fixture's file, so that the `Y` now stands on the rule for tcitm.
    environment.write("lib/tabledef6.2", "tcitm:*:db2:Y\n*:*:db2\n");
    write_dictionary_file(environment, "dtcitm001",
                          environment.read("application/dtcitm/dtcitm001") +
                              "A\n:COLS tcitm001.item    tcitm001.dsca    tcitm001.price\n");
    const ProgramResult made = run("items", R"(table ttcitm001 table tttaud110
        function main() {
            db.create.table(tttaud110)
            commit.transaction()
            db.create.table(ttcitm001)
            commit.transaction()
            tcitm001.item = "I1"
            tcitm001.dsca = "Chair"
            ml_set_one_lang(tcitm001.dsca, "Stoel", "nl_NL")
            tcitm001.price(2) = 2.5
            db.insert(ttcitm001)
            commit.transaction()
        })");
    EXPECT_EQ(made.status, 0) << made.errors;
    const ReadTrail trail = read_trail(environment.path("trails/atcitm/aitm001000.inf"));
    ASSERT_EQ(trail.fault, "") << environment.logs();
    ASSERT_EQ(trail.sequences.size(), 1u);
    const driver::SeqHeader& header = trail.sequences[0].header;
    EXPECT_EQ(header.version, "7   ");
    ASSERT_EQ(header.columns.size(), 3u);
    EXPECT_EQ(header.columns[1].type, 17);
    EXPECT_EQ(header.columns[1].depth, 3);
    // Each element is its text followed by two language codes of five characters. A column of 150
    // bytes, for example, has elements of 150 / 3 = 50, of which 40 are text.
    const int element = header.columns[1].size / 3 - 10;
    EXPECT_GE(element, 40);
    EXPECT_EQ(header.columns[2].depth, 3);
    EXPECT_EQ(header.columns[2].size, 3 * 8);
    const std::vector<ReadTransaction> committed = trail.committed();
    ASSERT_EQ(committed.size(), 2u);
    const std::string& image = committed[1].images.at(0).data;
    const size_t item = header.columns[0].size;
    // The image of an insert is its columns end to end, with nothing between them; the offsets
    // below depend on this.
    ASSERT_EQ(image.size(), item + header.columns[1].size + header.columns[2].size);
    EXPECT_EQ(image.substr(item + element, 10), "en_USen_US") << "its own language, and the one its indicator names";
    // The second element starts at `item + element + 10`, and its codes follow after another
    // `element` bytes of text.
    EXPECT_EQ(image.substr(item + 2 * element + 10, 5), "nl_NL");
    double price = 0;
    // Copied out because the value may lie at an unaligned address. The 4GL index 2 is the second
    // double, 8 bytes into the column.
    std::memcpy(&price, image.data() + item + header.columns[1].size + 8, sizeof price);
    EXPECT_EQ(price, 2.5) << "the second element of the array";
}

}  // namespace
}  // namespace tarv::test
