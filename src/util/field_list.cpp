/*
 * Writes and reads lists of named values. The length before a value lets it hold commas and NULs:
 * the value "x,y" named ab is stored as ab,3,x,y.
 */
#include "util/field_list.h"

#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kEndMark = "<END>";
constexpr char kSeparator = ',';

}  // namespace

// The name goes in as it is, so it must hold no comma and must not be <END>, which ends the
// reading.
void label_field_text(std::string& list, std::string_view name, std::string_view value) {
    list.append(name).append(kSeparator + std::to_string(value.size()) + kSeparator).append(value);
}

void label_field_put_text(std::string& list, std::string_view name, std::string_view text) {
    label_field_text(list, name, std::string(text) + '\0');
}

void label_field_end(std::string& list) {
    list.append(kEndMark).push_back(kSeparator);
}

std::optional<LabelField> label_field_next(std::string_view& rest) {
    std::string_view list = rest;
    const std::string_view name = take_field(list, kSeparator);
    const std::optional<size_t> length = parse_integer<size_t>(take_field(list, kSeparator));
    if (name == kEndMark || !length || *length > list.size()) return std::nullopt;
    // `rest` moves on only when a whole field was read, so a failed call leaves it where it was.
    rest = list.substr(*length);
    return LabelField{name, list.substr(0, *length)};
}

std::optional<std::string_view> label_field_find(std::string_view name, std::string_view list) {
    while (const std::optional<LabelField> field = label_field_next(list)) {
        if (field->name == name) return field->value.empty() ? std::nullopt : std::optional(field->value);
    }
    return std::nullopt;
}

}  // namespace tarv
