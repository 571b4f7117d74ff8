#pragma once

#include <optional>
#include <string>
#include <string_view>

// A list of named values as one text: each is "name,length," and that many bytes of any kind, and "<END>," closes it.

namespace tarv {

void label_field_text(std::string& list, std::string_view name, std::string_view value);
/// The value is the text and a NUL.
void label_field_put_text(std::string& list, std::string_view name, std::string_view text);
void label_field_end(std::string& list);

struct LabelField {
    std::string_view name;
    std::string_view value;
};

/// Takes the first field off `rest`. Nothing at the end, and where the list is malformed.
std::optional<LabelField> label_field_next(std::string_view& rest);
/// The value of the first field of that name; an empty one counts as none.
std::optional<std::string_view> label_field_find(std::string_view name, std::string_view list);

}  // namespace tarv
