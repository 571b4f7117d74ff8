#include "driver/audit/audit_set.h"

#include <algorithm>

#include "driver/audit/audit_log.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kLongestLine = 4094;
constexpr size_t kLongestName = 8;

bool is_company(std::string_view entry) {
    return entry == "*" ||
           (entry.size() == 3 && std::ranges::all_of(entry, [](char c) { return c >= '0' && c <= '9'; }));
}

std::string without_trailing_spaces(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
}

void ignore_entry(const char* warning, std::string_view part, std::string_view line) {
    log_mesg("Reading auditset file", 0, warning, static_cast<int>(part.size()), part.data());
    log_mesg("Load auditset", 0, "Entry ingnored: %.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace

AuditSet& audit_set() {
    static AuditSet set;
    return set;
}

void AuditSet::insert_key(const std::string& key, bool always) {
    const auto [place, inserted] = keys_.try_emplace(key, always);
    if (!inserted) {
        place->second = place->second || always;
        if (place->second)
            audit_trace("In insert_entry_in_hash overruling key [%s]; always added to log\n", key.c_str());
        return;
    }
    audit_trace("In insert_entry_in_hash inserting key [%s]; %s added to log\n", key.c_str(),
                always ? "always" : "not");
}

bool AuditSet::read_line(std::string_view line, int number) {
    const std::vector<std::string_view> parts = split(line, ':');
    const bool flag_ok = parts.size() >= 3 && (parts[2] == "Y" || parts[2] == "N");
    if (!flag_ok || parts.size() > 4 || line.size() > kLongestLine) {
        log_mesg("Reading auditset file", 0, "Error while reading auditset at line %d\n%.*s", number,
                 static_cast<int>(std::min(line.size(), kLongestLine)), line.data());
        return false;
    }
    const std::string_view table = parts[0];
    if (table.empty() || table.size() > kLongestName) {
        ignore_entry("Warning tablename '%.*s' invalid", table, line);
        return true;
    }
    const bool always = parts[2] == "Y";
    const std::vector<std::string_view> columns =
        parts.size() == 4 ? split(parts[3], ',') : std::vector<std::string_view>{"*"};
    if (parts.size() == 4 && table.size() < kLongestName) {
        ignore_entry("Warning no columns allowed with partial table specification%.*s", {}, line);
        return true;
    }
    for (const std::string_view company : split(parts[1], ',')) {
        if (!is_company(company)) {
            ignore_entry("Warning company number '%.*s' invalid", company, line);
            return true;
        }
        for (const std::string_view column : columns) {
            if (column.empty() || column.size() > kLongestName) {
                ignore_entry("Warning columnname '%.*s' invalid", column, line);
                return true;
            }
            insert_key(column == "*" ? formatted("%.*s:%.*s", static_cast<int>(table.size()), table.data(),
                                                 static_cast<int>(company.size()), company.data())
                                     : formatted("%.*s:%.*s:%.*s", static_cast<int>(table.size()), table.data(),
                                                 static_cast<int>(company.size()), company.data(),
                                                 static_cast<int>(column.size()), column.data()),
                       always);
        }
    }
    return true;
}

void AuditSet::read(const std::string* text) {
    audit_trace("In audit_read_auditset\n");
    if (state_ != State::kNotRead) {
        log_mesg("Load auditset", 0, "auditset already read");
        return;
    }
    if (!text) {
        audit_trace("In audit_read_auditset : no audit_set file; using default\n");
        state_ = State::kDefault;
        audit_trace("Out audit_read_auditset\n");
        return;
    }
    int number = 0;
    for (const std::string_view raw : split(*text, '\n')) {
        ++number;
        const std::string line = without_trailing_spaces(raw);
        if (line.empty() || line.starts_with('#')) continue;
        audit_trace("In audit_read_auditset read line '%.*s'\n", static_cast<int>(std::min(line.size(), kLongestLine)),
                    line.c_str());
        read_line(line, number);
    }
    state_ = keys_.empty() ? State::kDefault : State::kRead;
    if (state_ == State::kDefault) audit_trace("In audit_read_auditset : audit_set file is empty; using default\n");
    audit_trace("Out audit_read_auditset\n");
}

void AuditSet::read_file() {
    const platform::Result<std::string> contents = platform::read_file(al_get_qrv() + "/lib/audit_set");
    read(contents ? &*contents : nullptr);
}

int AuditSet::lookup(std::initializer_list<std::string> keys) const {
    for (const std::string& key : keys) {
        if (const auto found = keys_.find(key); found != keys_.end()) return found->second ? 1 : 0;
    }
    return -1;
}

std::vector<bool> AuditSet::always_logged(std::string_view table, int32_t company,
                                          const std::vector<std::string>& columns) const {
    audit_trace("In audit_is_column_always_logged\n");
    std::vector<bool> always(columns.size(), false);
    if (state_ == State::kNotRead && !std::exchange(warned_not_read_, true))
        log_mesg("IsColumnAlwaysLogged", 0, "auditset info not initialized; using default");
    if (state_ != State::kRead) return always;
    const std::string t(table);
    const std::string c = formatted("%03d", company);
    const std::string module(table.substr(0, 5));
    const std::string package(table.substr(0, 2));
    const int table_level = lookup(
        {t + ":" + c, t + ":*", module + ":" + c, module + ":*", package + ":" + c, package + ":*", "*:" + c, "*:*"});
    always.assign(columns.size(), table_level == 1);
    for (size_t j = 0; j < columns.size(); ++j) {
        const int column_level = lookup({t + ":" + c + ":" + columns[j], t + ":*:" + columns[j]});
        if (column_level >= 0) always[j] = column_level == 1;
        audit_trace("Out audit_is_column_always_logged returns %s for '%s%03d.%s'\n",
                    always[j] ? "LogAlways" : "OnlyWhenChanged", t.c_str(), company, columns[j].c_str());
    }
    return always;
}

}  // namespace tarv::driver
