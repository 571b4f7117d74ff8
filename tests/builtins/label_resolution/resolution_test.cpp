/*
 * Checks how wanted labels become padded texts with heights and widths, taken from index files,
 * from database tables or from the fallbacks of the request. The first tests call the helpers
 * directly: percent codes, language numbers, VRC paths and fetched values. The LabelFiles tests
 * write label dumps, have ixlor build an index over them, and then resolve a Request whose arrays
 * take the answers. The last two tests run programs in a runtime of their own, where one program
 * must store and commit the rows before the other resolves against them.
 */
#include <gmock/gmock.h>

#include <array>
#include <cstring>

#include "builtins/label_resolution/internal_sql.h"
#include "builtins/label_resolution/label_builtins.h"
#include "builtins/label_resolution/resolution.h"
#include "builtins/label_resolution/vrc_chains.h"
#include "builtins/labels/label_timing.h"
#include "db/common/row.h"
#include "env/log/timing.h"
#include "programs/ixlor/label_files.h"
#include "support/environment.h"
#include "support/runtime.h"
#include "util/lookup_keys.h"
#include "vm/debug_flags.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// Two more than the ten characters wanted. One less than this as text width already makes
// resolve_labels refuse the request.
constexpr int32_t kWidth = 12;
constexpr int32_t kCount = 3;

/// Three labels by code pair, each wanted as one line of up to 10 characters.
struct Request {
    // The request points into the arrays of this same object, so a copy of a Request would still
    // read and write the arrays of the first. The outputs start as '-' and -1, values that no
    // answer here has, so a test can tell an element left alone from one that was written.
    Request(std::string_view version, uint32_t mode) {
        std::strcpy(request.language, "2");
        std::strcpy(request.package, "tc");
        version.copy(request.version, 4);
        std::strcpy(request.release, "aa");
        request.mode = mode;
        request.count = kCount;
        request.text_width = kWidth;
        request.texts = texts.data();
        request.heights = heights.data();
        request.widths = widths.data();
        request.fallback_width = kWidth;
        request.fallbacks = fallbacks.data();
        request.wanted_heights = wanted_heights.data();
        request.wanted_widths = wanted_widths.data();
        request.flags = flags.data();
        request.code_width = 17;
        request.codes = codes.data();
        request.contexts = contexts.data();
        texts.fill('-');
        heights.fill(-1);
        widths.fill(-1);
        wanted_heights.fill(1);
        wanted_widths.fill(10);
    }

    // Copies only the characters given and does not pad the slot. A second call for the same label
    // must therefore bring a text at least as long as the first, or the tail of the old one stays.
    void label(int i, std::string_view code, std::string_view fallback) {
        code.copy(codes.data() + i * 17, 17);
        fallback.copy(fallbacks.data() + i * kWidth, kWidth);
        contexts[static_cast<size_t>(i)] = 2;
    }

    // A slot of blanks only gives an empty string: find_last_not_of returns npos, and npos + 1
    // wraps to 0. A slot never written comes back as twelve '-'.
    std::string text(int i) const {
        std::string shown(texts.data() + i * kWidth, kWidth);
        return shown.substr(0, shown.find_last_not_of(' ') + 1);
    }

    label_request request;
    // Fallbacks, codes, flags and contexts start as zero bytes, so a label that a test does not
    // set has an empty code and no flags.
    std::array<char, kWidth * kCount> texts{}, fallbacks{};
    std::array<char, 17 * kCount> codes{};
    std::array<int32_t, kCount> heights{}, widths{}, wanted_heights{}, wanted_widths{}, flags{}, contexts{};
};

TEST(LabelTexts, TurnPercentsIntoLinesAndDropTrailingBlanks) {
    // Percents are paired from the left: in "%%%" the first two give one percent sign and the
    // third, left alone, a line end. In the fourth case the percents are bytes of the character
    // that \x9b begins, so they are not read as codes.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"One%two%%  ", "One\ntwo%"},
        {"%%%", "%\n"},
        {"plain", "plain"},
        {"\x9b%%%x", "\x9b%%%x"},  // a character of the internal encoding is copied whole
        {"   ", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(label_text_percent(text), shown) << text;
}

// The index is also the position of the language's byte in the versions file, so '2' reads the
// third byte. The three ranges join without a gap: 0 to 9, 10 to 35 and 36 to 61.
TEST(LabelLanguages, NumberDigitsThenSmallThenCapitalLetters) {
    EXPECT_EQ(label_language_index('0'), 0);
    EXPECT_EQ(label_language_index('9'), 9);
    EXPECT_EQ(label_language_index('a'), 10);
    EXPECT_EQ(label_language_index('z'), 35);
    EXPECT_EQ(label_language_index('A'), 36);
    EXPECT_EQ(label_language_index('Z'), 61);
    EXPECT_EQ(label_language_index('#'), std::nullopt);
    EXPECT_EQ(label_language_index(' '), std::nullopt);
}

TEST(VrcPathEntries, DropOnlyTheTrailingBlanksOfEachElement) {
    const vrc_node base{nullptr, 1, "0001", "aa", "    "};
    // Version, release and the last part are joined at full width before the end is trimmed. "abc
    // " and "1 " thus give "abc 1", where the blank inside stays. The chain is walked from the
    // node itself to its base, so the base comes last.
    const vrc_node own{&base, 2, "abc ", "1 ", "    "};
    EXPECT_EQ(vrc_path_entry("tc", &own), "tc:abc 1:0001aa");
    EXPECT_EQ(vrc_path_entry("tc", nullptr), "tc");
}

TEST(VrcPathNames, AnEntryOfMoreThan127NamesOr1023CharactersIsRefused) {
    // Builds an entry of exactly the given length: each name but the last is one 'v', and the last
    // takes what remains. For three names the colons stand at positions 1 and 3.
    const auto names = [](size_t count, size_t length) {
        std::string entry(length, 'v');
        for (size_t i = 1; i < count; ++i) entry[i * 2 - 1] = ':';
        return builtins::split_vrc_names(entry);
    };
    // Each limit is tried at its edge while the other still holds. 128 names fit in 1023
    // characters, so only their number can refuse them, and one name of 1024 can only fail by its
    // length.
    EXPECT_EQ(names(127, 1023)->size(), 127U);
    EXPECT_EQ(names(1, 1023)->front().size(), 1023U);
    EXPECT_FALSE(names(128, 1023));
    EXPECT_FALSE(names(1, 1024));
    EXPECT_THAT(*builtins::split_vrc_names("0002aa:0001aa"), testing::ElementsAre("0002aa", "0001aa"));
    // An empty entry is a valid list without names, which differs from the refusal of the lines
    // before.
    EXPECT_TRUE(builtins::split_vrc_names("")->empty());
}

TEST(ValueHolders, TakeWhatTheirTypeHoldsOfAFetchedValue) {
    // Room for two texts of four characters. The fetched value has one element, so the second must
    // stay empty.
    value_holder text(value_holder::kText, 4, 2);
    const std::string stored = "ab";
    al_sql_put_extvar(&text, {.type = QDM_STRING, .bytes = ConstRow(stored.data(), stored.size())});
    EXPECT_EQ(text.text(0), "ab");
    EXPECT_EQ(text.text(1), "");

    // Two longs of four bytes side by side, fetched as one value of two elements.
    char integers[8];
    put_integer(QDM_LONG, Row(integers, 4), 300);
    put_integer(QDM_LONG, Row(integers + 4, 4), -2);
    const SqlOutput two_longs{.type = QDM_LONG, .bytes = ConstRow(integers, 8), .elements = 2};
    value_holder bytes(value_holder::kByte, 1, 2), longs(value_holder::kLong, 4, 2), real(value_holder::kDouble, 8);
    al_sql_put_extvar(&bytes, two_longs);
    al_sql_put_extvar(&longs, two_longs);
    al_sql_put_extvar(&real, two_longs);  // a double holder takes no integer
    // A byte holder keeps the low byte of the integer: 300 becomes 44.
    EXPECT_EQ(bytes.integer(0), 300 & 0xFF);
    EXPECT_EQ(longs.integer(1), -2);
    EXPECT_EQ(real.real(), 0);

    char number[8];
    put_real(QDM_DOUBLE, Row(number, 8), 2.5);
    value_holder single(value_holder::kFloat, 4);
    al_sql_put_extvar(&single, {.type = QDM_DOUBLE, .bytes = ConstRow(number, 8)});
    // A null holder is accepted and the value is dropped, so the holder filled just before keeps
    // its 2.5. That number is exact in a float, which allows the plain comparison.
    al_sql_put_extvar(nullptr, {.type = QDM_DOUBLE, .bytes = ConstRow(number, 8)});
    EXPECT_EQ(single.real(), 2.5);
}

// The debug flags and the label timing belong to the whole process, not to the Environment. They
// are put back after each test, since a mark or a sample left on would change what the next test
// sees.
class LabelFiles : public testing::Test {
protected:
    LabelFiles() { debug_flags() &= ~dbg::kLts; }
    ~LabelFiles() override {
        debug_flags() &= ~dbg::kLts;
        label_timing_switch(false);
    }

    /// The label set 7 of language 2, with an index of VRC 0002 aa over its own dump and that of its base.
    void build_index() const {
        // The length is given because the text begins with NUL bytes, which would end a plain
        // literal at once. Language 2 reads byte 2, the 7, and that is the end of the directory
        // name 2.2.7.
        environment_.write("lib/labels/tc/versions", std::string("\x00\x00\x07", 3));
        const std::string directory = "lib/labels/tc/2.2.7";
        Dump own{.vrc = "0002_aa", .unique_id = "own"};
        own.records = {{"own", 2, 2, 1, 10, "Own idx"}, {"wide", 2, 2, 1, 20, "Twenty characters..."}};
        Dump base{.vrc = "0001_aa", .unique_id = "base"};
        // "own" is in both dumps with different texts, which shows that the nearer VRC wins.
        // "base" is only here and can be found only by going on to the base.
        base.records = {
            {"own", 2, 2, 1, 10, "Base idx"}, {"base", 2, 2, 1, 10, "Base only"}, {"many", 2, 2, 3, 5, "a\nb\nc\nd e"}};
        environment_.write(directory + "/0002_aa.lab", dump_bytes(own));
        environment_.write(directory + "/0001_aa.lab", dump_bytes(base));
        // Leaves 0002_aa.idx beside the dumps. The dumps must be written first, as they are the
        // input.
        const ProgramResult built = environment_.run(
            "ixlor", {"-l", "2", "-p", "tc", "-t", "ISO-8859-1", "-vrc", "0002_aa", "-a", "0001_aa", "-d", directory});
        // A failed assertion returns from this helper only, so the calling test runs on without an
        // index.
        ASSERT_EQ(built.status, 0) << built.errors;
    }

    Environment environment_;
};

TEST_F(LabelFiles, TheVersionsFileNamesTheLabelSetOfTheLanguage) {
    Request labels("0002", kLabelsFromIndex);
    EXPECT_EQ(label_directory(labels.request), std::nullopt);  // no versions file
    environment_.write("lib/labels/tc/versions", std::string("\x01\x02\x07", 3));
    EXPECT_EQ(label_directory(labels.request), "${QRV}/lib/labels/tc/2.2.7");
    std::strcpy(labels.request.language, "3");
    // Language 3 needs a fourth byte, and the file has three.
    EXPECT_EQ(label_directory(labels.request), std::nullopt);  // a short read
    std::strcpy(labels.request.language, "#");
    EXPECT_EQ(label_directory(labels.request), std::nullopt);

    // Neither the package nor a VRC leads out of the label directory.
    environment_.write("lib/versions", std::string("\x01\x02\x07", 3));
    std::strcpy(labels.request.language, "2");
    // The file just written is the one that lib/labels/../versions names. The ".." is therefore
    // refused for its form and not because nothing was found there.
    for (const char* package : {"..", ".", "/", "a\\"}) {
        std::strcpy(labels.request.package, package);
        EXPECT_EQ(label_directory(labels.request), std::nullopt) << package;
    }
    build_index();
    // From the directory 2.2.7, the version "../x" with release aa leads to this copy. It is a
    // good index, so only a refusal of the name can explain the failure.
    environment_.write("lib/labels/tc/x_aa.idx", environment_.read("lib/labels/tc/2.2.7/0002_aa.idx"));
    Request outside("../x", kLabelsFromIndex);
    outside.label(0, "own", "fb own");
    EXPECT_EQ(resolve_labels(outside.request), kLabelsFailed);
    EXPECT_EQ(outside.text(0), "fb own");
}

TEST_F(LabelFiles, IndexFilesGiveTheNearestTextAndMissingLabelsTheirFallback) {
    build_index();
    Request labels("0002", kLabelsFromIndex);
    labels.label(0, "own", "fb own");
    labels.label(1, "base", "fb base");
    labels.label(2, "missing", "fb missing");
    EXPECT_EQ(resolve_labels(labels.request), 0);
    EXPECT_EQ(labels.text(0), "Own idx");
    EXPECT_EQ(labels.text(1), "Base only");
    EXPECT_EQ(labels.text(2), "fb missing");
    // The width reported for a found label is not the length of its text: "Own idx" has 7
    // characters. For a fallback it is that length, and "fb missing" has 10.
    EXPECT_EQ(labels.widths[0], 10);
    EXPECT_EQ(labels.widths[2], 10);
    EXPECT_EQ(labels.heights[2], 1);

    // The same by lookup key, one of them too wide for what is wanted.
    std::array<char, 30 * kCount> keys{};
    for (const auto& [i, code] : {std::pair{0, "own"}, {1, "wide"}, {2, "base"}}) {
        label_lookupkey_hash(code, 2).copy(keys.data() + i * 30, 30);
    }
    // A code width of 0 together with a key width makes the request go by keys. The codes set
    // earlier are still in their array but no longer count.
    labels.request.code_width = 0;
    labels.request.key_width = 30;
    labels.request.keys = keys.data();
    // The empty code changes nothing in the codes. The new fallback is as long as "fb base", so it
    // covers the old one fully. The label "wide" has 20 characters where 10 are wanted, which is
    // why its fallback is expected.
    labels.label(1, "", "fb wide");
    EXPECT_EQ(resolve_labels(labels.request), 0);
    EXPECT_EQ(labels.text(0), "Own idx");
    EXPECT_EQ(labels.text(1), "fb wide");
    EXPECT_EQ(labels.text(2), "Base only");
}

TEST_F(LabelFiles, AConversionModeGivesOneLineOrTheLineAndTheRest) {
    build_index();
    Request labels("0002", kLabelsFromIndex);
    for (int i = 0; i < kCount; ++i) {
        labels.label(i, "many", "fb");
        labels.wanted_heights[static_cast<size_t>(i)] = 3;
    }
    // The line number stands in the flags from bit 3 upwards, so 2 << 3 asks for the second line
    // of "a\nb\nc\nd e". With kLabelLineToEnd the third line and those after it are joined by
    // blanks: "c" and "d e" give "c d e", 5 wide.
    labels.flags = {2 << 3, 3 << 3, (3 << 3) | static_cast<int32_t>(kLabelLineToEnd)};
    EXPECT_EQ(resolve_labels(labels.request), 0);
    EXPECT_EQ(labels.text(0), "b");
    EXPECT_EQ(labels.text(1), "c");
    EXPECT_EQ(labels.text(2), "c d e");
    EXPECT_EQ(labels.widths[2], 5);
}

TEST_F(LabelFiles, ASourceThatCannotBeUsedGivesEveryLabelItsFallback) {
    Request labels("0002", kLabelsFromIndex);
    labels.label(0, "own", "fb own");
    labels.label(1, "base", "fb base");
    labels.label(2, "missing", "fb missing");
    // A skipped label gets no fallback either, even when the whole request fails: its slot keeps
    // the '-' of the constructor.
    labels.flags[1] = kLabelSkip;
    EXPECT_EQ(resolve_labels(labels.request), kLabelsFailed);  // no versions file
    EXPECT_EQ(labels.text(0), "fb own");
    EXPECT_EQ(labels.text(1), std::string(kWidth, '-'));
    EXPECT_EQ(labels.text(2), "fb missing");

    build_index();
    // The directory is found this time, and only the index for this VRC is not there. The outcome
    // is the same as without a versions file.
    Request other_vrc("0005", kLabelsFromIndex);  // a chain without an index
    other_vrc.label(0, "own", "fb own");
    EXPECT_EQ(resolve_labels(other_vrc.request), kLabelsFailed);
    EXPECT_EQ(other_vrc.text(0), "fb own");
}

TEST_F(LabelFiles, NarrowTextsOrNoSourceTouchNoFile) {
    build_index();
    Request labels("0002", kLabelsFromNowhere);
    labels.label(0, "own", "fb own");
    labels.label(1, "base", "fb  two");
    labels.label(2, "missing", "fb missing");
    // Having no source is not a failure: the result is 0 and the fallbacks are the answer,
    // although an index with "own" and "base" exists.
    EXPECT_EQ(resolve_labels(labels.request), 0);
    EXPECT_EQ(labels.text(0), "fb own");
    // The width counts the blanks inside the text too: "fb  two" is 7.
    EXPECT_EQ(labels.widths[1], 7);

    Request narrow("0002", kLabelsFromIndex);
    narrow.label(0, "own", "fb own");
    // Only the stated width shrinks. The request is refused before anything is written, so not
    // even the fallbacks reach the texts.
    narrow.request.text_width = kWidth - 1;
    EXPECT_EQ(resolve_labels(narrow.request), kLabelsFailed);
    EXPECT_EQ(narrow.text(0), std::string(kWidth, '-'));
    EXPECT_EQ(narrow.heights[0], -1);
}

TEST_F(LabelFiles, TheDebugOptionMarksWhereATextCameFrom) {
    build_index();
    debug_flags() |= dbg::kLts;
    Request labels("0002", kLabelsFromIndex);
    labels.label(0, "own", "fb own");
    // The literal is in two parts because f and b are hex digits and would be read as part of the
    // \x9b escape. This fallback is not used, as the text comes from the index and gets that mark.
    labels.label(1, "base",
                 "\x9b"
                 "fb base");
    labels.label(2, "missing", "fb missing");
    EXPECT_EQ(resolve_labels(labels.request), 0);
    // The mark replaces the first character: X for a text from the index, F for a fallback.
    EXPECT_EQ(labels.text(0), "Xwn idx");
    EXPECT_EQ(labels.text(1), "Xase only");
    EXPECT_EQ(labels.text(2), "Fb missing");

    Request none("0002", kLabelsFromNowhere);
    none.label(0, "own",
               "\x9b"
               "fb own");
    none.label(1, "base", "fb base");
    EXPECT_EQ(resolve_labels(none.request), 0);
    // A fallback that begins with a character of the internal encoding is left unmarked, since a
    // mark over its first byte would break that character.
    EXPECT_EQ(none.text(0),
              "\x9b"
              "fb own");
    EXPECT_EQ(none.text(1), "Fb base");
}

TEST_F(LabelFiles, TheTimingOptionSamplesEachPoint) {
    build_index();
    label_timing_switch(true);
    Request labels("0002", kLabelsFromIndex);
    labels.label(0, "own", "fb own");
    labels.label(1, "base", "fb base");
    labels.label(2, "missing", "fb missing");
    EXPECT_EQ(resolve_labels(labels.request), 0);
    EXPECT_EQ(label_sample("resolve_labels").intervals, 1);
    // One lookup for each label, but one opening of the index for all three. Only the two labels
    // that were found lead to a read from a dump.
    EXPECT_EQ(label_sample("lookup.labels.in.idx").events, 3);
    EXPECT_EQ(label_sample("OpenIndexFile").events, 1);
    EXPECT_EQ(label_sample("read_labels_from_dump").events, 2);
    EXPECT_EQ(label_sample("FindLabelHeaderItems").intervals, 3);
    // The report goes to stderr, so the capture must begin before the printing. Printing also sets
    // the samples back, on which the last check relies.
    testing::internal::CaptureStderr();
    timing_print_all();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("lookup.labels.in.idx: sample   0:"));
    EXPECT_THAT(report, HasSubstr("(  1 intervals,   3 events)"));
    EXPECT_THAT(report, HasSubstr("bitstream.divmod: sample   0:"));
    // Names are padded to 16 characters, hence the blank before the colon. The longer lookup name
    // above is printed in full.
    EXPECT_THAT(report, HasSubstr("bitstream.split : sample   0:"));

    label_timing_switch(false);
    EXPECT_EQ(resolve_labels(labels.request), 0);
    EXPECT_EQ(label_sample("resolve_labels").intervals, 0);  // printed, and not timed since
}

TEST(DynamicPaths, ANamedVrcGivesItsSequenceAsTheChain) {
    const Environment environment;
    // Stores the VRC "named" as 0007 aa with the sequence 0007, then 0001, and a single label text
    // at 0001.
    install_program(environment, "store", R"(table tttadv140
table tttadv122
table tttadv113
function sequence(long number, const string version())
{
	ttadv113.pvrc = "tc0007aa"
	ttadv113.sequ = number
	ttadv113.vers = version
	ttadv113.rele = "aa"
	ttadv113.cust = ""
	if db.insert(tttadv113) then
		message("insert " & str$(e))
	endif
}
function main()
{
	db.create.table(tttadv140)
	db.create.table(tttadv122)
	db.create.table(tttadv113)
	ttadv122.tnam = "named"
	ttadv122.tver = "0007"
	ttadv122.trel = "aa"
	ttadv122.tcus = ""
	sequence(1, "0007")
	sequence(2, "0001")
	ttadv140.clan = "2"
	ttadv140.cpac = "tc"
	ttadv140.zc_cont = ltoe(2)
	ttadv140.clab = "lab"
	ttadv140.lhgt = 1
	ttadv140.leng = 10
	ttadv140.vers = "0001"
	ttadv140.rele = "aa"
	ttadv140.cust = ""
	ttadv140.desc = "Named base"
	ttadv140.expi = ltoe(2)
	if db.insert(tttadv122) or db.insert(tttadv140) then
		message("insert " & str$(e))
	endif
	commit.transaction()
	message("stored")
})");
    // Asks for version 0002, which is not in the sequence of "named". "Named base" can therefore
    // only appear when the chain of the named VRC takes the place of the requested one.
    install_program(environment, "resolve", R"(function main()
{
	string texts(12, 1), fallbacks(12, 1), codes(17, 1)
	long heights(1), widths(1), wanted.heights(1), wanted.widths(1), flags(1), contexts(1)

	fallbacks(1, 1) = "fallback"
	codes(1, 1) = "lab"
	contexts(1) = 2
	wanted.heights(1) = 1
	wanted.widths(1) = 10
	e = resolve.labels.by.codepair("2", "tc", "0002", "aa", "", 1, 1, texts, heights, widths, fallbacks,
		wanted.heights, wanted.widths, flags, codes, contexts)
	message(strip$(texts(1, 1)))
})");
    // The whole output is compared, so a failed insert, which prints its own message, stops the
    // test here.
    ASSERT_EQ(run_runtime(environment, {"./store"}).output, "stored\n");
    // The variable is set for one run and then removed, so that a null argument means a run
    // without it.
    const auto resolved = [&](const char* elements) {
        if (elements) ::setenv("DYN_PATH_ELEMS", elements, 1);
        const ProgramResult result = run_runtime(environment, {"./resolve"});
        ::unsetenv("DYN_PATH_ELEMS");
        return result.output;
    };
    // Without a named VRC the package-combination table is read, which is not in the dictionary: the engine's error
    // reaches the runtime's own error hook, which only logs that it has none.
    constexpr const char* kNoErrorHook = "Function FUNC_SQL_ERROR not implemented for AL_SQL\n";
    EXPECT_EQ(resolved(nullptr), kNoErrorHook + std::string("fallback\n"));  // 0002 alone
    // The named VRC is found with a slash or a colon behind it, although "other" is not stored. An
    // unknown name alone ends as if none were given.
    EXPECT_EQ(resolved("named/other"), "Named base\n");
    EXPECT_EQ(resolved("named:other"), "Named base\n");
    EXPECT_EQ(resolved("unknown"), kNoErrorHook + std::string("fallback\n"));
}

TEST(LabelTable, TheDebugOptionMarksATableTextWheneverThereIsAFallback) {
    const Environment environment;
    // Both labels are stored at the requested version 0002 itself, so they are found without any
    // base VRC.
    install_program(environment, "store", R"(table tttadv140
function label(const string code(), const string text())
{
	ttadv140.clan = "2"
	ttadv140.cpac = "tc"
	ttadv140.zc_cont = ltoe(2)
	ttadv140.clab = code
	ttadv140.lhgt = 1
	ttadv140.leng = 10
	ttadv140.vers = "0002"
	ttadv140.rele = "aa"
	ttadv140.cust = ""
	ttadv140.desc = text
	ttadv140.expi = ltoe(2)
	if db.insert(tttadv140) then
		message("insert " & str$(e))
	endif
}
function main()
{
	db.create.table(tttadv140)
	label("full", "Table")
	label("empty", "")
	commit.transaction()
	message("stored")
})");
    install_program(environment, "resolve", R"(function main()
{
	string texts(12, 2), fallbacks(12, 2), codes(17, 2)
	long heights(2), widths(2), wanted.heights(2), wanted.widths(2), flags(2), contexts(2)
	long i

	for i = 1 to 2
		fallbacks(1, i) = "fallback"
		contexts(i) = 2
		wanted.heights(i) = 1
		wanted.widths(i) = 10
	endfor
	codes(1, 1) = "full"
	codes(1, 2) = "empty"
	e = resolve.labels.by.codepair("2", "tc", "0002", "aa", "", 1, 2, texts, heights, widths, fallbacks,
		wanted.heights, wanted.widths, flags, codes, contexts)
	message(str$(e) & " [" & strip$(texts(1, 1)) & "] [" & strip$(texts(1, 2)) & "]")
})");
    ASSERT_EQ(run_runtime(environment, {"./store"}).output, "stored\n");
    // The VRC tables are not in the dictionary: the runtime's own error hook logs that it has none.
    constexpr const char* kNoErrorHook = "Function FUNC_SQL_ERROR not implemented for AL_SQL\n";
    // A stored empty text counts as found: the second label stays empty and does not take its
    // fallback.
    EXPECT_EQ(run_runtime(environment, {"./resolve"}).output, kNoErrorHook + std::string("0 [Table] []\n"));
    // The mark goes on as for a fallback text: the request has fallbacks, even when the table's text is empty.
    EXPECT_EQ(run_runtime(environment, {"-dbglts", "./resolve"}).output, kNoErrorHook + std::string("0 [Bable] [B]\n"));
}

}  // namespace
}  // namespace tarv::test
