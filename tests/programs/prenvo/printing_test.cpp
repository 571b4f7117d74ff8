// Printing from the command line, as a runtime does, on a CUPS scheduler of the test's own: the jobs' PDF is judged
// by poppler's tools, its barcodes by zbarimg.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/process.h"

#include "print/printers.h"
#include "print/settings_store.h"
#include "print/support/print_server.h"
#include "support/programs.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The upper left corner of a word's box, measured from the top left of the page, so a word on a
// lower line has the larger y_min.
struct Word {
    double x_min, y_min;
};

/// The words of a PDF with their places in points, as pdftotext finds them.
std::map<std::string, Word> words_of(const std::string& pdf_path) {
    const ProgramResult result = run_program({.program = "pdftotext", .arguments = {"-bbox", pdf_path, "-"}});
    std::map<std::string, Word> words;
    // The groups are the left edge, the top edge and the text; the [^>]* passes over the right and
    // bottom edges, which no test needs.
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    // emplace keeps the first entry for a key, so a word that stands more than once has the place
    // of its first occurrence in the output.
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), word), end; it != end; ++it)
        words.emplace((*it)[3], Word{std::stod((*it)[1]), std::stod((*it)[2])});
    return words;
}

// Without a page range pdfinfo gives the size of the first page only; a test that needs the size
// of every page calls the tool itself with -f and -l.
std::string pdfinfo(const std::string& pdf_path) {
    return run_program({.program = "pdfinfo", .arguments = {pdf_path}}).output;
}

/// What zbarimg reads on the pages, rendered at 300 dpi.
std::string barcodes_of(const std::string& pdf_path, const std::string& folder) {
    // Writes one page-N.png for each page into the folder, which must exist already.
    run_program({.program = "pdftoppm", .arguments = {"-r", "300", "-gray", "-png", pdf_path, folder + "/page"}});
    std::string found;
    // The iterator gives the files in no fixed order, so the values may not come in page order.
    // Look for substrings in the result, not for a sequence.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png")
            found += run_program({.program = "zbarimg", .arguments = {"-q", "--raw", entry.path().string()}}).output;
    }
    return found;
}

// Gives each test an environment and a print scheduler of its own, so that jobs, defaults and
// settings of one test do not reach the next.
class Printing : public testing::Test {
protected:
    // Must stay declared before the server: members are initialised in this order, and the server
    // takes its folder from the environment.
    Environment environment;
    PrintServer server{environment.path("cups")};

    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned. A second call with the same name replaces the content.
    std::string write_document(const std::string& name, std::string_view bytes) {
        const std::string path = environment.path("tmp/" + name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    ProgramResult prenvo(std::vector<std::string> arguments) { return environment.run("prenvo", std::move(arguments)); }
    // The job's number is part of the name, so that the files of several jobs in one test do not
    // overwrite each other.
    std::string pdf_of(const RecordedJob& job) {
        const std::string path = environment.path("tmp/job-" + std::to_string(job.id) + ".pdf");
        std::ofstream(path, std::ios::binary) << job.bytes;
        return path;
    }
    // Writes the value in the hive that the scope selects for as long as it lives. The function
    // returns void because ASSERT_TRUE needs that; a failure leaves this helper only, and the
    // calling test goes on.
    void set_setting(std::string_view key, std::string_view name, uint32_t value, print::SettingsHive hive) {
        print::SettingsStore store([] { return true; });
        const print::SettingsHiveScope scope(store, hive);
        ASSERT_TRUE(static_cast<bool>(store.WriteSettingInt(key, name, value)));
    }
};

TEST_F(Printing, AReportOfARuntimePrintsWithItsCopiesColumnsAndBarcodes) {
    install_program(environment, "report", read_file(source_path("tests/programs/prenvo/report.src")));
    const std::string path = environment.path("tmp/report.qzw");
    const ProgramResult run = run_runtime(environment, {"./report", path});
    EXPECT_THAT(run.output, HasSubstr("status 0")) << run.output << run.errors << environment.logs();
    // The report's file must be gone once it has been printed.
    EXPECT_FALSE(fs::exists(path));

    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u) << environment.logs();
    const RecordedJob& job = jobs[0];
    EXPECT_EQ(job.printer, "pdf");
    EXPECT_EQ(job.title, "title");
    EXPECT_EQ(job.copies, 2);
    EXPECT_EQ(job.option("collate"), "true");
    const std::string pdf = pdf_of(job);
    EXPECT_THAT(pdfinfo(pdf), HasSubstr("Pages:           1"));
    EXPECT_THAT(pdfinfo(pdf), HasSubstr("595 x 842 pts (A4)"));
    // Courier New, the face of every font by default, is fontconfig's Liberation Mono.
    EXPECT_THAT(run_program({.program = "pdffonts", .arguments = {pdf}}).output, HasSubstr("LiberationMono"));

    // Font 3 has cells of 120 twips (6 points) and lines of 240 (12 points); the left margin is 5 cells, and the
    // printable area starts 18 points in.
    const auto words = words_of(pdf);
    // Asserted before the places are compared, since at() throws for a word that is not in the
    // map.
    ASSERT_TRUE(words.contains("Customer") && words.contains("Amount") && words.contains("White")) << pdf;
    // Gives 48 points. The columns below follow from it: 30 cells on is 228, 10 cells on is 108
    // and 20 cells on is 168. The tolerance of 1.5 points is a quarter of a cell, so a shift by
    // one column fails.
    const double left = 18 + 5 * 6;
    EXPECT_NEAR(words.at("Customer").x_min, left, 1.5);
    EXPECT_NEAR(words.at("Amount").x_min, left + 30 * 6, 1.5);
    EXPECT_NEAR(words.at("White").x_min, left + 10 * 6, 1.5);
    EXPECT_NEAR(words.at("Bold").x_min, left + 20 * 6, 1.5);
    // Lines are compared by their distance from the first word and not from the page's edge: 2
    // lines are 24 points, and the 15 lines below are 180.
    EXPECT_NEAR(words.at("White").y_min - words.at("Customer").y_min, 2 * 12, 1.0);
    EXPECT_NEAR(words.at("End").y_min - words.at("Customer").y_min, 15 * 12, 1.0);

    const std::string codes = barcodes_of(pdf, environment.path("tmp"));
    EXPECT_THAT(codes, HasSubstr("8710400018087"));
    EXPECT_THAT(codes, HasSubstr("ABC-123"));
    EXPECT_THAT(codes, HasSubstr("https://example.org/report"));
}

TEST_F(Printing, TextInTheBackgroundsColourIsDrawnInItsComplement) {
    // W is not a hexadecimal digit, so the escape \x37 ends before it, and the document holds ESC,
    // the character 7 and eight letters W.
    const std::string path = write_document("white.qzw", "\x1b@-p pdf\n\x1b\x37WWWWWWWW\n");
    ASSERT_EQ(prenvo({"/s", "/p", path}).status, 0) << environment.logs();
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string pdf = pdf_of(jobs[0]);
    // The printable area starts at 18 points, 75 pixels at 300 dpi; the text's line is 12 points high.
    run_program({.program = "pdftoppm",
                 .arguments = {"-r", "300", "-gray", "-x", "75", "-y", "75", "-W", "250", "-H", "50", pdf,
                               environment.path("tmp/white")}});
    const std::string image = read_file(environment.path("tmp/white-1.pgm"));
    ASSERT_GT(image.size(), 250u * 50u);
    // A PGM file is a header followed by one byte for each pixel here. Taking the last 250 * 50 =
    // 12500 bytes leaves out the header without having to parse it.
    const std::string pixels = image.substr(image.size() - 250 * 50);
    // The bytes are compared as unsigned because char may be signed: white, 255, would then be -1
    // and count as darker than black, 0.
    const auto darkest = std::min_element(pixels.begin(), pixels.end(), [](char a, char b) {
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    });
    // White is 255 and black is 0, so a value below 64 means real ink and not just the pale edge
    // of a letter.
    EXPECT_LT(static_cast<unsigned char>(*darkest), 64) << "no dark pixel";
}

// Runs the same document twice. The first run fails and keeps the file; with the setting on, the
// second prints it on the default printer and removes it.
TEST_F(Printing, AnUnknownPrinterGoesToTheDefaultOnlyWhenAllowed) {
    const std::string text = "\x1b@-p nowhere\nline\n";
    std::string path = write_document("a.qzw", text);
    ProgramResult result = prenvo({"/s", "/r", "/p", path});
    EXPECT_EQ(result.status, 1) << result.output << result.errors;
    EXPECT_TRUE(fs::exists(path));
    EXPECT_THAT(environment.logs(), HasSubstr("Printer 'nowhere' not found.")) << result.output << result.errors;
    // The scheduler must be idle before the list is judged empty, or a job still on its way would
    // be missed.
    server.wait_until_idle();
    EXPECT_TRUE(server.jobs().empty());

    set_setting("Settings", "AutoDefaultPrinter", 1, print::SettingsHive::kUser);
    result = prenvo({"/s", "/r", "/p", path});
    EXPECT_EQ(result.status, 0) << environment.logs();
    EXPECT_FALSE(fs::exists(path));
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].printer, "pdf");
}

TEST_F(Printing, CopiesAndCollationThatTheDocumentLeavesOpenAreThePrintersDefaults) {
    // The header of the document names a printer but neither copies nor collation, so the 3 copies
    // and the collation expected below can only come from these defaults.
    ASSERT_TRUE(server.lpadmin({"-p", "pdf", "-o", "copies-default=3", "-o",
                                "multiple-document-handling-default=separate-documents-collated-copies"}));
    const std::string path = write_document("defaults.qzw", "\x1b@-p pdf\nline\n");
    ASSERT_EQ(prenvo({"/s", "/p", path}).status, 0) << environment.logs();
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].copies, 3);
    EXPECT_EQ(jobs[0].option("collate"), "true");
}

// Works on one Printers object in the test's own process, because what is tested is the state that
// it keeps between calls while the scheduler changes beneath it.
TEST_F(Printing, TheDefaultPrinterIsHeldUntilTheDefaultChangesAndAChosenOneStays) {
    print::Printers printers;
    ASSERT_EQ(printers.GetPrinterDeviceDefaults()->name, "pdf");
    // Held, it is not read again: a changed default number of copies is not seen while it stays the default.
    ASSERT_TRUE(server.lpadmin({"-p", "pdf", "-o", "copies-default=3"}));
    // The scheduler already says 3; the 1 shows that the held record was returned.
    EXPECT_EQ(printers.GetPrinterDeviceDefaults()->default_copies, 1);
    // Another port is another printer.
    const std::string port = printers.info("pdf")->port;
    // Only the port changes here. The held record no longer matches the default printer, so it is
    // read anew, and the 3 copies set earlier come into view.
    ASSERT_TRUE(server.lpadmin({"-p", "pdf", "-v", port + "?moved"}));
    EXPECT_EQ(printers.GetPrinterDeviceDefaults()->default_copies, 3);
    server.set_default("ps");
    EXPECT_EQ(printers.GetPrinterDeviceDefaults()->name, "ps");

    // From here a printer is chosen, and the later change of default does not replace it.
    // UpdatePrinterSelection(false) keeps the choice, while UpdatePrinterSelection(true) drops it
    // and takes the current default.
    printers.SelectPrinter(*printers.info("pdf"), false);
    server.set_default("denied");
    EXPECT_EQ(printers.GetPrinterDeviceDefaults()->name, "pdf");
    printers.UpdatePrinterSelection(false);
    EXPECT_EQ(printers.GetPrinterDeviceDefaults()->name, "pdf");
    printers.UpdatePrinterSelection(true);
    EXPECT_EQ(printers.GetPrinterDeviceDefaults()->name, "denied");
    // No printer at all: none is held.
    ASSERT_TRUE(server.lpadmin({"-x", "denied"}));
    EXPECT_FALSE(printers.GetPrinterDeviceDefaults());
    // An empty result is not held either: the same object finds the next default as soon as there
    // is one.
    server.set_default("pdf");
    EXPECT_EQ(printers.GetPrinterDeviceDefaults()->name, "pdf");
}

TEST_F(Printing, AFileOfTheCommandLineThatCannotBeOpenedEndsTheProgram) {
    const ProgramResult result = prenvo({"/s", environment.path("tmp/missing.qzw")});
    EXPECT_EQ(result.status, 1) << result.output << result.errors;
    EXPECT_THAT(environment.logs(), HasSubstr("Cannot open " + environment.path("tmp/missing.qzw")));
}

// The file on the command line does not exist, so the program ends with status 1; the registration
// must have been written by then all the same.
TEST_F(Printing, TheFirstStartRegistersTheDocumentTypeForTheUser) {
    const std::string data = environment.path("tmp/data");
    const char* before = platform::get_variable("XDG_DATA_HOME");
    // Copied into a string before the variable is changed, since a pointer into the environment
    // may not survive that. An empty optional records that the variable was not set, which differs
    // from being set to no text.
    const std::optional<std::string> kept = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    ASSERT_TRUE(platform::set_variable("XDG_DATA_HOME", data));
    const ProgramResult result = prenvo({"/s", environment.path("tmp/missing.qzw")});
    // Put back before the expectations, so that the rest of the test process does not go on with
    // the temporary folder.
    if (kept)
        ASSERT_TRUE(platform::set_variable("XDG_DATA_HOME", *kept));
    else
        platform::unset_variable("XDG_DATA_HOME");
    EXPECT_EQ(result.status, 1);
    std::ifstream entry(data + "/applications/prenvo.desktop");
    // An entry that was never written reads as no text, and the expectations below then fail.
    const std::string desktop((std::istreambuf_iterator<char>(entry)), {});
    EXPECT_THAT(desktop, HasSubstr("MimeType=application/x-prenvo-document;"));
    EXPECT_THAT(desktop, HasSubstr("Comment=Prenvo Document"));
    EXPECT_THAT(desktop, HasSubstr("/prenvo %f"));
    std::ifstream package(data + "/mime/packages/prenvo-qzw.xml");
    EXPECT_THAT(std::string((std::istreambuf_iterator<char>(package)), {}), HasSubstr("<glob pattern=\"*.QZW\"/>"));
}

// The document asks for a printer that does not exist, so the run can succeed only if the printer
// named after /pt takes precedence.
TEST_F(Printing, PrintToNamesThePrinterOverTheDocumentsOwn) {
    const std::string path = write_document("to.qzw", "\x1b@-p nowhere\nline\n");
    ASSERT_EQ(prenvo({"/s", "/pt", path, "Recording PDF printer", "driver", "port"}).status, 0) << environment.logs();
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].printer, "pdf");  // found by its description
    // The file that was opened heads the user's list of recent files.
    print::SettingsStore store([] { return false; });
    EXPECT_EQ(store.GetSettingString("Recent File List", "File1"), path);
}

// Covers two ways to the same refusal. A printer named in the document ends the run with status 1;
// one reached as the default ends it with 255 and other messages. The file stays in both cases.
TEST_F(Printing, ADeniedPrinterIsRefusedByNameAndByTheCheckAsTheDefault) {
    // The printer is called denied in small letters. The message about permission, and not the one
    // about an unknown printer, shows that the name is matched without regard to case.
    std::string path = write_document("a.qzw", "\x1b@-p DENIED\nline\n");
    ProgramResult result = prenvo({"/s", "/r", "/p", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_THAT(environment.logs(), HasSubstr("No permission to use printer 'DENIED'"));

    server.set_default("denied");
    path = write_document("b.qzw", "line\n");
    result = prenvo({"/s", "/r", "/p", path});
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(fs::exists(path));
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("(context 'OnBeginPrinting')"));
    EXPECT_THAT(logs, HasSubstr("StartDoc failed for device \"denied\".\n"));
    EXPECT_THAT(logs, HasSubstr("\tPerhaps the logged on user is not allowed to use this device.\n"));
    EXPECT_THAT(logs, HasSubstr("\tExiting to avoid being hung in a messagebox.\n"));
    server.wait_until_idle();
    EXPECT_TRUE(server.jobs().empty());
}

// The check leaves no job in the recorded list but uses up a number, so it shows as a gap between
// the numbers of printed jobs.
TEST_F(Printing, TheCheckOfAPrinterFollowsItsVerifiedValue) {
    struct Case {
        std::optional<uint32_t> user, machine;
        int first_job;  // the check takes a job's number
        bool stored;    // 0 is stored in both hives
    };
    // With no value, or with 1, the check is made; with 2 it is not. The last row has 0 for the
    // user and 2 for the machine, and there the check is left out.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 2, true},
        {std::nullopt, 1, 2, false},
        {2, std::nullopt, 1, false},
        {0, 2, 1, false},
    };
    int jobs_before = 0;
    for (const Case& k : cases) {
        print::SettingsStore store([] { return true; });
        // The first case leaves a 0 in both hives, so each case starts by clearing them; otherwise
        // it would be judged on the values of the one before.
        for (const auto hive : {print::SettingsHive::kUser, print::SettingsHive::kMachine}) {
            const print::SettingsHiveScope scope(store, hive);
            (void)store.RemoveUserSetting("VerifiedDevices", "pdf");
            (void)store.WriteSettingString("VerifiedDevices", std::nullopt, std::nullopt);
        }
        // Tests whether a value is present, not whether it is nonzero: the 0 of the last case is
        // written too.
        if (k.user) set_setting("VerifiedDevices", "pdf", *k.user, print::SettingsHive::kUser);
        if (k.machine) set_setting("VerifiedDevices", "pdf", *k.machine, print::SettingsHive::kMachine);
        const std::string path = write_document("v.qzw", "line\n");
        ASSERT_EQ(prenvo({"/s", "/p", path}).status, 0) << environment.logs();
        // The scheduler keeps the jobs of the earlier cases, so each round waits for one more than
        // it has seen.
        const auto jobs = server.wait_for_jobs(static_cast<size_t>(jobs_before + 1));
        ASSERT_EQ(jobs.size(), static_cast<size_t>(jobs_before + 1));
        const int printed = jobs.back().id;
        // Numbers start at 1, hence the 0 for the first case. If all goes as expected the printed
        // jobs are 2, 4, 5 and 6, with differences of 2, 2, 1 and 1.
        const int last_before = jobs_before == 0 ? 0 : jobs[jobs.size() - 2].id;
        EXPECT_EQ(printed - last_before, k.first_job)
            << testing::PrintToString(k.user) << " " << testing::PrintToString(k.machine);
        jobs_before = static_cast<int>(jobs.size());
        for (const auto hive : {print::SettingsHive::kUser, print::SettingsHive::kMachine}) {
            const print::SettingsHiveScope scope(store, hive);
            // The fallback of 9 keeps a missing value from passing for a stored 0.
            const bool zero =
                store.IsSettingSet("VerifiedDevices", "pdf") && store.GetSettingInt("VerifiedDevices", "pdf", 9) == 0;
            // Nothing is asserted for the other cases; the last one has itself put a 0 in the
            // user's hive.
            if (k.stored) {
                EXPECT_TRUE(zero);
            }
        }
    }
}

TEST_F(Printing, PostScriptGoesAsItIsToAPostScriptPrinterOnly) {
    const std::string body =
        "%!PS-Adobe-3.0\n/Courier findfont 12 scalefont setfont\n72 72 moveto (x) show\fshowpage\n";
    std::string path = write_document("a.qzw", "\x1b@-p ps\n" + body);
    ASSERT_EQ(prenvo({"/s", "/p", path}).status, 0) << environment.logs();
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].printer, "ps");
    // The whole content is compared: the header line and the form feed are gone, and every other
    // byte is as it was written.
    EXPECT_EQ(jobs[0].bytes,
              "%!PS-Adobe-3.0\n/Courier findfont 12 scalefont setfont\n72 72 moveto (x) show"
              "showpage\n");

    // The same body sent to a printer without PostScript is refused, and /r does not remove the
    // file of a failed run.
    path = write_document("b.qzw", "\x1b@-p pdf\n" + body);
    EXPECT_EQ(prenvo({"/s", "/r", "/p", path}).status, 1);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_THAT(environment.logs(), HasSubstr("Selected printer has no Postscript support"));
}

TEST_F(Printing, EachRunOfOnePaperSourceIsAJobOfItsOwn) {
    std::string text = "\x1b@-p pdf -f 1 -t 5\n";
    // The bytes for the bins run from 0x20 to 0x24, so they stay clear of the % (0x25) that
    // follows the same two bytes below.
    for (int bin = 0; bin < 5; ++bin)
        text += std::string("\x1b\x13") + static_cast<char>(0x20 + bin) + "page " + std::to_string(bin + 1) + "\f";
    text += "\x1b\x13%";
    // These are pages 6 to 10. The header's range ends at 5, so they must add no jobs to the five
    // expected.
    for (int bin = 0; bin < 5; ++bin)
        text += std::string("\x1b\x13") + static_cast<char>(0x20 + bin) + "page " + std::to_string(bin + 6) + "\f";
    const std::string path = write_document("bins.qzw", text);
    ASSERT_EQ(prenvo({"/s", "/p", path}).status, 0) << environment.logs();
    const auto jobs = server.wait_for_jobs(5);
    ASSERT_EQ(jobs.size(), 5u) << environment.logs();
    std::vector<std::string> sources;
    for (const RecordedJob& job : jobs) sources.push_back(job.option("media-source"));
    // The first bin gives a job without a media source; the other four name theirs, in the order
    // of the pages.
    EXPECT_THAT(sources, testing::ElementsAre("", "top", "bottom", "manual", "auto"));
    EXPECT_THAT(pdfinfo(pdf_of(jobs[1])), HasSubstr("Pages:           1"));
}

// No page selects a paper source, so all ten stay in one job although the orientation changes
// halfway.
TEST_F(Printing, AllPagesOfTheBinTestKeepTheirOrientation) {
    std::string text = "\x1b@-p pdf\n";
    for (int page = 0; page < 10; ++page) {
        // Pages count from 0 here, so the code stands before the sixth page and holds for all that
        // follow.
        if (page == 5) text += "\x1b\x13%";
        text += "page\f";
    }
    const std::string path = write_document("bins.qzw", text);
    ASSERT_EQ(prenvo({"/s", "/p", path}).status, 0) << environment.logs();
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    // The range makes pdfinfo list the size of each page on a line of its own.
    const ProgramResult info =
        run_program({.program = "pdfinfo", .arguments = {"-f", "1", "-l", "10", pdf_of(jobs[0])}});
    EXPECT_THAT(info.output, HasSubstr("Pages:           10"));
    EXPECT_THAT(info.output, HasSubstr("Page    5 size:  595 x 842 pts"));
    EXPECT_THAT(info.output, HasSubstr("Page    6 size:  842 x 595 pts"));
    EXPECT_THAT(info.output, HasSubstr("Page   10 size:  842 x 595 pts"));
}

TEST_F(Printing, ARangeOutsideTheDocumentPrintsNothingAndFails) {
    // The document has two pages: the first range lies beyond them, and the second also ends
    // before it starts.
    for (const char* header : {"-f 20 -t 30", "-f 3 -t 2"}) {
        const std::string path = write_document("r.qzw", std::string("\x1b@") + header + "\na\fb\f");
        EXPECT_EQ(prenvo({"/s", "/r", "/p", path}).status, 1) << header;
        EXPECT_TRUE(fs::exists(path));
    }
    // A start of 0 is accepted and the run succeeds.
    const std::string path = write_document("r.qzw", "\x1b@-f 0 -t 1\na\fb\f");
    EXPECT_EQ(prenvo({"/s", "/p", path}).status, 0);
    server.wait_until_idle();
    // The one job is that of the last run, which also proves that the two refused ranges sent
    // nothing.
    EXPECT_EQ(server.jobs().size(), 1u);
}

TEST_F(Printing, ABarcodeCarriesItsWholeValueOrIsLoggedOnce) {
    // More than the 83 characters that a kit's record held; digits go two to a symbol, so that its bars are wide
    // enough to be read at 300 dpi.
    std::string value;
    // Repeats the digits 0 to 9 nine times, which makes 90 characters.
    for (int i = 0; value.size() < 90; ++i) value += std::to_string(i % 10);
    // The long form: Base64 of type 20, height 3, the length and no flags.
    auto long_form = [](int32_t type, int32_t height, const std::string& data) {
        std::string header;
        // Each word is written with its highest byte first, so the header is 16 bytes: type 20
        // becomes 00 00 00 14 in hexadecimal.
        for (const uint32_t word :
             {static_cast<uint32_t>(type), static_cast<uint32_t>(height), static_cast<uint32_t>(data.size()), 0u})
            for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(word >> shift & 0xFF);
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        // Takes three bytes at a time and turns them into four characters of six bits each. The 16
        // bytes make five full groups and one of a single byte, so the text has 24 characters and
        // ends in two equals signs.
        for (size_t i = 0; i < header.size(); i += 3) {
            // The cast matters where char is signed: a length of 5000 is 0x1388, and its byte 0x88
            // would be extended with ones and spoil the bits above it.
            uint32_t bits = static_cast<uint8_t>(header[i]) << 16;
            if (i + 1 < header.size()) bits |= static_cast<uint8_t>(header[i + 1]) << 8;
            if (i + 2 < header.size()) bits |= static_cast<uint8_t>(header[i + 2]);
            text += kAlphabet[bits >> 18 & 63];
            text += kAlphabet[bits >> 12 & 63];
            text += i + 1 < header.size() ? kAlphabet[bits >> 6 & 63] : '=';
            text += i + 2 < header.size() ? kAlphabet[bits & 63] : '=';
        }
        return "\x1b\x19" + text + data + "\x1b\x64\xff";
    };
    // More than a QR code can hold, which is 2953 bytes at most, so the picture must fail.
    const std::string huge(5000, 'x');
    // The refused barcode stands twice in a document that is printed in two copies, which gives
    // the message several chances to be repeated.
    const std::string path =
        write_document("long.qzw", "\x1b@-p pdf -c 2\n" + long_form(20, 3, value) + "\n\n\n\n" +
                                       long_form(1001, 3, huge) + "\n" + long_form(1001, 3, huge) + "\n");
    ASSERT_EQ(prenvo({"/s", "/p", path}).status, 0) << environment.logs();
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    // zbarimg ends each value with a line break; including it shows that the value was not
    // followed by anything else.
    EXPECT_THAT(barcodes_of(pdf_of(jobs[0]), environment.path("tmp")), HasSubstr(value + "\n"));
    const std::string logs = environment.logs();
    const std::string refused = "The picture for barcode type 1001 (BARCODE_QRCODE) could not be generated.";
    // Has to be asserted first: if the message were missing, find and rfind would both return npos
    // and the comparison below would hold.
    ASSERT_THAT(logs, HasSubstr(refused));
    EXPECT_EQ(logs.find(refused), logs.rfind(refused));
}

TEST_F(Printing, MailHandsACopyOfTheDocumentToTheMailProgram) {
    // A mail program of the test's own, first on the path, that notes what it was given.
    const std::string bin = environment.path("tmp/mailer");
    fs::create_directories(bin);
    const std::string noted = environment.path("tmp/mailed");
    // The mailer's note appears whole, by its rename, so that it is never read half written.
    std::ofstream(bin + "/xdg-email") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << noted << ".part && mv " << noted
                                      << ".part " << noted << "\n";
    // The shell finds a program on the path only if it may be executed, and a newly written file
    // is not executable.
    fs::permissions(bin + "/xdg-email", fs::perms::owner_all);
    const std::string path_before = platform::get_variable("PATH");
    (void)platform::set_variable("PATH", bin + ":" + path_before);
    const std::string text = "\x1b@-r mail\nto mail\n";
    const std::string path = write_document("mail.qzw", text);
    const ProgramResult result = prenvo({"/m", "/r", path});
    (void)platform::set_variable("PATH", path_before);
    EXPECT_EQ(result.status, 0) << environment.logs();
    EXPECT_FALSE(fs::exists(path));
    // The program may end before the mailer has written its note, so the test waits for the file
    // to appear.
    EXPECT_TRUE(eventually([&] { return fs::exists(noted); })) << "the mailer was not started";
    const std::string arguments = read_file(noted);
    ASSERT_THAT(arguments, testing::StartsWith("--attach\n"));
    // The script prints one argument to a line. The prefix --attach with its line break is 9
    // characters, and the subtraction of 10 also drops the line break at the end, which leaves the
    // path alone.
    const std::string copy = arguments.substr(9, arguments.size() - 10);
    // The original has been removed because of /r, so the mailer must have been given another file
    // with the same content.
    EXPECT_NE(copy, path);
    EXPECT_EQ(read_file(copy), text);
    // The copy outlives the program's run, so the test removes it itself.
    fs::remove(copy);
}

}  // namespace
}  // namespace tarv::test
