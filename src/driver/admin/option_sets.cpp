#include "driver/admin/option_sets.h"

#include <cstdio>

#include "driver/admin/dbadm.h"
#include "xml/search.h"
#include "xml/tree.h"

namespace tarv::dbadm {

void trace_entry(std::string_view function) {
    std::printf(">>%.*s\n", static_cast<int>(function.size()), function.data());
}

int trace_return(std::string_view function, int result) {
    std::printf("<<%.*s\n", static_cast<int>(function.size()), function.data());
    return result;
}

xml_node* active_option_set() {
    xml_node* active = dbadm_run().active;
    if (active) return active;
    std::printf("\tFatal: Value of xmlIdOsActive not set!\n");
    dbadm_end_run(15);
}

xml_node* active_parameter(std::string_view element, std::string_view name) {
    return dbadmGetChildNodeByAttributeValue(active_option_set(), element, "NAME", name);
}

xml_node* parameter_in(xml_node* option_set, std::string_view element, std::string_view name) {
    for (xml_node* child = option_set->first_child; child; child = child->next) {
        if (child->is_named(element) && dbadm_attribute(child, "NAME") == name) return child;
    }
    return nullptr;
}

int for_each_option_set(int scope, const std::function<int(xml_node*)>& change, const ScopeTraces& traces) {
    xml_node* root = dbadm_run().root;
    if (scope != kAllOptionSets) {
        xml_node* set = dbadmGetChildNodeByAttributeValue(root, "OPTION_SET", "ID", std::to_string(scope));
        if (!set) {
            std::printf("Get Option Set failed\n");
            return 1;
        }
        std::printf("%s", traces.single);
        return change(set);
    }
    std::vector<xml_node*> sets;
    for (xml_node* node = root ? xmlFindFirst(root, "OPTION_SET") : nullptr; node; node = node->next) {
        if (node->is_named("OPTION_SET")) sets.push_back(node);
    }
    if (sets.empty()) {
        std::printf("Get Option Set failed\n");
        return 1;
    }
    std::printf(traces.all, static_cast<int>(sets.size()));
    for (xml_node* set : sets) {
        std::printf("\tSibling name '%s' matches target\n", "OPTION_SET");
        if (const int result = change(set)) return result;
        std::printf("\tGet next sibling\n");
    }
    return 0;
}

bool copy_attribute(const xml_node* element, std::string_view name, std::string& value) {
    auto found = dbadm_attribute(element, name);
    if (!found) return false;
    value = std::move(*found);
    return true;
}

std::string_view true_or_false(bool flag) {
    return flag ? "TRUE" : "FALSE";
}

}  // namespace tarv::dbadm
