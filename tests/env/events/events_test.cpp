/*
 * Checks how events become text, how filters pick them, and how logs, traces and checkpoints reach
 * their files. Tests that need files make a test::Environment, write configuration into it or set
 * variables, and only then start the program name, the filters or the trace that read them. Some
 * keep two environments alive at once to show that nothing from the first carries over into the
 * second. The pure conversions run on tables of cases without an environment.
 */
#include "env/events/events.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "env/events/event_filters.h"
#include "env/log/checkpoints.h"
#include "env/log/log.h"
#include "env/settings/resources.h"
#include "env/settings/variables.h"
#include "env/texts/text_info.h"
#include "env/time/time_zone.h"
#include "env/trace/trace_log.h"
#include "platform/process.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

TEST(Events, MessagesReferToTheirParameters) {
    const test::Environment environment;
    evvar_set_context({.level = EventLevel::kError});
    // The parameters are 42 and "x" throughout. Those that a message does not mention are added at
    // the end, as after "$0"; the format (-) uses up a parameter without showing it. A missing
    // parameter shows as "$3?", and "$$" gives one dollar sign. Formats that do not fit, such as
    // %s for a number, give the plain value.
    const std::pair<const char*, const char*> cases[] = {
        {"$2 before $1", "x before 42"},
        {"$1(%05ld)$2(-) $3 $3(-)$$", "00042 $3? $"},
        {"$0\\n", "ABC0001\n42 x"},
        {"$1(%s) $2(%n)", "42 x"},
        {"${level:%c} ${QRV_USER} ${file}$1(-)$2(-)", "E tarv ${file: invalid scope}"}};
    for (const auto& [message, text] : cases) {
        // The file is rewritten for each case, so every rendering has to see the new message.
        environment.write("lib/textinf/EV_ABC02", formatted("ABC0001 \"%s\"\n", message));
        EXPECT_EQ(ev_render({parse_event_id("ABC0001").value(), {42, std::string("x")}}), text);
    }
    // The id stands for category 1025 and number 1. As 1025 is 1 * 1024 + 0 * 32 + 1, its letters
    // are A, @ and A.
    EXPECT_EQ(ev_render({10'250'001}), "A@A0001: Message not found.");
}

TEST(Events, TextInfoFilesGiveTheirKeysAndUnescapedTexts) {
    const test::Environment environment;
    log_set_progname("prog", kLogFile);
    environment.write(
        "lib/textinf/notes02",
        "# a comment\n\n  k \"a \\\"b\\\" c\"\r\nbare\nwrong x\nopen \"no end\nlast \"\x9b\xbc\x81\"\"\n");
    std::vector<std::string> entries;
    // Faulty lines are logged and skipped, but the load as a whole still returns 0.
    EXPECT_EQ(load_text_info("notes", '2',
                             [&](std::string_view key, const std::string& text) {
                                 entries.push_back(std::string(key) + '=' + text);
                                 return 0;
                             }),
              0);
    EXPECT_THAT(entries, testing::ElementsAre("k=a \"b\" c", "last=\x9b\xbc\x81\""));
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Unexpected eof at 4 of "));
    EXPECT_THAT(logs, HasSubstr("Unexpected char at 5 of "));
    EXPECT_THAT(logs, HasSubstr("Unexpected eof at 6 of "));
    // A result other than 0 from the callback becomes the result of the load; a missing file gives
    // -1.
    EXPECT_EQ(load_text_info("notes", '2', [](std::string_view, const std::string&) { return 7; }), 7);
    EXPECT_EQ(load_text_info("none", '2', [](std::string_view, const std::string&) { return 0; }), -1);
}

TEST(Events, AnEventParameterStandsForItsTextOnce) {
    const test::Environment environment;
    environment.write("lib/textinf/EV_ABC02", "ABC0001 \"<$2(%-9s)> $2 $1\"\nABC0002 \"inner $1\"\n");
    const EventId outer = parse_event_id("ABC0001").value();
    const EventId inner = parse_event_id("ABC0002").value();
    // The nested event renders as "inner 7 left", with its unused parameter added. These 12
    // characters exceed the width of 9, so there is no padding. The first use consumes the event,
    // which is why the second "$2" gives "Event already free".
    EXPECT_EQ(ev_render({outer, {42, ev_nested_event({inner, {7, std::string("left")}})}}),
              "<inner 7 left> Event already free 42");
    // An event with id 0 has no message here, so only its parameters appear, separated by blanks.
    EXPECT_EQ(ev_render({0, {std::string("a"), ev_nested_event({0, {1.5}}), ev_nested_event({inner, {}})}}),
              "a 1.500000 inner $1?");
    EXPECT_EQ(ev_param_format(ev_nested_event({0, {std::string("x")}}), "[%3s]"), "[  x]");
}

TEST(Events, ACategoryCodeHasThreeLettersAndWhatLiesAboveThem) {
    // Each letter takes 5 bits above '@': 31 gives '_', 26 gives 'Z' and 0 gives '@'. The result
    // holds the middle letter in its low byte and whatever lies above the 15 bits from bit 8 on,
    // here 5.
    const std::tuple<uint32_t, const char*, uint32_t> cases[] = {
        {parse_event_id("ABC0001").value() / kEventsPerCategory, "ABC", 'B'},
        {10'250'001 / kEventsPerCategory, "A@A", '@'},
        {5u << 15 | 31 << 10 | 26 << 5, "_Z@", 5u << 8 | 'Z'}};
    for (const auto& [code, text, result] : cases) {
        std::array<char, 3> letters{};
        EXPECT_EQ(evvar_letters_of_code(code, letters), result) << text;
        EXPECT_EQ(std::string_view(letters.data(), letters.size()), text);
    }
}

TEST(Events, TheKeywordShowsOnlyWithoutAKeywordNumber) {
    const test::Environment environment;
    // Only -1 means that no number was given. 0 counts as a number, so the keyword is not shown
    // even though it is set.
    const std::tuple<const char*, int32_t, const char*> cases[] = {
        {"open", -1, "open"}, {"open", 0, "<Unknown>"}, {"", -1, "<Unknown>"}};
    for (const auto& [keyword, number, text] : cases) {
        evvar_set_context({.keyword = keyword, .keyword_number = number});
        EXPECT_EQ(expand_scoped_variable("keyword"), text) << number;
    }
}

TEST(Events, WithoutLogFilesMessagesGoToTheEventLog) {
    const test::Environment environment;
    // Set before the program starts, so that its first message already goes to the event log.
    al_setenv("USE_LOGFILE", "0");
    log_start_program("zuv");
    log_mesg("test", kLogWarning, "two\nlines");
    const std::string events = test::read_file(platform::event_log_path());
    EXPECT_THAT(events, HasSubstr("warning source=\"Zelto Halden\" category=4 event=1000 user="));
    // A line break inside a message is followed by a tab, which marks the second line as a
    // continuation.
    EXPECT_THAT(events, HasSubstr("two\n\tlines"));
}

TEST(Events, AnotherEnvironmentReportsForItsOwnProgram) {
    const test::Environment first;
    al_setenv("USE_LOGFILE", "0");
    log_start_program("zuv");
    log_mesg("test", kLogWarning, "first");
    EXPECT_THAT(test::read_file(platform::event_log_path()), HasSubstr("category=4 "));

    // The first environment is still alive here. The category changes from 4 to 16 only if it is
    // worked out again for the new program and not kept from the first message.
    const test::Environment second;
    al_setenv("USE_LOGFILE", "0");
    log_start_program("quarl");
    log_mesg("test", kLogWarning, "second");
    EXPECT_THAT(test::read_file(platform::event_log_path()), HasSubstr("category=16 "));
}

TEST(Events, FiltersSelectByLevelAndId) {
    const test::Environment environment;
    // Filter a takes only category ABC, and b takes everything outside the range ABC0001 to
    // ABC0010. The filter "other" would let every level pass, but it is meant for a different
    // user.
    environment.write("lib/evconf.ini",
                      "[defaults]\nlevel=ERROR\n[OUTPUT]\nfilter01=a\nfilter02=b\nfilter03=quiet\nfilter04=other\n"
                      "[a]\nevent=ABC\n[b]\nlevel=err\nevent=!ABC0001-ABC0010\n[quiet]\nevent=QQQ\ndest=null\n[other]"
                      "\nuser=nobody\nlevel=0\n");
    EventFilters filters;
    filters.EvCnfLoadDefaults();
    filters.EvCnfLoadFilters();
    // ABC0010 lies inside the range that b excludes, so only a takes it; ABC0011 goes to both.
    // QQQ0001 also suits b, but the match with the null destination brings the count to 0. For
    // XYZ0001 only b is left, and there a warning passes while an info does not.
    const std::tuple<EventLevel, const char*, size_t> cases[] = {{EventLevel::kFatal, "ABC0010", 1},
                                                                 {EventLevel::kFatal, "ABC0011", 2},
                                                                 {EventLevel::kFatal, "QQQ0001", 0},
                                                                 {EventLevel::kWarning, "XYZ0001", 1},
                                                                 {EventLevel::kInfo, "XYZ0001", 0}};
    for (const auto& [level, id, count] : cases) EXPECT_EQ(filters.EvCnfCheck(level, *parse_event_id(id)), count) << id;
}

TEST(Events, LevelsAreReadByNumberOrByTheBeginningOfTheirName) {
    // Case does not matter, and the text may be shorter or longer than the level's name, as "e"
    // and "DEBUGGING" show. Digits at the start are enough, as in "1x". Unknown and empty texts
    // give the fallback, and a number too large for 32 bits must not wrap into a valid level.
    const std::tuple<const char*, EventLevel> cases[] = {
        {"warn", EventLevel::kWarning}, {"9", EventLevel::kFatal},          {"1x", EventLevel::kInfo},
        {"e", EventLevel::kError},      {"DEBUGGING", EventLevel::kDebug},  {"loud", EventLevel::kFatal},
        {"", EventLevel::kFatal},       {"99999999999", EventLevel::kFatal}};
    for (const auto& [text, level] : cases) EXPECT_EQ(EvCnfParseLevel(text, EventLevel::kFatal), level) << text;
}

TEST(Events, FaultyFilterItemsAreSkippedWithTheirReason) {
    const test::Environment environment;
    // Only the last event item, ABC0001, is valid; each one before it fails for a different
    // reason. Filter names and destinations are compared without regard to case, so "A" repeats
    // "a" and "LOG" repeats "log".
    environment.write("lib/evconf.ini",
                      "[OUTPUT]\nfilter01=a\nfilter02=A\nfilter03=b\n"
                      "[a]\nevent=ab1 ABCD AB10001 ABC0001-AB0002 ABC0005-ABD0007 ABC0009-ABC0003 ABC0001\n"
                      "dest=log nowhere LOG null\nrecord1=kept\n"
                      "[b]\nprog=!tester\n");
    // The printed name is "tester", without the version, and this is also what "prog=!tester"
    // compares, so filter b drops out.
    log_start_program("tester12.1");
    EventFilters filters;
    // The reasons are printed while the filters are loaded, so capturing has to begin before that.
    testing::internal::CaptureStdout();
    filters.EvCnfLoadDefaults();
    filters.EvCnfLoadFilters();
    const size_t selected = filters.EvCnfCheck(EventLevel::kError, *parse_event_id("ABC0001"));
    // Sends the text to the filters that the preceding EvCnfCheck has found, so the two calls must
    // stay in this order.
    filters.EvCnfPrint("text\n");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(selected, 1u);
    for (const char* line :
         {"tester: Now scanning filter [a]:\n", "[a]: Invalid category 'ab1' skipped.\n",
          "[a]: Invalid event id 'ABCD' skipped.\n", "[a]: Invalid event id 'AB10001' skipped.\n",
          "Invalid (to-)event id 'AB0002' skipped.\n", "[a]: 2nd category is ABD, must also be ABC\n",
          "[a]: 2nd number (3) must be higher than 1th (9)\n", "include event(s) 'ABC0001'\n",
          "[a]: Invalid destination 'nowhere' (skipped)\n", "[a]: Duplicate destination 'LOG' (skipped)\n",
          "[a]: Destination 'null' ignored\n", "[OUTPUT]-section contains duplicate filter 'A'\n",
          "[b] is not applicable for 'tester'\n", "Current event ABC0001, level ERROR:\n",
          "EvCnfCheck: [a] included\nEvCnfCheck: found 1 filter(s)\n",
          "EvCnfCheck: Send message to filter [a]:\ndestination <log>:\ntext\n"}) {
        EXPECT_THAT(printed, HasSubstr(line));
    }
}

TEST(TraceLog, StatementsChangeTheSelection) {
    TraceSelection selection;
    // Every step starts from the selection that the previous one left, so the order of the rows
    // matters. Masks are shown in octal: 0x10 comes back as 020. "+" adds bits, so 04 and the
    // default 011 make 015; "-" removes them, and an area without bits disappears; "=" starts
    // afresh. A threshold of 0 differs from "off".
    const std::pair<const char*, const char*> steps[] = {
        {"default", "all 0 sess 01 th off sql 011 th 1"},
        {"+ sess 4 th 2 + sql th 0.5", "all 0 sess 05 th 2 sql 011 th 0.5"},
        {"- all 7 ignored t 3 s 0x10 t 9 1", "all 0 trans 020 th off sql 010 th 0.5"},
        {"-sql th off retry ? trans 0", "all 0 trans 020 th off sql 010 th off"},
        {"off", "all 0"},
        {"sess 1 th 3 trans 2 th 4 sql 4 th 5 - default", "all 0 trans 02 th off sql 04 th 5"},
        {"retry 1 th 6 - off", "all 0 retry 01 th off trans 02 th off sql 04 th off"},
        {"+ default", "all 0 sess 01 th off retry 01 th off trans 02 th off sql 015 th 1"},
        {"= default sql th 0", "all 0 sess 01 th off sql 011 th 0"}};
    for (const auto& [statements, text] : steps) {
        selection.apply(statements, ' ', {});
        EXPECT_EQ(selection.text(), text) << statements;
    }
}

TEST(TraceLog, AnEmptyQuotedFileNameIsStandardOutput) {
    TraceSelection selection;
    std::vector<std::string> files;
    const TraceSelection::Listener listener{[&](std::string_view file) { files.emplace_back(file); }, {}};
    // Both "log" and "logfile" name a file, and either kind of quote may enclose it. The areas
    // between them are still applied.
    selection.apply("log \"\" sess 1 log 'a b' logfile c sql 2", ' ', listener);
    EXPECT_EQ(files, (std::vector<std::string>{"", "a b", "c"}));
    EXPECT_EQ(selection.text(), "all 0 sess 01 th off sql 02 th off");
    // A "log" at the end without a name does not reach the listener, so there are still three
    // files. The areas chosen earlier are kept.
    selection.apply("trans 1 log", ' ', listener);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(selection.text(), "all 0 sess 01 th off trans 01 th off sql 02 th off");
}

/// Starts a program that traces its SQL into the environment's file "trace".
void trace_sql(const test::Environment& environment) {
    log_start_program("tester");
    // Must be set before blat_open, which takes the file and the selection from it. The quotes
    // keep a path with blanks in one piece.
    al_setenv("BLAT", "log \"" + environment.path("trace") + "\" sql 1");
    blat_open();
    EXPECT_EQ(blat_file_name(), environment.path("trace"));
}

TEST(TraceLog, AnotherEnvironmentWritesToAFileOfItsOwn) {
    const test::Environment first;
    trace_sql(first);
    EXPECT_TRUE(blat_write(kTraceSql, "in the first"));

    const test::Environment second;
    // Opens the trace again while the first environment still exists; from here on, records must
    // go to the second file only.
    trace_sql(second);
    EXPECT_TRUE(blat_write(kTraceSql, "in the second"));
    EXPECT_THAT(first.read("trace"), AllOf(HasSubstr("in the first"), Not(HasSubstr("in the second"))));
    EXPECT_THAT(second.read("trace"), AllOf(HasSubstr("tester"), HasSubstr("in the second")));
}

TEST(TraceLog, RecordsOfSelectedAreasAreReadBack) {
    const test::Environment environment;
    trace_sql(environment);
    // Writing to an area that is not selected counts as success, although it leaves no record.
    EXPECT_TRUE(blat_write(kTraceSession, "not selected"));
    // 65533 bytes are the most that one record takes; one byte more is refused.
    EXPECT_TRUE(blat_write(kTraceSql, std::string(65533, 'x')));
    EXPECT_FALSE(blat_write(kTraceSql, std::string(65534, 'x')));

    const StreamPtr file = sopen_path(environment.path("trace"), "rb");
    ASSERT_TRUE(file);
    // The records come in the order of writing: the program, the selection, then the long text.
    // The end right after them shows that neither the unselected nor the refused text was stored.
    EXPECT_THAT(blat_read(*file).value().data, HasSubstr("tester"));
    EXPECT_THAT(blat_read(*file).value().data, HasSubstr("all 0 sql 01 th off"));
    EXPECT_EQ(blat_read(*file).value().data.size(), 65533u);
    EXPECT_FALSE(blat_read(*file));

    // 43201 seconds are 12 hours and 1 second, so the expected time holds only with the zone set
    // to GMT. %s shows three digits of the fraction by default and %6s shows six; %8s pads those
    // six with blanks to a width of 8.
    tz_set_zone_name("GMT");
    EXPECT_EQ(al_format_timestamp(TimeStamp{43201, 123456789}, "%T.%s %6s%%"), "12:00:01.123 123456%");
    EXPECT_EQ(al_format_timestamp(TimeStamp{43201, 123456789}, "%T.%8s|"), "12:00:01.123456  |");

    // An empty file name sends the records that follow to standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ldres_change_by_env("BLATLOG", "", '='), 0);
    EXPECT_TRUE(blat_write(kTraceSql, "on the screen"));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("on the screen"));
    // Returns the trace to its file, so that later records do not end up on standard output.
    EXPECT_EQ(ldres_change_by_env("BLATLOG", environment.path("trace"), '='), 0);
}

TEST(Checkpoints, Nest) {
    const test::Environment environment;
    al_setenv("CHKPNT", "1");
    // Taking the times opens a level and writing the checkpoint closes it. The inner one is
    // therefore written at level 002, the outer one at 001, and the next one at 001 again.
    const chkpnt_record outer = chkpnt_get_times();
    chkpnt_write(chkpnt_get_times(), "inner", "%d\n", 7);
    chkpnt_write(outer, "outer", "done");
    // A null format gives an empty message. The line break is added when the message lacks one, as
    // for "done", and is not doubled after "7".
    chkpnt_write(chkpnt_get_times(), "bare", nullptr);
    EXPECT_THAT(environment.logs(), testing::ContainsRegex(":002:[0-9.:]*:inner:7\n[0-9.:]*:001:[0-9.:]*:outer:done\n"
                                                           "[0-9.:]*:001:[0-9.:]*:bare:\n"));
}

TEST(Checkpoints, AreWrittenOnlyWhenAskedForAndWhereTheyCanBe) {
    {
        const test::Environment environment;
        chkpnt_write(chkpnt_get_times(), "quiet", "nothing");
        EXPECT_FALSE(std::filesystem::exists(environment.path(formatted("log/chkpnt%d.log", platform::process_id()))));
    }
    {
        const test::Environment environment;
        log_start_program("tester");
        al_setenv("CHKPNT", "1");
        // The directory does not exist, so the file cannot be opened; the checkpoint is lost, but
        // the log names the path.
        al_setenv("CHKPNT_FILE", environment.path("missing/chkpnt"));
        chkpnt_write(chkpnt_get_times(), "lost", "nothing");
        EXPECT_THAT(environment.logs(), HasSubstr("Failed to open file '" + environment.path("missing/chkpnt") + "'"));
    }
    const test::Environment environment;
    log_start_program("tester");
    al_setenv("CHKPNT", "1");
    al_setenv("CHKPNT_FILE", environment.path("chkpnt"));
    chkpnt_write(chkpnt_get_times(), "own", "file");
    // A new file begins with a heading and a "Start" line with the program's name and process id;
    // the first checkpoint follows them.
    EXPECT_THAT(environment.read("chkpnt"),
                testing::ContainsRegex("^DATE  :TIME .msec:LVL:deltaTim:deltaUsr:deltaSys:totalUsr:totalSys:tag  "
                                       "               :message\n[0-9]{6}:[0-9]{6}.[0-9]{3}:001:[0-9.]{8}:.*:Start:"
                                       "progname=tester, pid=[0-9]+\n.*:own:file\n$"));
    al_setenv("CHKPNT", "");
    al_setenv("CHKPNT_FILE", "");
}

}  // namespace
}  // namespace tarv
