#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The printers of the print program: CUPS destinations. A printer is found by its queue name, else by its
// description, ignoring case; its driver is its make and model and its port its device URI. Jobs go to it as one
// document each, through Create-Job and Send-Document.

namespace tarv::print {

/// What a printer's attributes say.
struct PrinterInfo {
    std::string name;
    std::string description;  // printer-info
    std::string driver;       // printer-make-and-model
    std::string port;         // device-uri
    bool is_default = false;
    int32_t max_copies = 1;                             // the upper bound of copies-supported
    bool collates = false;                              // separate-documents-collated-copies is supported
    int32_t default_copies = 1;                         // copies-default
    bool collates_by_default = false;                   // multiple-document-handling-default is collated
    std::vector<std::string> formats;                   // document-format-supported
    std::vector<std::string> sources;                   // media-source-supported
    std::vector<std::string> denied;                    // requesting-user-name-denied
    std::vector<std::string> allowed;                   // requesting-user-name-allowed
    int32_t resolution_x = 300, resolution_y = 300;     // printer-resolution-default, dots per inch
    int32_t media_width = 21000, media_height = 29700;  // media-col-default, hundredths of a millimetre
    int32_t margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;  // likewise

    bool takes(std::string_view format) const;
    /// Whether this user may print on it.
    bool permits(std::string_view user) const;
};

enum class Lookup { kNotFound = 0, kFound = 1, kDenied = 2 };

/// One job's options.
struct JobOptions {
    std::string title;
    int32_t copies = 1;
    bool collate = false;
    std::string media_source;  // empty: the printer's own
};

class Printers {
public:
    /// All printers that CUPS lists.
    std::vector<PrinterInfo> list();
    /// By queue name, else by description, ignoring case; denied when this user may not use it.
    Lookup find(std::u16string_view name, PrinterInfo& found);
    /// The default destination, if any.
    std::optional<PrinterInfo> default_printer();

    /// The application's printer, held between accesses as a print dialog's device blocks are: read from CUPS once,
    /// and taken anew only when `forced`, when none is held, or when it was held as the default and the default
    /// changed its queue, driver or port since. A printer chosen by name or in a dialog stays.
    void UpdatePrinterSelection(bool forced);
    /// The held printer after an update, forced when none is held; none when there is no printer.
    std::optional<PrinterInfo> GetPrinterDeviceDefaults();
    /// Holds a printer chosen by name or in a dialog; `as_default` when it is held as the default printer.
    void SelectPrinter(PrinterInfo printer, bool as_default);
    /// The attributes of a queue.
    std::optional<PrinterInfo> info(const std::string& name);

    /// Sends one document as a job; returns the job's id, or 0 after the error was noted.
    int32_t submit(const PrinterInfo& printer, const JobOptions& options, std::span<const uint8_t> document,
                   std::string_view format);
    /// Creates a job without a document and closes it (or cancels it); false when the printer refuses the job.
    bool check(const PrinterInfo& printer, std::string_view title, bool cancel);

    /// The last error of CUPS, 0 when none; its text.
    int32_t last_error() const { return last_error_; }
    const std::string& last_error_text() const { return last_error_text_; }
    void clear_error() {
        last_error_ = 0;
        last_error_text_.clear();
    }

private:
    void note_error();
    /// The default destination now; none when there is none, and none with `failed` when CUPS could not say.
    std::optional<PrinterInfo> current_default(bool& failed);
    void hold(std::optional<PrinterInfo> printer);

    std::optional<PrinterInfo> held_;  // its `is_default` marks a printer held as the default
    std::string held_port_;            // the port as it was when the default was last taken
    int32_t last_error_ = 0;
    std::string last_error_text_;
};

/// The CUPS keyword of a paper source of the printer's device mode: 1 top, 2 bottom, 3 middle, 4 manual,
/// 5 envelope, 7 and 15 auto, 11 large-capacity, from 256 the printer's own trays in their order; empty for 0 and
/// for one the printer does not have.
std::string media_source_of(int32_t source, const PrinterInfo& printer);

/// The name of the user that CUPS sees.
std::string print_user();

}  // namespace tarv::print
