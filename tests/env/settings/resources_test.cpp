/*
 * Checks how resource rows get their values from files, environment variables and run-time
 * commands, how a name is looked up among the registered tables, and how message and error texts
 * are made. The rows of the fixture's table point at the fixture's own members, so a load is
 * checked by reading those members. Registered tables, variables and the message table outlive a
 * single call, so the order inside a case matters.
 */
#include "env/settings/resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resource_registry.h"
#include "env/settings/variables.h"
#include "env/texts/error_texts.h"
#include "env/texts/message_texts.h"
#include "env/users/user_record.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

class Resources : public testing::Test {
protected:
    // The name counts without its directory, without what follows the dot and without regard to
    // case: lines for VEKTA6 apply, and the program's defaults file is called Vekta6.
    Resources() { log_set_progname("/bin/Vekta6.2", kLogFile); }
    // The tables live as long as the case, not as long as the process that the registry expects.
    ~Resources() override {
        // A case registers either the whole table or each row as a table of its own, so both forms
        // are undone. Cases that registered neither come through here as well.
        ldres_unregister_table(table_);
        for (al_resource& row : table_) ldres_unregister_table({&row, 1});
    }

    test::Environment environment_;
    int32_t slice_ = 0;
    uint32_t bits_ = 0;
    double ratio_ = 0;
    char letter_ = 0;
    std::string title_;
    // The reserved row at the end is the room that one ldres_add_resource can fill.
    std::vector<al_resource> table_ = {
        {.name = "slice", .value = &slice_, .default_text = "1000", .flags = kResourceFromEnv},
        {.name = "bits",
         .value = &bits_,
         .flags = kResourceFromEnv | kResourceOctal | kResourceChangeable,
         .env_name = "X"},
        {.name = "ratio", .value = &ratio_},
        {.name = "letter", .value = &letter_},
        {.name = "title",
         .value = &title_,
         .default_text = "none",
         .flags = kResourceFromEnv | kResourceExport,
         .max_length = 5},
        {.flags = kResourceReserved},
    };
};

TEST_F(Resources, FilesSetWhatIsMeantForThisProgram) {
    // Five lines set something: the first for slice, and those for bits, ratio, letter and title.
    // The line for other is not meant for this program, unknown has no row, and the last two lack
    // a colon and a value.
    environment_.write("settings",
                       "! comment\n"
                       "*.slice: yes\r\n"
                       "other.slice: 5\n"
                       "  VEKTA6*bits:\t17  \n"
                       ".ratio:2,5\n"
                       "letter: \\t\n"
                       "title: yes\\sor no\n"
                       "unknown: 1\n"
                       "slice 7\n"
                       "slice:\n");
    EXPECT_EQ(ldres_load_file("settings", table_), 5);
    // The word yes counts as 1, the octal flag reads 17 as fifteen, a comma serves as decimal
    // point, and \s is a blank. The title "yes or no" is cut to its max_length of 5.
    EXPECT_EQ(std::tuple(slice_, bits_, ratio_, letter_, title_), std::tuple(1, 017u, 2.5, '\t', "yes o"));
    EXPECT_THAT(environment_.logs(), AllOf(HasSubstr("Missing ':' at line 9 of " + environment_.path("settings")),
                                           HasSubstr("Unexpected end of line at line 10")));
    EXPECT_EQ(ldres_get_value(table_, "ratio"), "2.500000");
    EXPECT_FALSE(ldres_find_all("slice"));
    EXPECT_EQ(ldres_load_file("@missing", table_), -1);
}

TEST(ResourceVariables, AResourceIsReadFromTheVariableOfItsNameInCapitalsOrFromTheOneThatItNames) {
    const std::string long_name = "long_" + std::string(70, 'x');
    al_setenv("MIXED_CASE", "1");
    al_setenv(to_upper(long_name), "2");
    al_setenv("OTHER_NAME", "3");
    // The fourth row lacks kResourceFromEnv, so it gets nothing although MIXED_CASE is set. The
    // last name is one letter short of that variable and must not match it.
    const al_resource rows[] = {{.name = "Mixed_case", .flags = kResourceFromEnv},
                                {.name = long_name, .flags = kResourceFromEnv},
                                {.name = "named", .flags = kResourceFromEnv, .env_name = "OTHER_NAME"},
                                {.name = "mixed_case"},
                                {.name = "mixed_cas", .flags = kResourceFromEnv}};
    const std::optional<std::string> expected[] = {"1", "2", "3", std::nullopt, std::nullopt};
    for (size_t row = 0; row < std::size(rows); ++row) EXPECT_EQ(ldres_env_value(rows[row]), expected[row]) << row;
    for (const char* name : {"MIXED_CASE", "OTHER_NAME"}) ::unsetenv(name);
    ::unsetenv(to_upper(long_name).c_str());
}

TEST(ResourceVariables, ANameOfAboutTheUsualLengthIsReadInCapitalsWhole) {
    for (const size_t length : {63, 64, 65}) {
        const std::string name = "r" + std::string(length - 1, 'b');
        // The variable of the name cut by one byte is there too: a name cut short would find it.
        al_setenv(to_upper(name), "whole");
        al_setenv(to_upper(name.substr(0, length - 1)), "cut");
        EXPECT_EQ(ldres_env_value(al_resource{.name = name, .flags = kResourceFromEnv}), "whole") << length;
        ::unsetenv(to_upper(name).c_str());
        // The shorter variable is still set, so a name cut by one byte would give "cut" here
        // instead of nothing.
        EXPECT_EQ(ldres_env_value(al_resource{.name = name, .flags = kResourceFromEnv}), std::nullopt) << length;
        ::unsetenv(to_upper(name.substr(0, length - 1)).c_str());
    }
}

TEST_F(Resources, LaterFilesWinAndTheEnvironmentWinsOverAll) {
    environment_.write("lib/defaults/all", "slice: 1\nbits: 1\ntitle: all\nextra: kept\npasswd: secret\n");
    environment_.write("lib/defaults/Vekta6", "slice: 2\nbits: 2\ndebug_level: 4000\npasswd: secret\n");
    al_setenv("SLICE", "3");
    std::string trace;
    al_set_trace_to_process([&](std::string_view text) { trace += text; });
    ldres_register_table(table_);
    EXPECT_EQ(al_getenv("TITLE"), "none");

    ldres_load_defaults();
    // slice goes from 1 to 2 to 3 by way of both files and SLICE; title stands in the first file
    // alone. The exported TITLE of "none" must not pass for a setting from outside, or it would
    // beat "all".
    EXPECT_EQ(std::tuple(slice_, bits_, title_), std::tuple(3, 2u, "all"));
    EXPECT_EQ(al_getenv("TITLE"), "all");
    EXPECT_EQ(ldres_get_value_by_name("extra"), "kept");
    EXPECT_EQ(ldres_insert_undefined("late", "1"), -1);
    EXPECT_THAT(trace, AllOf(HasSubstr("Setting resource 'passwd'"), Not(HasSubstr("secret"))));
    // The callback holds a reference to the local trace, so it has to go before the case returns.
    al_set_trace_to_process(nullptr);
}

TEST_F(Resources, EveryUndefinedNameIsFoundAndALaterLineReplacesItsValue) {
    std::string lines;
    for (int line = 0; line < 5000; ++line) lines += "name" + std::to_string(line) + ": " + std::to_string(line) + '\n';
    // A long line is read whole: no part of its value is lost, nor read as a line of its own.
    environment_.write("many", lines + "name7: again\nslice: 4\nlong: " + std::string(2000, 'x') + "slice: 5\n");
    ldres_register_table(table_);
    // The 5000 names, the second name7, slice and long make 5003: a repeated name counts again,
    // though it keeps one value.
    EXPECT_EQ(ldres_load_allow_undefined("many"), 5003);
    EXPECT_EQ(ldres_get_value_by_name("long")->size(), 2008u);
    EXPECT_EQ(ldres_get_value_by_name("name0"), "0");
    EXPECT_EQ(ldres_get_value_by_name("name4999"), "4999");
    EXPECT_EQ(ldres_get_value_by_name("name7"), "again");
    EXPECT_EQ(slice_, 4);
    EXPECT_EQ(ldres_find_all("name5000"), nullptr);
    EXPECT_EQ(ldres_find_all("NAME7", ResourceKey::kEnvName), nullptr);
}

TEST_F(Resources, CommandsChangeOnlyWhatIsChangeable) {
    ldres_register_table(table_);
    // Commands address a row by the name of its variable, here X for bits. In octal the value goes
    // from 0 to 4001, 4011 and 4010.
    EXPECT_EQ(ldres_update("X+04001 X+010 X-01"), 0);
    EXPECT_EQ(bits_, 04010u);

    al_setenv("TITLE", "env");
    int changes = 0;
    // The table does not mark title as changeable; asking for a callback on its changes is what
    // lets the command below set it.
    ldres_change_resource("title", [&] { return ++changes; });
    // A bad command makes the answer -1 but does not stop the others: TITLE, the last one, is
    // still set, and its quotes keep the blank inside the value.
    EXPECT_EQ(ldres_update("bits=1 SLICE=2 X= TITLE='a b'"), -1);
    EXPECT_EQ(std::tuple(bits_, slice_, title_, changes), std::tuple(04010u, 1000, "a b", 1));
    EXPECT_THAT(environment_.logs(),
                AllOf(HasSubstr("Resource 'bits' was not found"), HasSubstr("'SLICE' cannot be changed at run time"),
                      HasSubstr("Command \"X=\" not correct")));
}

TEST_F(Resources, RoomForTablesAndAddedResourcesIsLimited) {
    EXPECT_EQ(ldres_add_resource({.name = "added", .value = &slice_}, table_), 0);
    EXPECT_EQ(ldres_add_resource({.name = "another", .value = &slice_}, table_), -1);
    // Six rows as six tables are one more than the registry holds. The last row, "added", is the
    // one refused, while slice from the first is found.
    for (al_resource& row : table_) ldres_register_table({&row, 1});
    EXPECT_TRUE(ldres_find_all("slice"));
    EXPECT_FALSE(ldres_find_all("added"));
    EXPECT_THAT(environment_.logs(), HasSubstr("Can't add more resources. Limit is 5 arrays"));
}

TEST_F(Resources, ANameFindsItsRowInTheFirstTableThatDeclaresItAsTheTablesChange) {
    int32_t other = 0;
    std::vector<al_resource> second = {{.name = "slice", .value = &other}, {.name = "only", .value = &other}};
    ldres_register_table(table_);
    EXPECT_EQ(ldres_find_all("slice"), &table_[0]);
    EXPECT_EQ(ldres_find_all("only"), nullptr);
    ldres_register_table(second);
    // second declares slice too, but table_ was registered first and keeps the name. Names that
    // table_ lacks come from second.
    EXPECT_EQ(ldres_find_all("slice"), &table_[0]);
    EXPECT_EQ(ldres_find_all("only"), &second[1]);
    EXPECT_EQ(ldres_find_all(""), nullptr);  // the reserved row
    EXPECT_EQ(ldres_add_resource({.name = "added", .value = &slice_}, table_), 0);
    EXPECT_EQ(ldres_find_all("added"), &table_.back());

    environment_.write("settings", "slice: 9\n");
    // The load looks names up in the table it is given, so the 9 reaches other, while slice_ keeps
    // its default of 1000.
    EXPECT_EQ(ldres_load_file("settings", second), 1);
    EXPECT_EQ(std::pair(other, slice_), std::pair(9, 1000));
    EXPECT_EQ(ldres_find_all("slice"), &table_[0]);

    ldres_unregister_table(table_);
    EXPECT_EQ(ldres_find_all("slice"), &second[0]);
    EXPECT_EQ(ldres_find_all("added"), nullptr);
    // second is local to the case and unknown to the fixture's destructor, so it is taken out
    // here, before its rows are destroyed.
    ldres_unregister_table(second);
    EXPECT_EQ(ldres_find_all("only"), nullptr);
}

TEST_F(Resources, WhileATableIsTheOnlyOneItsNamesAreFoundInIt) {
    int32_t other = 0;
    std::vector<al_resource> second = {{.name = "slice", .value = &other}};
    ldres_register_table(table_);
    EXPECT_EQ(ldres_find_all("slice"), &table_[0]);
    {
        // While this object lives the registered tables are set aside, so even bits, which second
        // lacks, is not found. Its destructor brings them back.
        const OnlyTable only(second);
        EXPECT_EQ(ldres_find_all("slice"), &second[0]);
        EXPECT_EQ(ldres_find_all("bits"), nullptr);
    }
    EXPECT_EQ(ldres_find_all("slice"), &table_[0]);
    {
        // What changes a table set aside meanwhile is seen after the while.
        const OnlyTable only(second);
        EXPECT_EQ(ldres_add_resource({.name = "added", .value = &slice_}, table_), 0);
        EXPECT_EQ(ldres_find_all("added"), nullptr);
    }
    EXPECT_EQ(ldres_find_all("added"), &table_.back());
}

TEST_F(Resources, TranslationsMustReadTheSameArguments) {
    environment_.write("lib/textinf/altext05",
                       "# comment\n"
                       "  AL_MAXRES \"Limit \\\"%3d\\\"\\n\" rest\n"
                       "AL_CANTOPEN \"%d %s\"\n"
                       "AL_RESNOTFND \"%s\\37n\"\n"
                       "AL_OVERLAP bare\n"
                       "AL_DISCARD \"open\n");
    EXPECT_EQ(al_load_text_hash(al_message_table(), "al", '5'), 0);
    EXPECT_STREQ(al_text(AL_MAXRES), "[AL_MAXRES] Limit \"%3d\"\n");
    // The default reads a string and then a number. With %d before %s the caller's arguments would
    // be read as the wrong types, so the default stays.
    EXPECT_STREQ(al_text(AL_CANTOPEN), "Can't open %s: error %d\n");
    EXPECT_STREQ(al_text(AL_RESNOTFND), "Resource '%s' not found\n");
    EXPECT_THAT(environment_.logs(), AllOf(HasSubstr("do not fit message AL_CANTOPEN"),
                                           HasSubstr("Unexpected char at 5"), HasSubstr("Unexpected eof at 6")));
    EXPECT_EQ(al_load_text_hash(al_message_table(), "al", '6'), -1);

    environment_.write("lib/textinf/altext05", "AL_VRCN \"\\s^A\\0x41\"\n");
    al_setenv("AL_TEXT_LANG", "5x");
    // The first character of AL_TEXT_LANG goes before the '6' of the call, and "alien" is
    // shortened to "al", which leads to altext05 again.
    EXPECT_EQ(al_load_text_hash(al_message_table(), "alien", '6'), 0);
    // The escapes become a blank, byte 1 and the letter A. The literal is split because \x01A
    // would be read as one escape.
    EXPECT_STREQ(al_text(AL_VRCN),
                 "[AL_VRCN]  \x01"
                 "A");
    al_setenv("AL_TEXT_LANG", "");
    // al_text reads a table that other cases use too, so the default text is brought back before
    // this one ends.
    al_unescape_table(al_message_table());
    EXPECT_STREQ(al_text(AL_VRCN), "resource n_vrc_path should be defined before vrc_path\n");
}

TEST(MessageTexts, TheDefaultsAreListedInTheFormOfATextFile) {
    MessageText table[] = {{"SHORT", "a b\\n\\t\\233"}, {"QUOTED", "say \"%s\""}};
    testing::internal::CaptureStdout();
    al_print_text_table(table);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SHORT           \"a b\\n\\t\\233\"\nQUOTED          \"say \\\"%s\\\"\"\n");
    EXPECT_EQ(al_find_text_entry(table, "QUOTED"), &table[1]);
    EXPECT_FALSE(al_find_text_entry(table, "quoted"));
}

TEST(ErrorTexts, NameDatabaseErrors) {
    EXPECT_EQ(qdm_errno_text(505), "No server specified in tabledef or server cannot be started");
    EXPECT_EQ(qdm_errno_text(600), "E_QDM_REFERENCE_START");
    EXPECT_EQ(qdm_errno_text(999), "qdm_errno 999");
    EXPECT_EQ(qdm_errno_text(1005), "database error 5");
    EXPECT_EQ(qdm_errno_text(0), "");
    errno = EINTR;
    EXPECT_EQ(al_errno_text(), "Interrupted system call");
    EXPECT_EQ(al_errno_text(99999), "Error 99999");
    // Asking for a text must leave errno alone, so that a caller can still act on it afterwards.
    EXPECT_EQ(errno, EINTR);
}

}  // namespace
}  // namespace tarv
