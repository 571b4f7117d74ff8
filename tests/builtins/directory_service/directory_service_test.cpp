// The directory built-ins of 4GL programs against slapd, each case in a network of its own.
#include <gmock/gmock.h>

#include "support/directory_server.h"
#include "support/environment.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// Each test gets a fresh environment and server, so entries that one test creates cannot show up
// in another.
class DirectoryService : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        server.emplace(environment);
        ASSERT_TRUE(server->running());
    }

    // The body is pasted into main() behind a fixed set of declarations, so the tests use obj, el,
    // rc, text and the others without declaring them. The password travels as the program's first
    // argument, which the bodies read with argv$(1).
    ProgramResult run(const std::string& body, const std::string& password = DirectoryServer::kPassword) {
        install_program(environment, "program", R"(
            function main()
            {
                long obj, el, srch, rows, rc, i, n, secs, day
                string text(4096), name(100)
                )" + body + R"(
            })");
        return run_runtime(environment, {"./program", password});
    }

    Environment environment;
    // It is optional because it may only be built once the network is isolated. Declared after the
    // environment it was given, it is also destroyed before it.
    std::optional<DirectoryServer> server;
};

TEST_F(DirectoryService, NothingWorksBeforeTheDirectoryIsAvailable) {
    const ProgramResult result = run(R"4gl(
        message("init " & str$(dir.init.object(obj, el)))
        message("count " & str$(dir.get.element.count(el)))
        message("remove " & str$(dir.remove.object("cn=system")))
        dir.set.server("127.0.0.1", "dc=tarv,dc=test", "cn=admin,dc=tarv,dc=test", argv$(1))
        message("available " & str$(dir.is.available()))
        message("init " & str$(dir.init.object(obj, el)))
        message("add " & str$(dir.add.element(el, "cn", 3)))
        message("add str " & str$(dir.add.element.str(el, "sn", 3, "Smith")))
        message("add long name " & str$(dir.add.element(el, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 3)))
        message("int of text " & str$(dir.get.value.int(el, 1, 0, n)))
        message("remove first " & str$(dir.remove.element(el, 0)) & " " & str$(dir.find.element(el, "sn")))
        message("time " & str$(dir.add.element.time(el, "when", 9, 18367, date.num())))
        message("read time " & str$(dir.get.value.time(el, 1, 0, secs, day)) & " " & str$(secs) & " " & str$(day = date.num()))
        message("free " & str$(dir.free.object(obj)) & " " & str$(dir.free.object(obj)))
    )4gl");
    EXPECT_EQ(result.status, 0) << result.errors;
    // The first three calls give -11 because no server is set yet; after dir.set.server and
    // dir.is.available the same init gives 0. Removing element 0 moves "sn" from index 1 to 0, so
    // "when" lands at index 1, where its time is read back. The second free of the same object
    // gives -2 instead of 0.
    EXPECT_THAT(result.output, HasSubstr("init -11\ncount -11\nremove -11\navailable 1\ninit 0\nadd 0\nadd str 0\n"
                                         "add long name -2\nint of text -9\nremove first 0 0\ntime 1\n"
                                         "read time 0 18367 1\nfree 0 -2\n"));
}

TEST_F(DirectoryService, ObjectsAreReadWrittenAndSearchedAsLdapsearchSeesThem) {
    // The raw string needs a delimiter of its own, since the filter "(cn=Env*)" contains the two
    // characters that would end a plain one. The comma in the name is escaped in the object's path
    // but not in the value of its cn element.
    const ProgramResult result = run(R"4gl(
        dir.set.server("127.0.0.1", "dc=tarv,dc=test", "cn=admin,dc=tarv,dc=test", argv$(1))
        message("available " & str$(dir.is.available()))
        rc = dir.init.object(obj, el)
        rc = dir.add.element.str(el, "objectClass", 6, "container")
        rc = dir.add.element.str(el, "cn", 3, "Env, one")
        rc = dir.add.element.str(el, "description", 3, "first")
        message("create " & str$(dir.create.object(obj, "cn=system", "cn=Env\, one")))
        message("read " & str$(dir.get.object(obj, "cn=Env\, one,cn=system")))
        i = dir.find.element(el, "description")
        rc = dir.set.value.str(el, i, 1, "second 100%")
        message("update " & str$(dir.update.object(obj)))
        message("missing " & str$(dir.get.object(obj, "cn=nobody")))
        rc = dir.get.last.error(text)
        message("error " & str$(rc) & " " & strip$(text))
        rc = dir.init.search(srch, rows)
        message("search " & str$(dir.execute.search(srch, "cn=system", "(cn=Env*)", "cn,description", 0x30000)))
        rc = dir.get.first.row(srch)
        while rc = 0
            i = dir.find.element(rows, "description")
            n = dir.get.value.count(rows, i)
            rc = dir.get.value.str(rows, i, 1, text)
            message("row " & str$(n) & " " & strip$(text))
            rc = dir.get.next.row(srch)
        endwhile
        message("end " & str$(rc))
        message("remove " & str$(dir.remove.object("cn=Env\, one,cn=system")))
        rc = dir.free.search(srch)
    )4gl");
    EXPECT_EQ(result.status, 0) << result.errors;
    // Value indexes start at 0, so setting index 1 adds a second description beside "first"; the
    // row therefore counts 2 values and prints the one at index 1. The loop ends with -12 after
    // the single row. The percent sign must come back unchanged.
    EXPECT_THAT(result.output, HasSubstr("available 1\ncreate 0\nread 0\nupdate 0\nmissing -3\n"
                                         "error 32 LDAP_NO_SUCH_OBJECT\nsearch 0\nrow 2 second 100%\nend -12\n"
                                         "remove 0\n"));
    // The server is asked directly, not through the built-ins, so this proves that the removal
    // reached the directory. The programs give names without the base dc=tarv,dc=test, which has
    // to be written out here.
    EXPECT_EQ(server->search("cn=system,dc=tarv,dc=test", {"(cn=Env*)"}).output, "");
}

TEST_F(DirectoryService, AWrongPasswordIsRefusedWithMinusThree) {
    const ProgramResult result = run(R"4gl(
        dir.set.server("127.0.0.1", "dc=tarv,dc=test", "cn=admin,dc=tarv,dc=test", argv$(1))
        message("available " & str$(dir.is.available()))
        rc = dir.init.object(obj, el)
        message("read " & str$(dir.get.object(obj, "cn=system")))
        rc = dir.get.last.error(n)
        message("error " & str$(rc) & " " & str$(n))
        rc = dir.get.last.error(text)
        message("text " & strip$(text))
    )4gl",
                                     "wrong");
    // The refusal shows only in the results of the calls; the program itself runs to its end with
    // status 0.
    EXPECT_EQ(result.status, 0) << result.errors;
    // The -3 of dir.get.object is the same as for a missing object; only the last error tells the
    // two apart, 49 here against 32 there. With a long as argument dir.get.last.error leaves 0 in
    // it, with a string it fills in the name of the error.
    EXPECT_THAT(result.output, HasSubstr("available 0\nread -3\nerror 49 0\ntext LDAP_INVALID_CREDENTIALS\n"));
}

TEST_F(DirectoryService, AProgramWithTheVariableDirLastErrorSeesTheStatusThereAndMayChangeIt) {
    // The program is written out in full because the extern declaration has to stand before
    // main(), where run() offers no place for it.
    install_program(environment, "program", R"(
        extern long dir.last.error
        function main()
        {
            long obj, el, n, rc
            dir.set.server("127.0.0.1", "dc=tarv,dc=test", "cn=admin,dc=tarv,dc=test", argv$(1))
            rc = dir.is.available()
            rc = dir.init.object(obj, el)
            rc = dir.get.object(obj, "cn=system")
            message("kept " & str$(dir.last.error))
            dir.last.error = 7
            message("read " & str$(dir.get.last.error(n)))
        })");
    const ProgramResult result = run_runtime(environment, {"./program", "wrong"});
    EXPECT_EQ(result.status, 0) << result.errors;
    // The variable is more than a copy of the status: after the program stores 7 in it,
    // dir.get.last.error returns 7 and no longer 49.
    EXPECT_THAT(result.output, HasSubstr("kept 49\nread 7\n"));
}

}  // namespace
}  // namespace tarv::test
