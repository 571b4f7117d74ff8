// Profiles of whole programs, read back with an HTML parser and set beside those of cProfile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string_view>

#include "support/environment.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

/// The benchmarks are sized for timing. Profiled under the sanitizers on a busy machine, one run of either took more
/// than the two minutes that a program is given. With a tenth of the work, heapsort still sifts 44,999 times and swaps
/// 420,131 times, and in calls, square is called 600,000 times.
struct Resized {
    std::string_view file;
    std::string_view from;
    std::string_view to;
};
// Both rows of a program must shrink it alike, since its counts are compared with those of its
// twin. Python's range leaves out its end, so range(1, 300001) takes the same 300,000 turns as
// "for i = 1 to 300000".
constexpr Resized kTestSizes[] = {
    {"heapsort.src", "#define COUNT 300000", "#define COUNT 30000"},
    {"heapsort.py", "COUNT = 300000", "COUNT = 30000"},
    {"calls.src", "for i = 1 to 3000000", "for i = 1 to 300000"},
    {"calls.py", "range(1, 3000001)", "range(1, 300001)"},
};

// Most of the tests follow one path: install a program, point the runtime at a folder through the
// environment variables, run it, and let the checker read what lies in the folder.
class Profiles : public testing::Test {
protected:
    /// Runs the program of bench/vm/programs profiled, and gives the folder of its reports.
    /// With `all_graphs`, the program first asks for the call graphs whose arcs are not merged too.
    std::string profile(const std::string& name, std::vector<std::string> options = {}, bool all_graphs = false) {
        // Counted up so that a test may profile the same program twice and compare the two
        // folders: the first call gives prof1, the next prof2.
        const std::string folder = report_folder("prof" + std::to_string(++runs));
        std::string source = program_text(name + ".src");
        if (all_graphs) {
            // The position is the start of the first empty line after the heading of main, which
            // ends its declarations, so the statement becomes the first one of the body. A program
            // without that empty line gives npos, and npos + 1 is 0: the statement would land at
            // the top of the source.
            const size_t body = source.find("\n\n", source.find("function main()")) + 1;
            source.insert(body, "    set.profile.mode(1, \"1\", \"\", \"" + folder + "\", 1, 0)\n");
        }
        install_program(environment, name, source);
        // The options have to stand before the program on the command line, so the name is added
        // last.
        options.push_back("./" + name);
        const ProgramResult result = run_runtime(environment, options);
        // An ASSERT can't be used here, because it returns without a value and this method gives a
        // string. After a failure the caller still gets the folder, and its checks fail as well.
        EXPECT_EQ(result.status, 0) << result.errors;
        return folder;
    }

    /// A new folder of the environment, which the reports of every process that runs from now on go into.
    std::string report_folder(const std::string& name) {
        // The variables are set in the test's own process with overwriting, so a second call moves
        // the reports of later runs to the new folder. An existing folder is kept with what it
        // holds.
        const std::string folder = environment.path(name);
        std::filesystem::create_directories(folder);
        ::setenv("PROFILE_ALL", "1", 1);
        ::setenv("PROF_DIR", folder.c_str(), 1);
        return folder;
    }

    /// A program of bench/vm/programs, or its Python twin, at the size of the tests.
    static std::string program_text(std::string_view file) {
        const std::string text = read_file(source_path("bench/vm/programs/" + std::string(file)));
        // Looked up by the full file name, so a source and its twin have a row each. A file
        // without a row is given unchanged.
        const auto resized = std::ranges::find(kTestSizes, file, &Resized::file);
        if (resized == std::end(kTestSizes)) return text;
        // Without this check, an edit of the benchmark's line would go unnoticed: nothing would be
        // replaced, and the program would run at its full size.
        EXPECT_NE(text.find(resized->from), std::string::npos) << file << " has no " << resized->from;
        return replace_all(text, resized->from, resized->to);
    }

    /// The Python twin of the program as it runs here.
    std::string twin(const std::string& name) {
        // Written anew from program_text rather than run from the source tree, so that it has the
        // reduced size of the profiled program.
        const std::string path = environment.path(name + ".py");
        write_file(path, program_text(name + ".py"));
        return path;
    }

    /// What the checker says of the reports: "ok", or the faults that it found.
    static std::string check(const std::vector<std::string>& arguments) {
        // The first argument is the word of the check, such as "links" or "shows", and what
        // follows depends on it. The exit status isn't used: an error of the interpreter itself
        // ends up in the text given back, which then differs from "ok\n" and shows in the failed
        // expectation.
        platform::Command command{.program = "python3"};
        command.arguments = {source_path("tests/debug/profiler/check_report.py")};
        command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
        const ProgramResult result = run_program(command);
        return result.output + result.errors;
    }

    // The framework makes a new fixture for each test, so installed programs and folders aren't
    // shared, and several tests can use the plain folder name "prof".
    Environment environment;
    int runs = 0;
};

// The default run is compared with the Python twin, and then with a second run under -dbgcpu. The
// twin isn't run against the second one, as "same" already ties that to the first.
TEST_F(Profiles, CountCallsAsCProfileDoesInEitherLoop) {
    for (const std::string name : {"heapsort", "calls"}) {
        const std::string fast = profile(name);
        EXPECT_EQ(check({"links", fast}), "ok\n") << name;
        EXPECT_EQ(check({"counts", fast, twin(name)}), "ok\n") << name;
        const std::string checked = profile(name, {"-dbgcpu"});
        EXPECT_EQ(check({"same", fast, checked}), "ok\n") << name;
    }
}

TEST_F(Profiles, KeepTheArcsOfEachCallSiteApartUnlessMerged) {
    // The loop takes 300,000 turns and square is called 600,000 times, so two call sites in
    // distance account for 300,000 calls each. Merged, they would be one arc of 600,000.
    EXPECT_EQ(check({"arcs", profile("calls", {}, true), "distance", "square", "600000", "300000,300000"}), "ok\n");
}

// Asking for 6 first takes the second message, and the next receive takes the one of type 5 that
// is left. The mailbox is empty at the last receive, which passes 0 where the others pass 1.
TEST_F(Profiles, TimeTheSendsAndReceivesOfPostBoxesAsWaitsOfMessageQueues) {
    install_program(environment, "postal", R"(
        function main()
        {
            long mailbox
            string text(20)
            mailbox = open.message(7, "", 1)
            send.message(mailbox, 5, "five")
            send.message(mailbox, 6, "six")
            recv.message(mailbox, 6, 1, text)
            recv.message(mailbox, 0, 1, text)
            recv.message(mailbox, 0, 0, text)
            close.message(mailbox)
        })");
    const std::string folder = report_folder("prof");
    const ProgramResult result = run_runtime(environment, {"./postal"});
    // Stops the test here, as reading the reports of a failed run would only bury the cause. The
    // output is joined to the message because the program may have written its error there.
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(check({"links", folder}), "ok\n");
    // After the folder come the program, one of its functions and the count of its calls; the
    // remaining arguments are texts that the report has to contain.
    EXPECT_EQ(check({"shows", folder, "postal", "main", "1", "3GL socket/mail/message queues", "message.send",
                     "message.receive"}),
              "ok\n");
}

TEST_F(Profiles, ChargeEachWaitForAnotherProcessToItsSpecialAndLinkItsReport) {
    install_program(environment, "helper", R"(
        function main()
        {
            send.bucket(parent, "bucket text")
        })");
    install_program(environment, "napper", R"(
        function main()
        {
            reactivate(parent)
        })");
    install_program(environment, "quick", R"(
        function main()
        {
            exit("done")
        })");
    // Four kinds of wait, each ended by another process: helper sends the bucket, quick ends by
    // itself, once activated and once zoomed to, and napper reactivates its parent. The order of
    // the statements fixes the process numbers in the labels below: helper is 3, the first quick 4
    // and the second 5.
    install_program(environment, "waits", R"(
        function main()
        {
            long sender
            string text(20)
            activate("./helper")
            text = receive.bucket$(sender)
            wait.and.activate("./quick")
            text = zoom.to$("./quick", 0, "", "", 0)
            activate("./napper")
            sleep(pid)
        })");
    const std::string folder = report_folder("prof");
    const ProgramResult result = run_runtime(environment, {"./waits"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(check({"links", folder}), "ok\n");
    // A label shows the key from its fourth character; the zoom shows the name as it was given.
    EXPECT_EQ(check({"shows", folder, "waits", "main", "1", "3GL Interprocess communications", "ket(helper 3 )",
                     "3GL Process zoom", "m.to(./quick 5 )", "3GL Process sleeps", "wait.and.activate(quick 4 )",
                     "raw:<I> sleep</I>"}),
              "ok\n");
}

// Every worker calls pace three times. If a later one went on with the record of an earlier one,
// its report would show 6 calls or more instead of 3.
TEST_F(Profiles, OfProcessesThatRunOneAfterAnotherAreEachTheirOwn) {
    // Each worker's record may take the place that the one before left.
    install_program(environment, "worker", R"(
        long paces

        function pace()
        {
            paces = paces + 1
        }

        function main()
        {
            pace()
            pace()
            pace()
        })");
    // The starter waits for each worker to end before it starts the next, so that a place is free
    // to be taken again.
    install_program(environment, "starter", R"(
        function main()
        {
            long turn
            for turn = 1 to 4
                wait.and.activate("./worker")
            endfor
        })");
    const std::string folder = report_folder("prof");
    const ProgramResult result = run_runtime(environment, {"./starter"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(check({"shows", folder, "worker", "pace", "3"}), "ok\n");
    // The system page, and the reports of the starter and its four workers.
    EXPECT_EQ(std::ranges::distance(std::filesystem::directory_iterator(folder)), 1 + 5);
}

// The nested call makes two calls of twice from one statement. The handle is never bound to a
// table, so the insert has none to be charged to, and the report says "unknown!" in its place.
TEST_F(Profiles, TraceTheSumsOfTheirTotalsAndChargeARowActionOnNoTableToNone) {
    install_program(environment, "sums", R"(
        function long twice(long a)
        {
            return(a * 2)
        }

        function main()
        {
            long handle
            twice(twice(1))
            db.insert(handle, 0)
        })");
    const std::string folder = report_folder("prof");
    const ProgramResult result = run_runtime(environment, {"-tracelevel", "5", "./sums"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    // Matched to the character, including the double space after "for" and the padding after
    // tot_self. They cover the function's own time and its descendants' time, summed from the side
    // of the parents and from that of the children.
    for (const std::string text : {"for  add twice to totals\n", "for collect_prof_totals for tot_self   PROF twice\n",
                                   "for collect_prof_totals for tot_desc_p PROF twice\n",
                                   "for collect_prof_totals for tot_desc_c PROF main from twice\n"}) {
        EXPECT_NE(result.errors.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(check({"links", folder}), "ok\n");
    EXPECT_EQ(check({"shows", folder, "sums", "twice", "2", " unknown!"}), "ok\n");
}

// With level starting at 0, descend runs at levels 1, 2 and 3 and then stops, which makes three
// activations. Setting level back to 0 gives the second call three more. Without that, the second
// call would raise it to 4 and return at once, for a total of four.
TEST_F(Profiles, ChargeEachDepthOfARecursiveFunctionToARecordOfItsOwn) {
    // A function without arguments and locals may call itself; each nested activation has a depth record.
    install_program(environment, "nested", R"(
        long level

        function descend()
        {
            level = level + 1
            if level < 3 then
                descend()
            endif
        }

        function main()
        {
            descend()
            level = 0
            descend()
        })");
    const std::string folder = report_folder("prof");
    // Trace level 5 makes the runtime write its sums to the error output, where they are searched
    // for below.
    const ProgramResult result = run_runtime(environment, {"-tracelevel", "5", "./nested"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(check({"links", folder}), "ok\n");
    // The outer activations are the main record's, each nested one is its depth's; the flat profile counts all six.
    EXPECT_EQ(check({"shows", folder, "nested", "descend", "6", "descend [depth 2]", "descend [depth 3]"}), "ok\n");
    // The sums of an ending activation are traced as they add: into the arc, the record, then its parent.
    for (const std::string text : {"sum_prof_parent: arc descend [depth 3] -> descend [depth 2]\n",
                                   "sum_prof_parent: arc descend [depth 1] -> main [depth 1]\n",
                                   "for ARC  tot_self  descend main from PROF cur_self descend\n",
                                   "update parent main [depth 1] desc of  descend [depth 1]\n",
                                   "for PROF cur_desc main from PROF cur_self descend\n",
                                   "for PROF cur_desc main from PROF cur_desc descend\n"}) {
        EXPECT_NE(result.errors.find(text), std::string::npos) << text;
    }
}

// The exit happens three frames deep, in inner below outer below main, and none of the three gets
// to return.
TEST_F(Profiles, CloseTheFramesOfAProcessThatEndsInACallOnce) {
    install_program(environment, "ending", R"(
        function inner()
        {
            exit()
        }

        function outer()
        {
            inner()
        }

        function main()
        {
            outer()
        })");
    const std::string folder = report_folder("prof");
    const ProgramResult result = run_runtime(environment, {"-dbgflow", "./ending"});
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    // Counts the matches by searching again from one character past the last one.
    const auto count = [&](std::string_view text) {
        size_t found = 0;
        for (size_t at = result.errors.find(text); at != std::string::npos; at = result.errors.find(text, at + 1))
            ++found;
        return found;
    };
    // One line for each of inner, outer and main, closed by the end of the process, and none for a
    // return. A frame closed twice would give a fourth line or one of the other kind.
    EXPECT_EQ(count("Flow:P<<-- "), 3u) << result.errors;
    EXPECT_EQ(count("Flow:R<<-- "), 0u) << result.errors;
    EXPECT_EQ(check({"links", folder}), "ok\n");
    EXPECT_EQ(check({"shows", folder, "ending", "inner", "1"}), "ok\n");
}

TEST_F(Profiles, OfClerksShowTheirOrdersTablesCommitsAndSleeps) {
    // The dictionary has to be in place before the programs are installed and run, since they work
    // on its tables.
    std::filesystem::copy(source_path("examples/orders/dictionary"), environment.path("application"),
                          std::filesystem::copy_options::recursive);
    for (const std::string name : {"clerk", "orders"}) {
        install_program(environment, name, read_file(source_path("examples/orders/" + name + ".src")),
                        {"-I", source_path("examples/orders")});
    }
    const std::string folder = report_folder("prof");
    // Only orders is started here; the clerks are processes that it starts, and their reports go
    // into the same folder.
    const ProgramResult result = run_runtime(environment, {"./orders"});
    ASSERT_EQ(result.status, 0) << result.errors;

    EXPECT_EQ(check({"links", folder}), "ok\n");
    EXPECT_EQ(check({"shows", folder, "clerk", "enter.order", "20", "db.insert", "exord001", "exord002", "db.update",
                     "excus001", "exitm001", "commit.transaction", "commit", "3GL Process sleeps",
                     "DB Flush operations:clerk"}),
              "ok\n");
    // It waits for the clerk that ends last, whose report the arc links to.
    EXPECT_EQ(check({"shows", folder, "orders", "main", "1", "3GL Process sleeps", "(clerk "}), "ok\n");

    // What a query says stays text.
    install_program(environment, "scarce", R"(
        table texitm001
        function main()
        {
            long scarce
            select exitm001.code from exitm001 where exitm001.stock < 1000 and exitm001.code <> "&"
            selectdo
                scarce = scarce + 1
            endselect
        })");
    // PROF_DIR still names the folder of the orders run, so this report joins the others there and
    // the check of the links takes in all of them.
    ASSERT_EQ(run_runtime(environment, {"./scarce"}).status, 0);
    EXPECT_EQ(check({"links", folder}), "ok\n");
    // The same condition is looked for twice: as a reader sees it after parsing, and as it stands
    // in the markup, where <, >, & and the quotes must be escaped or the page would take them for
    // tags and entities.
    EXPECT_EQ(check({"shows", folder, "scarce", "main", "1", "exitm001.stock < 1000",
                     "raw:exitm001.stock &lt; 1000 and exitm001.code &lt;&gt; &quot;&amp;&quot;"}),
              "ok\n");
}

// The viewer writes its two arguments, so the output of the run tells which page it was handed and
// that it got the value of PROF_CLIENT.
TEST_F(Profiles, AreHandedToTheirPrinterWithTheClientsArgumentAndThePrinterIsNotProfiled) {
    install_program(environment, "viewer", R"(
        function main()
        {
            vek.mesg$("shown " & argv$(1) & " for " & argv$(2))
        })");
    install_program(environment, "printed", R"(
        function main()
        {
            set.profprint("./viewer")
        })");
    const std::string folder = environment.path("prof_printed");
    std::filesystem::create_directories(folder);
    ::setenv("PROFILE_ALL", "1", 1);
    ::setenv("PROF_DIR", folder.c_str(), 1);
    ::setenv("PROF_CLIENT", "-browser", 1);
    // PROF_CLIENT is unset before the status is asserted. A failing ASSERT returns from the test
    // at once, and the variable would otherwise stay set for the tests that follow in this
    // process.
    const ProgramResult result = run_runtime(environment, {"./printed"});
    ::unsetenv("PROF_CLIENT");
    ASSERT_EQ(result.status, 0) << result.errors;

    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) pages.push_back(entry.path().string());
    // A directory is listed in no fixed order. When both names carry the same first number, they
    // differ from there on, and "html" sorts before "printed", so the system page comes first.
    std::ranges::sort(pages);
    ASSERT_EQ(pages.size(), 2u) << result.output;  // the system page and the program's: the printer has none
    EXPECT_TRUE(std::regex_search(pages[0], std::regex("/profile\\.[0-9]+\\.html$"))) << pages[0];
    EXPECT_TRUE(std::regex_search(pages[1], std::regex("/profile\\.[0-9]+\\.printed\\.[0-9]+\\.html$"))) << pages[1];
    // The viewer's message may arrive on either output, so both are searched.
    const std::string shown = result.output + result.errors;
    for (const std::string& page : pages)
        EXPECT_NE(shown.find("shown " + page + " for -browser"), std::string::npos) << page << "\n" << shown;

    install_program(environment, "unprinted", R"(
        function main()
        {
            set.profprint("./no.such.printer.at.all")
        })");
    // A second folder, so that the count at the end isn't raised by the pages of the first run.
    const std::string missing = environment.path("prof_unprinted");
    std::filesystem::create_directories(missing);
    ::setenv("PROF_DIR", missing.c_str(), 1);
    ::setenv("PROF_CLIENT", "-browser", 1);
    const ProgramResult failed = run_runtime(environment, {"./unprinted"});
    ::unsetenv("PROF_CLIENT");
    // The name is cut to 16 characters; the process was ending already, and its report is still written.
    EXPECT_NE((failed.output + failed.errors).find("Cannot find 3GL profiler './no.such.printe'"), std::string::npos)
        << failed.output << failed.errors;
    // Again the system page and the program's own report.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(missing), std::filesystem::directory_iterator()), 2);
}

TEST_F(Profiles, ThatCannotBeWrittenAreNamedAndTheProgramEndsNormally) {
    install_program(environment, "nowhere", R"(
        function main()
        {
            vek.mesg$("ran")
        })");
    // The folder is named but not created, so neither page can be opened.
    const std::string folder = environment.path("no_such_folder");
    ::setenv("PROFILE_ALL", "1", 1);
    ::setenv("PROF_DIR", folder.c_str(), 1);
    const ProgramResult result = run_runtime(environment, {"./nowhere"});
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string shown = result.output + result.errors;
    EXPECT_NE(shown.find("ran"), std::string::npos) << shown;
    // Both pages must be reported by name: profile.N.html for the system, and
    // profile.N.nowhere.N.html for the program. The words are parts of a regular expression, hence
    // the escaped dots.
    for (const std::string page : {"html", "nowhere\\.[0-9]+\\.html"}) {
        const std::regex message("Cannot open file '" + folder + "/profile\\.[0-9]+\\." + page + "' for profile");
        EXPECT_TRUE(std::regex_search(shown, message)) << page << "\n" << shown;
    }
}

}  // namespace
}  // namespace tarv::test
