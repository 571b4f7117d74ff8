// Clients in processes of their own, each with its own driver, on one database.
#include <gmock/gmock.h>
#include <signal.h>

#include <future>

#include "platform/file.h"
#include "programs/pelgar/observer.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

/// A line of a command file, at which its client stays until the test lets it go on.
const std::string kPause = "!touch paused; until [ -e resumed ]; do sleep 0.02; done\n";

// Lock time-outs in milliseconds. A client that sits the long one out is killed, and so fails its test.
constexpr int kPatient = 600'000, kImpatient = 200;

/// gorvand, running a command file in the background.
class Client {
public:
    // The command file is written before the task starts, since the program reads it at once. The
    // task uses this object and the referenced environment, so both must stay in place until the
    // destructor has collected the result.
    Client(const Environment& environment, const std::string& commands, int lock_timeout = kPatient)
        : environment_(environment) {
        directory_.write("commands", commands);
        result_ = std::async(std::launch::async, [this, lock_timeout] {
            return run_program({.program = environment_.path("bin/gorvand"),
                                .variables = {formatted("TARV_LOCK_TIMEOUT=%d", lock_timeout)},
                                .directory = directory_.root()});
        });
    }

    /// Lets it finish, and expects every command to have gone as the file says.
    ~Client() {
        // Resuming comes first, because get() would otherwise wait for a client that still sits at
        // its pause. The destructor blocks until the client has ended, which is why tests put
        // clients in an inner block and count rows after it.
        resume();
        EXPECT_THAT(result_.get().errors, HasSubstr("End of command file.")) << environment_.logs();
        const std::string log = directory_.read("commlog");
        EXPECT_EQ(log.find("!!!"), std::string::npos) << log;
    }

    // The marker file appears only when the commands before the pause have been carried out, so
    // from then on the client's transaction is open with its changes made.
    bool reaches_pause() const {
        return eventually([&] { return platform::file_exists(directory_.path("paused")); });
    }
    // The file is never removed, so one call lets the client through every pause, including one
    // that it has not yet reached.
    void resume() const { directory_.write("resumed", ""); }

private:
    const Environment& environment_;
    TemporaryDirectory directory_;
    // Declared last and so destroyed first, which keeps the directory in existence as long as the
    // task may use it.
    std::future<ProgramResult> result_;
};

class Clients : public testing::Test {
protected:
    Clients() {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        run("tccom001 TCRT\ntccom002 TCRT\ntcitm001 TCRT\ntcsls001 TCRT\ntcsls002 TCRT\n");
        fill_tables();
    }

    /// The customers c1 and c2, the salespeople s1 and s2, the items i1 and i2, and order 1 of c2 and s2.
    void fill_tables() const {
        run(insert_customer("c1") + insert_customer("c2") + "tccom002 RINS 0 -i\n=tccom002.srep = s1\n" +
            "tccom002 RINS 0 -i\n=tccom002.srep = s2\n" +
            "tcitm001 RINS 0 -i\n=tcitm001.item = i1\ntcitm001 RINS 0 -i\n=tcitm001.item = i2\n" +
            "tcsls001 RINS 0 -i\n=tcsls001.orno = 1\n=tcsls001.cuno = c2\n=tcsls001.srep = s2\n" + kCommit);
    }

    // The client is destroyed at the end of this body, and its destructor waits, so the commands
    // are finished when run() returns.
    void run(const std::string& commands, int lock_timeout = kPatient) const {
        const Client client(environment, commands, lock_timeout);
    }

    static std::string insert_customer(const char* key, const char* options = "") {
        return formatted("tccom001 RINS 0 -i %s\n=tccom001.cuno = %s\n", options, key);
    }

    // The row is read by its key and then given a new name; the key itself stays. The options go
    // to the update alone, so an expected error must come from there and not from the read.
    static std::string rename_customer(const char* key, const char* options = "") {
        return formatted("tccom001 REQUAL# 0 -i\n=tccom001.cuno = %s\ntccom001 RUPD# 0 -i %s\n=tccom001.name = Berg\n",
                         key, options);
    }

    // A lock that is not granted means that some session is waiting. The query covers the whole
    // server, so it tells that somebody waits, not who.
    static bool somebody_waits() {
        Observer observer;
        return eventually([&] { return observer.count("SELECT FROM pg_locks WHERE NOT granted") > 0; });
    }

    static int rows(const std::string& table, const std::string& condition = "true") {
        return Observer().count("SELECT FROM tarv.t" + table + "000 WHERE " + condition);
    }

    // Both are issued through tccom001 even where the transaction changed other tables, as in
    // fill_tables().
    static inline const std::string kCommit = "tccom001 DCOMMIT\n", kAbort = "tccom001 DABORT\n";

    Environment environment;
};

TEST_F(Clients, WaitOnlyForTheSameRow) {
    const Client first(environment, rename_customer("c1") + kPause + kCommit);
    ASSERT_TRUE(first.reaches_pause());
    // The first client still holds c1 here. Were c2 or a new row blocked by that, this patient
    // client would sit until it is killed.
    run(rename_customer("c2") + insert_customer("c3") + kCommit);
    // The change of c1 gives up after 200 ms with the expected error, and the commit after it must
    // still keep c4. With c1, c2 and c3 that makes four rows.
    run(insert_customer("c4") + rename_customer("c1", "-E107") + kCommit, kImpatient);
    EXPECT_EQ(rows("tccom001"), 4);
}

TEST_F(Clients, ComeOutOfADeadlock) {
    {
        // Each client holds one customer and then asks for the other's. Which of them is refused
        // is not fixed, so both carry the same options, and both abort in the end.
        const Client first(environment, rename_customer("c1") + kPause + rename_customer("c2", "-e -E107") + kAbort);
        const Client second(environment, rename_customer("c2") + kPause + rename_customer("c1", "-e -E107") + kAbort);
        ASSERT_TRUE(first.reaches_pause() && second.reaches_pause());
        // The second client is destroyed first, and its destructor waits for it to finish. It may
        // be waiting for c1, so the first must already be running again by then.
        first.resume();
    }
    EXPECT_THAT(environment.read("db/server.log"), HasSubstr("deadlock detected"));
}

TEST_F(Clients, GoOnAfterADuplicateKey) {
    {
        const Client first(environment, insert_customer("c3") + kPause + kCommit);
        ASSERT_TRUE(first.reaches_pause());
        // c1 is refused at once, but c3 has to wait until the first client commits and is refused
        // only then. The rows c4 and c5, before and after the refusals, must both survive, which
        // makes five with c1, c2 and c3.
        const Client second(environment, insert_customer("c4") + insert_customer("c1", "-E100") +
                                             insert_customer("c3", "-E100") + insert_customer("c5") + kCommit);
        EXPECT_TRUE(somebody_waits());
        first.resume();
    }
    EXPECT_EQ(rows("tccom001"), 5);
}

TEST_F(Clients, AreNeverToldOfACommitOnALostConnection) {
    {
        const Client client(environment, insert_customer("c3") + kPause + "tccom001 DCOMMIT 0 -E522\n");
        ASSERT_TRUE(client.reaches_pause());
        // backend_xid is set only for a session whose transaction has written something, which
        // picks out the paused client. The call waits up to 30000 ms for that session to end, so
        // the connection is really gone before the client resumes.
        EXPECT_EQ(Observer().count("SELECT pg_terminate_backend(pid, 30000) FROM pg_stat_activity "
                                   "WHERE backend_xid IS NOT NULL AND application_name = 'tarv'"),
                  1);
    }
    EXPECT_EQ(rows("tccom001"), 2);
}

TEST_F(Clients, AreNeverToldOfACommitAfterTheServerWasKilled) {
    {
        const Client client(environment, insert_customer("c3") + kPause + "tccom001 DCOMMIT 0 -E522\n");
        ASSERT_TRUE(client.reaches_pause());
        // The first line of postmaster.pid is the server's process number, and stoi() stops at the
        // end of that line.
        ASSERT_EQ(::kill(std::stoi(environment.read("db/data/postmaster.pid")), SIGKILL), 0);
        run(insert_customer("c4") + kCommit);  // on a new server
    }
    // c1, c2 and c4 remain. The paused client commits only after another client has worked on the
    // new server, and must still get the error instead of a success for its lost insert.
    EXPECT_EQ(rows("tccom001"), 3);
    EXPECT_EQ(rows("tccom001", "db2.plain(t_cuno) LIKE 'c3%'"), 0);
}

/// A child's insert, and a change that takes its parent away. Both have a place for an expected error.
struct Race {
    const char* name;
    const char* insert;
    const char* removal;
    // Empty where the removal is to succeed even though the child exists, by cascading to it or by
    // clearing its reference.
    const char* refusal;  // of the removal, when the child is there first
    const char* child_table;
    // A condition on the child table that holds for rows whose parent is gone; after the race it
    // must match none.
    const char* is_orphan;
};

// The order refers to c1 and s1, which order 1 does not use. The removals below act on the first
// record of their table, so they hit the very parent that the insert names.
constexpr const char* kInsertOrder =
    "tcsls001 RINS 0 -i %s\n=tcsls001.orno = 2\n=tcsls001.cuno = c1\n=tcsls001.srep = s1\n";
constexpr const char* kInsertLine = "tcsls002 RINS 0 -i %s\n=tcsls002.orno = 1\n=tcsls002.item = i1\n";
constexpr const char* kLacksCustomer = "t_cuno NOT IN (SELECT t_cuno FROM tarv.ttccom001000)";
constexpr const char* kLacksItem = "t_item NOT IN (SELECT t_item FROM tarv.ttcitm001000)";

constexpr Race kRaces[] = {
    {"CountedDelete", kInsertOrder, "tccom001 RFIRST#\ntccom001 RDEL# 0 %s\n", "-E605", "tcsls001", kLacksCustomer},
    {"RestrictedDelete", kInsertLine, "tcitm001 RFIRST#\ntcitm001 RDEL# 0 %s\n", "-E605", "tcsls002", kLacksItem},
    {"CascadingDelete", kInsertLine, "tcsls001 RFIRST#\ntcsls001 RDEL# 0 %s\n", "", "tcsls002",
     "t_orno NOT IN (SELECT t_orno FROM tarv.ttcsls001000)"},
    {"NullifyingDelete", kInsertOrder, "tccom002 RFIRST#\ntccom002 RDEL# 0 %s\n", "", "tcsls001",
     "db2.plain(t_srep) LIKE 's1%'"},
    {"RestrictedKeyChange", kInsertLine, "tcitm001 RFIRST#\ntcitm001 RUPD# 0 -i %s\n=tcitm001.item = i9\n", "-E605",
     "tcsls002", kLacksItem},
    {"CascadingKeyChange", kInsertOrder, "tccom001 RFIRST#\ntccom001 RUPD# 0 -i %s\n=tccom001.cuno = c9\n", "",
     "tcsls001", kLacksCustomer},
};

class Races : public Clients {
protected:
    void let_the_child_be_first() const {
        for (const Race& race : kRaces) {
            expect_no_orphan(race, replace_all(race.insert, "%s", ""), replace_all(race.removal, "%s", race.refusal));
        }
    }

    void let_the_parent_be_first() const {
        // Whatever the rule for the removal, a child that comes second must be refused with the
        // same error, because the parent it names is gone or has another key.
        for (const Race& race : kRaces) {
            expect_no_orphan(race, replace_all(race.removal, "%s", ""), replace_all(race.insert, "%s", "-E606"));
        }
    }

private:
    /// The first holds its transaction open until the second waits for it.
    void expect_no_orphan(const Race& race, const std::string& first_commands,
                          const std::string& second_commands) const {
        SCOPED_TRACE(race.name);
        {
            const Client first(environment, first_commands + kPause + kCommit);
            ASSERT_TRUE(first.reaches_pause());
            const Client second(environment, second_commands + kCommit);
            EXPECT_TRUE(somebody_waits());
            first.resume();
        }
        // Both transactions have ended here, since leaving the block waited for both clients.
        EXPECT_EQ(rows(race.child_table, race.is_orphan), 0);

        // Every race starts from the same rows. Without this, order 2 of one race would still be
        // there when the next one inserts it.
        Observer observer;
        for (const char* table : {"tccom001", "tccom002", "tcitm001", "tcsls001", "tcsls002"}) {
            observer.count(formatted("DELETE FROM tarv.t%s000", table));
        }
        fill_tables();
    }
};

TEST_F(Races, LeaveNoOrphanWhenTheChildIsFirst) {
    let_the_child_be_first();
}

TEST_F(Races, LeaveNoOrphanWhenTheParentIsFirst) {
    let_the_parent_be_first();
}

TEST_F(Races, LeaveNoOrphanOfAParentOnAnotherDriver) {
    // The split puts parent and child on different sides in all six races: customers, salespeople
    // and order lines are on a, orders and items on b.
    environment.write("lib/tabledef6.2", "tcsls001:*:db2(SIDE=b)\ntcitm001:*:db2(SIDE=b)\n*:*:db2(SIDE=a)\n");
    let_the_parent_be_first();
}

}  // namespace
}  // namespace tarv::test
