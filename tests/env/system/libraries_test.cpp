/*
 * These tests open real shared libraries through the search path, the system's own search or an
 * environment variable, then look up symbols in them. Results are checked by the handle, by the
 * log for failures, and by the trace on stderr for the steps of the search. The trace flag belongs
 * to the shared user record, so each test that sets it clears it again. The search path and PATH
 * are changed by the calls themselves, which makes the order of calls matter.
 */
#include "env/system/libraries.h"

#include <gmock/gmock.h>

#include <elf.h>

#include <cstring>
#include <filesystem>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class Libraries : public testing::Test {
protected:
    Libraries() { log_start_program("tester"); }

    /// A copy of a library that this system builds, with its machine set to `machine`.
    std::string copy_of_library(const std::string& directory, uint16_t machine) {
        std::string bytes = environment_.read("shlib/tarvmsg.so");
        // Only the two bytes of e_machine change, so the copy differs from a loadable library in
        // nothing but its machine.
        std::memcpy(bytes.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
        return environment_.write(directory + "/probe.so", bytes);
    }

    test::Environment environment_;
};

TEST_F(Libraries, AFileOfAnotherMachineIsPassedOver) {
    const std::string foreign = copy_of_library("first", EM_386);
    copy_of_library("second", EM_X86_64);
    // The foreign copy's directory is added first so that the search meets it before the good one;
    // the other way round nothing would be skipped.
    quimb_add_search_path(environment_.path("first"));
    quimb_add_search_path(environment_.path("second"));
    user_record().debug_level |= kTraceFiles;
    testing::internal::CaptureStderr();
    const Library library = quimb_open("probe");
    const std::string traced = testing::internal::GetCapturedStderr();
    user_record().debug_level &= ~kTraceFiles;
    EXPECT_TRUE(library);
    EXPECT_TRUE(library.find("TarvMsgReportEvent"));
    EXPECT_THAT(traced, HasSubstr("Skipped '" + foreign + "', because its type ("));
    EXPECT_THAT(traced, HasSubstr("SearchAndLoad(probe.so) OK"));
}

TEST_F(Libraries, TheSystemSearchFindsWhatTheSearchPathLacks) {
    // libBrokenLocale comes with glibc, so the system's loader can find it without any entry in
    // the search path.
    EXPECT_TRUE(quimb_open("libBrokenLocale"));
    EXPECT_FALSE(quimb_open("no_such_library"));
    // A symbol that a library lacks is named; the second line of each message is empty.
    const Library library = quimb_open("tarvmsg");
    EXPECT_EQ(quimb_sym(library, "no_such_symbol"), nullptr);
    EXPECT_EQ(quimb_fun_sym(library, "no_such_function"), nullptr);
    for (const char* named : {"shared library failed 'no_such_library','-'", "symbol failed 'no_such_symbol'",
                              "function symbol failed 'no_such_function'"}) {
        EXPECT_THAT(environment_.logs(), testing::ContainsRegex(std::string("Load of ") + named + ";\n[^\n]*tarv: \n"))
            << named;
    }
}

TEST_F(Libraries, AVariableNamesTheLibraryOrItsPath) {
    // The variable wins over the name in the call, and what follows the exclamation mark does not
    // keep tarvmsg from being found.
    al_setenv("TARV_TEST_LIBRARY", "tarvmsg!member");
    EXPECT_TRUE(quimb_open("no_such_library", "TARV_TEST_LIBRARY").find("TarvMsgFindCategory"));
    al_setenv("TARV_TEST_LIBRARY", environment_.path("shlib/tarvmsg.so"));
    EXPECT_TRUE(quimb_open("no_such_library", "TARV_TEST_LIBRARY"));
    al_setenv("TARV_TEST_LIBRARY", environment_.path("missing/tarvmsg.so"));
    // The name tarvmsg could be opened by itself, but a path in the variable that leads nowhere
    // fails the call; there is no return to the name.
    EXPECT_FALSE(quimb_open("tarvmsg", "TARV_TEST_LIBRARY"));
    EXPECT_THAT(environment_.logs(),
                HasSubstr("Load of shared library failed 'tarvmsg','" + environment_.path("missing/tarvmsg.so")));
    al_setenv("TARV_TEST_LIBRARY", "");

    EXPECT_TRUE(quimb_load(environment_.path("shlib/tarvmsg.so"), nullptr, kLoadAsPath));
    // As a path, a bare name is neither searched for nor given the ending .so, so the same library
    // that quimb_open finds by this name is not found.
    EXPECT_FALSE(quimb_load("tarvmsg", nullptr, kLoadAsPath));
}

// A function that the library's dependencies lack fails its load, with its message, rather than ending the process
// at its first call.
TEST_F(Libraries, ALibraryThatCallsAFunctionNothingDefinesFailsItsLoad) {
    EXPECT_FALSE(quimb_load(UNBOUND_PROBE, nullptr, kLoadAsPath));
    EXPECT_THAT(environment_.logs(), HasSubstr(std::string("Load of shared library failed '") + UNBOUND_PROBE + "'"));
}

TEST_F(Libraries, TheSameDirectoryOfBothSettingsEntersThePathOnce) {
    const std::string directory = environment_.path("libraries");
    al_setenv("QRV_SHLIB", directory);
    al_setenv("QRV_LIB_PATH", directory);
    al_setenv("PATH", "/usr/bin");
    // The handle is of no interest: the call is made for its effect on PATH, where the directory
    // goes in front of /usr/bin once, though two settings name it.
    quimb_open_quiet("no_such_library");
    EXPECT_EQ(al_getenv("PATH"), directory + ":/usr/bin");

    // Once PATH begins with it, the directory is searched once, as part of PATH.
    user_record().debug_level |= kTraceFiles;
    testing::internal::CaptureStderr();
    quimb_open_quiet("no_such_library");
    const std::string traced = testing::internal::GetCapturedStderr();
    user_record().debug_level &= ~kTraceFiles;
    const size_t searched = traced.find("searching with path '");
    ASSERT_NE(searched, traced.npos) << traced;
    // This cuts the trace from the search text to the end of its line, so that later lines naming
    // the directory cannot upset the count. The first and the last find agree only if it occurs
    // once.
    const std::string path = traced.substr(searched, traced.find('\n', searched) - searched);
    EXPECT_THAT(path, HasSubstr(";" + directory + ";/usr/bin;"));
    EXPECT_EQ(path.find(directory), path.rfind(directory)) << path;
}

TEST_F(Libraries, AQuietLookupLogsNothing) {
    const Library library = quimb_open("tarvmsg");
    EXPECT_EQ(quimb_sym_quiet(library, "no_such_symbol"), nullptr);
    EXPECT_NE(quimb_sym_quiet(library, "TarvMsgReportEvent"), nullptr);
    EXPECT_THAT(environment_.logs(), testing::Not(HasSubstr("no_such_symbol")));
}

TEST(LibraryNames, HaveAStemForTheirVersionFunction) {
    // Directories go, whether they end in a slash or a backslash. In db.6.1.so the version and
    // ending shrink to one underscore, giving db_, whereas 6.1 has nothing before its version and
    // keeps the digits as 6_1.
    const std::pair<const char*, const char*> cases[] = {
        {"db.6.1.so", "db_"}, {"x/lib!dir\\drv.so", "drv"}, {"a.6.2", "a_"}, {"6.1", "6_1"}, {".so", "_so"}};
    for (const auto& [name, stem] : cases) EXPECT_EQ(quimb_version_stem(name), stem) << name;
}

}  // namespace
}  // namespace tarv
