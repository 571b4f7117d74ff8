// The bridge's logs under their switches, and the diagnostic mode.
#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

#include "platform/file.h"
#include "support/paths.h"
#include "support/tax/bridge_fixture.h"
#include "support/tax/vertex_fixture.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

class Logs : public BridgeTest {
protected:
    // Sets the product up but starts nothing, because the tests choose their variables first and
    // the bridge gets them at its start.
    void SetUp() override { install_taxware(); }

    /// Starts the bridge, asks for one address and ends it.
    void run_one_lookup() {
        start({"1", "1"});
        ASSERT_EQ(reply(), "10~0~1~1~0~~");
        // By its fields this is a request of type 8 for action 2 from provider 1, subprovider 1,
        // with one data message to follow, which is the next line.
        ASSERT_TRUE(send("8~2~1~1~1~"));
        ASSERT_TRUE(send("9~2~1~1~0~Reno~NV~~"));
        replies();
        ASSERT_TRUE(send("2~0~1~1~0~"));
        // Waiting for the exit means that the bridge has written all it will write before a test
        // reads the logs.
        ASSERT_EQ(exit_code(), 0);
    }

    std::string log(const char* name) const { return environment.read(std::string("log/") + name); }
    bool has_log(const char* name) const { return exists(environment.path(std::string("log/") + name)); }
};

TEST_F(Logs, FollowTheLogLevel) {
    // Level 1 gives the bridge's entries and a message log with only its opening lines, and level
    // 2 adds the messages themselves. A level of -1 keeps the entries but makes no message log.
    // The file log.fiscor is there in each case and is merely empty when entries are off.
    const struct {
        const char* level;
        bool bridge_entries, message_log, messages;
    } cases[] = {
        {nullptr, false, false, false}, {"0", false, false, false}, {"1", true, true, false},
        {"2", true, true, true},        {"-1", true, false, false},
    };
    for (const auto& each : cases) {
        std::filesystem::remove_all(environment.path("log"));
        std::filesystem::create_directories(environment.path("log"));
        // The first case needs the variable to be absent, not empty, so nothing may stay from
        // another round.
        variables.clear();
        if (each.level) variables.push_back(std::string("FISCORLOG=") + each.level);
        run_one_lookup();
        const char* level = each.level ? each.level : "unset";
        ASSERT_TRUE(has_log("log.fiscor")) << level;
        EXPECT_EQ(log("log.fiscor").empty(), !each.bridge_entries) << level;
        ASSERT_EQ(has_log("fiscor_msg.log"), each.message_log) << level;
        if (!each.message_log) continue;
        const std::string messages = log("fiscor_msg.log");
        EXPECT_THAT(messages, HasSubstr(" I \npid: ")) << level;
        EXPECT_THAT(messages, HasSubstr("\nin: " + input_name + "\nout: " + output_name + "\n")) << level;
        // R marks what the bridge received and S what it sent. At level 1 both must be missing
        // although the file exists.
        EXPECT_EQ(messages.find(" R 9~2~1~1~0~Reno~NV~~\n") != std::string::npos, each.messages) << level;
        EXPECT_EQ(messages.find(" S 10~0~1~1~0~~\n") != std::string::npos, each.messages) << level;
        // The message log repeats the requests word for word, so accounts other than its owner and
        // group must not be able to read it.
        EXPECT_EQ(std::filesystem::status(environment.path("log/fiscor_msg.log")).permissions() &
                      std::filesystem::perms::others_read,
                  std::filesystem::perms::none);
    }
}

TEST_F(Logs, AFramedEntryIsSixLinesUnderOneStamp) {
    variables = {"FISCORLOG=1", "USER=clerk"};
    run_one_lookup();
    const std::string text = log("log.fiscor");
    // The group takes the stamp of the first line and \1 demands the same one on the other five.
    // The whole entry must therefore use one reading of the clock, even if a second passes while
    // it is written.
    const std::regex entry(R"((\d\d-\d\d-\d\d\[\d\d:\d\d:\d\d\])clerk: \n)"
                           R"(\1clerk: \*\*\*\*\*\*\*\* START of Log message \*\*\*\*\*\*\*\*\n)"
                           R"(\1clerk: Pid \d+ Uid 0  \n)"
                           R"(\1clerk: Log mesg: FISCOR process started for user \n)"
                           R"(\1clerk:File:fiscor \d+\n)"
                           R"(\1clerk: \*\*\*\*\*\*\*\*  END of Log message  \*\*\*\*\*\*\*\*\n)");
    EXPECT_TRUE(std::regex_search(text, entry)) << text;
    EXPECT_THAT(text, HasSubstr("Log mesg: FISCOR process exited by user \n"));
}

TEST_F(Logs, TheTaxwareLogIsWrittenWhenAvpdebugIsSet) {
    // The first run goes without the variable and shows that the file is created all the same but
    // stays empty. The second run, in the same environment, differs only by the variable.
    run_one_lookup();
    ASSERT_TRUE(has_log("avp.log"));
    EXPECT_EQ(log("avp.log"), "");
    variables = {"AVPDEBUG="};
    run_one_lookup();
    const std::string text = log("avp.log");
    EXPECT_THAT(text, HasSubstr("Log mesg: Loading AVPTAX.DLL succeeded.\n"));
    EXPECT_THAT(text, HasSubstr("Log mesg: ZIPIN - <" + environment.path("avp/zip") + ">\n"));
    EXPECT_THAT(text, HasSubstr("Log mesg: Return from ZIP020Add/ZIP020.\n"));
    EXPECT_THAT(text, HasSubstr(": Avp Log End   *****************************\n"));
    EXPECT_THAT(text, HasSubstr(":File:avp "));
}

TEST_F(Logs, ATextLongerThanItsRoomIsCutAndLogged) {
    variables = {"AVPDEBUG=1"};
    start({"1", "1"});
    ASSERT_EQ(reply(), "10~0~1~1~0~~");
    ASSERT_TRUE(send("8~2~1~1~1~"));
    // The fields are counted from one and the first five are the header, so the long text is field
    // 6. It is 300 characters, of which 29 are kept, and the request still gets an answer, here a
    // status.
    ASSERT_TRUE(send("9~2~1~1~0~" + std::string(300, 'c') + "~CA~94101~"));
    EXPECT_THAT(replies(2), testing::ElementsAre("10~0~1~1~0~~", "5~0~1~1~0~1118.000000~"));
    EXPECT_THAT(log("avp.log"), HasSubstr("Log mesg: Data field 6 cut to 29 characters.\n"));
}

TEST_F(Logs, AProductThatCannotOpenItsTablesFailsTheStart) {
    const struct {
        std::vector<const char*> tables;
        const char* text;
    } cases[] = {
        {{"avp/tax/rates.csv"}, "Log mesg: TaxOpen failed: \n"},
        {{"avp/zip/zip.csv", "avp/zip/county.csv"}, "Log mesg: ZipOpen failed: Unknown\n"},
    };
    variables = {"AVPDEBUG=1"};
    for (const auto& each : cases) {
        // Puts back the tables that the round before removed, so that each case lacks only its
        // own.
        install_taxware();
        for (const char* table : each.tables) std::filesystem::remove(environment.path(table));
        start({"1", "1"});
        // The failure takes the place of the acknowledgement as the first reply. The bridge then
        // ends by itself with exit code 0, so its caller learns of the failure from the message
        // and not from the code.
        EXPECT_EQ(reply(), "5~0~1~1~0~4.000000~") << each.text;
        EXPECT_EQ(exit_code(), 0) << each.text;
        // The log is not cleared between the rounds, so the two cases need texts that differ.
        EXPECT_THAT(log("avp.log"), HasSubstr(each.text)) << each.text;
    }
}

TEST_F(Logs, AMissingSettingIsNamed) {
    // The file gives ZIPIN and ZIPTEMP but leaves ZIPOUT out. The start then fails with status 3,
    // where tables that cannot be opened give 4.
    environment.write("lib/avpzip.ini", "[AVPZIP]\nZIPIN=" + environment.path("avp/zip") + "\nZIPTEMP=t\n");
    variables = {"AVPDEBUG=1"};
    start({"1", "1"});
    EXPECT_EQ(reply(), "5~0~1~1~0~3.000000~");
    EXPECT_EQ(exit_code(), 0);
    EXPECT_THAT(log("avp.log"), HasSubstr("Log mesg: ZIPOUT not set.\n"));
}

TEST_F(BridgeTest, TheCommandLineFormsAnswerAsTheUsageSays) {
    install_taxware();
    const std::string usage = "\nUsage: fiscor [-u]|[-v]|[-dq]|[-dt]|[inq outq ptype stype]\n\n";
    // Options that ask for the usage and options that are not known both end with 1; the version
    // ends with 0. One word without a dash, or no word at all, is a wrong number of arguments and
    // gets a text of its own.
    const struct {
        std::vector<std::string> words;
        int status;
        std::string output;
    } cases[] = {
        {{"-u"}, 1, usage},
        {{"-dq"}, 1, usage},
        {{"-DX"}, 1, usage},
        {{"--help"}, 1, usage},
        {{"-V"}, 0, "Product version"},
        {{"alone"}, 1, "Illegal number of arguments passed to tax fiscor\n"},
        {{}, 1, "Illegal number of arguments passed to tax fiscor\n"},
    };
    for (const auto& each : cases) {
        platform::Command command{.program = program, .arguments = each.words};
        const ProgramResult result = run_program(command);
        EXPECT_EQ(result.status, each.status) << join(each.words, " ");
        // The two streams are joined because the table does not say which of them carries the
        // text.
        EXPECT_THAT(result.output + result.errors, HasSubstr(each.output)) << join(each.words, " ");
        // The usage is all that an option that is not known gets: it says nothing else of the option.
        if (each.output == usage) {
            EXPECT_EQ(result.errors, "") << join(each.words, " ");
        }
    }
}

TEST_F(BridgeTest, TheDiagnosticModeOpensAndClosesTheProduct) {
    install_taxware();
    // The option is written with a capital here and in small letters in the usage; the bridge has
    // to take both.
    const ProgramResult taxware = run_program({.program = program, .arguments = {"-dT"}});
    EXPECT_EQ(taxware.status, 0) << taxware.output;
    EXPECT_THAT(taxware.errors, HasSubstr("Loading AVPTAX.DLL.\nLoading AVPTAX.DLL succeeded.\n"));
    EXPECT_THAT(taxware.errors, HasSubstr("ZipOpen succeeded.\n"));
    EXPECT_THAT(taxware.errors, HasSubstr("AvpTaxClose/TAX010 passed.\n"));
    // The diagnostic mode reports its steps on the error stream and leaves the product's log
    // empty.
    EXPECT_EQ(environment.read("log/avp.log"), "");

    // Without the product's libraries: a copy of the bridge that finds none of them.
    std::filesystem::create_directories(environment.path("alone/bin"));
    std::filesystem::create_directories(environment.path("alone/shlib"));
    // The copy sits in a directory of its own and QRV_SHLIB points it to a library directory that
    // holds only dremlib.so, so neither product's library can be loaded.
    std::filesystem::copy_file(program, environment.path("alone/bin/fiscor"));
    std::filesystem::create_symlink(build_path("shlib/dremlib.so"), environment.path("alone/shlib/dremlib.so"));
    // Both products fail alike: the exit code is 1 and the reason stands on the output stream.
    for (const char* option : {"-dt", "-dv"}) {
        const ProgramResult alone = run_program({.program = environment.path("alone/bin/fiscor"),
                                                 .arguments = {option},
                                                 .variables = {"QRV_SHLIB=" + environment.path("alone/shlib")}});
        EXPECT_EQ(alone.status, 1) << option;
        EXPECT_EQ(alone.output, "init_fiscors() failed: FISCOR failed to open\n") << option;
    }
    // The same copy as an ordinary bridge answers with status 4 and exits with 0, unlike the
    // diagnostic mode above, which exits with 1.
    program = environment.path("alone/bin/fiscor");
    variables = {"QRV_SHLIB=" + environment.path("alone/shlib")};
    start({"1", "2"});
    EXPECT_EQ(reply(), "5~0~1~2~0~4.000000~");
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(BridgeTest, TheVertexSettingsAndLibrariesThatInitialisationNeeds) {
    // A copy of the bridge that finds the tax library but not the location library.
    std::filesystem::create_directories(environment.path("alone/bin"));
    std::filesystem::create_directories(environment.path("alone/shlib"));
    std::filesystem::copy_file(program, environment.path("alone/bin/fiscor"));
    for (const char* library : {"dremlib.so", "vst.so"})
        std::filesystem::create_symlink(build_path(std::string("shlib/") + library),
                                        environment.path(std::string("alone/shlib/") + library));
    const std::string alone = "QRV_SHLIB=" + environment.path("alone/shlib");
    // Without VERTEXUSER the settings are looked at in the order VERTEXGEO, VERTEXRATE, VERTEXREG,
    // and the first one missing is named: with only VERTEXGEO given, the text names VERTEXRATE.
    // VERTEXUSER alone is enough, and VERTEXREG is then shown empty.
    const struct {
        std::string program;
        std::vector<std::string> variables;
        int status;
        const char* text;
    } cases[] = {
        {environment.path("alone/bin/fiscor"),
         {alone, "VERTEXUSER=u"},
         1,
         "Loading location.DLL failed, possible problem with PATH.\n"},
        {program, {}, 1, "VERTEXGEO or VERTEXUSER not set.\n"},
        {program, {"VERTEXGEO=g"}, 1, "VERTEXRATE or VERTEXUSER not set.\n"},
        {program, {"VERTEXGEO=g", "VERTEXRATE=r"}, 1, "VERTEXREG or VERTEXUSER not set.\n"},
        {program, {"VERTEXUSER=u"}, 0, "VERTEXREG - <>\n"},
    };
    for (const auto& each : cases) {
        const ProgramResult result =
            run_program({.program = each.program, .arguments = {"-dv"}, .variables = each.variables});
        EXPECT_EQ(result.status, each.status) << each.text;
        EXPECT_THAT(result.errors, HasSubstr(each.text));
    }
}

TEST_F(VertexBridgeTest, TheVertexDiagnosticModeConnectsAndLogsNoPassword) {
    install_vertex();
    const ProgramResult result =
        run_program({.program = program, .arguments = {"-dv"}, .variables = {variables.begin(), variables.end()}});
    EXPECT_EQ(result.status, 0) << result.output;
    // These lines show that the databases were really opened and the connection released, so the
    // absence of the password below is that of a complete run.
    EXPECT_THAT(result.errors, HasSubstr("VstOpenDb(eVstDbTypeRegister) passed.\n"));
    EXPECT_THAT(result.errors, HasSubstr("LocOpenDb passed.\n"));
    EXPECT_THAT(result.errors, HasSubstr("VstReleaseConnHdl passed.\n"));
    EXPECT_THAT(result.errors, Not(HasSubstr("not.a.secret.x7")));
    EXPECT_EQ(environment.read("log/vertex.log"), "");
}

}  // namespace
}  // namespace tarv::test
