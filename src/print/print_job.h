#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "print/canvas.h"
#include "print/document.h"
#include "print/messages.h"
#include "print/printers.h"
#include "print/renderer.h"
#include "print/settings_tables.h"

// Printing a document: the choice of the printer, the page range, copies and collation, and the jobs that carry
// the pages. Pages are drawn into a PDF, one for each job; one paper source is one job with the printer's own copies
// and collation. Pages of several sources cannot share a job, so then the program makes the copies, and each run of
// pages of one source is a job of its own, back to back. A PostScript document goes as it is, as one job.

namespace tarv::print {

/// A page's size in twips and the resolution of the printer.
struct PageMetrics {
    int32_t physical_width = 11906, physical_height = 16838;  // A4
    int32_t printable_width = 11900, printable_height = 16328;
    int32_t offset_x = 3 * 255, offset_y = 3 * 255;
    Resolution resolution{300, 300};
};

/// The pages of one job, drawn into a document for the printer.
class PageOutput {
public:
    virtual ~PageOutput() = default;
    /// The metrics of a page of this form (a Windows paper size, 0 for the printer's own) and orientation.
    virtual PageMetrics metrics(const PrinterInfo& printer, int32_t paper_size, int32_t orientation) = 0;
    virtual bool begin(const PrinterInfo& printer) = 0;
    /// Starts a page, and returns the canvas to draw it on, with the origin at the page's printable corner.
    virtual Canvas* new_page(const PageMetrics& metrics, int32_t paper_size, int32_t orientation) = 0;
    /// Ends the document and returns its bytes; empty after a failure.
    virtual std::vector<uint8_t> finish() = 0;
    /// The MIME type of the bytes.
    virtual std::string format() const = 0;
};

/// The page range and copies of a job, and who makes the copies.
struct JobPlan {
    int32_t page_count = 0;
    bool all_pages = true;
    int32_t first_page = 1, last_page = 1;  // from 1, within the document
    int32_t copies = 1;
    bool collate = false;
    int32_t program_copies = 1;  // 1: the printer makes the copies
    bool program_collates = false;

    int32_t range_pages() const { return all_pages ? page_count : last_page - first_page + 1; }
    /// The pages that the program's jobs carry: the range, times the program's copies.
    int32_t job_pages() const { return range_pages() * std::max(program_copies, 1); }
    /// The document page of job page k (from 1), or none outside the document.
    std::optional<int32_t> PageIndexOf(int32_t k) const;
};

/// What a silent print's check of the printer decided.
enum class CheckResult { kPassed, kQuit };

class PrintJob {
public:
    PrintJob(CPrenvoDoc& document, PrintSettings& settings, Printers& printers, MessageSink& messages);

    /// Chooses the printer for the document: the one it names, else the default; none after the messages say why.
    /// `direct`: printing without the print dialog.
    std::optional<PrinterInfo> SetupPrinter(bool direct);
    /// The range, copies and collation for the printer; none when nothing can print.
    std::optional<JobPlan> prepare(const PrinterInfo& printer);
    /// In silent mode, the check of the printer before the job (the value "VerifiedDevices" of the printer).
    CheckResult OnBeginPrinting(const PrinterInfo& printer);
    /// Draws and sends the jobs; false when one failed.
    bool print(const PrinterInfo& printer, const JobPlan& plan, PageOutput& output, PageRenderer& renderer,
               FontVariants& fonts);
    /// Reports an error that the jobs left.
    void OnEndPrinting();

    /// The value of "VerifiedDevices" for the printer: the user's, else the machine's when the user's is 0.
    uint32_t GetDeviceVerification(const std::string& printer);
    void MarkDeviceVerified(const std::string& printer);

    /// The last error of the printing system: when not 0 and `show`, reported with the caption, then cleared.
    int32_t ShowLastError(std::u16string_view caption, bool show);

    /// The result of the last lookup of the document's printer: 1 found, 0 not found, 2 no permission.
    int32_t lookup = 1;
    /// The page metrics that the last job used.
    PageMetrics metrics;
    /// The number of jobs sent by the last print.
    int32_t jobs_sent = 0;

private:
    bool print_postscript(const PrinterInfo& printer);
    bool send(const PrinterInfo& printer, PageOutput& output, std::vector<uint8_t> bytes, int32_t copies, bool collate,
              int32_t source);

    CPrenvoDoc& document_;
    PrintSettings& settings_;
    Printers& printers_;
    MessageSink& messages_;
};

/// The bytes of a PostScript document that go to the printer: each line up to its LF, or up to an FF without it.
/// An unterminated last line of a page is left out; `unterminated` tells.
std::vector<uint8_t> postscript_bytes(const CPrenvoDoc& document, bool& unterminated);

}  // namespace tarv::print
