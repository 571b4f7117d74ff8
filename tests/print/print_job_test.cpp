/*
 * Checks the steps between a print request and the printer: the command line is parsed, the user's
 * permission and the paper source are looked up in PrinterInfo, and JobPlan tells which document
 * page each page of the job shows. PostScript documents take another path, in which their lines
 * are sent as bytes. The tests compare plain values, so no printer is needed.
 */
#include "print/print_job.h"

#include <gmock/gmock.h>

#include "print/command_line.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Job pages count from 1 but PageIndexOf gives an index from 0, hence the + 1 to get page numbers.
// The result is dereferenced unchecked, so the plan must have a page for each number up to
// job_pages().
std::vector<int32_t> job_order(const JobPlan& plan) {
    std::vector<int32_t> pages;
    for (int32_t k = 1; k <= plan.job_pages(); ++k) pages.push_back(*plan.PageIndexOf(k) + 1);
    return pages;
}

TEST(JobPlan, TheProgramsCopiesComeInTheirOrder) {
    JobPlan plan{.page_count = 3, .copies = 3, .program_copies = 3};
    EXPECT_THAT(job_order(plan), ElementsAre(1, 1, 1, 2, 2, 2, 3, 3, 3));
    plan.program_collates = true;
    EXPECT_THAT(job_order(plan), ElementsAre(1, 2, 3, 1, 2, 3, 1, 2, 3));
    // Three pages in two copies make six job pages. Collated, job page 4 starts the second copy
    // and shows page 3 again; uncollated, each page is repeated before the next, so job page 4
    // shows page 4.
    JobPlan range{.page_count = 6,
                  .all_pages = false,
                  .first_page = 3,
                  .last_page = 5,
                  .copies = 2,
                  .program_copies = 2,
                  .program_collates = true};
    EXPECT_THAT(job_order(range), ElementsAre(3, 4, 5, 3, 4, 5));
    range.program_collates = false;
    EXPECT_THAT(job_order(range), ElementsAre(3, 3, 4, 4, 5, 5));
    JobPlan once{.page_count = 6, .all_pages = false, .first_page = 2, .last_page = 3};
    EXPECT_THAT(job_order(once), ElementsAre(2, 3));
}

TEST(JobPlan, APageOutsideTheDocumentIsNone) {
    const JobPlan plan{.page_count = 2, .copies = 2, .program_copies = 2};
    // Two pages in two copies give job pages 1 to 4, so 0 and 5 lie just outside at either end.
    EXPECT_FALSE(plan.PageIndexOf(0));
    EXPECT_FALSE(plan.PageIndexOf(5));
    const JobPlan empty{.page_count = 0};
    EXPECT_FALSE(empty.PageIndexOf(1));
}

TEST(MediaSources, PaperSourcesBecomeTheKeywordsOfCups) {
    PrinterInfo printer;
    printer.sources = {"tray-1", "tray-2"};
    struct Case {
        int32_t source;
        const char* keyword;
    };
    // From 256 on, the number less 256 is an index into the printer's own sources: 257 gives
    // sources[1], tray-2, while 258 runs past the two entries and gives no keyword. Unknown
    // numbers such as 99 also give an empty keyword, and 7 and 15 share one.
    for (const Case& k : {Case{0, ""}, Case{1, "top"}, Case{2, "bottom"}, Case{3, "middle"}, Case{4, "manual"},
                          Case{5, "envelope"}, Case{7, "auto"}, Case{15, "auto"}, Case{11, "large-capacity"},
                          Case{256, "tray-1"}, Case{257, "tray-2"}, Case{258, ""}, Case{99, ""}})
        EXPECT_EQ(media_source_of(k.source, printer), k.keyword) << k.source;
}

TEST(Permissions, ADeniedOrUnlistedUserMayNotPrint) {
    PrinterInfo printer;
    EXPECT_TRUE(printer.permits("ann"));
    printer.denied = {"ann"};
    EXPECT_FALSE(printer.permits("ann"));
    EXPECT_TRUE(printer.permits("bob"));
    // The denied list is emptied first, so that the refusal of ann below can come only from her
    // absence in the allowed list.
    printer.denied.clear();
    printer.allowed = {"bob"};
    EXPECT_FALSE(printer.permits("ann"));
    EXPECT_TRUE(printer.permits("bob"));
    printer.allowed = {"all"};
    EXPECT_TRUE(printer.permits("ann"));
}

struct PostScript : testing::Test {
    test::TextEnvironment environment;
};

TEST_F(PostScript, LinesGoUpToTheirLineFeedWithoutFormFeeds) {
    CPrenvoDoc document;
    const std::string text = "%!PS-Adobe-3.0\nline\fafter\n\fpage two\n";
    document.Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    // Starts as true to show that the call clears the flag itself when the last line is complete.
    bool unterminated = true;
    const auto bytes = postscript_bytes(document, unterminated);
    EXPECT_FALSE(unterminated);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "%!PS-Adobe-3.0\nlineafter\npage two\n");
    // The last line has no line feed, so showpage is held back and the flag reports it. Loading
    // into the same document replaces the earlier text, none of which is sent again.
    const std::string cut = "%!PS-Adobe-3.0\nshowpage";
    document.Load({reinterpret_cast<const uint8_t*>(cut.data()), cut.size()});
    const auto sent = postscript_bytes(document, unterminated);
    EXPECT_TRUE(unterminated);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "%!PS-Adobe-3.0\n");
}

TEST(CommandLine, SwitchesFilesAndPaths) {
    struct Case {
        std::vector<std::string> words;
        CCustomCmdLine::Action action;
        std::string file;
        bool silent, remove, mail;
        std::string unknown;
    };
    // A word with a slash that is no known switch may be a path, so /mail becomes the file, and
    // the a.qzw after it does not replace it. With a dash the same word is reported as unknown,
    // and a.qzw is still opened. Known switches take either sign and either case.
    const Case cases[] = {
        {{"/s", "/r", "/p", "/tmp/a.qzw"}, CCustomCmdLine::Action::kPrint, "/tmp/a.qzw", true, true, false, ""},
        {{"-S", "-R", "/P", "a.qzw"}, CCustomCmdLine::Action::kPrint, "a.qzw", true, true, false, ""},
        {{"/M", "a.qzw"}, CCustomCmdLine::Action::kOpen, "a.qzw", false, false, true, ""},
        {{"/mail", "a.qzw"}, CCustomCmdLine::Action::kOpen, "/mail", false, false, false, ""},
        {{"-mail", "a.qzw"}, CCustomCmdLine::Action::kOpen, "a.qzw", false, false, false, "-mail"},
        {{"a.qzw"}, CCustomCmdLine::Action::kOpen, "a.qzw", false, false, false, ""},
        {{}, CCustomCmdLine::Action::kNew, "", false, false, false, ""},
        {{"--help"}, CCustomCmdLine::Action::kHelp, "", false, false, false, ""},
    };
    for (const Case& k : cases) {
        CCustomCmdLine command;
        command.parse(k.words);
        EXPECT_EQ(command.action, k.action) << testing::PrintToString(k.words);
        EXPECT_EQ(command.file, k.file) << testing::PrintToString(k.words);
        EXPECT_EQ(command.silent, k.silent) << testing::PrintToString(k.words);
        EXPECT_EQ(command.remove_file, k.remove) << testing::PrintToString(k.words);
        EXPECT_EQ(command.mail, k.mail) << testing::PrintToString(k.words);
        EXPECT_EQ(command.unknown, k.unknown) << testing::PrintToString(k.words);
    }
    // After /pt the words go by position: file, printer, driver, port.
    CCustomCmdLine to;
    to.parse({"/pt", "a.qzw", "laser", "driver", "port"});
    EXPECT_EQ(to.action, CCustomCmdLine::Action::kPrintTo);
    EXPECT_EQ(to.printer, "laser");
    EXPECT_EQ(to.port, "port");
}

}  // namespace
}  // namespace tarv::print
