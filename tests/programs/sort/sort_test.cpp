/*
 * Runs the built sort program as a child process on files in a test environment and checks its
 * output, messages, exit status and what it leaves on disk. Large inputs are generated from fixed
 * seeds and compared with GNU sort in the C locale; small ones have their expected lines written
 * out. Most tests go through the fixture's helper, while those that need a special descriptor, a
 * pipe or an interrupt start the program through the platform layer. Tests that watch temporary
 * files point QRV_SORT at a folder of their own, which must be empty again afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "platform/descriptor.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/environment.h"
#include "text/collation.h"
#include "text/locale.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// Makes count lines of 0 to longest characters, empty lines included, from the 95 printable ASCII
// characters 0x20 to 0x7E. The standard fixes the sequence of mt19937, so a seed gives the same
// text on each run.
std::string random_lines(size_t count, uint32_t seed, size_t longest = 40) {
    std::mt19937 random(seed);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = random() % (longest + 1);
        for (size_t j = 0; j < length; ++j) text += static_cast<char>(0x20 + random() % 95);
        text += '\n';
    }
    return text;
}

/// Lines of fields as a report program writes them: fixed-width fields between bars.
std::string report_lines(size_t count, uint32_t seed) {
    // A line looks like "1234|abc|56789.7|" and eight more characters. The first field has 2000
    // values and the second 216, so a million lines hold many equal keys and the later keys get to
    // decide. The last field may itself contain a bar, which does no harm to keys taken from the
    // first three.
    std::mt19937 random(seed);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += std::to_string(random() % 2000) + "|";
        for (int j = 0; j < 3; ++j) text += static_cast<char>('a' + random() % 6);
        text += "|" + std::to_string(random() % 100000) + ".";
        text += std::to_string(random() % 100) + "|";
        for (int j = 0; j < 8; ++j) text += static_cast<char>(0x20 + random() % 95);
        text += '\n';
    }
    return text;
}

// Each test gets a fresh fixture and with it its own environment, to which the relative file names
// in the arguments refer.
class Sort : public testing::Test {
protected:
    ProgramResult sort(std::vector<std::string> arguments, std::string_view input = {}) const {
        return environment_.run("sort", std::move(arguments), input);
    }

    /// What GNU sort makes of the file in the C locale.
    std::string gnu_sort(std::vector<std::string> arguments, const std::string& file) const {
        // Options go in front and the file, with its full path, goes last, so callers pass just
        // their key options.
        arguments.insert(arguments.begin(), "--parallel=1");
        arguments.push_back(environment_.path(file));
        const ProgramResult result =
            run_program({.program = "/usr/bin/sort", .arguments = arguments, .variables = {"LC_ALL=C"}});
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so a failure is recorded here and the test goes on.
        EXPECT_EQ(result.status, 0) << result.errors;
        return result.output;
    }

    Environment environment_;
};

// With each weight equal to its character code, ordering by weight is ordering by bytes for 0x20
// to 0x7E. That is the range the generated lines use and the order gnu_sort gives.
TEST_F(Sort, TheStoreOrdersPrintableAsciiByItsBytes) {
    ASSERT_EQ(TSSchange_locale("ISO-8859-1", nullptr), 0);
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(TSSwc_weight(c), c);
}

TEST_F(Sort, OrdersAMillionLinesAsTheCLocaleDoes) {
    environment_.write("whole", random_lines(1'000'000, 1));
    environment_.write("report", report_lines(1'000'000, 2));
    // The keyed sort below overwrites its own input, so GNU sort needs a copy of the unsorted
    // lines.
    environment_.write("report.copy", environment_.read("report"));
    const ProgramResult whole = sort({"whole", "-o", "whole.sorted"});
    ASSERT_EQ(whole.status, 0) << whole.errors;
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of text on a mismatch.
    EXPECT_TRUE(environment_.read("whole.sorted") == gnu_sort({}, "whole"));

    // The old key form counts fields from zero and its end is exclusive: "+1r -2" is field two
    // alone, which GNU sort writes as -k2,2r. Likewise "+0n -1" is -k1,1n and "+2n -3" is -k3,3n.
    // Lines equal in all three keys must also fall in the same order in both programs.
    const ProgramResult keyed = sort({"-t|", "+1r", "-2", "+0n", "-1", "+2n", "-3", "report", "-o", "report"});
    ASSERT_EQ(keyed.status, 0) << keyed.errors;
    EXPECT_TRUE(environment_.read("report") == gnu_sort({"-t|", "-k2,2r", "-k1,1n", "-k3,3n"}, "report.copy"));
}

// Equal keys fall back to the whole line: 1.5 and 1.50 are the same number, and the shorter line
// goes first; 007 precedes 7 by its first byte. With -r the fallback is reversed too, so "c 2"
// comes before "b 2". With -f, A and a are equal and the capital wins by its byte.
TEST_F(Sort, ComparesKeysFieldsAndNumbersAsItsRulesSay) {
    // Blanks before a field are not part of its key, or the second blank of "q  b" would put it
    // ahead of "p a". With -t: and +2, "z:1" has no third field and goes after the lines that have
    // one. Under -d and -i the skipped character does not count: "a-c" compares as "ac", after
    // "ab", though its bytes sort before. Input without a final newline gets one.
    const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
        {{"-n"}, "10\n9\n-5\n3\n1.50\n1.5\n-20\n-3\n", "-20\n-5\n-3\n1.5\n1.50\n3\n9\n10\n"},
        {{"+0n"}, "7\n007\n3\n+3\n", "+3\n3\n007\n7\n"},
        {{"-r", "+1", "-2"}, "a 1\nb 2\nc 2\n", "c 2\nb 2\na 1\n"},
        {{"-u"}, "b\na\nb\na\n", "a\nb\n"},
        {{"-t:", "+2"}, "z:1\ny:2:b\nx:3:a\n", "x:3:a\ny:2:b\nz:1\n"},
        {{"+1"}, "q  b\np a\n", "p a\nq  b\n"},
        {{"-f"}, "b\nB\na\nA\n", "A\na\nB\nb\n"},
        {{"-d"}, "a-c\nab\n", "ab\na-c\n"},
        {{"-i"}, "a\x01z\nab\n", "ab\na\x01z\n"},
        {{"+0.1", "-0.2"}, "xb\nya\n", "ya\nxb\n"},
        {{}, "", ""},
        {{}, "b\na", "a\nb\n"},
    };
    for (const auto& [arguments, input, sorted] : cases) {
        const ProgramResult result = sort(arguments, input);
        EXPECT_EQ(result.status, 0) << input;
        EXPECT_EQ(result.output, sorted) << testing::PrintToString(arguments) << " " << input;
    }
    // Two lines of two million characters show that line length is not bounded by a small buffer;
    // the last one arrives without its newline and leaves with it.
    const std::string line(2'000'000, 'x');
    EXPECT_EQ(sort({}, line + "\na\n" + line).output, "a\n" + line + "\n" + line + "\n");
}

TEST_F(Sort, ReplacesItsInputAndMergesManyRuns) {
    environment_.write("data", random_lines(400'000, 5));  // about 24 runs: one intermediate merge
    environment_.write("data.copy", environment_.read("data"));
    std::filesystem::create_directories(environment_.path("sorting"));
    setenv("QRV_SORT", environment_.path("sorting").c_str(), 1);
    const ProgramResult result = sort({"data", "-o", "data"});
    // Unset before the assertion, since a failing ASSERT leaves the test at once and the variable
    // would stay for those that follow.
    unsetenv("QRV_SORT");
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(environment_.read("data") == gnu_sort({}, "data.copy"));
    EXPECT_TRUE(std::filesystem::is_empty(environment_.path("sorting")));

    // The same replacement with an input of three lines, then an empty input, which must still
    // create its output file.
    environment_.write("small", "c\na\nb\n");
    EXPECT_EQ(sort({"small", "-o", "small"}).status, 0);
    EXPECT_EQ(environment_.read("small"), "a\nb\nc\n");
    environment_.write("empty", "");
    EXPECT_EQ(sort({"empty", "-o", "empty.sorted"}).status, 0);
    EXPECT_EQ(environment_.read("empty.sorted"), "");
}

TEST_F(Sort, MergesSortedFilesEvenIntoOneOfThem) {
    environment_.write("one", "a\nc\ne\ne\n");
    environment_.write("two", "b\nc\nd\n");
    const ProgramResult merged = sort({"-m", "one", "two", "-o", "one"});
    ASSERT_EQ(merged.status, 0) << merged.errors;
    EXPECT_EQ(environment_.read("one"), "a\nb\nc\nc\nd\ne\ne\n");
    // The merge above replaced this file, so its lines are written again. With -u the c found in
    // both files and the e doubled in one are each written once.
    environment_.write("one", "a\nc\ne\ne\n");
    EXPECT_EQ(sort({"-mu", "one", "two"}).output, "a\nb\nc\nd\ne\n");
    EXPECT_EQ(sort({"-m"}).output, "");
}

TEST_F(Sort, MergesMoreOperandsThanOneBatchAndKeepsItsCandidate) {
    // 20 operands: one intermediate merge of the first 16, whose temporary file is removed after the last.
    std::vector<std::string> arguments{"-m"};
    std::string all;
    // File k holds 100+k and 200+k, so the merge must take the first lines of all twenty files
    // before any second line. All numbers have three digits, which makes byte order and numeric
    // order agree.
    for (int k = 0; k < 20; ++k) {
        const std::string name = "part" + std::to_string(k);
        environment_.write(name, std::to_string(100 + k) + "\n" + std::to_string(200 + k) + "\n");
        all += std::to_string(100 + k) + "\n" + std::to_string(200 + k) + "\n";
        arguments.push_back(name);
    }
    environment_.write("all", all);
    std::filesystem::create_directories(environment_.path("sorting"));
    setenv("QRV_SORT", environment_.path("sorting").c_str(), 1);
    const ProgramResult merged = sort(arguments);
    unsetenv("QRV_SORT");
    ASSERT_EQ(merged.status, 0) << merged.errors;
    EXPECT_EQ(merged.output, gnu_sort({}, "all"));
    EXPECT_TRUE(std::filesystem::is_empty(environment_.path("sorting")));

    // Lines equal under -f: the file that holds the candidate goes on writing while nothing is smaller.
    environment_.write("lower", "b\n");
    environment_.write("upper", "a\nB\n");
    // After a, the file upper still holds the candidate. Its B equals the b of lower under -f, so
    // nothing is smaller and B is written first, although lower was named first.
    EXPECT_EQ(sort({"-mf", "lower", "upper"}).output, "a\nB\nb\n");
}

TEST_F(Sort, AnOutputKeepsItsPermissionsAndANewOneIsItsOwnersAlone) {
    namespace fs = std::filesystem;
    environment_.write("data", "b\na\n");
    environment_.write("kept", "old\n");
    // Set explicitly and different from the 0600 of a new output, so the check below can tell a
    // kept mode from a fresh one.
    fs::permissions(environment_.path("kept"), fs::perms(0644));
    ASSERT_EQ(sort({"data", "-o", "kept"}).status, 0);
    EXPECT_EQ(environment_.read("kept"), "a\nb\n");
    EXPECT_EQ(fs::status(environment_.path("kept")).permissions(), fs::perms(0644));

    // The child inherits this mask. Under 0022 a file created with the usual 0666 would come out
    // as 0644, so 0600 must be the program's own choice. The old mask is put back before an
    // assertion can leave the test.
    const mode_t mask = ::umask(0022);
    const ProgramResult fresh = sort({"data", "-o", "fresh"});
    ::umask(mask);
    ASSERT_EQ(fresh.status, 0) << fresh.errors;
    EXPECT_EQ(fs::status(environment_.path("fresh")).permissions(), fs::perms(0600));
}

TEST_F(Sort, WritesAnOutputThatIsNoRegularFileInPlace) {
    environment_.write("data", "b\na\n");
    // An output that is a symbolic link stays one; the file it points to gets the lines.
    environment_.write("target", "old\n");
    // Putting a new file in the link's place would turn the link into a regular file and leave the
    // target with its old line.
    std::filesystem::create_symlink(environment_.path("target"), environment_.path("link"));
    ASSERT_EQ(sort({"data", "-o", "link"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(environment_.path("link")));
    EXPECT_EQ(environment_.read("target"), "a\nb\n");

    // Sorting and merging are both tried, and neither may complain about a device as output.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"data", "-o", "/dev/null"}, {"-m", "data", "-o", "/dev/null"}}) {
        const ProgramResult result = sort(arguments);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
    }
}

// A disorder is reported on the error stream while the status stays 0. The message names the first
// line that is smaller than the one before it, here b after c. Equal neighbours are in order and
// count as a fault only with -u; standard input is called "stdin".
TEST_F(Sort, ChecksOrderAndUniqueness) {
    environment_.write("unsorted", "a\nc\nb\nd\n");
    environment_.write("twice", "a\na\n");
    const ProgramResult disorder = sort({"-c", "unsorted"});
    EXPECT_EQ(disorder.status, 0);
    EXPECT_EQ(disorder.errors, "Disorder in file unsorted.\nb\n");
    EXPECT_EQ(sort({"-cu", "twice"}).errors, "Non uniq line in file twice.\na\n");
    EXPECT_EQ(sort({"-c"}, "b\na\n").errors, "Disorder in file stdin.\na\n");
    EXPECT_EQ(sort({"-c", "twice"}).errors, "");
}

TEST_F(Sort, SortsTheReadableInputsAndReportsTheOthers) {
    environment_.write("a", "z\ny\n");
    environment_.write("b", "x\n");
    std::filesystem::create_directories(environment_.path("folder"));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"a", "missing", "b"}, {"a", "folder", "b"}, {"-m", "a", "missing", "b"}}) {
        const ProgramResult result = sort(arguments);
        EXPECT_EQ(result.status, 7) << arguments[1];
        // The pattern must match the whole text, so exactly one message is allowed.
        EXPECT_THAT(result.errors, testing::MatchesRegex("Cannot open (missing|folder)\\.\n"));
        // A merge trusts its inputs to be sorted and compares just their current lines: x goes
        // before z, then z and y follow as they stand in file a. A full sort puts them in order.
        EXPECT_THAT(result.output, arguments[0] == "-m" ? "x\nz\ny\n" : "x\ny\nz\n");
    }
}

TEST_F(Sort, RefusesBadCommandLines) {
    std::vector<std::string> keys;
    // The keys +0 to +127, too many for one command line.
    for (int i = 0; i < 128; ++i) keys.push_back("+" + std::to_string(i));
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        {{"-x"},
         1,
         "Usage: sort [-qe error-file] [-funbirdcmt'x'] [+beg_pos[-fnbird]] [-end_pos]] [-{o|qo} outfile] "
         "[file] ...\n"},
        {{"+1z"}, 1, "Usage: sort"},
        {{"-qx"}, 1, "Usage: sort"},
        {keys, 4, "Too many fields.\n"},
        {{"+3", "-2"}, 5, "End field is before start field.\n"},
        {{"-qe", "no/such/errors"}, 2, "Can not redirectno/such/errors.\n"},
        {{"-o", "no/such/output"}, 6, "Cannot create no/such/output.\n"},
    };
    // The message is compared as a prefix, so the short "Usage: sort" entries do not repeat the
    // full text given in the first case.
    for (const auto& [arguments, status, message] : cases) {
        const ProgramResult result = sort(arguments, "b\na\n");
        EXPECT_EQ(result.status, status) << message;
        EXPECT_THAT(result.errors, testing::StartsWith(message));
    }
    // Options act in the order given: -qe has already redirected the messages when -x is refused,
    // so the usage text lands in the file.
    EXPECT_EQ(sort({"-qe", "errors", "-x"}).status, 1);
    EXPECT_THAT(environment_.read("errors"), testing::StartsWith("Usage: sort"));
    EXPECT_EQ(sort({"-V"}).status, 0);
}

TEST_F(Sort, FailedWritesAndTakenNamesStopTheRun) {
    environment_.write("data", random_lines(100'000, 9));
    // Opening /dev/full succeeds and each write to it fails for lack of space, which brings out
    // the write error without filling a disk.
    platform::Result<platform::Descriptor> full =
        platform::open_file("/dev/full", {.access = platform::Access::kWrite});
    platform::Result<platform::Descriptor> errors = platform::open_file(
        environment_.path("errors"), {.access = platform::Access::kWrite, .create = true, .truncate = true});
    ASSERT_TRUE(full && errors);
    platform::Command command{.program = build_path("bin/sort"), .arguments = {"data"}};
    command.directory = environment_.root();
    command.output = full->number();
    command.errors = errors->number();
    platform::Result<platform::ExitStatus> status = platform::run(command);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 8);
    EXPECT_EQ(environment_.read("errors"), "Write error.\n");

    // A temporary file is made new: one of that name that is already there stays as it was.
    std::filesystem::create_directories(environment_.path("sorting"));
    // The pipe keeps the child waiting for input. That leaves time to learn its process number and
    // take the name of its first temporary file before any line is sent.
    platform::Result<platform::Pipe> pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    command = {.program = build_path("bin/sort"),
               .arguments = {"-o", "sorted"},
               .variables = {"QRV_SORT=" + environment_.path("sorting")},
               .directory = environment_.root(),
               .input = pipe->read_end.number(),
               .errors = errors->number()};
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(command);
    ASSERT_TRUE(child);
    (void)pipe->read_end.close();
    char name[32];
    // Process 4321 gives "sorting/srt0000004321.aaa". With at most ten digits the name takes 26
    // bytes including the zero, which fits the buffer.
    std::snprintf(name, sizeof name, "sorting/srt%010d.aaa", child->id());
    environment_.write(name, "someone else's");
    // With the signal ignored, writing to a pipe whose reader is gone returns an error instead of
    // ending the test. That result is dropped, as the child is expected to stop early.
    std::signal(SIGPIPE, SIG_IGN);  // it stops reading when it stops
    (void)platform::write_all(pipe->write_end.number(), random_lines(100'000, 4));
    (void)pipe->write_end.close();
    EXPECT_EQ(child->wait().code, 6);
    // Both children write through the same open error file, so this message follows the earlier
    // "Write error." and is looked for as a part.
    EXPECT_THAT(environment_.read("errors"), HasSubstr("Cannot create " + environment_.path(name) + ".\n"));
    EXPECT_EQ(environment_.read(name), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(environment_.path("sorted")));
}

TEST_F(Sort, AnInterruptLeavesTheOutputAndNoTemporaryFiles) {
    std::filesystem::create_directories(environment_.path("sorting"));
    environment_.write("data", "the data before\n");
    platform::Result<platform::Pipe> pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    platform::Command command{.program = build_path("bin/sort"),
                              .arguments = {"-", "-o", "data"},
                              .variables = {"QRV_SORT=" + environment_.path("sorting")},
                              .directory = environment_.root(),
                              .input = pipe->read_end.number()};
    const std::string errors_path = environment_.path("errors");
    platform::Result<platform::Descriptor> errors =
        platform::open_file(errors_path, {.access = platform::Access::kWrite, .create = true, .truncate = true});
    command.errors = errors->number();
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(command);
    ASSERT_TRUE(child);
    (void)pipe->read_end.close();
    // The write end stays open after this, so the child never sees the end of its input and cannot
    // finish before it is interrupted.
    ASSERT_TRUE(platform::write_all(pipe->write_end.number(), random_lines(100'000, 4)));
    // Waiting for a temporary file to appear makes sure that the interrupt comes when there is
    // something to clean up.
    ASSERT_TRUE(eventually([&] { return !std::filesystem::is_empty(environment_.path("sorting")); }));
    child->terminate();
    EXPECT_EQ(child->wait().code, 3);
    EXPECT_EQ(environment_.read("errors"), "The process is aborted.\n");
    EXPECT_EQ(environment_.read("data"), "the data before\n");
    EXPECT_TRUE(std::filesystem::is_empty(environment_.path("sorting")));
}

}  // namespace
}  // namespace tarv::test
