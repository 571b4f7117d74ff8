// The trace-log analyser and lister over a log that a runtime and its driver wrote while they worked on tables.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

#include "env/trace/trace_reader.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

// The classic query processor writes the aggregates of each query when it closes it, which it does below version 7.3
// of the development tools, in the classic dialect.
constexpr std::string_view kWork = R"(#pragma language sql switch 5
table ttccom001
function main() {
    long i
    db.create.table(ttccom001)
    for i = 1 to 30
        tccom001.cuno = "C" & str$(i)
        tccom001.name = "customer " & str$(i)
        db.insert(ttccom001)
    endfor
    commit.transaction()
    for i = 1 to 3
        select tccom001.cuno, tccom001.name from tccom001
        where tccom001.cuno > "C2"
        order by tccom001.cuno
        selectdo
        endselect
    endfor
    select tccom001.name from tccom001 where tccom001.cuno = "C7"
    selectdo
    endselect
    commit.transaction()
    vek.mesg$("done")
})";

constexpr const char* kSeparator = "|RS|\n";

class TraceLogTools : public testing::Test {
protected:
    static void SetUpTestSuite() {
        environment_ = new Environment;
        environment_->use_tools("da7.1_z");
        install_sample_dictionary(*environment_);
        add_reference_counters(*environment_);
        install_program(*environment_, "work", kWork);
        setenv("BLAT", "all 0x7fff", 1);
        setenv("BLATLOG", environment_->path("trace.log").c_str(), 1);
        const ProgramResult run = run_runtime(*environment_, {"./work"});
        unsetenv("BLAT");
        unsetenv("BLATLOG");
        ASSERT_EQ(run.output, "done\n") << run.errors;
    }
    static void TearDownTestSuite() { delete std::exchange(environment_, nullptr); }

    static ProgramResult run(std::string_view program, std::vector<std::string> arguments, const std::string& output) {
        const ProgramResult result = environment_->run(program, std::move(arguments));
        environment_->write(output, result.output);
        return result;
    }
    static std::string log() { return environment_->path("trace.log"); }

    static Environment* environment_;
};

Environment* TraceLogTools::environment_ = nullptr;

TEST_F(TraceLogTools, ReportAndListingAgreeWithTheRecords) {
    const ProgramResult report = run("pirok", {"-log", log(), "-top", "1000"}, "report.html");
    ASSERT_EQ(report.status, 0) << report.errors;
    EXPECT_THAT(report.output, HasSubstr("<TITLE>\npirok output\n</TITLE>"));
    EXPECT_THAT(report.output, HasSubstr("Native RDBMS SQL"));
    const ProgramResult text = run("pirok", {"-log", log(), "-top", "1000", "-nohtml"}, "report.txt");
    ASSERT_EQ(text.status, 0) << text.errors;
    const ProgramResult listing = run("lesk", {"-log", log(), "-nohtml", "-rs", kSeparator}, "listing.txt");
    ASSERT_EQ(listing.status, 0) << listing.errors;

    const std::string command = "python3 " + source_path("tests/programs/pirok/trace_check.py") + " " + log() + " " +
                                environment_->path("report.html") + " " + environment_->path("report.txt") + " " +
                                environment_->path("listing.txt") + " '|RS|'";
    FILE* check = popen(command.c_str(), "r");
    ASSERT_NE(check, nullptr);
    std::string verdict;
    for (char buffer[4096]; const size_t got = std::fread(buffer, 1, sizeof buffer, check);)
        verdict.append(buffer, got);
    EXPECT_EQ(pclose(check), 0);
    EXPECT_EQ(verdict, "ok\n");
}

TEST_F(TraceLogTools, ACutOrDamagedLogGivesItsErrorAndWhatWasRead) {
    const std::string whole = environment_->read("trace.log");
    // The offsets of the records, from their headers.
    std::vector<size_t> starts;
    for (size_t at = 0; at + kTraceHeaderSize <= whole.size();
         at += kTraceHeaderSize + load_big_endian<uint16_t>(&whole[at + 10])) {
        starts.push_back(at);
    }
    ASSERT_GT(starts.size(), 10u);
    std::string damaged = whole;
    damaged[starts[5] + 10] = damaged[starts[5] + 11] = '\xff';
    const std::tuple<std::string, std::string, size_t> cases[] = {
        {whole.substr(0, starts[7] + 5), "the trace log ends inside a record header at byte", 7},
        {whole.substr(0, starts[7] + kTraceHeaderSize + 1), "the trace log ends inside a record at byte", 7},
        {damaged, "a record has a damaged length at byte", 5},
    };
    for (const auto& [contents, error, complete] : cases) {
        environment_->write("cut.log", contents);
        const ProgramResult listing =
            run("lesk", {"-log", environment_->path("cut.log"), "-nohtml", "-rs", kSeparator}, "cut.txt");
        EXPECT_EQ(listing.status, 1);
        EXPECT_EQ(listing.errors, formatted("lesk: %s %zu; %zu records were read before it\n", error.c_str(),
                                            starts[complete], complete));
        size_t lines = 0;
        for (size_t at = 0; (at = listing.output.find("|RS|", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, complete) << error;

        const ProgramResult report = run("pirok", {"-log", environment_->path("cut.log")}, "cut.html");
        EXPECT_EQ(report.status, 1);
        EXPECT_THAT(report.errors, HasSubstr(error));
        EXPECT_THAT(report.output, HasSubstr("Pid "));
        EXPECT_THAT(report.output, testing::EndsWith("</PRE></TT></BODY></HTML>\n"));
    }
}

/// Builds a log record by record.
class LogBuilder {
public:
    LogBuilder& record(int32_t pid, uint16_t type, const std::function<void(ByteWriter&)>& fill,
                       std::optional<uint32_t> duration = {}) {
        std::string data;
        ByteWriter out(data);
        if (duration) {
            out.write<uint16_t>(0x7fff);
            out.zeros(2);
            out.write<uint32_t>(*duration);
        }
        fill(out);
        ByteWriter header(log_);
        header.bytes(std::string_view("\x7f\0\0\1", 4));
        header.write<int32_t>(pid);
        header.write<uint16_t>(type);
        header.write<uint16_t>(static_cast<uint16_t>(data.size()));
        log_ += data;
        return *this;
    }
    /// A query's text and its aggregate, with `total` in its exec figures.
    LogBuilder& query(int32_t pid, int32_t qid, const std::string& text, uint32_t total) {
        record(pid, 4, [&](ByteWriter& out) {
            out.write<uint16_t>(0);
            out.zeros(2);
            out.write<int32_t>(qid);
            out.write<int32_t>(1);
            out.write<uint16_t>(0);
            out.write<uint16_t>(1);
            out.c_string("");
            out.c_string(text);
        });
        return record(pid, 4, [&](ByteWriter& out) {
            out.write<uint16_t>(8);
            out.zeros(2);
            out.write<int32_t>(qid);
            const uint32_t figures[14] = {0, 2, total, total / 2, total / 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
            for (const uint32_t figure : figures) out.write<uint32_t>(figure);
        });
    }
    LogBuilder& session(int32_t pid, uint16_t subtype, int32_t sid, uint32_t seconds) {
        return record(pid, 1, [&](ByteWriter& out) {
            out.write<uint16_t>(subtype);
            out.zeros(2);
            out.write<uint32_t>(seconds);
            out.write<uint32_t>(0);
            out.write<int32_t>(sid);
            out.write<uint16_t>(0);
            out.write<uint16_t>(3);
            out.c_string("ab");
            out.c_string("loc");
        });
    }
    const std::string& log() const { return log_; }

private:
    std::string log_;
};

TEST_F(TraceLogTools, TheReportFollowsTheRulesOfItsFigures) {
    LogBuilder builder;
    builder.session(9, 0, 4, 100).session(9, 1, 4, 200).session(9, 1, 4, 300);
    for (int32_t qid = 1; qid <= 4; ++qid)
        builder.query(9, qid, " select\n  " + std::to_string(qid) + "   x", 1000 * qid);
    // Database calls rank query 1 first; a retry point counts for nothing.
    builder.record(9, 4, [](ByteWriter& out) {
        out.write<uint16_t>(208);
        out.zeros(2);
        out.write<int32_t>(1);
        out.write<int32_t>(3);
        const uint32_t native[] = {9000000, 1, 2};
        out.bytes(std::string_view(reinterpret_cast<const char*>(native), sizeof native));
    });
    builder.record(9, 2, [](ByteWriter& out) {
        out.write<uint16_t>(0);
        out.zeros(26);
    });
    // Two processes that name each other as parents: the first one read holds.
    for (const auto& [child, parent] : {std::pair(9, 10), std::pair(10, 9)}) {
        builder.record(child, 0, [parent = parent](ByteWriter& out) {
            out.write<uint16_t>(2);
            out.zeros(2);
            out.bytes(std::string_view("\x7f\0\0\1", 4));
            out.write<int32_t>(parent);
        });
    }
    environment_->write("made.log", builder.log());
    const ProgramResult report =
        run("pirok", {"-log", environment_->path("made.log"), "-nohtml", "-top", "2"}, "made.txt");
    ASSERT_EQ(report.status, 0) << report.errors;
    EXPECT_THAT(report.output, HasSubstr("   1    9.00000       2       1 select 1 x"));
    EXPECT_THAT(report.output, HasSubstr("   4    0.00400       2       1 select 4 x"));
    EXPECT_THAT(report.output, HasSubstr(" ***    0.00500       4       2 \n"));
    EXPECT_THAT(report.output, testing::Not(HasSubstr("out of")));
    for (const char* generation : {"Sid 4(1)", "Sid 4(2)", "Sid 4(3)"})
        EXPECT_THAT(report.output, HasSubstr(generation));
    EXPECT_THAT(report.output, HasSubstr("   DB-calls         3\n"));
    EXPECT_THAT(report.output,
                HasSubstr("Pid 10\nProgram             --\nUser                --\nStart:Stop          --:--\n"
                          "Child processes:    Pid 9\n"));
    EXPECT_THAT(report.output, testing::Not(HasSubstr("Child processes:    Pid 10")));
    const ProgramResult html = run("pirok", {"-log", environment_->path("made.log"), "-top", "2"}, "made.html");
    EXPECT_THAT(html.output, HasSubstr("2 out of 4 queries reported."));

    const ProgramResult empty = environment_->run("pirok", {"-nohtml"}, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.output,
              "Queries ordered by total elapsed timeQueries ordered by maximum elapsed timeTarvSQL queries grouped by "
              "text\nRDBMS queries grouped by text\n\nQuery Groups\n");
}

TEST_F(TraceLogTools, TheListingFiltersDumpsAndNamesWhatItDoesNotKnow) {
    LogBuilder builder;
    const auto operation = [](uint16_t subtype, int32_t qid) {
        return [=](ByteWriter& out) {
            out.write<uint16_t>(subtype);
            out.zeros(2);
            out.write<uint32_t>(100);
            out.write<uint32_t>(0);
            out.write<int32_t>(qid);
        };
    };
    builder
        .record(9, 4, operation(2, 1), 1500)  // below the threshold: left out
        .record(9, 4, operation(3, 2), 2500)  // at or above it: listed
        .record(9, 4, operation(4, 3), 0)     // duration 0: always listed
        .record(9, 4, operation(5, 4))        // no duration: always listed
        .record(9, 4, operation(77, 5))       // a query subtype nobody knows
        .record(
            9, 7, [](ByteWriter& out) { out.bytes("abcdef"); }, 0)
        .record(9, 1, [](ByteWriter& out) {  // a session start whose name and location are empty
            out.write<uint16_t>(0);
            out.zeros(10);
            out.write<int32_t>(6);
            out.write<uint16_t>(0);
            out.write<uint16_t>(0);
            out.c_string("");
        });
    environment_->write("listed.log", builder.log());
    const ProgramResult listing =
        run("lesk", {"-log", environment_->path("listed.log"), "-nohtml", "-th", "2"}, "listed.txt");
    ASSERT_EQ(listing.status, 0) << listing.errors;
    EXPECT_THAT(listing.output, testing::Not(HasSubstr("qid 1")));
    for (const char* line : {":   0.0025:SQL :fetch:qid 2\n", ":   0.0000:SQL :break:qid 3\n",
                             ":         :SQL :close:qid 4\n", ":SQL :----:Unknown type 77\n"}) {
        EXPECT_THAT(listing.output, HasSubstr(line));
    }
    EXPECT_THAT(listing.output, HasSubstr(":SESS:start:sid 6:name not_set:loc not_set\n"));
    // The duration prefix is stepped over before the length is given.
    EXPECT_THAT(listing.output, HasSubstr(":   0.0000:----:Unknown data: Type = 7, len = 6n\n"));

    const ProgramResult dumps =
        run("lesk", {"-log", environment_->path("listed.log"), "-nohtml", "-cdump", "-xdump"}, "dumps.txt");
    EXPECT_THAT(dumps.output, HasSubstr("\n\t6162 6364  6566 \n\t a b  c d   e f \n"));

    // A driver query's nqid links to the 4GL query of the parent that its ppid record names, once there is one.
    const auto driver_info = [](ByteWriter& out) {
        out.write<uint16_t>(100);
        out.zeros(2);
        out.write<int32_t>(7);
        out.write<int32_t>(3);
        out.write<int32_t>(2);
        out.write<uint16_t>(0);
        out.c_string("select 1");
    };
    LogBuilder driver;
    driver.record(20, 4, driver_info).record(20, 0, [](ByteWriter& out) {
        out.write<uint16_t>(2);
        out.zeros(2);
        out.bytes(std::string_view("\x7f\0\0\1", 4));
        out.write<int32_t>(10);
    });
    driver.record(20, 4, driver_info);
    environment_->write("driver.log", driver.log());
    const ProgramResult html = run("lesk", {"-log", environment_->path("driver.log")}, "driver.html");
    ASSERT_EQ(html.status, 0) << html.errors;
    const size_t first = html.output.find("<A HREF=\"#Qn.0.0.7\">nqid 7</A>");
    const size_t second = html.output.find("<A HREF=\"#Qn.10.16777343.7\">nqid 7</A>");
    ASSERT_NE(first, std::string::npos) << html.output;
    ASSERT_NE(second, std::string::npos) << html.output;
    EXPECT_LT(first, second);
    EXPECT_THAT(html.output, HasSubstr("<TITLE>\nlesk output\n</TITLE>"));
}

TEST_F(TraceLogTools, OptionsAreCheckedAndExplained) {
    const ProgramResult unknown = environment_->run("pirok", {"-nosuch"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_THAT(unknown.errors, HasSubstr("Unknown argument: -nosuch"));
    EXPECT_THAT(unknown.errors,
                HasSubstr("Usage:\n\t -u -U -v -V -help\n\t -log <str> -top <n> -query_len <n> -line_len <n>"));
    const ProgramResult missing = environment_->run("lesk", {"-th"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.errors, HasSubstr("Argument expected after '-th'"));
    const ProgramResult help = environment_->run("lesk", {"-help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.errors, HasSubstr(" -proc          Filter process related data\n\t\t== 0\tlog type disabled\n"));
    const ProgramResult no_sql = run("lesk", {"-log", log(), "-nohtml", "-sql", "0"}, "no_sql.txt");
    EXPECT_EQ(no_sql.status, 0);
    EXPECT_THAT(no_sql.output, testing::Not(HasSubstr(":SQL :")));
    EXPECT_THAT(no_sql.output, HasSubstr(":SESS:qdm_start:sid 1:127.0.0.1:dbs pid "));
}

}  // namespace
}  // namespace tarv::test
