#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "env/settings/resources.h"
#include "util/strings.h"

// What the files that implement resources share.

namespace tarv {

struct UndefinedResource {
    al_resource resource;
    std::string text;
};

struct ResourceRegistry {
    /// Whatever changes the list or a row's name calls `tables_changed`.
    std::vector<ResourceTable> tables;
    std::deque<UndefinedResource> undefined;
    /// The undefined resources by name, so that a file of many lines loads in time that grows with its length.
    StringMap<UndefinedResource*> undefined_by_name;
    bool allows_undefined = false;
    bool defaults_loaded = false;

    /// The names are the rows' own, which stay as they are until the next `tables_changed`.
    using DeclaredNames = std::unordered_map<std::string_view, al_resource*, StringHash>;

    /// Of each declared name, the first row in the order of `tables`, as a program looks some up again and again.
    /// Made at the first lookup after a change; lookups from several threads make it once.
    const DeclaredNames& declared_by_name();
    void tables_changed() {
        ++changes_;
        declared_made_.store(false, std::memory_order_release);
    }
    /// The table has gone to the end of `tables`: its names that no earlier table declares join those already made,
    /// so that the tables that a start registers one by one are not gone through again at each.
    void table_appended(ResourceTable table);

    /// The names made for the tables that a while of one table set aside: `take_names_back` restores them with the
    /// tables, unless the tables changed in between.
    struct SetAside {
        DeclaredNames names;
        bool made = false;
        uint64_t changes = 0;
    };
    SetAside set_names_aside();
    void take_names_back(SetAside aside);

private:
    DeclaredNames declared_;
    std::atomic<bool> declared_made_ = false;
    uint64_t changes_ = 0;
    std::mutex making_;
};

ResourceRegistry& resource_registry();

/// Makes a table the only registered one for a while. An empty table changes nothing.
class OnlyTable {
public:
    explicit OnlyTable(ResourceTable table);
    ~OnlyTable();
    OnlyTable(const OnlyTable&) = delete;
    OnlyTable& operator=(const OnlyTable&) = delete;

private:
    std::optional<std::vector<ResourceTable>> others_;
    ResourceRegistry::SetAside names_;
};

/// Nothing, after a message, before the program has a name.
std::optional<std::string> program_class();

/// ldres_set_resource without the environment's override.
int store_resource(al_resource& resource, std::string_view text, bool convert);

/// "yes" and "true" are "1", and "no" and "false" "0", for all but texts.
std::string_view with_truth_as_number(const al_resource& resource, std::string_view text);

/// Hides passwords.
std::string text_for_trace(const al_resource& resource, std::string_view text);

}  // namespace tarv
