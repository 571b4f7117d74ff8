#include "env/files/component_paths.h"

#include <algorithm>

#include "env/files/definition_table.h"
#include "env/files/file_names.h"
#include "env/users/user_record.h"

// A component's name is its type letter, two letters for its package and three for its module, and the rest. It lies
// in a subdirectory named after the first six, in a file whose name leaves the package out.

namespace tarv {

namespace {

using Paths = std::vector<std::string>;

constexpr std::string_view kTypeNames[] = {"F_OBJ", "F_FORM", "F_MENU", "F_BRDD", "F_SRC", "F_AUD", "F_TABL", "F_ADDF"};
constexpr std::string_view kDebugSuffix = ".dbg";
constexpr size_t kFormNameLength = 15;
constexpr size_t kTableNameWithPrefix = 9;

std::string from(std::string_view name, size_t index) {
    return std::string(name.substr(std::min(index, name.size())));
}

struct Placement {
    std::string key;             // to look the directories up by
    std::string file;            // below such a directory
    std::string delegated_name;  // to ask another host for
};

std::string module_file(const std::string& name, char letter, const std::string& variant) {
    return name.substr(0, 6) + variant + '/' + letter + from(name, 3) + variant;
}

/// A report, r..., is an object with its language at the end of the name.
Placement place_report(const std::string& given) {
    const bool debug = given.ends_with(kDebugSuffix);
    std::string name = 'o' + given.substr(1, given.size() - 1 - (debug ? kDebugSuffix.size() : 0));
    const std::string language(1, name.back());
    name.pop_back();
    return {name, module_file(name, 'o', language).append(debug ? kDebugSuffix : ""), given};
}

Placement place_form(const std::string& given) {
    const bool names_language = given.size() > kFormNameLength;
    const std::string language(1, names_language ? given.back() : user_record().language);
    const std::string name(without_trailing_blanks(std::string_view(given).substr(0, given.size() - names_language)));
    return {name, module_file(name, given.front(), language),
            padded(name, std::max(name.size(), kFormNameLength)) + language};
}

/// Nothing for a name that is not of its type.
std::optional<Placement> place(FileType type, const std::string& name) {
    if (name.empty()) return std::nullopt;
    switch (type) {
        case FileType::F_OBJ:
            if (name.front() == 'r') return place_report(name);
            if (name.front() != 'o' && "F_OBJ:" + name != kToolsProbe) return std::nullopt;
            return Placement{name, module_file(name, 'o', ""), name};
        case FileType::F_FORM:
        case FileType::F_MENU: return place_form(name);
        case FileType::F_BRDD: return Placement{name, name.substr(0, 6) + '/' + name, name};
        case FileType::F_ADDF:
            if (name.front() != 'b') return std::nullopt;
            [[fallthrough]];
        default: return Placement{name, module_file(name, name.front(), ""), name};
    }
}

/// A component named with a host is that host's to find, along its own definitions.
std::optional<Paths> software_paths(const Component& component, const std::string& package) {
    const std::string host = component.host.empty() ? "" : component.host + '!';
    const DefinitionTable* table = host.empty() ? package_definitions(package) : nullptr;
    if (host.empty() && !table) return std::nullopt;
    const auto placement = place(component.type, component.name);
    if (!placement) return Paths{host + component.name};

    const std::string delegated = "{package=" + package + '}' +
                                  std::string(kTypeNames[static_cast<int>(component.type)]) + ':' +
                                  placement->delegated_name;
    if (!host.empty()) return Paths{host + delegated};
    if (!table->host().empty()) return Paths{table->host() + '!' + delegated};

    Paths paths = table->directories(placement->key);
    for (std::string& path : paths) path += path.ends_with('!') ? delegated : '/' + placement->file;
    return paths;
}

std::optional<Paths> data_paths(const Component& component, int32_t company) {
    const bool audit = component.type == FileType::F_AUD;
    const std::string name = from(component.name, component.name.size() == kTableNameWithPrefix);
    const std::string delegated = formatted("{cnum=%d}F_AUD:%s", company, name.c_str());
    if (audit && !component.host.empty()) return Paths{component.host + '!' + delegated};

    const DefinitionTable* table = audit ? audit_definitions() : table_definitions();
    if (!table) return std::nullopt;
    const Paths directories = table->directories(name, company);
    if (directories.empty()) return Paths();

    const std::string& directory = directories.front();
    if (audit && directory.ends_with('!')) return Paths{directory + delegated};
    return Paths{formatted(audit ? "%s/a%.5s/a%s%03d.inf" : "%s/t%.5s/t%s%03d", directory.c_str(), name.c_str(),
                           from(name, 2).c_str(), company)};
}

}  // namespace

std::optional<Component> Component::parse(std::string_view alternative) {
    const size_t colon = alternative.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view type = alternative.substr(0, colon);
    const std::string_view host = is_remote_name(type) ? take_field(type, '!') : "";

    const auto known = std::ranges::find(kTypeNames, type);
    if (known == std::end(kTypeNames)) return std::nullopt;
    return Component{std::string(host), static_cast<FileType>(known - kTypeNames),
                     std::string(alternative.substr(colon + 1))};
}

std::optional<Paths> component_paths(const Component& component, const std::string& package, int32_t company) {
    const bool is_data = component.type == FileType::F_AUD || component.type == FileType::F_TABL;
    return is_data ? data_paths(component, company) : software_paths(component, package);
}

}  // namespace tarv
