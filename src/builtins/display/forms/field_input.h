// Field input on a form: the user edits the current field of the current form, the typed text is checked against the
// field's type and format and stored into its variable, and the field is shown again. Besides, a value moves between
// a 4GL variable and the variable of the current field without input.
#pragma once

#include <optional>
#include <string>

#include "builtins/display/forms/form_loading.h"
#include "vm/builtin.h"
#include "vm/builtin_registry.h"
#include "vm/process/process.h"
#include "vm/values/symbol.h"

namespace tarv::builtins {

/// The value of the field being input, kept over the executions of input.field.
struct FieldInputValue final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    enum Kind : int32_t { kNumber = 1, kDouble = 2, kText = 4 };

    Kind kind = kText;
    int32_t number = 0;
    double real = 0;
    std::string text;
    bool changed = false;  // what is shown differs from the variable
};

BuiltinFamily field_input_builtins();

}  // namespace tarv::builtins
