#include "env/files/definition_table.h"

#include <algorithm>
#include <cerrno>

#include "env/files/directories.h"
#include "env/files/file_names.h"
#include "env/files/paths.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "util/process_state.h"

namespace tarv {

namespace {

constexpr std::string_view kDynamicElements = "${DYN_PATH_ELEMS}";
constexpr DefinitionTable::Format kTableFormat{.with_company = true, .local_only = true};

std::function<std::optional<std::string>()> dynamic_elements_provider;

std::string user_prefix() {
    return '{' + user_record().name + '}';
}

std::vector<std::string> component_keys(std::string_view name) {
    const std::string whole(name);
    const std::string any_type = '?' + whole.substr(std::min<size_t>(1, whole.size()));
    return {
        whole, whole.substr(0, 6), whole.substr(0, 3), any_type.substr(0, 6), any_type.substr(0, 3), whole.substr(0, 1),
        "*"};
}

std::vector<std::string> table_keys(std::string_view name, const std::string& company) {
    std::vector<std::string> keys;
    for (const std::string_view start : {name, name.substr(0, 5), name.substr(0, 2), std::string_view("*")}) {
        keys.push_back(std::string(start) + '|' + company);
        keys.push_back(std::string(start) + "|*");
    }
    return keys;
}

/// Repeats the start of the list, up to the end of the variable's directory, for each dynamic element.
std::string with_dynamic_elements(std::string_view list) {
    const size_t variable = list.find(kDynamicElements);
    if (variable == std::string_view::npos) return std::string(list);
    std::string_view rest = list.substr(variable + kDynamicElements.size());
    std::string_view below = take_field(rest, ':');
    if (!below.starts_with('/')) below = {};

    const std::string elements = al_dyn_path_elems().value_or("");
    std::string expanded;
    for (const std::string_view element : split(elements, ':')) {
        expanded.append(list.substr(0, variable)).append(element).append(below) += ':';
    }
    return expanded.append(rest);
}

std::string_view take_directory(std::string_view& list) {
    const std::string_view directory = list.substr(0, list.find(':', al_is_drive_path(list) ? 2 : 0));
    list.remove_prefix(std::min(directory.size() + 1, list.size()));
    return directory;
}

const DefinitionTable* cached_table(const std::string& name, DefinitionTable::Format format) {
    static auto& tables = forgettable(*new StringMap<DefinitionTable>);
    if (const auto known = tables.find(name); known != tables.end()) return &known->second;
    auto table = DefinitionTable::al_load_definition_file(name, format);
    return table ? &tables.emplace(name, std::move(*table)).first->second : nullptr;
}

}  // namespace

std::optional<DefinitionTable> DefinitionTable::al_load_definition_file(std::string_view name, Format format) {
    const StreamPtr file = al_qrv_path_list(name);
    if (!file) {
        log_mesg("init filedev", 0, "Can not open '%s' error %d", std::string(name).c_str(), errno);
        return std::nullopt;
    }
    DefinitionTable table;
    if (const std::string& location = sopen_last_name(); is_remote_name(location)) {
        if (format.local_only) return std::nullopt;
        table.host_ = location.substr(0, location.find('!'));
        return table;
    }
    const auto unknown = format.unknown_variables_are_empty ? UnknownVariables::kEmpty : UnknownVariables::kFail;
    for (std::string line; sgets(line, *file);) {
        if (line.starts_with('#')) continue;
        if (const auto expanded = al_expand_path_vars(line, unknown)) table.add_line(*expanded, format.with_company);
    }
    return table;
}

void DefinitionTable::add_line(std::string_view line, bool with_company) {
    std::string prefix;
    if (line.starts_with('{')) {
        const auto users = split(take_field(line, '}').substr(1), ',');
        if (std::ranges::find(users, user_record().name) == users.end()) return;
        prefix = user_prefix();
    }
    if (std::ranges::count(line, ':') < (with_company ? 2 : 1)) return;

    const std::string_view keys = take_field(line, ':');
    std::string suffix;
    if (with_company) {
        const std::string_view company = take_field(line, ':');
        if (company.size() != 1 && company.size() != 3) return;
        suffix = '|' + std::string(company);
    }
    for (const std::string_view key : split(keys, ',')) lists_.emplace(prefix + std::string(key) + suffix, line);
}

const std::string* DefinitionTable::find(const std::vector<std::string>& keys) const {
    const std::string prefix = user_prefix();
    for (const std::string& key : keys) {
        auto list = lists_.find(prefix + key);
        if (list == lists_.end()) list = lists_.find(key);
        if (list != lists_.end()) return &list->second;
    }
    return nullptr;
}

std::vector<std::string> DefinitionTable::directories(std::string_view name, std::optional<int32_t> company) const {
    const std::string number = company ? formatted("%03d", *company) : "#";
    const std::string* found = find(company ? table_keys(name, number) : component_keys(name));
    if (!found) return {};

    std::vector<std::string> directories;
    const std::string list = with_dynamic_elements(*found);
    for (std::string_view rest = list; !rest.empty();) {
        std::string directory = replace_all(take_directory(rest), "#", number);
        if (directory.find("__SKIPDIR__") != std::string::npos) {
            al_trace_printf(kTraceFiles, "    file_path skipped (%s)\n", directory.c_str());
        } else if (!directory.empty()) {
            directories.push_back(std::move(directory));
        }
    }
    return directories;
}

const DefinitionTable* package_definitions(const std::string& package) {
    return cached_table("lib/fd" + al_version_text() + '.' + package, {});
}

const DefinitionTable* table_definitions() {
    return cached_table("lib/isamdef" + al_version_text(), kTableFormat);
}

const DefinitionTable* audit_definitions() {
    return cached_table("lib/auditdef" + al_version_text(), kTableFormat);
}

void al_use_process_dyn_path_elems(std::function<std::optional<std::string>()> provider) {
    dynamic_elements_provider = std::move(provider);
}

std::optional<std::string> al_dyn_path_elems() {
    return dynamic_elements_provider ? dynamic_elements_provider() : al_getenv("DYN_PATH_ELEMS");
}

}  // namespace tarv
