// The trace-log analyser and lister over a log that a runtime and its driver wrote while they worked on tables.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    builder.record(12, 2, [](ByteWriter& out) {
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
    EXPECT_THAT(report.output, testing::Not(HasSubstr("Pid 12")));
    const ProgramResult html = run("pirok", {"-log", environment_->path("made.log"), "-top", "2"}, "made.html");
    EXPECT_THAT(html.output, HasSubstr("2 out of 4 queries reported."));

    // Processes come parents first, or under -oid by host and pid; -ip alone shows no host, with -host the address.
    const auto pid_order = [](const std::string& output) {
        return output.find("\nPid 9\n") < output.find("\nPid 10\n");
    };
    EXPECT_FALSE(pid_order(report.output));
    const ProgramResult on_id =
        run("pirok", {"-log", environment_->path("made.log"), "-nohtml", "-oid", "-ip"}, "made_oid.txt");
    EXPECT_TRUE(pid_order(on_id.output));
    EXPECT_THAT(on_id.output, testing::Not(HasSubstr("127.0.0.1")));
    EXPECT_THAT(on_id.output, testing::Not(HasSubstr("Processes ordered by")));
    const ProgramResult address =
        run("pirok", {"-log", environment_->path("made.log"), "-oid", "-ip", "-host"}, "made_ip.html");
    EXPECT_THAT(address.output, HasSubstr("<H2>Processes ordered by Host/Pid</H2><BR>"));
    EXPECT_THAT(address.output, HasSubstr("Child processes:    <A HREF=\"#P.9.16777343\">127.0.0.1:Pid 9</A>"));

    // A query with a parse time shows its statistics block, whose headings stand over their columns.
    LogBuilder parsed;
    parsed.query(11, 7, "select y", 0).record(11, 4, [](ByteWriter& out) {
        out.write<uint16_t>(8);
        out.zeros(2);
        out.write<int32_t>(7);
        const uint32_t figures[14] = {1500, 3, 6000, 1000, 4000, 0, 0, 0, 0, 2, 300, 100, 200, 250};
        for (const uint32_t figure : figures) out.write<uint32_t>(figure);
    });
    environment_->write("parsed.log", parsed.log());
    const ProgramResult statistics = run("pirok", {"-log", environment_->path("parsed.log"), "-nohtml"}, "parsed.txt");
    EXPECT_THAT(statistics.output,
                HasSubstr("\n             count     total     first       max           avg avg w/o max\n"
                          "    ------  ------    ------    ------    ------        ------ -----------\n"
                          "    parse             0.0015\n"
                          "    exec         3    0.0060    0.0010    0.0040  ->    0.0020    0.0010\n"
                          "    fetch        0    0.0000\n"
                          "    break        2    0.0003    0.0001    0.0002  ->    0.0001    0.0001\n"
                          "    close             0.0003\n"));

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
        .record(-16, 4, operation(5, 8))      // a process id above the largest signed one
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
    EXPECT_THAT(listing.output, HasSubstr(":pid 4294967280:         :SQL :close:qid 8\n")) << "read unsigned";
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

/// One record of each kind and subtype, its fields at the offsets of the log's layout, and the line the lister
/// prints for it: the time where the layout puts one (in the writer's byte order where it stores it so), and the
/// fields in their order and forms.
TEST_F(TraceLogTools, TheListingGivesEveryKindOfRecordWithItsFields) {
    constexpr uint32_t kSeconds = 1'700'000'000;  // November 2023, in every time zone
    struct Proper {
        std::string bytes;
        Proper& be16(uint16_t value) { return ByteWriter(bytes).write<uint16_t>(value), *this; }
        Proper& be32(uint32_t value) { return ByteWriter(bytes).write<uint32_t>(value), *this; }
        Proper& native16(uint16_t value) { return raw({reinterpret_cast<const char*>(&value), 2}); }
        Proper& native32(uint32_t value) { return raw({reinterpret_cast<const char*>(&value), 4}); }
        Proper& time() { return be32(kSeconds).be32(0); }
        Proper& native_time() { return native32(kSeconds).native32(0); }
        Proper& raw(std::string_view more) { return bytes.append(more), *this; }
        Proper& text(std::string_view text) { return bytes.append(text).push_back('\0'), *this; }
    };
    const auto start = [](uint16_t subtype) { return Proper().be16(subtype).be16(0); };
    const std::string driver_host("\x0a\0\0\x03", 4);
    struct Case {
        uint16_t type;
        Proper proper;
        bool timed;
        std::string fields;
    };
    Case cases[] = {
        {0, start(0).be16(6).be16(0).time().text("alice").text("work"), true,
         "PROC:start:user alice:prog work ->exit "},
        {0, start(1).time(), true, "PROC:exit:"},
        {0, start(2).raw(driver_host).be32(77), false, "PROC:ppid:10.0.0.3:pid 77"},
        {0, Proper().be16(3).native16(3).text("xx").text("all 0x7fff"), false, "PROC:state:state all 0x7fff"},
        {0, Proper().be16(3).native16(0).text(""), false, "PROC:state:state off"},
        {0, start(4).native_time().native16(2).text("-").text("hello"), true, "PROC:text:text hello"},
        {0, start(5), false, "PROC:----:Unknown type 5"},
        {1, start(0).time().be32(6).be16(0).be16(5).text("main").text("loc1"), true,
         "SESS:start:sid 6:name main:loc loc1"},
        {1, start(1).time().be32(6).be16(0).be16(0).text(""), true, "SESS:reuse:sid 6:name not_set:loc not_set"},
        {1, start(2).time().be32(6), true, "SESS:stop:sid 6"},
        {1, start(3).native_time().be32(6).raw(driver_host).be32(88).be32(4), true,
         "SESS:qdm_start:sid 6:10.0.0.3:dbs pid 88:dbs sid 4"},
        {1, start(4).native_time().be32(6).raw(driver_host).be32(88).be32(4), true,
         "SESS:qdm_stop:sid 6:10.0.0.3:dbs pid 88:dbs sid 4"},
        {1, start(5).time().be32(4), true, "SESS:dbs_start:dbs sid 4"},
        {1, start(6).time().be32(4), true, "SESS:dbs_reuse:dbs sid 4"},
        {1, start(7).time().be32(4), true, "SESS:dbs_stop:dbs sid 4"},
        {1, start(8), false, "SESS:----:Unknown type 8"},
        {2, start(0).time().be32(55).be32(6).be16(0).be16(0).be32(3).text("r.c"), true,
         "RETR:set:vekta pid 55:retry point 3:sid 6:loc r.c"},
        {2, start(1).time().be32(55).be16(0).be16(0).be32(3).text(""), true,
         "RETR:jump:vekta pid 55:retry point 3:loc not_set"},
        {2, start(2), false, "RETR:----:Unknown type 2"},
        {3, start(0).time().be32(6).be16(0).text("t.c"), true, "TRAN:commit:sid 6:loc t.c"},
        {3, start(1).time().be32(6).be16(0).text("t.c"), true, "TRAN:abort:sid 6:loc t.c"},
        {3, start(2).be32(6), false, "TRAN:commit failed:sid 6"},
        {3, start(3).time().be32(6).raw(driver_host).be32(88).be32(4), true,
         "TRAN:qdm_commit:sid 6:10.0.0.3:dbs pid 88:dbs sid 4"},
        {3, start(4).time().be32(6).raw(driver_host).be32(88).be32(4), true,
         "TRAN:qdm_abort:sid 6:10.0.0.3:dbs pid 88:dbs sid 4"},
        {3, start(5).time().be32(4), true, "TRAN:dbs_commit:dbs sid 4"},
        {3, start(6).time().be32(4), true, "TRAN:dbs_abort:dbs sid 4"},
        {3, start(7), false, "TRAN:----:Unknown type 7"},
        {4, start(0).be32(9).be32(6).be16(0).be16(4).text("q.c").text("select 1"), false,
         "SQL :info:qid 9:sid 6:loc q.c:\nselect 1"},
        {4, start(0).be32(9).be32(6).be16(0).be16(0).text(""), false, "SQL :info:qid 9:sid 6:loc :"},
        {4, start(1).time().be32(9), true, "SQL :parse:qid 9"},
        {4, start(2).time().be32(9), true, "SQL :exec:qid 9"},
        {4, start(3).time().be32(9), true, "SQL :fetch:qid 9"},
        {4, start(4).time().be32(9), true, "SQL :break:qid 9"},
        {4, start(5).time().be32(9), true, "SQL :close:qid 9"},
        {4, start(9).time().be32(9), true, "SQL :retry:qid 9"},
        {4, start(10).be32(9).be32(12), false, "SQL :netid:nqid 12:qid 9"},
        {4, start(100).be32(12).be32(3).be32(4).be16(0).text("SELECT 1"), false,
         "SQL :dbs_info:dbs_qid 3 :nqid 12:dbs sid 4:\nSELECT 1"},
        {4, start(101).time().be32(3), true, "SQL :dbs_parse:dbs_qid 3"},
        {4, start(102).time().be32(3), true, "SQL :dbs_exec:dbs_qid 3"},
        {4, start(103).time().be32(3), true, "SQL :dbs_fetch:dbs_qid 3"},
        {4, start(104).time().be32(3), true, "SQL :dbs_break:dbs_qid 3"},
        {4, start(105).time().be32(3), true, "SQL :dbs_close:dbs_qid 3"},
        {4, start(208).be32(9).be32(2).native32(1'500'000).native32(500'000).native32(1'000'000), false,
         "SQL :db_calls:qid 9:#db_calls 2:total    1.5000:first    0.5000:max    1.0000"},
        {4, start(6), false, "SQL :----:Unknown type 6"},
    };
    LogBuilder builder;
    for (const Case& c : cases) {
        builder.record(30, c.type, [&](ByteWriter& out) { out.bytes(c.proper.bytes); });
    }
    environment_->write("kinds.log", builder.log());
    const ProgramResult listing =
        run("lesk", {"-log", environment_->path("kinds.log"), "-nohtml", "-rs", kSeparator}, "kinds.txt");
    ASSERT_EQ(listing.status, 0) << listing.errors;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = listing.output.find(kSeparator, at)) != std::string::npos;
         at = end + std::strlen(kSeparator)) {
        lines.push_back(listing.output.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), std::size(cases)) << listing.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& line = lines[i];
        const std::string head = ":127.0.0.1:pid    30:         :";
        EXPECT_THAT(line, testing::EndsWith(head + cases[i].fields)) << i;
        const std::string time = line.substr(0, line.find(':'));
        if (cases[i].timed) {
            EXPECT_THAT(time, testing::StartsWith("2023/11/1")) << cases[i].fields;
        } else {
            EXPECT_THAT(time, testing::MatchesRegex(" *")) << cases[i].fields;
        }
    }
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
