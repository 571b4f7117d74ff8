/*
 * Runs drosk on a prepared document that holds a bad or borderline setting, and checks how the
 * setting is turned down or that one still within the rules is taken. A test prepares the
 * document, changes a setting, queues actions and starts drosk with nothing but the file. The
 * outcome is the exit status together with the DB_ERROR element and the VALID marks read back from
 * that document. A separate direct connection shares the fixture and shows what is really left on
 * the server, whatever drosk reports.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "programs/drosk/front_end.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

struct Refusals : testing::Test {
    // The variables belong to the whole process, so they are cleared here, where a failed
    // assertion cannot skip it. Otherwise a signature or platform set by one test would reach
    // later tests in the same process. Clearing one that was never set does no harm.
    ~Refusals() override {
        ::unsetenv("TARV_DB2_SIGNATURE");
        ::unsetenv("TARV_DB2_PLATFORM");
    }

    /// Checks the connection, and expects it refused with the message and the parameter marked invalid.
    void expect_refused(const std::string& message, const std::string& invalid) {
        // ADD is queued behind the check so that the refusal has something to stop: the last
        // expectation here fails if drosk goes on to ADD after the check failed.
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
        const ProgramResult result = front.drosk({"-C", front.file()});
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_THAT(front.value("//DB_ERROR/@ERROR_MESSAGE"), HasSubstr(message));
        // An empty name stands for a refusal that is checked without a mark, such as that of the
        // server's version.
        if (!invalid.empty()) {
            EXPECT_EQ(front.value(FrontEnd::in_local("*[@NAME='" + invalid + "']/@VALID")), "FALSE") << invalid;
        }
        EXPECT_EQ(front.value("/RDBMS_INSTALLATION/ACTION/@*"), "");
        // A database shows on the server as a schema of the same name, so a count of 0 means that
        // ADD made none.
        EXPECT_EQ(direct.number("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb'"), 0);
    }

    // Members are built in the order they stand in, and front takes environment in its
    // initializer, so environment must stay above it.
    Environment environment;
    DirectConnection direct;
    FrontEnd front{environment};
};

TEST_F(Refusals, AWrongGroupPasswordIsMarked) {
    superuser().make_account("dbadmin", "right", "SUPERUSER");
    front.prepare("tardb", "clerk", "x");
    // The account exists with the password "right", so the password given below is the only thing
    // wrong. The mark is still expected on the user's parameter.
    front.set("AUTHENTICATION_PARAMETER", "ttmorv.db2.grp_user", "dbadmin");
    front.set_password("ttmorv.db2.grp_user", "wrong");
    expect_refused("SQL1403N", "ttmorv.db2.grp_user");
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "5400");
}

TEST_F(Refusals, AnInstanceOfAnotherNameIsMarked) {
    front.prepare("tardb", "clerk", "x");
    front.set("CONNECT_PARAMETER", "ttmorv.db2.db2insta", "instance9");
    expect_refused("Error: DB2 Instance name 'instance9' is invalid", "ttmorv.db2.db2insta");
}

// The version is the decimal value of the five characters after "SQL", as far as they are digits.
TEST_F(Refusals, AnOldServerIsRefused) {
    // Worked through: "08020" gives 8020 and "8026x" stops at the x and gives 8026, both too old.
    // "A8027" starts with no digit, so it yields no usable version although 8027 stands in it.
    // "8030 " gives 8030 and is taken.
    const struct {
        const char* signature;
        bool taken;
    } cases[] = {{"SQL08020", false}, {"SQL8026x", false}, {"SQLA8027", false}, {"SQL8030 ", true}};
    for (const auto& [signature, taken] : cases) {
        SCOPED_TRACE(signature);
        ::setenv("TARV_DB2_SIGNATURE", signature, 1);
        front.prepare("tardb", "clerk", "x");
        if (!taken) {
            expect_refused("Error: Incorrect version of DB2 backend. Check documentation for minimum requirements.",
                           "");
            EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "5013");
            continue;
        }
        front.queue({"DBADM_DATABASE_CHECK"});
        const ProgramResult result = front.drosk({"-C", front.file()});
        EXPECT_EQ(result.status, 0) << result.output;
        // The document keeps the five characters as they came, trailing blank included, and not
        // the number they were compared by.
        EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@version"), "8030 ");
    }
}

// The group names the database and stands in its grants, so it must be a name of DB2 as it stands.
// The fifth token of the attach names the server's platform, and anything but DB2 is refused.
TEST_F(Refusals, TheServersPlatformComesFromItsFifthTokenAndOnlyDb2IsTaken) {
    // "QDB2/" with nothing behind the slash is still taken and gives the same platform as Linux.
    // "QDB3/NT" and "DB2/NT" show that the part before the slash must be exactly QDB2, even when a
    // known system follows.
    const struct {
        const char* token;
        const char* platform;  // empty: refused
    } cases[] = {{"QDB2/NT64", "1"}, {"QDB2/LINUXX8664", "2"}, {"QDB2/", "2"}, {"QDB3/NT", ""}, {"DB2/NT", ""}};
    for (const auto& [token, platform] : cases) {
        SCOPED_TRACE(token);
        ::setenv("TARV_DB2_PLATFORM", token, 1);
        front.prepare("tardb", "clerk", "x");
        // The first character is tested because comparing the pointer with "" would compare
        // addresses, not text.
        if (*platform == '\0') {
            expect_refused("Error: Incorrect version of DB2 backend.", "");
            EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "5013");
            continue;
        }
        front.queue({"DBADM_DATABASE_CHECK"});
        const ProgramResult result = front.drosk({"-C", front.file()});
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(front.value("//PRIVATE_ATTRIBUTES/@platform"), platform);
    }
}

// Without its library drosk says which library it could not load: no empty message of the attach replaces that.
TEST_F(Refusals, ALibraryThatCannotBeLoadedIsNamed) {
    front.prepare("tardb", "clerk", "x");
    std::string resources = environment.read("lib/defaults/db_resource");
    // 22 is the length of "db2_cli_library:db2cli" (15 + 1 + 6) and must change with that text. If
    // the entry is not found, replace throws, so the test cannot go on with the real library.
    resources.replace(resources.find("db2_cli_library:db2cli"), 22, "db2_cli_library:no_such_db2cli");
    environment.write("lib/defaults/db_resource", resources);
    for (const char* action : {"DBADM_DATABASE_CHECK", "DBADM_DATABASE_UNINSTALL"}) {
        SCOPED_TRACE(action);
        front.queue({action});
        const ProgramResult result = front.drosk({"-C", front.file()});
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "5400");
        // The whole message is compared, not a part of it, so text added before or after it fails
        // the test too.
        EXPECT_EQ(front.value("//DB_ERROR/@ERROR_MESSAGE"),
                  "Cannot load the DB2 library 'no_such_db2cli'. Check the resource db2_cli_library.");
    }
}

TEST_F(Refusals, AGroupThatIsNoDb2NameIsMarked) {
    // "toolong99" has 9 characters, one more than allowed, while "grüpp" is short enough and fails
    // for its letter alone. The 200 characters are still read and refused as a name; the 1025 take
    // the other branch below.
    for (const std::string& group : std::vector<std::string>{"a'b", "x;y", "--", "a]", "a b", std::string(200, 'g'),
                                                             "grüpp", "tar\"db", std::string(1025, 'g'), "toolong99"}) {
        SCOPED_TRACE(group.substr(0, 20));
        front.prepare("tardb", "clerk", "x");
        front.set("CONNECT_PARAMETER", "ttmorv.db2.grp", group);
        // One too long to be read whole is missing.
        if (group.size() > 1024) {
            expect_refused("Error in getting tarv_group connect attribute", "");
        } else {
            expect_refused("is no DB2 name of at most 8 characters", "ttmorv.db2.grp");
        }
    }
}

TEST_F(Refusals, AnExistingDatabaseWhoseSortOrderDiffersIsMarked) {
    direct.make_account("clerk", "x");
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_ADD"});
    // The rest needs a database that exists, so a failure here ends the test.
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // The database was made before this switch and keeps the collation IDENTITY, while the
    // document now calls for the Unicode one. VALIDATE has to notice the difference.
    front.edit({"-u", "/RDBMS_INSTALLATION/@UNICODE_ENABLED", "-v", "TRUE"});
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE"});
    const ProgramResult result = front.drosk({"-C", front.file()});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_MESSAGE"),
              "Error: Collating sequence (IDENTITY) of existing database differs from required collation "
              "(UCA500R1_NX).");
    EXPECT_EQ(front.value(FrontEnd::in_local("*[@NAME='ttmorv.db2.grp_user']/@VALID")), "FALSE");
}

TEST_F(Refusals, NoneButWhatTheInstallerTypedIsTakenForAPassword) {
    for (const std::string& password :
         std::vector<std::string>{"it's", "a;b", "--x", "with blanks", std::string(200, 'p'), "pässwörd"}) {
        SCOPED_TRACE(password.substr(0, 20));
        // Each password needs an account of its own, named by its length and first byte: "a;b"
        // gives adm397 and "--x" gives adm345, which the length alone would not tell apart. The
        // mask keeps the number from being negative where char is signed.
        const std::string account = "adm" + std::to_string(password.size()) + std::to_string(password[0] & 0x7f);
        superuser().make_account(account, password, "SUPERUSER");
        front.prepare("tardb", "clerk", "x");
        front.set("AUTHENTICATION_PARAMETER", "ttmorv.db2.grp_user", account);
        front.set_password("ttmorv.db2.grp_user", password);
        front.queue({"DBADM_DATABASE_CHECK"});
        const ProgramResult result = front.drosk({"-C", front.file()});
        EXPECT_EQ(result.status, 0) << result.output;
        // The password may show neither in the output nor in the logs, nor may it remain in the
        // document once drosk has run.
        EXPECT_THAT(result.output + front.text() + environment.logs(), testing::Not(HasSubstr(password)));
    }
}

// A setting too long for DB2 would be cut to another.
TEST_F(Refusals, ACodeSetTerritoryOrPathTooLongForDb2IsMarked) {
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    // This checked document is the starting point of the cases below, which therefore queue
    // VALIDATE alone.
    const std::string prepared = front.text();
    // The territory has 6 characters and the path 1 + 259 = 260, each one over its limit; the code
    // set has 11 where 9 are allowed.
    const struct {
        std::string kind, name, value, message;
    } cases[] = {
        {"CONFIGURATION_PARAMETER", "ttmorv.db2.codeset", "ISO8859-15x", "at most 9 characters"},
        {"CONFIGURATION_PARAMETER", "ttmorv.db2.territor", "en_USA", "at most 5"},
        {"CONFIGURATION_PARAMETER", "ttmorv.db2.dbpath", "/" + std::string(259, 'p'), "at most 259 characters"},
    };
    for (const auto& [kind, name, value, message] : cases) {
        SCOPED_TRACE(name);
        // Without going back to the prepared text, the bad setting of the case before would still
        // stand in the document and could be the one reported.
        ASSERT_TRUE(platform::replace_file(front.file(), prepared, 0600));
        front.set(kind, name, value);
        front.queue({"DBADM_DATABASE_VALIDATE"});
        EXPECT_EQ(front.drosk({"-C", front.file()}).status, 1);
        EXPECT_THAT(front.value("//DB_ERROR/@ERROR_MESSAGE"), HasSubstr(message));
        EXPECT_EQ(front.value(FrontEnd::in_local(kind + "[@NAME='" + name + "']/@VALID")), "FALSE");
    }
    ASSERT_TRUE(platform::replace_file(front.file(), prepared, 0600));
    front.add_file("ttmorv.dba.temporary", "/" + std::string(259, 't'), 0);
    front.queue({"DBADM_DATABASE_VALIDATE"});
    EXPECT_EQ(front.drosk({"-C", front.file()}).status, 1);
    EXPECT_THAT(front.value("//DB_ERROR/@ERROR_MESSAGE"), HasSubstr("may have at most 259 characters"));
    // For a container the mark is expected on its own FILEINFO element, not on the storage
    // parameter around it.
    EXPECT_EQ(front.value(FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.temporary']/FILEINFO/@VALID")),
              "FALSE");
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb'"), 0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// A database that ADD made goes again when a later step of that ADD fails: here the user's grant, as the server takes
// no account name of more than 63 bytes.
TEST_F(Refusals, ADatabaseThatAddMadeGoesWhenALaterStepFails) {
    const std::string user(100, 'u');
    front.prepare("tardb", user, "x");
    front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE", "DBADM_DATABASE_ADD"});
    const ProgramResult result = front.drosk({"-C", front.file()});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "5403") << result.output;
    EXPECT_EQ(direct.number("SELECT count(*) FROM pg_namespace WHERE nspname = 'tardb'"), 0);
    // The schema and the row in db2.databases are separate traces of a database, and undoing ADD
    // must remove both.
    EXPECT_EQ(direct.number("SELECT count(*) FROM db2.databases WHERE name = 'tardb'"), 0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// A tablespace takes up to 256 containers, and a list of more is refused whole.
TEST_F(Refusals, AStorageParameterOfMoreThan256ContainersIsRefused) {
    front.prepare("tardb", "clerk", "x");
    front.queue({"DBADM_DATABASE_CHECK"});
    ASSERT_EQ(front.drosk({"-C", front.file()}).status, 0);
    const std::string data = FrontEnd::in_local("STORAGE_PARAMETER[@NAME='ttmorv.dba.data']");
    // Builds one long edit that adds count containers, each a FILEINFO element with a VALUE and a
    // SIZE.
    const auto add_containers = [&](int count) {
        std::vector<std::string> edits;
        for (int i = 0; i < count; ++i) {
            for (const char* word : {"-s", data.c_str(), "-t", "elem", "-n", "FILEINFO", "-v", "", "-i", "$prev", "-t",
                                     "attr", "-n", "VALUE", "-v", ""}) {
                edits.push_back(word);
            }
            // The last word so far is the empty value of VALUE, which is replaced by the path.
            // This must happen before the SIZE words are added, as back() would then be the size.
            edits.back() = environment.path("data/c" + std::to_string(i));
            // $prev is now the VALUE attribute just added, so the step up to its parent puts SIZE
            // on the same FILEINFO.
            for (const char* word : {"-i", "$prev/..", "-t", "attr", "-n", "SIZE", "-v", "0"}) edits.push_back(word);
        }
        front.edit(edits);
    };
    add_containers(256);
    front.queue({"DBADM_DATABASE_VALIDATE"});
    const ProgramResult whole = front.drosk({"-C", front.file()});
    EXPECT_EQ(whole.status, 0) << whole.output.substr(0, 2000);
    // Makes 257 on top of the 256 just accepted. The lambda counts from 0 again, so the path
    // data/c0 occurs twice, yet the error expected is the one about the number.
    add_containers(1);
    front.queue({"DBADM_DATABASE_VALIDATE"});
    const ProgramResult over = front.drosk({"-C", front.file()});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "5010");
    EXPECT_EQ(front.value("//DB_ERROR/@ERROR_MESSAGE"), "Too many storage containers specified");
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

// The current user stands in its line of db2_users as it is: a name that is none of DB2's would make other lines.
TEST_F(Refusals, ACurrentUserThatIsNoDb2NameWritesNoAccountLine) {
    // A colon would shift the fields of the line, and the line break would add a second line,
    // "tarv:tarv:x:tardb", for another account.
    for (const std::string& user : std::vector<std::string>{"clerk:tarv", "clerk\ntarv:tarv:x:tardb", "a b"}) {
        SCOPED_TRACE(user);
        // Read before drosk runs, so that the comparison at the end shows any change to the file.
        const std::string shipped = environment.read("lib/db2/db2_users");
        front.prepare("tardb", user, "x");
        front.queue({"DBADM_DATABASE_CHECK", "DBADM_DATABASE_VALIDATE"});
        const ProgramResult result = front.drosk({"-C", front.file()});
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(front.value("//DB_ERROR/@ERROR_CODE"), "5007");
        EXPECT_THAT(front.value("//DB_ERROR/@ERROR_MESSAGE"), HasSubstr("is no DB2 name"));
        EXPECT_EQ(front.value(FrontEnd::in_local("*[@NAME='ttmorv.db2.cur_user']/@VALID")), "FALSE");
        EXPECT_EQ(environment.read("lib/db2/db2_users"), shipped);
    }
}

}  // namespace
}  // namespace tarv::test
