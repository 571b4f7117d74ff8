/*
 * Asks CUPS about printers, keeps the one selected for printing and submits documents to it. The
 * list, the lookup by name and the default printer all get their data from Printers::info, which
 * reads the attributes of one queue over IPP. The held printer is either an explicit choice, which
 * stays, or the system's default, which UpdatePrinterSelection follows. Failed requests go through
 * note_error, and callers read the code and text from there.
 */
#include "print/printers.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "print/messages.h"

namespace tarv::print {

namespace {

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// cupsFreeDests needs the length of the array, so the deleter carries the count.
struct DestsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

// A destination from cupsGetNamedDest is released as an array of one.
struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestDeleter>;

struct InfoDeleter {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// IPP_TAG_ZERO matches a value of any type, so keywords, names, URIs and MIME types are read
// alike. A missing attribute gives an empty list, and values that are not strings are skipped.
std::vector<std::string> strings_of(ipp_t* response, const char* name) {
    std::vector<std::string> values;
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
        const char* value = ippGetString(attribute, i, nullptr);
        if (value != nullptr) values.emplace_back(value);
    }
    return values;
}

std::string string_of(ipp_t* response, const char* name) {
    const auto values = strings_of(response, name);
    return values.empty() ? std::string() : values.front();
}

// The fallback also applies when the attribute exists with another type, such as a range.
int32_t member_integer(ipp_t* collection, const char* name, int32_t fallback) {
    ipp_attribute_t* attribute = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
    return attribute != nullptr ? ippGetInteger(attribute, 0) : fallback;
}

// Sizes and margins are in hundredths of a millimetre, as IPP gives them: A4 is 21000 by 29700.
// Without a default medium the fields keep their initial values. The collections belong to the
// response and are not freed here.
void read_media(ipp_t* response, PrinterInfo& info) {
    ipp_attribute_t* media = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION);
    if (media == nullptr) return;
    ipp_t* collection = ippGetCollection(media, 0);
    if (ipp_attribute_t* size = ippFindAttribute(collection, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* dimensions = ippGetCollection(size, 0);
        info.media_width = member_integer(dimensions, "x-dimension", info.media_width);
        info.media_height = member_integer(dimensions, "y-dimension", info.media_height);
    }
    info.margin_left = member_integer(collection, "media-left-margin", 0);
    info.margin_right = member_integer(collection, "media-right-margin", 0);
    info.margin_top = member_integer(collection, "media-top-margin", 0);
    info.margin_bottom = member_integer(collection, "media-bottom-margin", 0);
}

}  // namespace

bool PrinterInfo::takes(std::string_view format) const {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// A denial wins over a permission: a user on the denied list is refused even when the allowed list
// holds "all". An empty allowed list admits everyone else. Names are compared with their case.
bool PrinterInfo::permits(std::string_view user) const {
    auto listed = [user](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [user](const std::string& name) { return name == user; });
    };
    if (listed(denied)) return false;
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), "all") != allowed.end()) return true;
    return listed(allowed);
}

std::string print_user() {
    return cupsUser();
}

std::vector<PrinterInfo> Printers::list() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const std::unique_ptr<cups_dest_t, DestsDeleter> owner(dests, DestsDeleter{count});
    std::vector<PrinterInfo> printers;
    for (int i = 0; i < count; ++i) {
        // An instance is a saved set of options for the same queue, so listing it would show the
        // printer twice.
        if (dests[i].instance != nullptr) continue;
        // A queue whose attributes cannot be read is left out of the list, and its error stays
        // noted.
        if (auto found = info(dests[i].name)) {
            found->is_default = dests[i].is_default != 0;
            printers.push_back(std::move(*found));
        }
    }
    return printers;
}

// Queries the local scheduler for one queue. Attributes missing from the answer leave the field at
// its default or empty, and is_default is left to the caller.
std::optional<PrinterInfo> Printers::info(const std::string& name) {
    Ipp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    char uri[HTTP_MAX_URI];
    // The assembling call escapes the queue name, so characters reserved in a URI do not break the
    // path.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const kWanted[] = {"printer-name",
                                          "printer-info",
                                          "printer-make-and-model",
                                          "device-uri",
                                          "copies-supported",
                                          "multiple-document-handling-supported",
                                          "copies-default",
                                          "multiple-document-handling-default",
                                          "document-format-supported",
                                          "media-source-supported",
                                          "requesting-user-name-denied",
                                          "requesting-user-name-allowed",
                                          "printer-resolution-default",
                                          "media-col-default"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    // cupsDoRequest frees the request itself, hence release(); keeping ownership would free it
    // twice.
    Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
    // IPP status codes up to OK_CONFLICTING are successes, some of them with ignored or
    // conflicting attributes.
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        note_error();
        return std::nullopt;
    }
    PrinterInfo info;
    info.name = string_of(response.get(), "printer-name");
    if (info.name.empty()) info.name = name;
    info.description = string_of(response.get(), "printer-info");
    info.driver = string_of(response.get(), "printer-make-and-model");
    info.port = string_of(response.get(), "device-uri");
    if (ipp_attribute_t* copies = ippFindAttribute(response.get(), "copies-supported", IPP_TAG_RANGE)) {
        int upper = 1;
        // The call returns the lower bound and stores the upper one: a range of 1 to 99 makes
        // max_copies 99.
        ippGetRange(copies, 0, &upper);
        info.max_copies = upper;
    }
    const auto handling = strings_of(response.get(), "multiple-document-handling-supported");
    info.collates = std::find(handling.begin(), handling.end(), "separate-documents-collated-copies") != handling.end();
    // At least 1, because PrintJob::prepare takes 0 driver copies to mean that the number is still
    // open.
    if (ipp_attribute_t* copies = ippFindAttribute(response.get(), "copies-default", IPP_TAG_INTEGER))
        info.default_copies = std::max(ippGetInteger(copies, 0), 1);
    info.collates_by_default =
        string_of(response.get(), "multiple-document-handling-default") == "separate-documents-collated-copies";
    info.formats = strings_of(response.get(), "document-format-supported");
    info.sources = strings_of(response.get(), "media-source-supported");
    info.denied = strings_of(response.get(), "requesting-user-name-denied");
    info.allowed = strings_of(response.get(), "requesting-user-name-allowed");
    if (ipp_attribute_t* resolution =
            ippFindAttribute(response.get(), "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        ipp_res_t units;
        int y = 0;
        const int x = ippGetResolution(resolution, 0, &y, &units);
        if (x > 0 && y > 0) {
            // Dots per centimetre become dots per inch in whole numbers, rounded down: 118 gives
            // 29972 / 100 = 299.
            info.resolution_x = units == IPP_RES_PER_CM ? x * 254 / 100 : x;
            info.resolution_y = units == IPP_RES_PER_CM ? y * 254 / 100 : y;
        }
    }
    read_media(response.get(), info);
    return info;
}

// Queue names are searched before descriptions, so a printer's name wins over an equal description
// of another one. `found` is filled for a denied printer too, but stays untouched when nothing
// matches.
Lookup Printers::find(std::u16string_view wide_name, PrinterInfo& found) {
    const std::string name = to_utf8(wide_name);
    std::vector<PrinterInfo> printers = list();
    auto match = std::find_if(printers.begin(), printers.end(),
                              [&](const PrinterInfo& printer) { return same_ignoring_case(printer.name, name); });
    if (match == printers.end())
        match = std::find_if(printers.begin(), printers.end(), [&](const PrinterInfo& printer) {
            // Without the test for empty, an empty name would match a printer that has no
            // description.
            return !printer.description.empty() && same_ignoring_case(printer.description, name);
        });
    if (match == printers.end()) return Lookup::kNotFound;
    found = std::move(*match);
    return found.permits(print_user()) ? Lookup::kFound : Lookup::kDenied;
}

std::optional<PrinterInfo> Printers::default_printer() {
    // A null name asks for the user's or the system's default destination.
    Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) return std::nullopt;
    auto found = info(dest->name);
    if (found) found->is_default = true;
    return found;
}

// Tells "there is no default printer", where `failed` stays false, from "the default could not be
// read", where it is true. UpdatePrinterSelection drops the held printer in the first case and
// keeps it in the second.
std::optional<PrinterInfo> Printers::current_default(bool& failed) {
    failed = false;
    Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) {
        failed = cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
        return std::nullopt;
    }
    auto found = info(dest->name);
    if (!found) {
        failed = true;
        return std::nullopt;
    }
    found->is_default = true;
    return found;
}

void Printers::hold(std::optional<PrinterInfo> printer) {
    // The port is copied before the printer is moved from.
    held_port_ = printer ? printer->port : std::string();
    held_ = std::move(printer);
}

// Unless forced, an explicit choice is left alone and a held default is compared with the current
// one.
void Printers::UpdatePrinterSelection(bool forced) {
    bool failed = false;
    if (!forced && held_) {
        if (!held_->is_default) return;
        std::optional<PrinterInfo> now = current_default(failed);
        // A passing failure of the print service must not lose the printer already held.
        if (failed) return;
        // An unchanged default keeps the held data. A change of driver or port under the same name
        // counts as a new printer, and a default that has gone leaves none held.
        if (!now || now->driver != held_->driver || now->name != held_->name || now->port != held_port_)
            hold(std::move(now));
        return;
    }
    hold(current_default(failed));
}

std::optional<PrinterInfo> Printers::GetPrinterDeviceDefaults() {
    // Forced only while nothing is held, which makes the first call fetch the default.
    UpdatePrinterSelection(!held_);
    return held_;
}

// `as_default` decides whether the selection later follows the system's default or stays fixed.
void Printers::SelectPrinter(PrinterInfo printer, bool as_default) {
    printer.is_default = as_default;
    held_port_ = printer.port;
    held_ = std::move(printer);
}

void Printers::note_error() {
    last_error_ = cupsLastError();
    // A step can fail while the last CUPS status still reads as success, for instance with a job
    // id of 0. Since callers take an error code of 0 to mean no error, such a case is stored as an
    // internal error.
    if (last_error_ <= IPP_STATUS_OK_CONFLICTING) last_error_ = IPP_STATUS_ERROR_INTERNAL;
    const char* text = cupsLastErrorString();
    last_error_text_ = text != nullptr ? text : ippErrorString(static_cast<ipp_status_t>(last_error_));
}

// Creates the job, streams the document as its only one and returns the job id, or 0 after any
// failure. A created job that did not get its whole document is cancelled.
int32_t Printers::submit(const PrinterInfo& printer, const JobOptions& job, std::span<const uint8_t> document,
                         std::string_view format) {
    Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.name.c_str(), nullptr));
    if (!dest) {
        note_error();
        return 0;
    }
    DestInfo info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    cups_option_t* options = nullptr;
    int count = 0;
    const std::string copies = std::to_string(std::max(job.copies, 1));
    // cupsAddOption may move the array and returns the new count, so both are carried through each
    // call.
    count = cupsAddOption(CUPS_COPIES, copies.c_str(), count, &options);
    // Collation has no meaning for a single copy, so the option is then left out.
    if (job.copies > 1) count = cupsAddOption("collate", job.collate ? "true" : "false", count, &options);
    if (!job.media_source.empty()) count = cupsAddOption(CUPS_MEDIA_SOURCE, job.media_source.c_str(), count, &options);
    int job_id = 0;
    const std::string format_text(format);
    ipp_status_t status =
        cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &job_id, job.title.c_str(), count, options);
    bool sent = status <= IPP_STATUS_OK_CONFLICTING && job_id > 0;
    if (sent) {
        sent = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), job_id, job.title.c_str(),
                                     format_text.c_str(), 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
        if (sent)
            sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(document.data()),
                                        document.size()) == HTTP_STATUS_CONTINUE;
        // Called even when the start or the write failed, to complete the request; `sent` remains
        // false in that case.
        status = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get());
        sent = sent && status <= IPP_STATUS_OK_CONFLICTING;
    }
    cupsFreeOptions(count, options);
    if (!sent) {
        // Noted before the cancellation, which is a CUPS request of its own and would overwrite
        // the last error.
        note_error();
        if (job_id > 0) cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), job_id);
        return 0;
    }
    return job_id;
}

// Tests whether the queue accepts a job from this user by creating one without a document. Only
// the creation decides the result; the outcome of cancelling or closing is not looked at.
bool Printers::check(const PrinterInfo& printer, std::string_view title, bool cancel) {
    Dest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.name.c_str(), nullptr));
    if (!dest) {
        note_error();
        return false;
    }
    DestInfo info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    int job_id = 0;
    const std::string text(title);
    const ipp_status_t status =
        cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &job_id, text.c_str(), 0, nullptr);
    // Success needs both a good status and a positive job id, as in submit.
    if (status > IPP_STATUS_OK_CONFLICTING || job_id <= 0) {
        note_error();
        return false;
    }
    if (cancel)
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), job_id);
    else
        cupsCloseDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), job_id);
    return true;
}

// Turns a stored source number into a CUPS media source. The fixed numbers give their keyword
// without a look at the printer's list.
std::string media_source_of(int32_t source, const PrinterInfo& printer) {
    switch (source) {
        case 1: return "top";
        case 2: return "bottom";
        case 3: return "middle";
        case 4: return "manual";
        case 5: return "envelope";
        case 7:
        case 15: return "auto";
        case 11: return "large-capacity";
        default: break;
    }
    // Numbers from 256 are positions in the printer's own list, as paper_bins assigns them: 258 is
    // sources[2]. On a printer with only two sources it gives an empty string, and the job then
    // names no source.
    if (source >= 256 && static_cast<size_t>(source - 256) < printer.sources.size())
        return printer.sources[static_cast<size_t>(source - 256)];
    return {};
}

}  // namespace tarv::print
