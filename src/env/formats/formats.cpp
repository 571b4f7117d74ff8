/*
 * Loads lib/datecurr and looks up its entries. al_read_datecurr takes the text from the shared
 * place or else from the file, and index_lines sorts the lines into sections whose views point
 * into that text. The look-ups go through find_line, which loads the file on first use and logs
 * what is missing. A company's own code is found in an A line first, and then names a line in
 * another section.
 */
#include "env/formats/formats.h"

#include <algorithm>
#include <map>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kCodeLength = 3;
constexpr std::string_view kCompanyEntries = "CDTU";

/// The entries of each line, by pattern.
using Section = StringMap<std::string_view>;

struct Formats {
    SharedFormats* shared = nullptr;
    bool loaded = false;
    std::string private_copy;
    std::map<char, Section> sections;
};

Formats& formats() {
    static Formats& instance = forgettable(*new Formats);
    return instance;
}

// Stores views, so `contents` must outlive the index. A line counts only when its first field is
// the tag alone: "C|001EUR|x|y" is kept under "001EUR" as "x|y".
void index_lines(std::string_view contents) {
    for (std::string_view line : split_lines(contents)) {
        line = trim_left(line, " \t");
        if (line.empty()) continue;
        const char tag = line.front();
        if (tag != UDF_COMPANY_DEF && kCompanyEntries.find(tag) == kCompanyEntries.npos) {
            log_mesg("datecurr", 0, "Invalid tag in datecurr (%c)", tag);
        } else if (take_field(line, '|').size() == 1) {
            const std::string pattern(take_field(line, '|'));
            // A later line of the same pattern is passed over on purpose: the first in the file is the one that counts.
            formats().sections[tag].emplace(pattern, line);
        }
    }
}

// With hide_format_errors set, a missing currency line goes unlogged if another one starts with
// the same three characters, as "001USD" does for "001EUR".
void report_missing(FormatSection tag, int32_t entry, const std::string& pattern) {
    // Gives 1 for A, and 3, 5, 7 and 9 for C, D, T and U.
    const int index = tag == UDF_COMPANY_DEF ? 1 : 3 + 2 * static_cast<int>(kCompanyEntries.find(tag));
    if (user_record().hide_format_errors == 0) {
        log_mesg("get_format_entry", 0, "get_format_entry pattern '%s' index %d entry %d not found\n", pattern.c_str(),
                 index, entry);
        return;
    }
    const std::string code = pattern.substr(0, kCodeLength);
    const auto has_code = [&](const auto& line) { return line.first.starts_with(code); };
    if (tag == UDF_CURRENCY && std::ranges::any_of(formats().sections[tag], has_code)) return;
    log_mesg("get_format_entry", 0, "get_format_entry pattern '%s' index %d entry %d, format code %s not found\n",
             pattern.c_str(), index, entry, code.c_str());
}

std::optional<std::string_view> find_line(FormatSection tag, int32_t entry, std::string_view pattern,
                                          MissingFormat missing = MissingFormat::kLogged) {
    // After a failed reading `loaded` is still false, so the next look-up tries the file again.
    if (!formats().loaded) al_read_datecurr();
    const Section& section = formats().sections[tag];
    if (const auto line = section.find(pattern); line != section.end()) return line->second;
    if (missing == MissingFormat::kSilent) return std::nullopt;

    if (section.empty()) {
        log_mesg("datecurr", 0, "date/currency code %s %s not filled", al_udf_name(tag), std::string(pattern).c_str());
    } else {
        report_missing(tag, entry, std::string(pattern));
    }
    return std::nullopt;
}

}  // namespace

const char* al_udf_name(FormatSection section) {
    switch (section) {
        case UDF_COMPANY_DEF: return "UDF_COMPANY_DEF";
        case UDF_CURRENCY: return "UDF_CURRENCY";
        case UDF_DATE: return "UDF_DATE";
        case UDF_TIME: return "UDF_TIME";
        case UDF_UTC_TIME: return "UDF_UTC_TIME";
    }
    return "UDF_UNKNOWN";
}

void al_set_shared_formats(SharedFormats* shared) {
    // Drops the index and the private copy too, so the next look-up reads through the new place.
    formats() = {.shared = shared};
}

bool al_read_datecurr() {
    Formats& state = formats();
    // Cleared before the file is opened, so a failed reading leaves no formats rather than the old
    // ones.
    state = {.shared = state.shared};
    const StreamPtr file = al_qrv_path_list("lib/datecurr");
    if (!file) return false;

    // The file is opened even when a shared copy exists, because its time decides whether that
    // copy is the right one.
    const int64_t modified = sfstat(*file).value_or(FileStatus{}).modified;
    std::optional<std::string_view> contents = state.shared ? state.shared->find(modified) : std::nullopt;
    if (!contents) {
        auto text = sread_all(*file);
        if (!text) return false;
        // The text must be in private_copy before the view is taken: the index points there, even
        // when the text is also offered for sharing.
        contents = state.private_copy = std::move(*text);
        if (state.shared) state.shared->offer(modified, *contents);
    }
    index_lines(*contents);
    return state.loaded = true;
}

std::optional<std::string> get_format_entry(FormatSection section, int32_t entry, std::string_view pattern,
                                            MissingFormat missing) {
    const std::vector<std::string_view> entries = split(find_line(section, entry, pattern, missing).value_or(""), '|');
    // A missing line arrives here as an empty text and gives nothing, like an entry past the end.
    if (entry < 0 || entry >= std::ssize(entries) || entries[entry].empty()) return std::nullopt;
    return std::string(entries[entry]);
}

// True even for a line whose entries are empty.
bool has_format_line(FormatSection section, std::string_view pattern) {
    return find_line(section, 0, pattern).has_value();
}

std::optional<std::string> get_format_entry_nr(FormatSection section, int32_t company, MissingFormat missing) {
    // The position of the tag is the entry number: the date code of company 7 is entry 1 of the
    // line "007". UDF_COMPANY_DEF has no position, becomes -1 and gives nothing.
    return get_format_entry(UDF_COMPANY_DEF, static_cast<int32_t>(kCompanyEntries.find(section)),
                            formatted("%03d", company), missing);
}

std::optional<std::string> get_company_entry(FormatSection section, std::string_view code, int32_t entry,
                                             int32_t company) {
    if (!code.empty()) return get_format_entry(section, entry, code);
    const auto own_code = get_format_entry_nr(section, company);
    return own_code ? get_format_entry(section, entry, *own_code) : std::nullopt;
}

}  // namespace tarv
