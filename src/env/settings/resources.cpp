#include "env/settings/resources.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/resource_registry.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/texts/message_texts.h"
#include "util/escapes.h"
#include "util/numbers.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kMaxTables = 5;
constexpr size_t kUndefinedPerTrace = 32;

int radix_of(uint32_t flags) {
    return flags & kResourceOctal ? 8 : flags & kResourceHex ? 16 : 10;
}

/// Stores a text in a resource's variable; false when it has none.
struct Converter {
    const al_resource& resource;
    std::string_view text;

    std::string unescaped() const {
        return resource.flags & kResourceNoUnescape ? std::string(text) : al_unescape(text);
    }

    bool operator()(std::monostate) const { return false; }

    template <class T>
    bool operator()(T* variable) const {
        if constexpr (std::is_same_v<T, std::string>) {
            *variable = unescaped().substr(0, resource.max_length > 0 ? resource.max_length : std::string::npos);
        } else if constexpr (std::is_same_v<T, char>) {
            *variable = unescaped()[0];
        } else if constexpr (std::is_floating_point_v<T>) {
            *variable = static_cast<T>(al_atof(text));
        } else if constexpr (std::is_same_v<T, uint64_t>) {
            *variable = ldres_to_unsigned(text, resource.flags);
        } else {
            *variable = static_cast<T>(ldres_to_integer(text, resource.flags));
        }
        return true;
    }
};

struct ValueText {
    std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }

    template <class T>
    std::optional<std::string> operator()(const T* variable) const {
        if constexpr (std::is_same_v<T, std::string>) {
            return *variable;
        } else if constexpr (sizeof(T) == 1) {
            return std::string(*variable == 0 ? 0 : 1, static_cast<char>(*variable));
        } else {
            return std::to_string(*variable);
        }
    }
};

bool export_value(al_resource& resource, std::string_view text) {
    const bool wanted =
        resource.flags & kResourceExport || (resource.flags & kResourceExportWhenSet && resource.was_set());
    if (!wanted || !(resource.flags & kResourceFromEnv)) return true;
    const std::string name = ldres_env_name(resource);
    if (name.empty()) return true;

    if (!resource.was_set()) resource.flags |= kResourceExported;
    if (al_setenv(name, text) == 0) return true;
    log_mesg("resource", 0, "Variable %s could not be added to environment", name.c_str());
    return false;
}

bool has_key(const al_resource& resource, std::string_view name, ResourceKey key) {
    if (resource.flags & kResourceReserved) return false;
    if (key == ResourceKey::kName) return resource.name == name;
    return resource.flags & kResourceFromEnv && ldres_env_name(resource) == name;
}

std::vector<ResourceTable> chosen_tables(ResourceTable table) {
    return table.empty() ? resource_registry().tables : std::vector{table};
}

al_resource& add_undefined(std::string_view name) {
    auto& undefined = resource_registry().undefined;
    if (undefined.size() % kUndefinedPerTrace == 0) {
        al_trace_printf(kTraceResources, "Created space for %zu %sundefined resources\n", kUndefinedPerTrace,
                        undefined.empty() ? "" : "extra ");
    }
    UndefinedResource& added = undefined.emplace_back();
    added.resource = {.name = std::string(name), .value = &added.text};
    resource_registry().undefined_by_name.emplace(name, &added);
    al_trace_printf(kTraceResources, "Inserted undefined resource '%s'\n", added.resource.name.c_str());
    return added.resource;
}

}  // namespace

ResourceRegistry& resource_registry() {
    // Another environment's files are read again, into declared resources that hold their defaults.
    static ResourceRegistry& registry = forgettable(*new ResourceRegistry, [](ResourceRegistry& made) {
        made.undefined_by_name.clear();
        made.undefined.clear();
        made.defaults_loaded = false;
        for (const ResourceTable table : made.tables) {
            for (al_resource& resource : table) {
                resource.flags &= ~(kResourceWasSet | kResourceExported);
                if (resource.default_text) ldres_set_resource(resource, resource.default_text);
            }
        }
    });
    return registry;
}

namespace {

/// A name that an earlier row declares keeps that row.
void declare_rows(ResourceRegistry::DeclaredNames& declared, ResourceTable rows) {
    for (al_resource& row : rows) {
        if (!(row.flags & kResourceReserved)) declared.emplace(row.name, &row);
    }
}

}  // namespace

const ResourceRegistry::DeclaredNames& ResourceRegistry::declared_by_name() {
    if (declared_made_.load(std::memory_order_acquire)) return declared_;
    const std::lock_guard lock(making_);
    if (declared_made_.load(std::memory_order_relaxed)) return declared_;
    declared_.clear();
    for (const ResourceTable rows : tables) declare_rows(declared_, rows);
    declared_made_.store(true, std::memory_order_release);
    return declared_;
}

void ResourceRegistry::table_appended(ResourceTable table) {
    const std::lock_guard lock(making_);
    if (declared_made_.load(std::memory_order_relaxed)) declare_rows(declared_, table);
}

ResourceRegistry::SetAside ResourceRegistry::set_names_aside() {
    const std::lock_guard lock(making_);
    SetAside aside{std::exchange(declared_, {}), declared_made_.load(std::memory_order_relaxed), ++changes_};
    declared_made_.store(false, std::memory_order_release);
    return aside;
}

void ResourceRegistry::take_names_back(SetAside aside) {
    if (aside.changes != changes_) return tables_changed();
    const std::lock_guard lock(making_);
    declared_ = std::move(aside.names);
    declared_made_.store(aside.made, std::memory_order_release);
}

OnlyTable::OnlyTable(ResourceTable table) {
    if (table.empty()) return;
    others_ = std::exchange(resource_registry().tables, {});
    names_ = resource_registry().set_names_aside();
    ldres_register_table(table);
}

OnlyTable::~OnlyTable() {
    if (!others_) return;
    resource_registry().tables = std::move(*others_);
    resource_registry().take_names_back(std::move(names_));
}

std::optional<std::string> program_class() {
    if (al_program_name_known()) return al_class_name(al_get_program_name());
    log_mesg("user", 0, "Program error: progname unknown");
    return std::nullopt;
}

std::string_view with_truth_as_number(const al_resource& resource, std::string_view text) {
    if (std::holds_alternative<std::string*>(resource.value)) return text;
    if (equal_ignoring_case(text, "yes") || equal_ignoring_case(text, "true")) return "1";
    if (equal_ignoring_case(text, "no") || equal_ignoring_case(text, "false")) return "0";
    return text;
}

std::string text_for_trace(const al_resource& resource, std::string_view text) {
    return resource.name.find("passw") == std::string::npos ? std::string(text) : "*****";
}

int store_resource(al_resource& resource, std::string_view text, bool convert) {
    if (!resource.default_text || text.data() != resource.default_text) resource.flags |= kResourceWasSet;
    text = with_truth_as_number(resource, text);
    if (al_trace_on(kTraceResources)) {
        al_trace_printf(kTraceResources, "Setting resource '%s' to '%s'\n", resource.name.c_str(),
                        text_for_trace(resource, text).c_str());
    }

    if (convert && resource.convert) {
        resource.convert(resource, text);
    } else if (!std::visit(Converter{resource, text}, resource.value)) {
        log_mesg("resource", 0, al_text(AL_BADRESTYPE), resource.name.c_str());
        return -1;
    }
    return export_value(resource, text) ? 0 : -1;
}

int ldres_set_resource(al_resource& resource, std::string_view text, bool convert) {
    const std::string overriding = resource.flags & kResourceExported ? "" : ldres_env_value(resource).value_or("");
    return store_resource(resource, overriding.empty() ? text : overriding, convert);
}

void ldres_register_table(ResourceTable table) {
    auto& tables = resource_registry().tables;
    if (std::ranges::find(tables, table.data(), &ResourceTable::data) != tables.end()) return;
    if (tables.size() == kMaxTables) {
        log_mesg("resource", 0, al_text(AL_MAXRES), static_cast<int>(kMaxTables));
        return;
    }
    tables.push_back(table);
    resource_registry().table_appended(table);
    for (al_resource& resource : table) {
        if (resource.default_text && !resource.was_set()) ldres_set_resource(resource, resource.default_text);
    }
}

void ldres_unregister_table(ResourceTable table) {
    std::erase_if(resource_registry().tables, [&](ResourceTable other) { return other.data() == table.data(); });
    resource_registry().tables_changed();
}

int ldres_insert_undefined(std::string_view name, std::string_view text, bool convert) {
    al_resource* resource = ldres_find_all(name);
    if (!resource && resource_registry().allows_undefined) resource = &add_undefined(name);
    return resource ? ldres_set_resource(*resource, text, convert) : -1;
}

int ldres_add_resource(const al_resource& resource, ResourceTable table) {
    for (const ResourceTable rows : chosen_tables(table)) {
        for (al_resource& row : rows) {
            if (row.flags & kResourceReserved) {
                row = resource;
                resource_registry().tables_changed();
                return 0;
            }
            if (row.name == resource.name) {
                log_mesg("add resource", 0, "Resource '%s' already exists (ignored)", resource.name.c_str());
                return 0;
            }
        }
    }
    log_mesg("add resource", 0, "Resource '%s' could not be added (no reserved entries available)",
             resource.name.c_str());
    return -1;
}

int ldres_change_resource(std::string_view name, std::function<int()> on_change, ResourceTable table) {
    al_resource* resource = ldres_find(table, name);
    if (!resource) {
        log_mesg("change resource", 0, al_text(AL_RESNOTFND), std::string(name).c_str());
        return -1;
    }
    resource->flags |= kResourceChangeable;
    resource->on_change = std::move(on_change);
    return 0;
}

al_resource* ldres_find(ResourceTable table, std::string_view name, ResourceKey key) {
    if (table.empty() && key == ResourceKey::kName) {
        const auto& declared = resource_registry().declared_by_name();
        const auto found = declared.find(name);
        return found == declared.end() ? nullptr : found->second;
    }
    for (const ResourceTable rows : chosen_tables(table)) {
        const auto row = std::ranges::find_if(rows, [&](const al_resource& r) { return has_key(r, name, key); });
        if (row != rows.end()) return &*row;
    }
    return nullptr;
}

al_resource* ldres_find_all(std::string_view name, ResourceKey key) {
    if (al_resource* declared = ldres_find({}, name, key)) return declared;
    auto& registry = resource_registry();
    if (key == ResourceKey::kName) {
        const auto found = registry.undefined_by_name.find(name);
        return found == registry.undefined_by_name.end() ? nullptr : &found->second->resource;
    }
    for (UndefinedResource& undefined : registry.undefined) {
        if (has_key(undefined.resource, name, key)) return &undefined.resource;
    }
    return nullptr;
}

std::optional<std::string> ldres_get_value(const al_resource& resource) {
    return std::visit(ValueText(), resource.value);
}

std::optional<std::string> ldres_get_value(ResourceTable table, std::string_view name) {
    const al_resource* resource = ldres_find(table, name);
    return resource ? ldres_get_value(*resource) : std::nullopt;
}

std::optional<std::string> ldres_get_value_by_name(std::string_view name) {
    const al_resource* resource = ldres_find_all(name);
    return resource ? ldres_get_value(*resource) : std::nullopt;
}

void ldres_print_resources() {
    const auto program = program_class();
    if (!program) return;
    for (const ResourceTable table : resource_registry().tables) {
        for (const al_resource& resource : table) {
            if (resource.flags & kResourceReserved) continue;
            std::fprintf(stderr, "%-29s: %s\n", (*program + '.' + resource.name).c_str(),
                         resource.default_text ? resource.default_text : "");
        }
    }
}

std::string ldres_env_name(const al_resource& resource) {
    return resource.env_name ? resource.env_name : to_upper(resource.name);
}

std::optional<std::string> ldres_env_value(const al_resource& resource) {
    if (!(resource.flags & kResourceFromEnv)) return std::nullopt;
    // A start asks for the variable of each of its resources: a name of the usual length is upper-cased in place.
    std::array<char, 64> upper;
    if (resource.env_name || resource.name.size() > upper.size()) return process_variable(ldres_env_name(resource));
    std::ranges::transform(resource.name, upper.begin(), [](char c) { return to_upper(c); });
    return process_variable(std::string_view(upper.data(), resource.name.size()));
}

std::string al_class_name(std::string_view program) {
    std::string name = to_lower(program);
    std::erase_if(name, [](char c) { return c == '.' || c == '*'; });
    return name;
}

int64_t ldres_to_integer(std::string_view text, uint32_t flags) {
    return std::strtoll(std::string(text).c_str(), nullptr, radix_of(flags));
}

uint64_t ldres_to_unsigned(std::string_view text, uint32_t flags) {
    return std::strtoull(std::string(text).c_str(), nullptr, radix_of(flags));
}

}  // namespace tarv
