#include "driver/audit/audit_spec.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "driver/audit/audit_log.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kMinToSeq = 2;
constexpr int32_t kMinSecurity = 4;
constexpr int32_t kMaxSecurity = 48;
constexpr int64_t kMinSeqSize = 1048576;
constexpr int64_t kMaxSeqSize = 1073741824;

std::optional<AuditSpec>& spec_holder() {
    static std::optional<AuditSpec> spec;
    return spec;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool table_entry_matches(std::string_view entry, std::string_view table) {
    return entry == "*" || entry == table || (entry.size() == 2 && table.starts_with(entry)) ||
           (entry.size() == 5 && table.starts_with(entry));
}

enum class ListMatch { kMatches, kNoMatch, kInvalid };

/// The tables before the first ':'; `rest` keeps what follows it.
ListMatch match_tables(std::string_view& line, std::string_view table) {
    bool matched = false;
    size_t position = 0;
    while (true) {
        if (position < line.size() && line[position] == '{') {
            log_mesg("BAD_SPEC_USER", 0, "WARNING : audit_spec file can not have user specific entry. Ignored\n");
            const size_t close = line.find('}', position);
            if (close == std::string_view::npos) break;
            position = close + 1;
            continue;
        }
        const size_t end = line.find_first_of(",:", position);
        if (end == std::string_view::npos) break;
        matched |= table_entry_matches(trimmed(line.substr(position, end - position)), table);
        position = end + 1;
        if (line[end] == ':') {
            line.remove_prefix(position);
            return matched ? ListMatch::kMatches : ListMatch::kNoMatch;
        }
    }
    log_mesg("BAD_SPEC_TABLE", 0, "audit_spec file has invalid table name\n");
    return ListMatch::kInvalid;
}

bool is_company_entry(std::string_view entry) {
    return entry.size() == 3 && std::ranges::all_of(entry, [](char c) { return c >= '0' && c <= '9'; });
}

ListMatch match_companies(std::string_view& line, int32_t company) {
    const size_t end = line.find(':');
    const std::string_view list = end == std::string_view::npos ? std::string_view() : line.substr(0, end);
    bool matched = trimmed(list).empty() || list.find('*') != std::string_view::npos;
    for (const std::string_view entry : split(list, ',')) {
        if (matched || end == std::string_view::npos) break;
        if (!is_company_entry(trimmed(entry))) {
            matched = false;
            break;
        }
        matched = std::stoi(std::string(trimmed(entry))) == company;
    }
    const bool valid =
        end != std::string_view::npos &&
        (trimmed(list).empty() || list.find('*') != std::string_view::npos ||
         std::ranges::all_of(split(list, ','), [](std::string_view e) { return is_company_entry(trimmed(e)); }));
    if (!valid) {
        log_mesg("BAD_SPEC_COMPNR", 0, "audit_spec file has invalid company number\n");
        return ListMatch::kInvalid;
    }
    line.remove_prefix(end + 1);
    return matched ? ListMatch::kMatches : ListMatch::kNoMatch;
}

/// A keyword's value: none when absent; -1 when it has no number.
struct Setting {
    bool present = false;
    bool has_number = false;
    int64_t value = 0;
};

Setting find_setting(std::string_view text, std::string_view upper, bool with_unit) {
    std::string lower(upper);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    size_t found = text.find(upper);
    if (found == std::string_view::npos) found = text.find(lower);
    if (found == std::string_view::npos) return {};
    Setting setting{.present = true};
    size_t position = found + upper.size();
    const size_t blanks = position;
    while (position < text.size() && text[position] == ' ') ++position;
    const size_t digits = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && position - digits < 12)
        ++position;
    if (position == digits || blanks == digits) return setting;
    setting.has_number = true;
    setting.value = std::stoll(std::string(text.substr(digits, position - digits)));
    if (with_unit && position < text.size()) {
        if (text[position] == 'K' || text[position] == 'k') setting.value *= 1024;
        if (text[position] == 'M' || text[position] == 'm') setting.value *= 1048576;
    }
    return setting;
}

bool refuse_keyword(const char* area, std::string_view keyword, std::string_view table, int32_t company) {
    log_mesg(area, 1, "For table %.*s%03d, %.*s is given without a number.\n", static_cast<int>(table.size()),
             table.data(), company, static_cast<int>(keyword.size()), keyword.data());
    return false;
}

bool apply_settings(std::string_view text, std::string_view table, int32_t company, bool no_minimum,
                    TrailSettings& settings) {
    const int t = static_cast<int>(table.size());
    const Setting to_seq = find_setting(text, "TOSEQ", false);
    if (!to_seq.present) {
        audit_trace("DEFAULT_TO_SEQ: For table %.*s%03d, default TO sequence %03d will be used\n", t, table.data(),
                    company, settings.to_seq);
    } else if (!to_seq.has_number) {
        return refuse_keyword("BAD_TO_SEQ", "TOSEQ", table, company);
    } else if (to_seq.value < kMinToSeq || to_seq.value > kMaxSequenceNumber) {
        log_mesg("BAD_TO_SEQ", 1, "For table %.*s%03d, invalid TOSEQ ( %lld ) specified. Valid Range is %d-%d.\n", t,
                 table.data(), company, static_cast<long long>(to_seq.value), kMinToSeq, kMaxSequenceNumber);
        return false;
    } else {
        settings.to_seq = static_cast<int32_t>(to_seq.value);
    }

    const Setting security = find_setting(text, "SECURITY", false);
    if (!security.present) {
        audit_trace("DEFAULT_SECURITY: For table %.*s%03d, default SECURITY %d will be used\n", t, table.data(),
                    company, settings.security);
    } else if (!security.has_number) {
        return refuse_keyword("BAD_SECURITY", "SECURITY", table, company);
    } else if (security.value < kMinSecurity || security.value > kMaxSecurity) {
        log_mesg("BAD_SECURITY", 1, "For table %.*s%03d, invalid SECURITY(%lld) specified.\n", t, table.data(), company,
                 static_cast<long long>(security.value));
        return false;
    } else {
        settings.security = static_cast<int32_t>(security.value);
    }

    const Setting size = find_setting(text, "MAXSEQSIZE", true);
    if (!size.present) {
        audit_trace("DEFAULT_SEQ_SIZE: For table %.*s%03d, default seq. size of %d bytes will be used.\n", t,
                    table.data(), company, settings.max_seq_size);
    } else if (!size.has_number) {
        return refuse_keyword("BAD_MAXSEQSIZE", "MAXSEQSIZE", table, company);
    } else if (size.value > kMaxSeqSize) {
        log_mesg("BAD_MAXSEQSIZE", 1,
                 "For table %.*s%03d, invalid MAXSEQSIZE(%lld) specified. Largest allowed is %lld.\n", t, table.data(),
                 company, static_cast<long long>(size.value), static_cast<long long>(kMaxSeqSize));
        return false;
    } else if (size.value < kMinSeqSize && !no_minimum) {
        log_mesg("BAD_MAXSEQSIZE", 1,
                 "For table %.*s%03d, invalid MAXSEQSIZE(%lld) specified. Smallest allowed is %lld.\n", t, table.data(),
                 company, static_cast<long long>(size.value), static_cast<long long>(kMinSeqSize));
        return false;
    } else {
        settings.max_seq_size = static_cast<int32_t>(size.value);
    }
    return true;
}

}  // namespace

std::string join_spec_lines(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\' && (raw.substr(i + 1).starts_with('\n') || raw.substr(i + 1).starts_with("\r\n"))) {
            text += "  ";
            i += raw[i + 1] == '\r' ? 2 : 1;
        } else if (c == '\t') {
            text += ' ';
        } else if (c != '\r') {
            text += c;
        }
    }
    return text;
}

const AuditSpec& audit_spec() {
    std::optional<AuditSpec>& spec = spec_holder();
    if (spec) return *spec;
    spec.emplace();
    const std::string path = formatted("%s/%s", al_get_qrv().c_str(), "lib/audit_spec");
    const platform::Result<std::string> contents = platform::read_file(path);
    if (!contents) {
        log_mesg("AUDIT_SPECS", 0, "Cannot read file '%s': errno %d", path.c_str(), contents.error().number);
        return *spec;
    }
    if (const platform::Result<platform::FileStatus> status = platform::file_status(path))
        spec->stamp = static_cast<int32_t>(status->modified);
    spec->text = join_spec_lines(*contents);
    return *spec;
}

void audit_forget_spec() {
    spec_holder().reset();
}

std::optional<TrailSettings> spec_settings(std::string_view text, std::string_view table, int32_t company,
                                           bool no_minimum) {
    TrailSettings settings;
    for (std::string_view line : split(text, '\n')) {
        if (trimmed(line).empty() || line.starts_with('#')) continue;
        if (match_tables(line, table) != ListMatch::kMatches) continue;
        if (match_companies(line, company) != ListMatch::kMatches) continue;
        if (!apply_settings(line, table, company, no_minimum, settings)) return std::nullopt;
        return settings;
    }
    static_cast<void>(apply_settings({}, table, company, no_minimum, settings));
    return settings;
}

}  // namespace tarv::driver
