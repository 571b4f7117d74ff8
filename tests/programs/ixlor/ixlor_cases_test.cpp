/*
 * Runs the ixlor program on label dumps and indexes written into a test environment, and calls the
 * index lookup classes directly on what it built. Most tests go the same way: write a dump, build
 * labels/VRC.idx from it, then check the exit status, the two output streams, the bytes of the
 * index or the result of a search. Several patch bytes of a good index or dump and expect an exact
 * message. The fixture holds the one Environment, so files left by an earlier step of a test are
 * the input of the later ones, and the order of steps matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <sstream>

#include "builtins/labels/index_lookup.h"
#include "builtins/labels/index_walk.h"
#include "label_files.h"
#include "support/environment.h"
#include "util/bytes.h"
#include "util/key_bits.h"
#include "util/lookup_keys.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using namespace std::string_literals;

class IxlorCases : public testing::Test {
protected:
    // Paths in the arguments are relative to the environment, as in "labels/V1.idx"; only code
    // that opens files itself goes through environment_.path.
    ProgramResult ixlor(std::vector<std::string> arguments) const { return environment_.run("ixlor", arguments); }

    // The file is named after the VRC in the dump's own header. A dump whose header must disagree
    // with its file name is therefore written by hand, as V4.lab is further down.
    void write_dump(const Dump& dump) const { environment_.write("labels/" + dump.vrc + ".lab", dump_bytes(dump)); }

    /// Builds labels/VRC.idx from the one dump.
    ProgramResult build(const Dump& dump) const {
        // Written anew on each call, so a test can add records to a dump and build again over the
        // first result.
        write_dump(dump);
        // These options equal the header values a Dump has by default, so such a dump builds
        // without a mismatch message on standard error.
        return ixlor({"-l", "2", "-p", "tc", "-t", "ISO-8859-1", "-vrc", dump.vrc, "-d", "labels"});
    }

    // For an index that is known to have sound headers: the result of vrc_read_headers is
    // dereferenced without a check. Build with status 0 first.
    SectionFile sections(const std::string& index) const {
        StreamPtr stream = sopen(environment_.path(index), "rb");
        return *vrc_read_headers(*stream);
    }

    // The directory is passed along with the index because the index holds no texts;
    // read_labels_from_dump fetches them from the dumps there. The root still has to be read with
    // ReadIdxdRootItem before a search.
    LabelIndexLookup open(const std::string& index) const {
        return LabelIndexLookup(sopen(environment_.path(index), "rb"), environment_.path("labels"));
    }

    // Gives count different keys, "code0" upwards, each with one unexpired label of a single line.
    // The number of records is thus the number of keys the index must hold.
    static Dump many_labels(int count) {
        Dump dump{.vrc = "V1", .unique_id = "u1"};
        for (int i = 0; i < count; ++i) dump.records.push_back({"code" + std::to_string(i), 0, 2, 1, 10, "t"});
        return dump;
    }

    // GoogleTest creates a new fixture object for each test, so each test starts with an
    // Environment of its own.
    Environment environment_;
};

// The third field of a record tells whether it is expired: 1 is expired, 2 is not. The only record
// here is expired and so never reaches the index, which still gets a root node but no slot data. A
// search must then end with kNotFound, and the listing stops after the header lines.
TEST_F(IxlorCases, AnIndexWithoutLabelsHasOneEmptyNode) {
    const Dump dump{.vrc = "V1", .unique_id = "u1", .records = {{"gone", 0, 1, 1, 10, "expired"}}};
    ASSERT_EQ(build(dump).status, 0);
    const SectionFile file = sections("labels/V1.idx");
    EXPECT_EQ(file.section(kIndexHeaderSection).item_count, 1u);
    EXPECT_EQ(file.section(kIndexDataSection).length, 0u);
    LabelIndexLookup index = open("labels/V1.idx");
    ASSERT_TRUE(index.ReadIdxdRootItem());
    LabelIndexLookup::Leaf leaf;
    EXPECT_EQ(index.FindLabelHeaderItems(label_lookupkey_hash("gone", 0), leaf), LabelIndexLookup::Search::kNotFound);
    EXPECT_EQ(ixlor({"-ri", "labels/V1.idx"}).output,
              "Language=\"2\"\tPackage=\"tc\"\tVRC=\"V1\"\tTssLocale=\"ISO-8859-1\"\nVRC=\"V1\"\tUniqueId=\"u1\"\n");
}

// With a single key there is nothing to tell apart, so the root needs no significant bits and
// divisor 1, and each key falls on remainder 0.
TEST_F(IxlorCases, OneKeyIsADirectEntryOfTheRoot) {
    const Dump dump{.vrc = "V1", .unique_id = "u1", .records = {{"only", 3, 2, 1, 10, "the text"}}};
    ASSERT_EQ(build(dump).status, 0);
    const std::string bytes = environment_.read("labels/V1.idx");
    const SectionFile file = sections("labels/V1.idx");
    const SectionHeader& root = file.section(kIndexHeaderSection);
    const IndexNode node = *read_index_node(std::string_view(bytes).substr(root.offset, kIndexNodeSize));
    EXPECT_EQ(node.significance, 0);
    EXPECT_EQ(node.divisor, 1u);
    // One entry and no children use the slot values 0 and 1, for which one bit is enough.
    EXPECT_EQ(node.slot_width, 1);
    EXPECT_EQ(node.entry_count, 1u);
    const SectionHeader& data = file.section(kLookupkeyDataSection);
    const std::string key = label_lookupkey_hash("only", 3);
    // The key data is one leading byte, then the digits of the key. Comparing the whole section
    // also proves that nothing follows them.
    EXPECT_EQ(bytes.substr(data.offset, data.length), "\x80" + key_part(*key_digits(key)));

    const ProgramResult verbose = ixlor({"-verbose", "-ri", "labels/V1.idx"});
    EXPECT_THAT(verbose.output, HasSubstr("WalkIndex(0)-Start\nDivisor=0x00000001\tRemainder=0x00000000\tKeyLength=0\n"
                                          "LookupkeyData=80;"));
    // The offset points at the text in the dump. The header takes 22 bytes ("L0", "2", "tc", "V1",
    // the locale and "u1", the last three with a closing zero), "only" with its zero takes 5 and
    // the fields before the text 4: 22 + 5 + 4 = 31, or 0x1F.
    EXPECT_THAT(verbose.output,
                HasSubstr("LabelCode=\"only\"\tContextCode=3\tLookupKey=\"" + key +
                          "\"\tExpired=NO\tHeight=1\tLength=10\tWeight=10\tVRC=\"V1\"\tOffset=0x0000001F"
                          "\tSize=8\nWalkIndex(0)-End\n"));
}

// The records cover a text with a percent sign and a line break, one with bytes outside ASCII, an
// Expired value that is neither 1 nor 2, and a text longer than 255 characters.
TEST_F(IxlorCases, ListsADumpWithItsTexts) {
    const Dump dump{.vrc = "V1",
                    .unique_id = "u1",
                    .records = {{"pct", 0, 2, 2, 4, "50%\n"},
                                {"cut", 200, 1, 1, 5, "a\x9B\x01"},
                                {"odd", 0, 7, 1, 1, ""},
                                {"wide", 0, 2, 2, 4, std::string(270, 'w')}}};
    write_dump(dump);
    const ProgramResult listing = ixlor({"-rl", "labels/V1.lab"});
    EXPECT_EQ(listing.status, 0);
    EXPECT_THAT(listing.output,
                HasSubstr("Language=\"2\"\tPackage=\"tc\"\tVRC=\"V1\"\tTssLocale=\"ISO-8859-1\"\n"
                          "VRC=\"V1\"\tUniqueId=\"u1\"\nLabelCode=\"pct\"\tContextCode=0\tLookupKey=\""));
    // A percent sign is listed doubled and a line break as a single one, so "50%" and its line
    // break become "50%%%". The weight is 3, the width of the longest line, though the text has 4
    // bytes.
    EXPECT_THAT(listing.output, HasSubstr("\tExpired=NO\tHeight=2\tLength=4\tWeight=3\tVRC=\"V1\"\tOffset=0x0000001E"
                                          "\tSize=4\tLabel=\"50%%%\"\n"));
    EXPECT_THAT(listing.output, HasSubstr("ContextCode=200\t"));
    EXPECT_THAT(listing.output, HasSubstr("\tExpired=YES\t"));
    EXPECT_THAT(listing.output, HasSubstr("Label=\"a\x9B\x01xx\""));
    EXPECT_THAT(listing.output, HasSubstr("\tExpired=7(UNKNOWN)\t"));
    // The dump's weight is the text's whole width, wider than the index's one byte.
    EXPECT_THAT(listing.output, HasSubstr("\tHeight=2\tLength=4\tWeight=270\t"));
    // The unknown value is only reported: the status checked above is 0 and the record is listed
    // with its number.
    EXPECT_THAT(listing.errors, HasSubstr("*** ERROR DETECTED:\tunknown Expired value\n"));
}

TEST_F(IxlorCases, AnIndexIsListedFromTheLastSlotAndTheHighestRecordDown) {
    Dump dump = many_labels(300);
    // The heights are given in the order 1, 3, 2, so that neither the order of the dump nor its
    // reverse can produce the expected "321".
    for (const auto& [height, length] : {std::pair<uint8_t, uint8_t>{1, 10}, {3, 40}, {2, 20}})
        dump.records.push_back({"many", 1, 2, height, length, "x"});
    ASSERT_EQ(build(dump).status, 0);
    const ProgramResult listing = ixlor({"-verbose", "-ri", "labels/V1.idx"});
    ASSERT_EQ(listing.status, 0) << listing.errors;
    // The last path line before a key's data is the root's.
    std::vector<uint32_t> root_slots;
    std::string heights, previous;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line); previous = line) {
        // Cuts the remainder out of "Divisor=0x00000001 Remainder=0x...": 18 characters of
        // divisor, a tab, "Remainder=" and "0x" make 31, and 8 hexadecimal digits follow. The loop
        // header keeps the line before in previous, also for lines that match nothing.
        if (line.starts_with("LookupkeyData=")) root_slots.push_back(std::stoul(previous.substr(31, 8), nullptr, 16));
        if (line.starts_with("LabelCode=\"many\"")) heights += line.substr(line.find("Height=") + 7, 1);
    }
    // The 300 single keys and "many", whose three records share one key.
    EXPECT_EQ(root_slots.size(), 301u);
    // Keys below the same root slot give equal neighbours, which is_sorted accepts with greater;
    // only a rise would fail.
    EXPECT_TRUE(std::ranges::is_sorted(root_slots, std::greater<>()));
    EXPECT_EQ(heights, "321");

    const std::string bytes = environment_.read("labels/V1.idx");
    // One missing byte is enough to make the last section run past the end of the file.
    environment_.write("labels/cut.idx", bytes.substr(0, bytes.size() - 1));
    const ProgramResult cut = ixlor({"-ri", "labels/cut.idx"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_THAT(cut.errors, testing::EndsWith("ixlor_read_index_from_stream failed for file \"labels/cut.idx\"\n"));
}

// The dumps of V1 and V2 have no records, so a label listed in the index of V1 can only come from
// the ancestor index of V5. V5 must be built first, since -i reads its finished index and not its
// dump.
TEST_F(IxlorCases, TheAncestorIndexsVrcsFollowTheAncestors) {
    write_dump({.vrc = "V5", .unique_id = "u5", .records = {{"a", 0, 2, 1, 10, "from five"}}});
    ASSERT_EQ(ixlor({"-vrc", "V5", "-d", "labels"}).status, 0);
    write_dump({.vrc = "V2", .unique_id = "u2"});
    write_dump({.vrc = "V1", .unique_id = "u1"});
    ASSERT_EQ(ixlor({"-vrc", "V1", "-d", "labels", "-i", "V5"}).status, 0);
    EXPECT_THAT(ixlor({"-ri", "labels/V1.idx"}).output, HasSubstr("\tVRC=\"V5\"\tOffset="));
    ASSERT_EQ(ixlor({"-vrc", "V1", "-a", "V2", "-d", "labels", "-i", "V5"}).status, 0);
    const std::string listing = ixlor({"-ri", "labels/V1.idx"}).output;
    // The table starts with the VRC itself, then come those given with -a, then those taken over
    // from the ancestor index. The label of V5 therefore changes its VRC number between the two
    // builds, yet must still be listed under V5.
    EXPECT_THAT(listing, HasSubstr("VRC=\"V1\"\tUniqueId=\"u1\"\nVRC=\"V2\"\tUniqueId=\"u2\"\nVRC=\"V5\""));
    EXPECT_THAT(listing, HasSubstr("\tVRC=\"V5\"\tOffset="));

    // A record whose VRC number lies outside the table is shown, and named on standard error.
    std::string bytes = environment_.read("labels/V1.idx");
    const SectionHeader low = sections("labels/V1.idx").section(kLowLabelheaderSection);
    // The index has one label of one line, so this is the VRC number of the only low record. The
    // table has the numbers 0 to 2, which puts 9 outside it, and the message appears once.
    bytes[low.offset + 1] = 9;
    environment_.write("labels/far.idx", bytes);
    const ProgramResult far = ixlor({"-ri", "labels/far.idx"});
    EXPECT_THAT(far.output, HasSubstr("\tVRC=\" ERROR \"\tOffset="));
    EXPECT_EQ(far.errors, "*** ERROR DETECTED:\tVRC index out of dims\n");
}

// Each case breaks a good dump at one place, and the message names the field at which reading
// stops. Literals with inner zero bytes carry the s suffix, without which they would end at the
// first zero.
TEST_F(IxlorCases, RefusesBadDumps) {
    const std::string good = dump_bytes({.vrc = "V1", .unique_id = "u1", .records = {{"a", 0, 2, 1, 1, "x"}}});
    // The footer is the last 21 bytes, 20 digits and a zero. A letter among the digits gives a
    // corrupted footer, while a long run without a zero, or a footer that lost its zero, is taken
    // for a label code. Cutting 25 bytes removes the footer and the last 4 bytes of the record, so
    // the label itself is incomplete.
    const std::pair<std::string, const char*> cases[] = {
        {"L1" + good.substr(2), "incorrect label dump version\n"},
        {"L0", "incorrect Language string\n"},
        {"L02t", "incorrect Package string\n"},
        {"L02tcVRCNAMEOFTHIRTEEN\0"s, "incorrect VRC string\n"},
        {"L02tcV1\0LOCALENAMEOFFIFTEEN\0"s, "incorrect TssLocale string\n"},
        {"L02tcV1\0C\0"s + std::string(256, 'u'), "incorrect UniqueId string\n"},
        {good.substr(0, good.size() - 1), "incorrect LabelCode string\n"},
        {good + "x", "EOF expected\n"},
        {good.substr(0, good.size() - 21) + "012345678901234567x9" + '\0', "corrupted footer detected\n"},
        {good.substr(0, good.size() - 21) + std::string(300, 'y') + '\0', "incorrect LabelCode string\n"},
        {good.substr(0, good.size() - 25), "incorrect Label string\n"},
    };
    for (const auto& [bytes, message] : cases) {
        environment_.write("labels/bad.lab", bytes);
        const ProgramResult result = ixlor({"-rl", "labels/bad.lab"});
        EXPECT_EQ(result.status, 1) << message;
        // Compared in full: the reason comes first, then the line naming the file, and nothing
        // else.
        EXPECT_EQ(result.errors, std::string(message) +
                                     "ixlor_read_labeldump_from_stream failed for file "
                                     "\"labels/bad.lab\"\n");
    }
}

// An option given as an empty string counts as given on the command line but sets no value. All
// three dump values differ from the defaults, so defaults could not pass for them.
TEST_F(IxlorCases, EmptyOptionsAreTakenFromTheFirstDump) {
    write_dump({.language = '3', .package = "xy", .vrc = "V1", .locale = "UTF-8", .unique_id = "u1"});
    ASSERT_EQ(ixlor({"-l", "", "-p", "", "-t", "", "-vrc", "V1", "-d", "labels"}).status, 0);
    EXPECT_THAT(ixlor({"-ri", "labels/V1.idx"}).output,
                testing::StartsWith("Language=\"3\"\tPackage=\"xy\"\tVRC=\"V1\"\tTssLocale=\"UTF-8\"\n"));
}

TEST_F(IxlorCases, AFailedBuildEndsWithOneAndLeavesNoNewIndex) {
    write_dump({.vrc = "V1", .unique_id = "u1", .records = {{"a", 0, 2, 1, 1, "x"}}});
    write_dump({.language = '3', .vrc = "V2", .unique_id = "u2"});
    write_dump({.package = "xx", .vrc = "V3", .unique_id = "u3"});
    write_dump({.vrc = "V5", .unique_id = "u5"});
    environment_.write("labels/V4.lab", dump_bytes({.vrc = "other", .unique_id = "u4"}));
    // A marker that is no index at all. If it is still there after a run, that run did not touch
    // the file; if it is gone, a new index was written.
    environment_.write("labels/V1.idx", "the index before");
    const std::vector<std::string> base = {"-l", "2", "-p", "tc", "-t", "ISO-8859-1", "-vrc", "V1", "-d", "labels"};
    // V9 has no dump. V5 has a dump but no index yet, so this case must run before V5 is built
    // further down.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-a", "V9"}, "could not read label dump file for VRC \"V9\"\n"},
        {{"-i", "V5"}, "could not read label index file for VRC \"V5\"\n"},
    };
    for (const auto& [extra, message] : cases) {
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramResult result = ixlor(arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_EQ(result.errors, message);
        EXPECT_EQ(environment_.read("labels/V1.idx"), "the index before");
    }
    // A dump whose header differs is said and read all the same.
    const std::pair<std::vector<std::string>, const char*> differing[] = {
        {{"-a", "V2"}, "incorrect language 3\n"},
        {{"-a", "V3"}, "incorrect package xx\n"},
        {{"-a", "V4"}, "incorrect VRC other\n"},
    };
    for (const auto& [extra, message] : differing) {
        // The run before succeeded and replaced the marker, so it is put back for each case.
        environment_.write("labels/V1.idx", "the index before");
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramResult result = ixlor(arguments);
        EXPECT_EQ(result.status, 0) << message;
        EXPECT_EQ(result.errors, message);
        EXPECT_THAT(ixlor({"-ri", "labels/V1.idx"}).output, HasSubstr("u1")) << message;
    }
    environment_.write("labels/V1.idx", "the index before");
    const ProgramResult locale = ixlor({"-l", "2", "-p", "tc", "-t", "UTF-8", "-vrc", "V1", "-d", "labels"});
    EXPECT_EQ(locale.status, 0);
    EXPECT_EQ(locale.errors, "incorrect TssLocale ISO-8859-1\n");
    EXPECT_NE(environment_.read("labels/V1.idx"), "the index before");
    environment_.write("labels/V1.idx", "the index before");

    // The ancestor index is held to the index's own language, package, VRC and locale too.
    ASSERT_EQ(ixlor({"-vrc", "V5", "-d", "labels"}).status, 0);
    // Written in language 3 and built as V6, then renamed, because -i finds an ancestor index by
    // its file name. The file V7.idx thus differs from the build of V1 in language and in VRC.
    environment_.write("labels/V6.lab", dump_bytes({.language = '3', .vrc = "V6", .unique_id = "u6"}));
    ASSERT_EQ(ixlor({"-vrc", "V6", "-d", "labels"}).status, 0);
    std::filesystem::rename(environment_.path("labels/V6.idx"), environment_.path("labels/V7.idx"));
    const ProgramResult foreign = ixlor({"-vrc", "V1", "-d", "labels", "-i", "V7"});
    EXPECT_EQ(foreign.status, 1);
    // Only the language is named although the VRC differs too: the first mismatch ends the check.
    // Unlike a differing dump, a differing ancestor index makes the build fail.
    EXPECT_EQ(foreign.errors, "incorrect language 3\n");
    EXPECT_EQ(ixlor({"-vrc", "V1", "-d", "labels", "-i", "V5"}).status, 0);
    EXPECT_NE(environment_.read("labels/V1.idx"), "the index before");

    // The index is written to the first directory, while dumps are looked for in the others as
    // well. The first one here is a regular file, so reading V1.lab succeeds through the second
    // and only opening the index for writing fails.
    const ProgramResult unwritable = ixlor({"-vrc", "V1", "-d", "labels/V1.lab", "-d", "labels"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.errors, "could not open \"labels/V1.lab/V1.idx\" for writing\n");
}

TEST_F(IxlorCases, RefusesMoreLabelsForAKeyThanItsCountHolds) {
    Dump dump{.vrc = "V1", .unique_id = "u1"};
    // The 255 lengths give as many labels for one key, the most that a count of one byte can hold.
    // The build must pass with them, so that the failure after the next record comes from that
    // record alone.
    for (int length = 1; length <= 255; ++length)
        dump.records.push_back({"many", 1, 2, 1, static_cast<uint8_t>(length), "x"});
    ASSERT_EQ(build(dump).status, 0);
    dump.records.push_back({"many", 1, 2, 2, 1, "x"});
    const ProgramResult result = build(dump);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "more than 255 labels for lookup key " + label_lookupkey_hash("many", 1) + "\n");
}

TEST_F(IxlorCases, RefusesMoreHighEntriesOfANodeThanItsCountHolds) {
    Dump dump{.vrc = "V1", .unique_id = "u1"};
    // Texts of two lines make high entries. If the root follows the formula tested below, it gets
    // 10 + 8 bits, or 262144 slots, as 119999 / 512 is 234 with a bit length of 8. With evenly
    // spread hashes about 75,900 of the 120,000 keys then have a slot to themselves, more than the
    // 65,535 that two bytes hold.
    for (int i = 0; i < 120000; ++i) dump.records.push_back({"code" + std::to_string(i), 0, 2, 2, 10, "two\nlines"});
    const ProgramResult result = build(dump);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr(" high entries of one node do not fit in two bytes.\n"));
    // The directory had no index before, so a partly written one would show here.
    EXPECT_FALSE(std::filesystem::exists(environment_.path("labels/V1.idx")));
}

TEST_F(IxlorCases, EachNodesDivisorFollowsItsKeyCountAndSignificance) {
    ASSERT_EQ(build(many_labels(2000)).status, 0);
    const std::string bytes = environment_.read("labels/V1.idx");
    const SectionFile file = sections("labels/V1.idx");
    const SectionHeader& nodes = file.section(kIndexHeaderSection);
    std::vector<IndexNode> tree;
    for (uint32_t i = 0; i < nodes.item_count; ++i) {
        tree.push_back(
            *read_index_node(std::string_view(bytes).substr(nodes.offset + i * kIndexNodeSize, kIndexNodeSize)));
    }
    // The keys below a node: its direct entries and those of its subtree.
    std::function<size_t(uint32_t)> keys = [&](uint32_t number) {
        size_t n = tree[number].entry_count;
        for (uint32_t c = 0; c < tree[number].child_count; ++c) n += keys(tree[number].first_child + c);
        return n;
    };
    // Each key is reached from the root exactly once; a lost or doubled subtree would change the
    // sum.
    ASSERT_EQ(keys(0), 2000u);
    // A divisor of 2 to the power of 12 needs at least 12 significant bits; with fewer, the next
    // check would not test the key count.
    ASSERT_GE(tree[0].significance, 12);
    EXPECT_EQ(tree[0].divisor, 4096u);  // 10 + the bit length of 1999 / 512 bits
    int pairs = 0;
    for (uint32_t i = 1; i < tree.size(); ++i) {
        const IndexNode& node = tree[i];
        const size_t n = keys(i);
        const int s = node.significance;
        const auto m = static_cast<int>(7 + std::bit_width((n - 1) / 64));
        // Pairs get divisor 3, or 2 when only one bit is significant. Larger nodes get a power of
        // two while the significance is small, else one less than the power chosen by their key
        // count. For 40 keys m is 7: significance 7 gives 128 and 9 gives 127. For 100 keys m is
        // 8: significance 8 gives 256 and 9 gives 255.
        const uint32_t expected = n == 2 ? (s == 1 ? 2 : 3) : s > 7 ? (s > m ? (1u << m) - 1 : 1u << s) : 1u << s;
        EXPECT_EQ(node.divisor, expected) << "node " << i << " of " << n << " keys, significance " << s;
        // Slot values number the children and the direct entries, with 0 left for an empty slot.
        // Three children and two entries need the values 0 to 5, hence 3 bits.
        EXPECT_EQ(node.slot_width, std::bit_width(node.child_count + node.entry_count));
        pairs += n == 2;
    }
    // Makes sure the branch for nodes of two keys was tested at all.
    EXPECT_GT(pairs, 0);
}

TEST_F(IxlorCases, TracesTheConstruction) {
    write_dump(many_labels(300));
    const ProgramResult result = ixlor({"-b", "-vrc", "V1", "-d", "labels"});
    EXPECT_EQ(result.status, 0);
    // The trace goes to standard error. 0x12c is 300, the number of keys at the root, and the dots
    // in front grow with the depth of the node.
    EXPECT_THAT(result.errors, testing::StartsWith(".1: CreateIndex(0, 0x0000012c), significance "));
    EXPECT_THAT(result.errors, HasSubstr("\ndirect hits at base level: "));
    EXPECT_THAT(result.errors, testing::ContainsRegex("\n\\.\\.2: CreateIndex\\([0-9]+, 0x00000002\\)"));
}

TEST_F(IxlorCases, RefusesBadCommandLines) {
    // An option takes its value from the rest of its own word or from the next word, so "-lb" sets
    // the language as "-l b" does. Values that come twice are mixed from both forms. Of an unknown
    // word only the first letter is quoted.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"word"}, "ixlor: unknown argument w\n"},
        {{"-x"}, "ixlor: illegal option x\n"},
        {{"-rx", "file"}, "ixlor: illegal option r\n"},
        {{"--foo"}, "ixlor: illegal option -\n"},
        {{"-l"}, "additional <Language> argument expected\n"},
        {{"-vrc"}, "additional <VRC> argument expected\n"},
        {{"-ri"}, "additional <IndexFile> argument expected\n"},
        {{"-l", "a", "-lb"}, "-l option already defined\n"},
        {{"-ia", "-i", "b"}, "-i option already defined\n"},
        {{"-pab", "-pcd"}, "-p option already defined\n"},
        {{"-tC", "-tD"}, "-t option already defined\n"},
        {{"-vrcA", "-vrc", "B"}, "-vrc option already defined\n"},
        {{"-a"}, "additional <AncestorVRC> argument expected\n"},
        {{"-d"}, "additional <Directory> argument expected\n"},
        {{"-i"}, "additional <AncestorIndexVRC> argument expected\n"},
        {{"-p"}, "additional <Package> argument expected\n"},
        {{"-t"}, "additional <TssLocale> argument expected\n"},
        {{"-rl"}, "additional <LabelFile> argument expected\n"},
        {{"-d", "labels"}, "-vrc <VRC> arguments missing\n"},
        {{"-vrc", "V1"}, "-d <directoy> arguments missing\n"},
        {{"-ri", "no/such.idx"}, "could not open file \"no/such.idx\"\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const ProgramResult result = ixlor(arguments);
        EXPECT_EQ(result.status, 1) << message;
        // Only a part is compared, because the usage text can follow the message.
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
    EXPECT_THAT(ixlor({"-x"}).errors, HasSubstr("\nUsage:\n\tixlor -l <language> -t <tsslocale> -p <package> -vrc "
                                                "<VRC> -d <directory> {-a <ancestorVRC>} [-i <ancestorIndexVRC>]\n"
                                                "\tixlor -rl <labelfile>\n\tixlor [-verbose] -ri <indexfile>\n"));
    EXPECT_EQ(ixlor({"-V"}).status, 0);
}

// Low variants all have one line and are ordered by width. The widest one that still fits is
// chosen: a wish of 30 among 10, 20 and 40 gives the second. If none fits, the narrowest is taken
// when the wish accepts wider ones, otherwise there is no choice.
TEST_F(IxlorCases, ChoosesTheVariantThatFitsTheWish) {
    const std::vector<LabelRecord> low = {{1, 10, 10, 0, 0, 1}, {1, 20, 20, 0, 0, 1}, {1, 40, 40, 0, 0, 1}};
    EXPECT_EQ(SelectLabelHeaderItem(low, false, {1, 30, 0})->variant, 1u);
    EXPECT_EQ(SelectLabelHeaderItem(low, false, {1, 20, 0})->variant, 1u);
    EXPECT_EQ(SelectLabelHeaderItem(low, false, {1, 99, 0})->variant, 2u);
    EXPECT_EQ(SelectLabelHeaderItem(low, false, {1, 5, kLabelAcceptWider})->variant, 0u);
    EXPECT_FALSE(SelectLabelHeaderItem(low, false, {1, 5, 0}));
    const std::optional<LabelChoice> measured = SelectLabelHeaderItem(low, false, {1, 30, 2 << 3});
    EXPECT_TRUE(measured->measure_width);

    const std::vector<LabelRecord> high = {{1, 10, 10, 0, 0, 1}, {2, 20, 22, 0, 0, 1}, {3, 40, 41, 0, 0, 1}};
    // Each case is a wish, the expected variant and its height. A narrow wish that accepts wider
    // ones falls back to the first variant even when it asks for two lines, and the height
    // returned is then 1, that of the variant.
    const std::tuple<LabelWish, std::optional<size_t>, int32_t> cases[] = {
        {{3, 70, 0}, 2, 3},
        {{2, 30, 0}, 1, 2},
        {{1, 70, 0}, 0, 1},
        {{1, 5, 0}, std::nullopt, 0},
        {{1, 5, kLabelAcceptWider}, 0, 1},
        {{2, 5, kLabelAcceptWider}, 0, 1},
    };
    for (const auto& [wish, variant, height] : cases) {
        const std::optional<LabelChoice> choice = SelectLabelHeaderItem(high, true, wish);
        ASSERT_EQ(choice.has_value(), variant.has_value()) << wish.height << " " << wish.width;
        if (!choice) continue;
        EXPECT_EQ(choice->variant, *variant) << wish.height << " " << wish.width;
        EXPECT_EQ(choice->height, height);
    }
}

/// The rules by which further variants of several lines replace the first, class by class: a variant that fits, one
/// too wide, one too high and one too big, with the flags that accept wider and higher ones.
TEST_F(IxlorCases, FurtherVariantsReplaceTheFirstByTheirClass) {
    const auto variant = [](uint8_t height, uint8_t width, uint8_t weight) {
        return LabelRecord{height, width, weight, 0, 0, width};
    };
    constexpr uint32_t kWider = kLabelAcceptWider, kHigher = kLabelAcceptHigher;
    const std::tuple<std::vector<LabelRecord>, LabelWish, std::optional<size_t>> cases[] = {
        // Too high, as high and heavier: taken when higher ones are accepted; else none is.
        {{variant(3, 10, 1), variant(3, 12, 5)}, {2, 20, kHigher}, 1},
        {{variant(3, 10, 1), variant(3, 12, 5)}, {2, 20, 0}, std::nullopt},
        // Too wide without the flag that accepts it: a too high one after it replaces it.
        {{variant(1, 30, 1), variant(2, 10, 1)}, {1, 20, kHigher}, 1},
        // Too big: a fitting one replaces it only when it weighs as much; one too big never does.
        {{variant(2, 30, 1), variant(2, 25, 9), variant(1, 10, 1)}, {1, 20, kWider | kHigher}, 2},
        {{variant(2, 30, 1), variant(2, 25, 9), variant(1, 10, 0)}, {1, 20, kWider | kHigher}, 0},
        // Too wide: a narrower one replaces it, but only while the scan goes on, which needs room in height.
        {{variant(1, 30, 1), variant(1, 25, 1)}, {1, 20, kWider}, 0},
        {{variant(1, 30, 1), variant(1, 25, 1)}, {2, 20, kWider}, 1},
        // Fitting: a later one as heavy replaces it, and one that fills the wish ends the scan.
        {{variant(1, 10, 1), variant(2, 20, 1), variant(2, 20, 5)}, {2, 20, 0}, 1},
    };
    // The position of a case is printed on failure, since the variants have no text form of their
    // own.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& [variants, wish, expected] = cases[i];
        const std::optional<LabelChoice> choice = SelectLabelHeaderItem(variants, true, wish);
        ASSERT_EQ(choice.has_value(), expected.has_value()) << i;
        if (!choice) continue;
        EXPECT_EQ(choice->variant, *expected) << i;
        EXPECT_EQ(choice->height, variants[*expected].height) << i;
    }
}

TEST_F(IxlorCases, TextsArePaddedOrCutToTheirField) {
    ASSERT_EQ(build({.vrc = "V1", .unique_id = "u1", .records = {{"a", 0, 2, 1, 10, "short"}}}).status, 0);
    LabelIndexLookup index = open("labels/V1.idx");
    ASSERT_TRUE(index.ReadIdxdRootItem());
    // Filled with question marks to show that the whole field is overwritten, by text or by
    // blanks.
    std::string wide(12, '?'), narrow(3, '?');
    int32_t height = 0, width = 0;
    const std::string key = label_lookupkey_hash("a", 0);
    // The search only finds the label and notes where its text goes; read_labels_from_dump fills
    // the fields later. Both strings must therefore stay alive and keep their size until then.
    ASSERT_TRUE(index.idx_find_label(key, {1, 10, 0}, {wide, &height, &width}));
    ASSERT_TRUE(index.idx_find_label(key, {1, 10, 0}, {narrow, &height, &width}));
    ASSERT_TRUE(index.read_labels_from_dump());
    EXPECT_EQ(wide, "short       ");
    EXPECT_EQ(narrow, "sho");

    // A dump lies in the label directory: a VRC name with a slash is refused.
    std::string bytes = environment_.read("labels/V1.idx");
    const SectionFile file = sections("labels/V1.idx");
    // Replaces exactly five bytes, so the sections after it keep their places.
    bytes.replace(file.section(kVrcHeaderSection).offset, 5, "../V1");
    environment_.write("labels/moved.idx", bytes);
    // Puts a readable dump where "labels/../V1.lab" would lead. Without it the read could fail
    // merely because no file is there, and the refusal of the slash would go untested.
    environment_.write("V1.lab", environment_.read("labels/V1.lab"));
    LabelIndexLookup moved = open("labels/moved.idx");
    ASSERT_TRUE(moved.ReadIdxdRootItem());
    ASSERT_TRUE(moved.idx_find_label(key, {1, 10, 0}, {wide, &height, &width}));
    EXPECT_FALSE(moved.read_labels_from_dump());
    // The field held the text of the first read, so blanks here prove that a failed read clears
    // it.
    EXPECT_EQ(wide, std::string(12, ' '));
}

TEST_F(IxlorCases, DamagedIndexesAreRefusedWithoutLooping) {
    ASSERT_EQ(build(many_labels(300)).status, 0);
    const std::string bytes = environment_.read("labels/V1.idx");
    const SectionFile file = sections("labels/V1.idx");
    // The patch below changes node 1, which exists only if the root has a child.
    ASSERT_GT(file.section(kIndexHeaderSection).item_count, 1u);

    // The file header has 34 bytes, then comes one entry of 14 bytes for each section, in the
    // order of IndexSection. The tag stands at the start of an entry and the length in its last
    // four bytes, at 10.
    const auto header_at = [&](IndexSection kind) { return 34 + 14 * kind; };
    const auto patched = [&](size_t at, std::string_view with) {
        std::string copy = bytes;
        copy.replace(at, with.size(), with);
        return copy;
    };
    std::string child_loop = bytes;
    // Node 1 claims every slot value as a child, so that they point at itself and at the root.
    store_big_endian<uint16_t>(child_loop.data() + file.section(kIndexHeaderSection).offset + kIndexNodeSize + 10, 0);
    store_big_endian<uint16_t>(child_loop.data() + file.section(kIndexHeaderSection).offset + kIndexNodeSize + 12,
                               65535);
    std::string too_long = bytes;
    store_big_endian<uint32_t>(too_long.data() + header_at(kHighLabelheaderSection) + 10, 1000000);
    // An empty message is contained in any output, so for that case only the status is tested.
    const std::pair<std::string, const char*> cases[] = {
        {child_loop, "invalid value in index data section\n"},
        {too_long, "Section \"hlbh\" lies beyond the end of the file\n"},
        {patched(header_at(kHighLabelheaderSection), "llbh"),
         "Section \"llbh\" (\"LowLabelheaderSection\") found twice\n"},
        {patched(header_at(kHighLabelheaderSection), "zzzz"), "Section not found: HighLabelheaderSection (\"hlbh\")\n"},
        {patched(2, "\x03"), "unexpected small file header size 3\n"},
        {patched(4, "\x0D"), ""},
        {bytes + "x", "1 bytes follow the last section\n"},
    };
    for (const auto& [damaged, message] : cases) {
        environment_.write("labels/damaged.idx", damaged);
        const ProgramResult listing = ixlor({"-ri", "labels/damaged.idx"});
        EXPECT_EQ(listing.status, 1) << message;
        EXPECT_THAT(listing.errors, HasSubstr(message));
    }
    // An unknown tag in a section table that has all eight is passed over.
    std::string extra = bytes.substr(0, 34 + 14 * 8) + "junk" + std::string(10, '\0') + bytes.substr(34 + 14 * 8);
    // The count of sections must grow with the inserted entry. Nothing else is adjusted although
    // all section data moved by 14 bytes.
    extra[3] = 9;
    environment_.write("labels/extra.idx", extra);
    EXPECT_EQ(ixlor({"-ri", "labels/extra.idx"}).output, ixlor({"-ri", "labels/V1.idx"}).output);

    environment_.write("labels/damaged.idx", child_loop);
    LabelIndexLookup index = open("labels/damaged.idx");
    ASSERT_TRUE(index.ReadIdxdRootItem());
    LabelIndexLookup::Leaf leaf;
    int damaged = 0;
    // Only keys that pass through node 1 meet the damage, hence the check for more than zero. That
    // the loop finishes shows that a search ends despite children that lead back to the root.
    for (int i = 0; i < 300; ++i) {
        const LabelIndexLookup::Search search =
            index.FindLabelHeaderItems(label_lookupkey_hash("code" + std::to_string(i), 0), leaf);
        damaged += search == LabelIndexLookup::Search::kDamaged;
    }
    EXPECT_GT(damaged, 0);
}

TEST_F(IxlorCases, TheChainsFirstIndexIsOpened) {
    // The first part ends at a blank and keeps at most four characters, the second keeps two, and
    // a blank third part is left out together with its underscore.
    EXPECT_EQ(idx_file_name({"B61 x", "C", "cus1"}), "B61_C_cus1");
    EXPECT_EQ(idx_file_name({"B61AB", "CDE", "  "}), "B61A_CD");
    environment_.write("labels/B60_a.idx", "second");
    environment_.write("labels/B59_a_c.idx", "third");
    // B61 has no file while both others have one, so "second" shows that the chain is followed in
    // order and that the search stops at the first hit.
    const VrcName chain[] = {{"B61", "a", ""}, {"B60", "a", ""}, {"B59", "a", "c"}};
    StreamPtr index = OpenIndexFile(environment_.path("labels"), chain);
    ASSERT_TRUE(index);
    EXPECT_EQ(sread_all(*index), "second");
    // With the chain cut to B61 alone nothing is found, and the stream returned is empty.
    EXPECT_FALSE(OpenIndexFile(environment_.path("labels"), std::span(chain).first(1)));
}

}  // namespace
}  // namespace tarv::test
