#include "driver/common/parameter_files.h"

#include <algorithm>

#include "db/common/names.h"
#include "driver/common/errors.h"
#include "driver/common/info_files.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

enum class FileFormat { kDriverParameters, kStorageParameters, kCombined };

struct ParameterLine {
    std::string tables;
    std::string companies;
    std::string kinds;
    std::string idxopt;
    std::string storage;
};

using ParameterLines = std::vector<ParameterLine>;

struct ParameterFiles {
    std::optional<ParameterLines> driver;
    std::optional<ParameterLines> storage;
};

/// Read at the first need, and again after the process's state is forgotten.
ParameterFiles& parameter_files() {
    static ParameterFiles& files = forgettable(*new ParameterFiles);
    return files;
}

/// Takes the product filter off the line, if it has one.
bool applies_to_product(std::string_view& line) {
    if (!line.starts_with('{')) return true;
    const size_t end = line.find('}');
    if (end == std::string_view::npos) return false;
    const std::string_view filter = line.substr(0, end + 1);
    line.remove_prefix(filter.size());
    return info_field_names(filter, kProductWord);
}

ParameterLine parse_line(std::string_view line, FileFormat format) {
    ParameterLine parsed;
    parsed.tables = trim(take_field(line, ':'));
    parsed.companies = trim(take_field(line, ':'));
    parsed.kinds = trim(take_field(line, ':'));
    if (format != FileFormat::kStorageParameters) {
        take_field(line, ':');
        parsed.idxopt = trim(take_field(line, ':'));
        take_field(line, ':');
    }
    parsed.storage = line;
    return parsed;
}

std::optional<ParameterLines> read_file(const std::string& path, FileFormat format, const char* subject) {
    const bool obsolete = !al_qrv_path_list(path);
    const std::string& used = obsolete ? dbs_properties().old_params_file : path;
    dbs_log_trace("\nReading %s parameters from '%s'%s", subject, used.c_str(), obsolete ? " (obsolete)" : "");
    const std::optional<std::string> raw = qdb_read_info_file(used);
    if (!raw) return std::nullopt;

    const std::string text = replace_all(replace_all(replace_all(*raw, "\\\r\n", "  "), "\\\n", "  "), "\t", " ");
    ParameterLines lines;
    for (std::string_view line : info_file_entries(text)) {
        if (applies_to_product(line)) lines.push_back(parse_line(line, obsolete ? FileFormat::kCombined : format));
    }
    return lines;
}

const std::optional<ParameterLines>& driver_lines() {
    std::optional<ParameterLines>& lines = parameter_files().driver;
    if (!lines) lines = read_file(dbs_properties().driver_params_file, FileFormat::kDriverParameters, "driver");
    return lines;
}

const std::optional<ParameterLines>& storage_lines() {
    std::optional<ParameterLines>& lines = parameter_files().storage;
    if (!lines) lines = read_file(dbs_properties().storage_params_file, FileFormat::kStorageParameters, "storage");
    return lines;
}

template <class Matches>
bool any_item(std::string_view field, Matches matches) {
    while (!field.empty()) {
        const std::string_view item = trim(take_field(field, ','));
        if (item.starts_with('*') || matches(item)) return true;
    }
    return false;
}

bool matches_table(const ParameterLine& line, std::string_view table) {
    return any_item(line.tables, [&](std::string_view item) {
        const bool is_prefix = item.size() == kPackageCodeLength || item.size() == kModuleNameLength;
        return is_prefix ? table.starts_with(item) : table == item;
    });
}

bool matches_company(const ParameterLine& line, int compnr) {
    return line.companies.empty() ||
           any_item(line.companies, [&](std::string_view item) { return parse_integer<int>(item) == compnr; });
}

bool matches_kind(const ParameterLine& line, int index) {
    return line.kinds.empty() || any_item(line.kinds, [&](std::string_view item) {
               if (index == kWholeTable) return item == "T";
               return item == "I" || (item.starts_with('I') && parse_integer<int>(item.substr(1)) == index);
           });
}

const ParameterLine* find_line(const ParameterLines& lines, std::string_view table, int compnr, int index) {
    const std::string name = plain_version_name(table);
    const auto found = std::ranges::find_if(lines, [&](const ParameterLine& line) {
        return matches_table(line, name) && matches_company(line, compnr) && matches_kind(line, index);
    });
    return found == lines.end() ? nullptr : &*found;
}

}  // namespace

std::optional<int32_t> qdb_read_driver_param(std::string_view table, int compnr, int index, int32_t fallback) {
    const std::optional<ParameterLines>& lines = driver_lines();
    if (!lines) return std::nullopt;
    const ParameterLine* line = find_line(*lines, table, compnr, index);
    if (!line || line->idxopt.empty()) return fallback;
    const std::string_view digits = std::string_view(line->idxopt).substr(0, line->idxopt.find(' '));
    if (const std::optional<uint32_t> value = parse_integer<uint32_t>(digits, 8)) return static_cast<int32_t>(*value);
    dbs_errno = E_QDM_CONFIG_CORRUPT;
    log_mesg("Format", 0, "Invalid index optimization specified.");
    return std::nullopt;
}

std::optional<std::vector<int32_t>> qdb_table_params(std::string_view table, int compnr, std::span<const int> indexes) {
    const std::optional<int32_t> of_table = qdb_read_driver_param(table, compnr, kWholeTable, 0);
    if (!of_table) return std::nullopt;
    std::vector<int32_t> values{*of_table};
    for (const int index : indexes) {
        const std::optional<int32_t> value = qdb_read_driver_param(table, compnr, index, *of_table);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::optional<std::string> qdb_read_storage_params(std::string_view table, int compnr, int index) {
    const std::optional<ParameterLines>& lines = storage_lines();
    if (!lines) return std::nullopt;
    const ParameterLine* line = find_line(*lines, table, compnr, index);
    return line ? line->storage : std::string();
}

std::optional<std::string> qdb_read_first_storage_entry() {
    const std::optional<ParameterLines>& lines = storage_lines();
    if (!lines) return std::nullopt;
    const auto found =
        std::ranges::find_if(*lines, [](const ParameterLine& line) { return matches_kind(line, kWholeTable); });
    return found == lines->end() ? std::string() : found->storage;
}

void qdb_free_parameter_files() {
    parameter_files() = {};
}

}  // namespace tarv::driver
