#include "text/locale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

#include "env/log/diagnostics.h"
#include "env/settings/resources.h"
#include "env/users/user_record.h"
#include "support/programs.h"
#include "text/char_tables.h"
#include "text/cirvant.h"
#include "text/locale_table.h"
#include "text/native.h"
#include "text/store_mode.h"
#include "text/support/text_environment.h"
#include "text/tool_startup.h"
#include "util/process_state.h"

namespace tarv {
namespace {

using namespace test;
using testing::HasSubstr;

constexpr const char* kLocaleFile = "lib/tss_locale6.2";

struct StoreCase {
    const char* line;
    StoreMode mode;
    int32_t factor;
    const char* charset;
};

class StoreModeFile : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreModeFile, GivesModeFactorAndCharacterSet) {
    const Environment environment;
    environment.write("lib/tss_mbstore6.2", GetParam().line);
    EXPECT_EQ(TSSmbstore_mode_cached(), GetParam().mode);
    EXPECT_EQ(TSSutft_factor(), GetParam().factor);
    EXPECT_EQ(TSSstore_charset(), GetParam().charset);
}

INSTANTIATE_TEST_SUITE_P(Lines, StoreModeFile,
                         testing::Values(StoreCase{"UTF-T:3:UTF-8\r\n", StoreMode::kUtfT, 16, "UTF-8"},
                                         StoreCase{"UTF-T:12:X\n", StoreMode::kUtfT, 28, "ISO-8859-1"},
                                         StoreCase{"UTF-T", StoreMode::kUtfT, 4, "ISO-8859-1"},
                                         StoreCase{"*:2\n", StoreMode::kClassic, 12, "ISO-8859-1"},
                                         StoreCase{"other:2\nUTF-T\n", StoreMode::kClassic, 4, "ISO-8859-1"}));

std::string filled(size_t length, LimitKind kind) {
    std::string buffer(length, '.');
    TssStringSetUltim(buffer, kind);
    return buffer;
}

TEST(Locale, EveryShippedLocaleLoadsCleanlyWithLimitsThatItsSetHas) {
    const TextEnvironment environment;
    int count = 0;
    TSSlocale_foreach([&](const tss_locale& locale) {
        ++count;
        EXPECT_EQ(TSSchange_locale(locale.name, collect_report), 0);
        EXPECT_STREQ(current_locale().name, locale.name);
        EXPECT_EQ(TSSwc_to_native(locale.limits.multibyte.database_max), locale.external_limits.multibyte.database_max)
            << locale.name;
    });
    EXPECT_GT(count, 10);
    EXPECT_EQ(take_reports(), "");
    EXPECT_EQ(environment.logs(), "");
}

std::map<std::string, std::string> described_locales() {
    std::map<std::string, std::string> described;
    TSSlocale_foreach([&](const tss_locale& locale) { described[locale.name] = describe_locale(locale); });
    return described;
}

TEST(Locale, LimitsWorkedOutAtTheFirstUseAreThoseThatTheTracedReadingShows) {
    const TextEnvironment environment;
    const std::map<std::string, std::string> at_first_use = described_locales();
    EXPECT_GT(at_first_use.size(), 10u);

    forget_process_state();
    user_record().debug_level |= kTraceText;
    ASSERT_EQ(TSSchange_locale(kDefaultLocaleName, collect_report), 0);
    EXPECT_EQ(described_locales(), at_first_use);
    EXPECT_EQ(take_reports(), "");
}

TEST(Locale, BadLinesAreReportedAndSkipped) {
    const Environment environment;
    environment.write(kLocaleFile,
                      "# comment\n! another: x\nno colon\nshort: ISO88591\nalien: KLINGON, NULL\n"
                      "  full: ISO88598, NULL; 0,250,33,0; 2,249,34,121; 1; 2, 3\nfull: ISO88591, NULL\n"
                      "plain: ISO88591, NULL\n");
    start_text_tool("test");
    ldres_insert_undefined("locale", "alien");
    ASSERT_EQ(TSSchange_locale("full", collect_report), 0);
    EXPECT_THAT(take_reports(), testing::AllOf(HasSubstr("Bad line in lib/tss_locale6.2 (short)"),
                                               HasSubstr("characterset 'KLINGON' for locale 'alien'")));
    const tss_locale& locale = current_locale();
    EXPECT_STREQ(locale.character_set, "ISO88598");
    EXPECT_EQ(std::pair(locale.internal_factor, locale.database_factor), std::pair(2, 3));
    EXPECT_EQ(locale.flags, kLocaleBidi | kLocaleSingleByte);
    EXPECT_EQ(filled(2, LimitKind::kDatabaseMin), "\1\1");
    EXPECT_EQ(filled(1, LimitKind::kFormsMax), "z");
    EXPECT_EQ(filled(1, LimitKind::kSingleByteDatabaseMax), "\xF9");
    EXPECT_FALSE(is_latin1_locale());

    ASSERT_EQ(TSSchange_locale("alien", collect_report), 0);
    EXPECT_EQ(current_locale().name, kDefaultLocaleName);
    EXPECT_TRUE(is_latin1_locale());
    EXPECT_EQ(ldres_get_value_by_name("locale"), kDefaultLocaleName);
}

TEST(Locale, AnUnusableLocaleFileFailsTheStart) {
    const Environment environment;
    environment.write(kLocaleFile, "a: ISO88591, NULL; 1,2,3,4; 1,2,3,4; 0; 1, 0\n");
    EXPECT_EQ(TSSsetlocale("a", collect_report), -1);
    EXPECT_THAT(take_reports(), HasSubstr("Invalid external factor: 0"));

    std::remove(environment.path(kLocaleFile).c_str());
    EXPECT_EQ(TSSsetlocale("a", collect_report), -1);
    EXPECT_THAT(take_reports(), HasSubstr("Can't open lib/tss_locale6.2"));

    environment.write(kLocaleFile, "a: ISO88591, no_SUCH.locale\n");
    EXPECT_EQ(TSSsetlocale("a", collect_report), -1);
    EXPECT_THAT(take_reports(), HasSubstr("Can't set NLS locale 'no_SUCH.locale'"));
}

TEST(Locale, UnicodeLimitsDependOnTheHighAsciiTolerance) {
    const Environment environment(Store::kUnicode);
    environment.append("lib/defaults/all", "MaximallyCollatingIso8859Point:254\nMaximallyCollatingIso88591Point:222\n");
    start_text_tool("test");
    TSSchange_locale("ISO-8859-1", collect_report);
    EXPECT_EQ(current_locale().internal_factor, 4);
    EXPECT_FALSE(is_latin1_locale());
    EXPECT_EQ(filled(6, LimitKind::kDatabaseMax), byte_form(kTssMetaMax) + "  ");
    EXPECT_EQ(filled(2, LimitKind::kDatabaseMin), "  ");
    EXPECT_EQ(filled(2, LimitKind::kSingleByteDatabaseMax), "ZZ");

    TSSset_high_ascii_tolerance(1);
    TSSset_char_limits();
    EXPECT_EQ(filled(2, LimitKind::kSingleByteDatabaseMax), "\xDE\xDE");
}

TEST(StoreModes, ForgettingTheProcessStateForgetsWhatWasSetBeforeAnyReading) {
    TSSset_high_ascii_tolerance(1);
    forget_process_state();
    EXPECT_EQ(TSSset_high_ascii_tolerance(kToleranceUnread), kToleranceUnread);
}

TEST(Locale, OnlyTheExactDefaultNamesMakeALocaleLatin1) {
    const Environment environment;
    environment.write(kLocaleFile, "iso-8859-1: ISO88591, NULL\nISO-8859-1: ISO88591, NULL\n");
    environment.append("lib/defaults/all", "high_ascii_tolerance:yes\n");
    start_text_tool("test");
    ASSERT_EQ(TSSchange_locale("iso-8859-1", collect_report), 0);
    EXPECT_STREQ(current_locale().name, "iso-8859-1");
    EXPECT_FALSE(is_latin1_locale());
    ASSERT_EQ(TSSchange_locale("ISO-8859-1", collect_report), 0);
    EXPECT_TRUE(is_latin1_locale());
    // A value that is neither 0 nor 1 gives the classic mode's default.
    EXPECT_TRUE(TSShigh_ascii_tolerance());
}

TEST(Locale, CharsetOnlyModeKnowsOneLocale) {
    const Environment environment;
    text_support_switches().charset_only = true;
    ASSERT_EQ(TSSchange_locale("CP1251", collect_report), 0);
    EXPECT_EQ(TSScurrent_font_charset(), 204);
    EXPECT_STREQ(TSSfind_locale("ISO")->character_set, "ISO88591");
    EXPECT_STREQ(TSSfind_locale("other")->name, "ISO");
    EXPECT_THAT(take_reports(), HasSubstr("Can't find locale 'other' in lib/tss_loc6.2"));
}

TEST(Locale, CodePagesGiveTheirFontCharacterSets) {
    const std::pair<uint32_t, int32_t> cases[] = {{874, 222}, {1252, 0}, {1200, 1}, {1361, 130}, {1362, 1}, {0, 1}};
    for (const auto& [code_page, charset] : cases) EXPECT_EQ(TSScodepage_charset(code_page), charset) << code_page;
}

class StoreInProcess : public SharedLocaleStore {
public:
    bool attached() override { return true; }
    LocaleTable* find(const std::string&, al_stream&) override { return table; }
    void* allocate(size_t size) override { return blocks.size() < room ? blocks.emplace_back(size).data() : nullptr; }
    bool publish(const std::string&, al_stream&, LocaleTable& built) override { return (table = &built) != nullptr; }

    bool holds(const void* address) const {
        return std::ranges::any_of(blocks, [&](const auto& block) { return block.data() == address; });
    }

    size_t room = 5;
    std::deque<std::vector<char>> blocks;
    LocaleTable* table = nullptr;
};

TEST(Locale, ASharedTableIsPublishedWholeAndThenUsedInPlace) {
    const Environment environment;
    EXPECT_EQ(TSSload_locales_shared(false), -1);

    StoreInProcess store;
    set_shared_locale_store(&store);
    // The store ends with the case, and the locales that live in it with the store.
    const std::unique_ptr<void, void (*)(void*)> afterwards(&store, [](void*) {
        set_shared_locale_store(nullptr);
        forget_process_state();
    });
    EXPECT_EQ(TSSload_locales_shared(false), -1);
    EXPECT_EQ(store.table, nullptr);

    store.room = SIZE_MAX;
    ASSERT_EQ(TSSload_locales_shared(false), 0);
    ASSERT_EQ(TSSsetlocale("SJIS", collect_report), 0);
    EXPECT_EQ(TSSstate_flags(), kLocalesShared);
    EXPECT_TRUE(store.holds(TSSfind_locale("SJIS")));
    EXPECT_TRUE(store.holds(current_locale().character_set));
}

TEST(Locale, TheSharedMemoryServerSaysWhatItDoes) {
    const Environment environment;
    testing::internal::CaptureStderr();
    EXPECT_EQ(TSSload_locales_shared(true), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TSS: loading locales...\nTSS: no shared memory\n");

    StoreInProcess store;
    store.room = SIZE_MAX;
    set_shared_locale_store(&store);
    const std::unique_ptr<void, void (*)(void*)> afterwards(&store, [](void*) {
        set_shared_locale_store(nullptr);
        forget_process_state();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(TSSload_locales_shared(true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TSS: loading locales...\nTSS: loading locales...\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(TSSload_locales_shared(true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TSS: locales already loaded\nTSS: locales already loaded\n");
}

TEST(CharTables, ALocalesFileChangesThemLineByLine) {
    const Environment environment;
    environment.write("lib/nlsinf/odd",
                      "a b\n(shift)\na Z\nx x\nq\n(end)\n(space)\n(clear)\n\\t\nab\n(digit)\n\\0xb2\n");
    TSSset_error_handler(collect_report);
    TSSload_char_tables("odd");
    EXPECT_EQ(TSSsb_toupper('a'), 'Z');
    EXPECT_EQ(TSSsb_tolower('Z'), 'a');
    EXPECT_EQ(TSSsb_tolower('A'), 'a');
    EXPECT_EQ(TSSsb_toupper('x'), 'x');
    EXPECT_TRUE(TSSsb_isspace('\t'));
    EXPECT_FALSE(TSSsb_isspace(' '));
    EXPECT_TRUE(TSSsb_isdigit(0xB2) && TSSsb_isdigit('7'));
    EXPECT_THAT(take_reports(), testing::AllOf(HasSubstr("Error at line 5 of"), HasSubstr("Error at line 10 of")));

    // A name that leads elsewhere is no table file: the shift table takes over.
    TSSload_char_tables("../nlsinf/odd");
    EXPECT_EQ(TSSsb_toupper('a'), 'A');
}

// A word is its own character unless it holds an escape, which is then decoded; an escape left unfinished at the
// word's end ends it, and a multibyte lead without its bytes decodes to nothing. The last line needs no line end.
TEST(CharTables, EachWordIsDecodedToOneCharacterOrReported) {
    const Environment environment;
    environment.write("lib/nlsinf/words", "(space)\n(clear)\n\xe9\n^I\n\\s\na^\n\\\n\x9b\n\\\\\n \tb");
    TSSset_error_handler(collect_report);
    TSSload_char_tables("words");
    for (const int c : {0xE9, int{'\t'}, int{' '}, int{'a'}, int{'\\'}, int{'b'}}) EXPECT_TRUE(TSSsb_isspace(c)) << c;
    for (const int c : {int{'^'}, int{'I'}, int{'s'}, 0x9B, int{'\n'}}) EXPECT_FALSE(TSSsb_isspace(c)) << c;
    const std::string reports = take_reports();
    EXPECT_THAT(reports, testing::AllOf(HasSubstr("Error at line 7 of"), HasSubstr("Error at line 8 of")));
    EXPECT_THAT(reports, testing::Not(testing::ContainsRegex("line ([1-69]|10) of")));
}

TEST(CharTables, DebuggingTracesEachLineAndDumpsTheTables) {
    const Environment environment;
    environment.write("lib/nlsinf/traced", "(debug on)\n(shift)\n(clear)\nq q\nb B\n(end)\n(digit)\n7\n(debug off)\n");
    testing::internal::CaptureStderr();
    TSSload_char_tables("traced");
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_THAT(traced, testing::StartsWith("Debug set on for "));
    EXPECT_THAT(traced, HasSubstr("Reading digit table...\nD= 55\nDebug set off for "));
    EXPECT_THAT(traced, testing::EndsWith("/lib/nlsinf/traced\n"));
    EXPECT_THAT(traced,
                HasSubstr("Reading shift table...\nClearing...\nL=113, U=113 (clearing entry)\nL= 98, U= 66\n"));
    EXPECT_EQ(TSSsb_toupper('a'), 'a');

    // Off again, the next file traces nothing and the tables are not dumped.
    environment.write("lib/nlsinf/quiet", "(shift)\na A\n");
    testing::internal::CaptureStderr();
    TSSload_char_tables("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    environment.write("lib/nlsinf/dumped", "(debug on)\n");
    testing::internal::CaptureStderr();
    TSSload_char_tables("dumped");
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Final result after loading the tables:\n----+---------+--------+---\n"
                          "CH# | LOWER   | UPPER  + SD\n----+---------+--------+---\n"
                          "  0 |   0 ( ) |   0 ( ) |   \n"));
}

TEST(Binding, TheLibraryIsLoadedAtItsFirstUseAndAgainAfterUnloading) {
    // In a program that starts: unloading the library after an earlier case converted would lose what it keeps.
    test::in_own_process([] {
        const Environment environment;
        EXPECT_EQ(cirvant_state(), CirvantState::kNotLoaded);
        EXPECT_EQ(TSSfind_converter("iso-8859-2"), 1);
        EXPECT_EQ(cirvant_state(), CirvantState::kResolved);
        cirvant_unload();
        EXPECT_EQ(TSSfind_converter("KLINGON"), std::nullopt);
    });
}

}  // namespace
}  // namespace tarv
