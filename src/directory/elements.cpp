#include "directory/state.h"
#include "util/strings.h"

namespace tarv {

using namespace directory;

namespace {

constexpr size_t kMaxCopiedName = 4095;

/// The element at `index`, or the code that says why there is none.
struct Found {
    Element* element = nullptr;
    int32_t code = 0;
};

Found find(int32_t list, int32_t index) {
    ElementList* elements = element_list(list);
    if (!elements) return {nullptr, kDirBadHandle};
    if (index < 0 || index >= std::ssize(elements->elements)) return {nullptr, kDirBadIndex};
    return {&elements->elements[index], 0};
}

bool fits(int32_t type, const Value& value) {
    switch (value.index()) {
        case 0: return dir_is_text_type(type);
        case 1: return dir_is_integer_type(type);
        case 2: return type == kDirTypeUtcTime;
        default: return dir_is_binary_type(type);
    }
}

int32_t set_value(int32_t list, int32_t index, int32_t value_index, Value value) {
    Found found = find(list, index);
    if (!found.element) return found.code;
    Element& element = *found.element;
    if (!fits(element.type, value)) return kDirWrongType;
    if (value_index < 0 || value_index > std::ssize(element.values) || value_index >= kDirMaxValues)
        return kDirBadIndex;
    if (value_index == std::ssize(element.values))
        element.values.push_back(std::move(value));
    else
        element.values[value_index] = std::move(value);
    element.changed = true;
    return 0;
}

template <typename T>
int32_t get_value(int32_t list, int32_t index, int32_t value_index, bool (*type_fits)(int32_t), const T*& value) {
    Found found = find(list, index);
    if (!found.element) return found.code;
    if (!type_fits(found.element->type)) return kDirWrongType;
    if (value_index < 0 || value_index >= std::ssize(found.element->values)) return kDirBadIndex;
    value = std::get_if<T>(&found.element->values[value_index]);
    return value ? 0 : kDirWrongType;
}

template <typename T>
int32_t add_with_value(int32_t list, std::string_view name, int32_t type, T value) {
    int32_t index = dir_add_element(list, name, type);
    if (index < 0) return index;
    int32_t set = set_value(list, index, 0, Value(std::move(value)));
    if (set < 0) dir_remove_element(list, index);
    return set < 0 ? set : index;
}

/// The value of `text` after "name=", when it starts so.
std::optional<std::string_view> named_part(std::string_view text, std::string_view name) {
    if (text.size() <= name.size() || text[name.size()] != '=' || !starts_with_ignoring_case(text, name))
        return std::nullopt;
    return text.substr(name.size() + 1);
}

}  // namespace

int32_t dir_add_element(int32_t list, std::string_view name, int32_t type) {
    ElementList* elements = element_list(list);
    if (!elements || name.empty() || name.size() > kDirMaxNameLength) return kDirBadHandle;
    if (std::ssize(elements->elements) >= kDirMaxElements) return kDirListFull;
    elements->elements.push_back({std::string(name), type, true, {}});
    return static_cast<int32_t>(elements->elements.size() - 1);
}

int32_t dir_add_element_int(int32_t list, std::string_view name, int32_t type, int32_t value) {
    if (!dir_is_integer_type(type)) return element_list(list) ? kDirWrongType : kDirBadHandle;
    return add_with_value(list, name, type, value);
}

int32_t dir_add_element_str(int32_t list, std::string_view name, int32_t type, std::string_view value) {
    if (!dir_is_text_type(type)) return element_list(list) ? kDirWrongType : kDirBadHandle;
    return add_with_value(list, name, type, std::string(value));
}

int32_t dir_add_element_time(int32_t list, std::string_view name, int32_t type, const DirTime& value) {
    if (type != kDirTypeUtcTime) return element_list(list) ? kDirWrongType : kDirBadHandle;
    return add_with_value(list, name, type, value);
}

int32_t dir_add_element_bin(int32_t list, std::string_view name, int32_t type, std::span<const uint8_t> value) {
    if (!dir_is_binary_type(type)) return element_list(list) ? kDirWrongType : kDirBadHandle;
    return add_with_value(list, name, type, std::vector<uint8_t>(value.begin(), value.end()));
}

int32_t dir_remove_element(int32_t list, int32_t index) {
    Found found = find(list, index);
    if (!found.element) return found.code;
    auto& elements = element_list(list)->elements;
    elements.erase(elements.begin() + index);
    return 0;
}

int32_t dir_find_element(int32_t list, std::string_view name) {
    ElementList* elements = element_list(list);
    if (!elements) return kDirBadHandle;
    for (size_t i = 0; i < elements->elements.size(); ++i)
        if (elements->elements[i].name == name) return static_cast<int32_t>(i);
    return kDirNotFound;
}

int32_t dir_element_count(int32_t list) {
    ElementList* elements = element_list(list);
    return elements ? static_cast<int32_t>(elements->elements.size()) : kDirBadHandle;
}

int32_t dir_element_name(int32_t list, int32_t index, std::string& name) {
    Found found = find(list, index);
    if (!found.element) return found.code;
    name = found.element->name.substr(0, kMaxCopiedName);
    return static_cast<int32_t>(name.size());
}

int32_t dir_element_type(int32_t list, int32_t index) {
    Found found = find(list, index);
    return found.element ? found.element->type : found.code;
}

int32_t dir_value_count(int32_t list, int32_t index) {
    Found found = find(list, index);
    return found.element ? static_cast<int32_t>(found.element->values.size()) : found.code;
}

int32_t dir_get_value_int(int32_t list, int32_t index, int32_t value_index, int32_t& value) {
    const int32_t* found = nullptr;
    int32_t code = get_value(list, index, value_index, dir_is_integer_type, found);
    if (found) value = *found;
    return code;
}

int32_t dir_get_value_str(int32_t list, int32_t index, int32_t value_index, std::string& value, size_t size) {
    const std::string* found = nullptr;
    int32_t code = get_value(list, index, value_index, dir_is_text_type, found);
    if (!found) return code;
    value = found->substr(0, size > 0 ? size - 1 : 0);
    return static_cast<int32_t>(found->size());
}

int32_t dir_get_value_time(int32_t list, int32_t index, int32_t value_index, DirTime& value) {
    const DirTime* found = nullptr;
    int32_t code = get_value(
        list, index, value_index, [](int32_t type) { return type == kDirTypeUtcTime; }, found);
    if (found) value = *found;
    return code;
}

int32_t dir_get_value_bin(int32_t list, int32_t index, int32_t value_index, std::vector<uint8_t>& value, size_t size) {
    const std::vector<uint8_t>* found = nullptr;
    int32_t code = get_value(list, index, value_index, dir_is_binary_type, found);
    if (!found) return code;
    if (size < found->size()) return kDirBufferTooSmall;
    value = *found;
    return static_cast<int32_t>(found->size());
}

int32_t dir_set_value_int(int32_t list, int32_t index, int32_t value_index, int32_t value) {
    return set_value(list, index, value_index, value);
}

int32_t dir_set_value_str(int32_t list, int32_t index, int32_t value_index, std::string_view value) {
    return set_value(list, index, value_index, std::string(value));
}

int32_t dir_set_value_time(int32_t list, int32_t index, int32_t value_index, const DirTime& value) {
    return set_value(list, index, value_index, value);
}

int32_t dir_set_value_bin(int32_t list, int32_t index, int32_t value_index, std::span<const uint8_t> value) {
    return set_value(list, index, value_index, std::vector<uint8_t>(value.begin(), value.end()));
}

int32_t dir_get_value_named_str(int32_t list, int32_t index, std::string_view name, std::string& value, size_t size) {
    Found found = find(list, index);
    if (!found.element) return found.code;
    if (!dir_is_text_type(found.element->type)) return kDirWrongType;
    for (const Value& held : found.element->values) {
        const auto* text = std::get_if<std::string>(&held);
        auto part = text ? named_part(*text, name) : std::nullopt;
        if (!part) continue;
        value = std::string(part->substr(0, size > 0 ? size - 1 : 0));
        return static_cast<int32_t>(part->size());
    }
    return kDirNotFound;
}

int32_t dir_set_value_named_str(int32_t list, int32_t index, std::string_view name, std::string_view value) {
    Found found = find(list, index);
    if (!found.element) return found.code;
    Element& element = *found.element;
    if (!dir_is_text_type(element.type)) return kDirWrongType;
    std::string pair = std::string(name) + "=" + std::string(value);
    for (Value& held : element.values) {
        auto* text = std::get_if<std::string>(&held);
        if (!text || !named_part(*text, name)) continue;
        *text = std::move(pair);
        element.changed = true;
        return 0;
    }
    if (std::ssize(element.values) >= kDirMaxValues) return kDirBadIndex;
    element.values.emplace_back(std::move(pair));
    element.changed = true;
    return 0;
}

}  // namespace tarv
