#include "directory/state.h"
#include "directory/values.h"

#include <deque>

namespace tarv::directory {

void load_row(Connection& connection, const Row& row, ElementList& list) {
    list.elements.clear();
    for (const auto& [name, texts] : row.attributes) {
        if (name.size() > kDirMaxNameLength) continue;
        if (std::ssize(list.elements) >= kDirMaxElements) break;
        Element element{name, attribute_type(connection, name.substr(0, name.find(';'))), false, {}};
        bool utc_time = element.type == kDirTypeUtcTime && attribute_has_utc_time(connection, name);
        for (const std::string& text : texts) {
            if (std::ssize(element.values) >= kDirMaxValues) break;
            if (auto value = value_from_directory(element.type, text, utc_time))
                element.values.push_back(std::move(*value));
        }
        list.elements.push_back(std::move(element));
    }
}

}  // namespace tarv::directory

namespace tarv {

using namespace directory;

namespace {

/// The modifications of one request, with the storage that their pointers point into.
class Modifications {
public:
    Modifications(Connection& connection, const ElementList& list, int operation, bool only_changed) {
        for (const Element& element : list.elements) {
            if (element.type == kDirTypeNone || (only_changed && !element.changed)) continue;
            Entry& entry = entries_.emplace_back();
            bool utc_time = element.type == kDirTypeUtcTime && attribute_has_utc_time(connection, element.name);
            for (const Value& value : element.values)
                entry.texts.push_back(value_to_directory(element.type, value, utc_time));
            entry.name = element.name;
            entry.operation = operation;
        }
        for (Entry& entry : entries_) {
            for (std::string& text : entry.texts)
                entry.values.push_back({static_cast<ber_len_t>(text.size()), text.data()});
            for (berval& value : entry.values) entry.pointers.push_back(&value);
            entry.pointers.push_back(nullptr);
            entry.modification = {entry.operation | LDAP_MOD_BVALUES, entry.name.data(), {}};
            entry.modification.mod_bvalues = entry.pointers.data();
        }
        for (Entry& entry : entries_) pointers_.push_back(&entry.modification);
        pointers_.push_back(nullptr);
    }
    bool empty() const { return entries_.empty(); }
    LDAPMod** get() { return pointers_.data(); }

private:
    struct Entry {
        std::string name;
        int operation = 0;
        std::vector<std::string> texts;
        std::vector<berval> values;
        std::vector<berval*> pointers;
        LDAPMod modification{};
    };
    std::deque<Entry> entries_;
    std::vector<LDAPMod*> pointers_;
};

void clear_changed(ElementList& list) {
    for (Element& element : list.elements) element.changed = false;
}

/// The code for a failed request on a bound connection: an object that is not there cannot be bound.
int32_t refusal(int result) {
    dir_note_result(result);
    return result == LDAP_NO_SUCH_OBJECT || result == LDAP_INVALID_DN_SYNTAX ? kDirCannotBind : kDirRefused;
}

}  // namespace

int32_t dir_init_object(int32_t& object, int32_t& elements) {
    return take_with_elements(Kind::kObject, object, elements);
}

int32_t dir_free_object(int32_t handle) {
    if (!dir_loaded()) return kDirNotLoaded;
    Object* found = directory::object(handle);
    if (!found) return kDirBadHandle;
    free_slot(find_slot(found->elements, Kind::kElementList));
    free_slot(find_slot(handle, Kind::kObject));
    return 0;
}

int32_t dir_clear_object(int32_t handle) {
    if (!dir_loaded()) return kDirNotLoaded;
    Object* found = directory::object(handle);
    if (!found) return kDirBadHandle;
    ElementList* list = element_list(found->elements);
    if (!list) return kDirNoElements;
    list->elements.clear();
    found->path.reset();
    return 0;
}

std::optional<std::string> dir_object_path(int32_t handle) {
    Object* found = directory::object(handle);
    return found ? found->path : std::nullopt;
}

int32_t dir_get_object(int32_t handle, std::string_view name) {
    if (!dir_loaded()) return kDirNotLoaded;
    Object* found = directory::object(handle);
    if (!found) return kDirBadHandle;
    ElementList* list = element_list(found->elements);
    if (!list) return kDirNoElements;
    std::string path_text = dir_make_path(name);
    auto path = parse_path(path_text);
    if (!path) return kDirCannotBind;
    auto connection = connect_for(*path);
    if (!connection) return kDirCannotBind;
    std::vector<Row> rows;
    int result = connection->search_all(path->dn, LDAP_SCOPE_BASE, "(objectClass=*)", {}, rows);
    if (result != LDAP_SUCCESS) return refusal(result);
    dir_note_result(result);
    if (rows.empty()) return kDirRefused;
    load_row(*connection, rows.front(), *list);
    found->path = path_text;
    return 0;
}

int32_t dir_create_object(int32_t handle, std::string_view parent, std::string_view relative_name) {
    if (!dir_loaded()) return kDirNotLoaded;
    Object* found = directory::object(handle);
    if (!found) return kDirBadHandle;
    ElementList* list = element_list(found->elements);
    if (!list) return kDirNoElements;
    auto path = parse_path(dir_make_path(parent));
    if (!path || relative_name.empty()) return kDirCannotBind;
    auto connection = connect_for(*path);
    if (!connection) return kDirCannotBind;
    std::string dn(relative_name);
    if (!path->dn.empty()) dn.append(",").append(path->dn);
    Modifications attributes(*connection, *list, LDAP_MOD_ADD, false);
    int result = ldap_library().add_ext_s(connection->ldap(), dn.c_str(), attributes.get(), nullptr, nullptr);
    if (result != LDAP_SUCCESS) return refusal(result);
    dir_note_result(result);
    found->path.reset();
    clear_changed(*list);
    return 0;
}

int32_t dir_update_object(int32_t handle) {
    if (!dir_loaded()) return kDirNotLoaded;
    Object* found = directory::object(handle);
    if (!found) return kDirBadHandle;
    ElementList* list = element_list(found->elements);
    if (!list) return kDirNoElements;
    if (!found->path) return kDirCannotBind;
    auto path = parse_path(*found->path);
    if (!path) return kDirCannotBind;
    auto connection = connect_for(*path);
    if (!connection) return kDirCannotBind;
    Modifications changes(*connection, *list, LDAP_MOD_REPLACE, true);
    int result = changes.empty() ? LDAP_SUCCESS
                                 : ldap_library().modify_ext_s(connection->ldap(), path->dn.c_str(), changes.get(),
                                                               nullptr, nullptr);
    dir_note_result(result);
    if (result != LDAP_SUCCESS) return kDirRefused;
    clear_changed(*list);
    return 0;
}

int32_t dir_remove_object(std::string_view name) {
    if (!dir_loaded()) return kDirNotLoaded;
    auto path = parse_path(dir_make_path(name));
    if (!path || path->dn.empty()) return kDirCannotBind;
    auto connection = connect_for(*path);
    if (!connection) return kDirCannotBind;
    int result = ldap_library().delete_ext_s(connection->ldap(), path->dn.c_str(), nullptr, nullptr);
    dir_note_result(result);
    return result == LDAP_SUCCESS ? 0 : kDirRefused;
}

}  // namespace tarv
