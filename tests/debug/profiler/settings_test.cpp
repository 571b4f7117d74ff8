// The profile settings, report names and the system page, without running programs.

#include <gmock/gmock.h>

#include <cstdlib>

#include "debug/profiler/call_graph.h"
#include "debug/profiler/profile_settings.h"
#include "debug/profiler/report_page.h"
#include "vm/harness/test_machine.h"
#include "vm/settings.h"

namespace tarv::test {
namespace {

using profiler::ProfMode;
using testing::HasSubstr;
using testing::Not;

TEST(ProfileSettings, ChooseObjectsByTheWordsOfProfileAll) {
    const struct {
        const char* profile_all;
        const char* object;
        bool profiled;
    } cases[] = {
        {"", "./orders", false},         {"0", "./orders", false},
        {"1", "./orders", true},         {"2", "./x", true},
        {"ord,clerk", "./clerk", true},  {"ord,clerk", "./orders", true},
        {"ord,clerk", "./stock", false}, {",,clerk,", "./clerk", true},
        {"clerks", "./clerk", false},
    };
    for (const auto& [profile_all, object, profiled] : cases) {
        EXPECT_EQ(profiler::prof_mode_matches(object, ProfMode{.profile_all = profile_all}), profiled)
            << profile_all << " " << object;
    }
}

TEST(ProfileSettings, ReportsAreFullHeadersOnlyOrNoneByTheObjectAndTheThirdStdlibIsTheLast) {
    TestMachine vm;
    settings().profile_all = "1";
    mir_process process(7, "report");
    process.cpu.flags |= CPU_PROFILE;
    const struct {
        const char* program;
        profiler::ReportKind kind;
    } cases[] = {
        {"./orders", profiler::ReportKind::kFull},          {"./ttstpmsg", profiler::ReportKind::kHeaderOnly},
        {"./ttstpzoom", profiler::ReportKind::kHeaderOnly}, {"./ttstpstdlib", profiler::ReportKind::kFull},
        {"./ttstpstdlib", profiler::ReportKind::kFull},     {"./ttstpstdlib", profiler::ReportKind::kFull},
        {"./ttstpstdlib", profiler::ReportKind::kNone},
    };
    for (const auto& [program, kind] : cases) {
        process.program_name = program;
        EXPECT_EQ(profiler::prof_report_kind(process), kind) << program;
    }
    // With "2", only the message, display, poll, desk and processor-time objects are reported in their header.
    profiler::prof_mode_global().profile_all = "2";
    for (const auto& [program, kind] :
         {std::pair{"./ttstpdisp", profiler::ReportKind::kHeaderOnly},
          std::pair{"./ttstpzoom", profiler::ReportKind::kFull}, std::pair{"./orders", profiler::ReportKind::kFull}}) {
        process.program_name = program;
        EXPECT_EQ(profiler::prof_report_kind(process), kind) << program;
    }
    profiler::prof_mode_global().profile_all = "1";
    process.cpu.flags &= ~CPU_PROFILE;
    process.program_name = "./orders";
    EXPECT_EQ(profiler::prof_report_kind(process), profiler::ReportKind::kNone);
}

TEST(ProfileSettings, AReportIsNamedAfterItsSessionWithoutLeavingItsDirectory) {
    EXPECT_EQ(profiler::report_name("tdsls4100m000   "), "tdsls4100m000");
    EXPECT_EQ(profiler::report_name("../etc/x\\y"), ".._etc_x_y");
}

TEST(ProfileSettings, ARelativeDirectoryLiesBelowHomeUnlessSqlregTmpNamesIt) {
    ::setenv("HOME", "/home/clerk", 1);
    ::unsetenv("SQLREG_TMP");
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "prof"}), "/home/clerk/prof");
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "/var/prof"}), "/var/prof");
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "c:\\prof"}), "c:\\prof");
    ::setenv("SQLREG_TMP", "prof", 1);
    EXPECT_EQ(profiler::report_directory(ProfMode{.prof_dir = "prof"}), "prof");
    ::unsetenv("SQLREG_TMP");
}

TEST(ProfileLinks, AWaitOnAProcessThatNeverRanNamesNoSessionAndCutsItsTextBeforeEscapingIt) {
    TestMachine vm;
    EXPECT_EQ(profiler::link_label(profiler::kInterprocess, "kelm", 99999, "a.mask<b"),
              "kel99999m(no ses code 99999) a.mask&lt;b       ");
    // The fifteenth column is a '<': the page shows it whole, or not at all.
    EXPECT_EQ(profiler::link_label(profiler::kInterprocess, "bucket", 42, "fourteen chars<and more"),
              "buc00042ket(no ses code 42) fourteen chars&lt;");
}

TEST(ProfileClock, ASampleWhoseProcessorTimesCannotBeReadIsNotCharged) {
    profiler::set_processor_clock([]() -> std::optional<platform::ProcessorTime> { return std::nullopt; });
    const profiler::ClockReading failed = profiler::read_clocks();
    profiler::set_processor_clock(nullptr);
    EXPECT_TRUE(failed.bad);
    EXPECT_FALSE(profiler::read_clocks().bad);

    profiler::ProfRecord record;
    const profiler::ProfSample later{.utime = {1, 0}, .stime = {1, 0}, .rtime = {2, 0}};
    profiler::ProfSample bad = later;
    bad.bad = true;
    profiler::prof_charge(record, bad);
    record.last.bad = true;
    profiler::prof_charge(record, later);
    EXPECT_EQ(record.cur_self.run.seconds, 0);
    record.last = {};
    profiler::prof_charge(record, later);
    EXPECT_EQ(record.cur_self.run.seconds, 2);
}

TEST(SystemPage, LinksToItsOwnAnchorsAndHidesPasswords) {
    TestMachine vm;
    vm.environment.write("lib/qrv_vars", "a < b\n");
    ::setenv("DB_PASSWORD", "secret", 1);
    machine().startup_environment = {"QRV_PASSWD=hidden", "PATH=/bin"};
    profiler::HtmlPage page;
    profiler::write_system_page(page);
    const std::string& text = page.text();
    EXPECT_THAT(text, HasSubstr("<A HREF=\"#lib/qrv_vars\">"));
    EXPECT_THAT(text, HasSubstr("<A NAME=\"lib/qrv_vars\"></A>"));
    EXPECT_THAT(text, HasSubstr("<A NAME=\"env_blockduring startup\"></A>"));
    EXPECT_THAT(text, HasSubstr("a &lt; b\n"));
    EXPECT_THAT(text, HasSubstr("QRV_PASSWD=*****\n"));
    EXPECT_THAT(text, HasSubstr("DB_PASSWORD=*****\n"));
    EXPECT_THAT(text, HasSubstr("PATH=/bin\n"));
    EXPECT_THAT(text, Not(HasSubstr("secret")));
    EXPECT_THAT(text, Not(HasSubstr("hidden")));
    EXPECT_THAT(text, HasSubstr("<I> file 'lib/compnr6.2' cannot be opened! </I>"));

    // The files that PROFFILES lists are reported when missing; those of the database layers are not.
    vm.environment.write("lib/ora/ora_driver_param", "driver\n");
    ::setenv("PROFFILES", "lib/qrv_vars;lib/none", 1);
    profiler::HtmlPage listed;
    profiler::write_system_page(listed);
    ::unsetenv("PROFFILES");
    EXPECT_THAT(listed.text(), HasSubstr("<H2> dump files from ${PROFFILES}=\"lib/qrv_vars;lib/none\" </H2>\n"));
    EXPECT_THAT(listed.text(), HasSubstr("<I> file 'lib/none' cannot be opened! </I>"));
    EXPECT_THAT(
        listed.text(),
        HasSubstr("<A NAME=\"lib/ora/ora_driver_param\"></A><H3>lib/ora/ora_driver_param</H3>\n<pre>\ndriver\n"));
    EXPECT_THAT(listed.text(), Not(HasSubstr("lib/mysql/mysql_storage_param")));
}

}  // namespace
}  // namespace tarv::test
