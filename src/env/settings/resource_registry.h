#pragma once

#include <deque>
#include <optional>
#include <string>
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
    std::vector<ResourceTable> tables;
    std::deque<UndefinedResource> undefined;
    /// The undefined resources by name, so that a file of many lines loads in time that grows with its length.
    StringMap<UndefinedResource*> undefined_by_name;
    bool allows_undefined = false;
    bool defaults_loaded = false;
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
