/*
 * Takes a document from the choice of a printer to the jobs submitted for it. SetupPrinter yields
 * the printer that prepare turns into a plan of pages and copies, and print draws that plan page
 * by page and sends a job whenever the paper source changes. The settled copies and collation are
 * written back into the document, which print_postscript reads directly. Errors of the printing
 * system stay in Printers until OnBeginPrinting, ShowLastError or OnEndPrinting clears them.
 */
#include "print/print_job.h"

#include <algorithm>

#include "env/log/log.h"
#include "print/settings_store.h"

namespace tarv::print {

namespace {

constexpr const char* kPostScriptFormat = "application/postscript";
constexpr std::string_view kVerifiedDevices = "VerifiedDevices";
constexpr std::string_view kCheckDocument = "Prenvo Silent Empty Test Document";

// Values of the "VerifiedDevices" entry. A missing entry reads as 0, so a printer without one is
// checked.
enum : uint32_t { kVerifyAndEnd = 0, kVerifyAndAbort = 1, kNoVerification = 2 };

// This message and the next three have no log wording, because SetupPrinter reports them only when
// boxes are shown; its silent branches log lines of their own.
constexpr Message kNotFoundQuestion{u"Printer '%1' not found, print to default printer?", nullptr};
constexpr Message kNoPermissionQuestion{u"No permission to use printer '%1', print to default printer?", nullptr};
constexpr Message kDefaultQuestion{u"Print to default printer?", nullptr};
constexpr Message kNoValidPrinter{u"There is currently no valid printer in your print setup.", nullptr};
constexpr Message kNoPostScript{
    u"The selected printer has no postscript support. Please select another printer before printing again.",
    "Selected printer has no Postscript support"};
constexpr Message kUnterminated{u"Last line of file '%1' not terminated with newline or formfeed (not printed).",
                                "Last line of file '%s' not terminated with newline or formfeed (not printed)."};
constexpr Message kEmptyRange{u"No page of the range %1 is in the document.",
                              "No page of the range %s is in the document."};

std::u16string number_text(int32_t value) {
    return from_utf8(std::to_string(value));
}

}  // namespace

// Maps a job page to a 0-based document page. For pages 2 to 4 in two program copies, k = 1 to 6
// gives 1, 2, 3, 1, 2, 3 when collated and 1, 1, 2, 2, 3, 3 when not.
std::optional<int32_t> JobPlan::PageIndexOf(int32_t k) const {
    const int32_t range = range_pages();
    if (k < 1 || range <= 0) return std::nullopt;
    int32_t index = k - 1;
    if (program_copies > 1) {
        const int32_t base = all_pages ? 0 : first_page - 1;
        index = program_collates ? base + (k - 1) % range : base + (k - 1) / program_copies;
    } else if (!all_pages) {
        index = first_page - 1 + (k - 1);
    }
    // The limit is the document, not the range, so callers keep k within range_pages() or
    // job_pages().
    if (index < 0 || index >= page_count) return std::nullopt;
    return index;
}

PrintJob::PrintJob(CPrenvoDoc& document, PrintSettings& settings, Printers& printers, MessageSink& messages)
    : document_(document), settings_(settings), printers_(printers), messages_(messages) {}

// A named printer that is found wins. Otherwise the default printer is used if the settings allow
// it automatically or, with boxes, if the user does not cancel the question. Silent mode without
// the automatic default returns none, so that nothing comes out on a printer nobody chose.
std::optional<PrinterInfo> PrintJob::SetupPrinter(bool direct) {
    const std::u16string& named = document_.options.printer_name;
    if (!named.empty()) {
        PrinterInfo found;
        // Only the value 1 starts a search. A 0 or 2 from an earlier call is kept, and a repeated
        // call goes straight to the fallback.
        if (lookup == 1) lookup = static_cast<int32_t>(printers_.find(named, found));
        if (lookup == 1) {
            // Selected as not the default, so that UpdatePrinterSelection does not replace it when
            // the system's default changes.
            printers_.SelectPrinter(found, false);
            return found;
        }
        const bool automatic = settings_.GetAutoDefaultPrinter();
        if (!messages_.silent()) {
            // Without `direct`, or with the automatic default, no question is asked and the
            // default printer is taken below.
            if (direct && !automatic) {
                const Message& question =
                    lookup == 2 ? kNoPermissionQuestion : (lookup == 3 ? kDefaultQuestion : kNotFoundQuestion);
                if (messages_.report(question, BoxKind::kOkCancel, named) == Answer::kCancel) return std::nullopt;
            }
        } else if (!automatic) {
            if (lookup == 0 && direct)
                messages_.log("Printer '%s' not found.", named);
            else if (lookup == 2 && direct)
                messages_.log("No permission to use printer '%s'", named);
            else if (lookup != 0 && lookup != 2)
                messages_.log("Internal error. Unexpected return value from FindPrinterByName.");
            return std::nullopt;
        } else if (lookup != 0 && lookup != 2) {
            messages_.log("Internal error. Unexpected return value from FindPrinterByName.");
        }
    }
    std::optional<PrinterInfo> printer = printers_.GetPrinterDeviceDefaults();
    if (!printer) {
        if (!messages_.silent()) {
            messages_.log("There is currently no valid printer in your print setup.");
            messages_.report(kNoValidPrinter, BoxKind::kError);
        } else if (direct) {
            messages_.log("Cannot print to default printer: there is currently no valid printer in your print setup.");
        }
    }
    return printer;
}

// Clamps the range, fills the values that the document leaves open and decides who makes the
// copies. Filled values stay in the document, so a later call, even for another printer, finds
// them settled.
std::optional<JobPlan> PrintJob::prepare(const PrinterInfo& printer) {
    JobPlan plan;
    plan.page_count = static_cast<int32_t>(document_.pages.size());
    plan.all_pages = document_.options.all_pages;
    // In a document of 10 pages, a request for 8 to 20 becomes 8 to 10; 12 to 20 becomes 12 to 10,
    // which the test below rejects as empty.
    plan.first_page = std::max(document_.options.from_page, 1);
    plan.last_page = std::min(document_.options.to_page, plan.page_count);
    if (plan.all_pages) {
        plan.first_page = 1;
        plan.last_page = plan.page_count;
    }
    if (plan.page_count == 0 || plan.first_page > plan.last_page) {
        // The message shows the range as it was asked for, not the clamped one.
        const std::u16string range =
            number_text(document_.options.from_page) + u"-" + number_text(document_.options.to_page);
        messages_.report(kEmptyRange, BoxKind::kError, range);
        return std::nullopt;
    }
    // The printer's own defaults stand where the document leaves copies and collation open.
    if (document_.driver_copies == 0) document_.driver_copies = printer.default_copies;
    // -1 means undecided. A request for 3 copies gives 3; a request for 1 or less gives way to the
    // driver's copies.
    if (document_.copies == -1)
        document_.copies =
            document_.options.requested_copies >= 2 ? document_.options.requested_copies : document_.driver_copies;
    plan.copies = document_.copies;
    if (document_.options.collate == kCollateUndecided) document_.options.collate = printer.collates_by_default ? 1 : 0;
    plan.collate = document_.options.collate != 0;
    const bool copies_supported = printer.max_copies > 1;
    const bool collation_supported = copies_supported && printer.collates;
    // The program collates only where the printer cannot. Three collated copies on a printer that
    // takes 99 copies but does not collate give program_copies = 3; the same copies uncollated are
    // left to the printer, with program_copies = 1.
    plan.program_collates = plan.collate && !collation_supported;
    const bool printer_copies = copies_supported && !plan.program_collates;
    // A printer limited to one copy also leaves the copies to the program. A count of 0 or less
    // still prints the range once.
    plan.program_copies = printer_copies || plan.copies <= 0 ? 1 : plan.copies;
    if (document_.postscript && !printer.takes(kPostScriptFormat)) {
        messages_.report(kNoPostScript, BoxKind::kError);
        return std::nullopt;
    }
    return plan;
}

// A user's 0 cannot be told from a missing entry, so it does not override a machine value that is
// not 0.
uint32_t PrintJob::GetDeviceVerification(const std::string& printer) {
    SettingsStore& store = settings_.store();
    uint32_t value = 0;
    {
        const SettingsHiveScope user(store, SettingsHive::kUser);
        value = store.GetSettingInt(kVerifiedDevices, printer, 0);
    }
    if (value == 0) {
        const SettingsHiveScope machine(store, SettingsHive::kMachine);
        value = store.GetSettingInt(kVerifiedDevices, printer, 0);
    }
    return value;
}

void PrintJob::MarkDeviceVerified(const std::string& printer) {
    SettingsStore& store = settings_.store();
    for (const SettingsHive hive : {SettingsHive::kUser, SettingsHive::kMachine}) {
        const SettingsHiveScope scope(store, hive);
        (void)store.WriteSettingInt(kVerifiedDevices, printer, 0);
    }
}

// The code is returned even when the error has been cleared. With `show` false the error stays for
// a later report.
int32_t PrintJob::ShowLastError(std::u16string_view caption, bool show) {
    const int32_t code = printers_.last_error();
    if (code != 0 && show) {
        const std::u16string text = from_utf8(printers_.last_error_text());
        if (messages_.silent())
            messages_.log("%s (context '%s')", text, caption);
        else
            messages_.report({text, nullptr}, BoxKind::kInformation, {}, {}, caption);
        printers_.clear_error();
    }
    return code;
}

// With boxes shown the check is skipped, and the printer passes.
CheckResult PrintJob::OnBeginPrinting(const PrinterInfo& printer) {
    if (!messages_.silent()) return CheckResult::kPassed;
    const uint32_t verification = GetDeviceVerification(printer.name);
    CheckResult result = CheckResult::kPassed;
    if (verification != kNoVerification) {
        // Any value other than 0 and 2 cancels the test job; 0 closes it as an ordinary empty job.
        const bool cancel = verification != kVerifyAndEnd;
        // The second call is a retry: the print is given up only when both attempts fail.
        if (!printers_.check(printer, kCheckDocument, cancel) && !printers_.check(printer, kCheckDocument, cancel)) {
            ShowLastError(u"OnBeginPrinting", true);
            LogWideText(u"StartDoc failed for device \"" + from_utf8(printer.name) +
                        u"\".\n\tPerhaps the logged on user is not allowed to use this device.\n\tExiting to avoid "
                        u"being hung in a messagebox.");
            result = CheckResult::kQuit;
        } else if (verification == kVerifyAndEnd) {
            MarkDeviceVerified(printer.name);
        }
    }
    // An error left by a failed first attempt must not reach OnEndPrinting after the retry has
    // passed.
    printers_.clear_error();
    return result;
}

void PrintJob::OnEndPrinting() {
    if (printers_.last_error() == 0) return;
    const std::u16string text = from_utf8(printers_.last_error_text());
    if (messages_.silent())
        LogWideText(text + u" (context 'OnEndPrinting')");
    else
        messages_.report({text, nullptr}, BoxKind::kInformation, {}, {}, u"OnEndPrinting");
    printers_.clear_error();
}

bool PrintJob::send(const PrinterInfo& printer, PageOutput& output, std::vector<uint8_t> bytes, int32_t copies,
                    bool collate, int32_t source) {
    // PageOutput::finish returns no bytes after a failure, so there is nothing to submit.
    if (bytes.empty()) return false;
    // A source that media_source_of does not know becomes an empty string, and submit then leaves
    // the option out.
    JobOptions options{.copies = copies, .collate = collate, .media_source = media_source_of(source, printer)};
    options.title = document_.options.title.empty() ? document_.opened_file : to_utf8(document_.options.title);
    if (options.title.empty()) options.title = "Prenvo";
    if (printers_.submit(printer, options, bytes, output.format()) == 0) return false;
    ++jobs_sent;
    return true;
}

// Draws the planned pages in order and keeps one output document open for as long as the paper
// source stays the same. Pages with sources 1, 1, 2, 1 become three jobs.
bool PrintJob::print(const PrinterInfo& printer, const JobPlan& plan, PageOutput& output, PageRenderer& renderer,
                     FontVariants& fonts) {
    jobs_sent = 0;
    if (document_.postscript) return print_postscript(printer);
    // The lines are measured anew with the printer's fonts, whatever the screen measured.
    fonts.set_printer_mode(true);
    InvalidateLineHeights(document_);
    const int32_t form = settings_.EffectivePaperForm(document_.options.paper_size);
    auto source_of = [&](int32_t index) {
        const int32_t bin = document_.pages[static_cast<size_t>(index)].bin;
        // Bins outside the table are pulled to its first or last entry, so any page has a source.
        return settings_.bin_source(std::clamp(bin, 0, kBinCount - 1));
    };
    JobPlan run_plan = plan;
    // Looks at each page of the range once. With program_copies set to 1, k counts positions in
    // the range, and a plan from prepare keeps them inside the document, so the optional has a
    // value.
    bool one_source = true;
    for (int32_t k = 1; k <= plan.range_pages(); ++k) {
        JobPlan single = plan;
        single.program_copies = 1;
        if (source_of(*single.PageIndexOf(k)) != source_of(*single.PageIndexOf(1))) one_source = false;
    }
    // Printer copies would multiply each partial job by itself: two collated copies of page A from
    // one tray and B from another would come out as A A B B. Here the program takes the copies
    // over and sends A, B, A, B.
    if (!one_source && run_plan.program_copies == 1 && run_plan.copies > 1) {
        run_plan.program_copies = run_plan.copies;
        run_plan.program_collates = run_plan.collate;
    }
    // Either the program or the printer multiplies the pages, never both: 3 program copies go out
    // as jobs of one copy.
    const int32_t printer_copies = run_plan.program_copies > 1 ? 1 : std::max(plan.copies, 1);
    bool all_sent = true;
    int32_t run_source = -1;
    bool open = false;
    const int32_t pages = run_plan.job_pages();
    for (int32_t k = 1; k <= pages; ++k) {
        const std::optional<int32_t> index = run_plan.PageIndexOf(k);
        if (!index) break;
        const int32_t source = source_of(*index);
        if (open && source != run_source) {
            // send stands before all_sent in the condition, so later runs are still sent after one
            // has failed.
            all_sent = send(printer, output, output.finish(), printer_copies, plan.collate, run_source) && all_sent;
            open = false;
        }
        if (!open) {
            // Jobs of earlier runs have been submitted by now and are not taken back.
            if (!output.begin(printer)) return false;
            open = true;
            run_source = source;
        }
        CQzwPage& page = document_.pages[static_cast<size_t>(*index)];
        // The page's own orientation comes first, then the document's, then portrait.
        int32_t orientation = page.orientation != kOrientationUnset ? page.orientation : document_.options.orientation;
        if (orientation == kOrientationUnset) orientation = kOrientationPortrait;
        // Asked for each page, because the orientation can change within a job; the member keeps
        // the values of the last page.
        metrics = output.metrics(printer, form, orientation);
        Canvas* canvas = output.new_page(metrics, form, orientation);
        if (canvas == nullptr) {
            // Ends the open document and drops its bytes, so the unfinished run is not sent.
            output.finish();
            return false;
        }
        canvas->set_right_to_left(document_.options.right_to_left);
        renderer.set_printable_width(metrics.printable_width);
        const DeviceRect clip{0, 0, twips_to_device(metrics.printable_width, metrics.resolution.x),
                              twips_to_device(metrics.printable_height, metrics.resolution.y)};
        renderer.RenderPage(page, *canvas, document_.options.start_font, document_.options.left_margin, {0, 0}, clip);
    }
    // The loop sends a run only when the next one begins, so the last run is sent here.
    if (open) all_sent = send(printer, output, output.finish(), printer_copies, plan.collate, run_source) && all_sent;
    return all_sent;
}

// Copies each line up to its first LF or FF, keeping the LF and dropping the FF: "abc\n" gives 4
// bytes, "abc\f" gives 3. What follows that character in the line is left out.
std::vector<uint8_t> postscript_bytes(const CPrenvoDoc& document, bool& unterminated) {
    unterminated = false;
    std::vector<uint8_t> bytes;
    for (const CQzwPage& page : document.pages) {
        for (const CQzwLine& line : page.lines) {
            const auto text = line.text;
            const auto lf = std::find(text.begin(), text.end(), kLineFeed);
            const auto ff = std::find(text.begin(), text.end(), kFormFeed);
            if (lf == text.end() && ff == text.end()) {
                // Stops at the first line without an end and goes on with the next page.
                unterminated = true;
                break;
            }
            if (lf != text.end() && (ff == text.end() || lf < ff))
                bytes.insert(bytes.end(), text.begin(), lf + 1);
            else
                bytes.insert(bytes.end(), text.begin(), ff);
        }
    }
    return bytes;
}

// Sends the document's bytes as one job in which the printer makes the copies. The page range and
// the program copies of the plan play no part, and an unterminated line is reported without
// stopping the job.
bool PrintJob::print_postscript(const PrinterInfo& printer) {
    bool unterminated = false;
    std::vector<uint8_t> bytes = postscript_bytes(document_, unterminated);
    if (unterminated) messages_.report(kUnterminated, BoxKind::kError, from_utf8(document_.opened_file));
    JobOptions options{.copies = std::max(document_.copies, 1), .collate = false};
    options.title = document_.options.title.empty() ? document_.opened_file : to_utf8(document_.options.title);
    if (printers_.submit(printer, options, bytes, kPostScriptFormat) == 0) return false;
    ++jobs_sent;
    return true;
}

}  // namespace tarv::print
