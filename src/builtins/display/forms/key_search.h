// The search field of a form: the field of the main table's primary key that input starts from.
#pragma once

#include <string_view>

#include "builtins/display/forms/form_loading.h"

namespace tarv::builtins {

constexpr int32_t kKeySearchField = 1;  // the bit of attr.search

/// Of the fields before the end of the field sequence, the last input field that names a part of the primary key of
/// `main_table` (or a column inside a combined part) gets the key-search bit. Nothing for a table that the dictionary
/// does not know or whose key has no parts.
void frm_mark_key_search(LoadedForm& form, std::string_view main_table);

}  // namespace tarv::builtins
