// The dictionary set-up of a form field: its column, or else its domain, and what they give it.
#pragma once

#include <optional>
#include <string>

#include "builtins/display/forms/form_loading.h"

namespace tarv::builtins {

struct FieldFormatResult {
    bool has_column = false;
    /// For a domain that the dictionary does not know: the message that the user is shown as an error.
    std::optional<std::string> unknown_domain;
};

/// A field named as a dictionary column ("tttttnnn.column") takes the column's domain, type, flags and mandatory
/// mark; another takes its named domain's type. Either then takes the domain's texts, range, conversions, lengths and
/// digits; a field without a domain keeps its own and has its range text compiled. With `classic` set, a field
/// without a domain length takes its digits as its maximum length. In `locale_mode` multibyte strings count as
/// strings.
FieldFormatResult frm_field_format(LoadedField& field, bool classic, bool locale_mode);

/// The field type of a form's type letter, or 0.
int32_t type_of_letter(char letter);

}  // namespace tarv::builtins
