/*
 * Moves values between form and field records and the predefined variables of a process, which are
 * found by name. A field descriptor drives both directions: its flags decide whether a row takes
 * part, its type how the value is converted. When a field becomes current, its record is published
 * first and its evaluated expressions are stored after it. Reading back starts from a copy of the
 * source record and overwrites just the values that a variable can supply.
 */
#include "builtins/display/forms/form_variables.h"

#include <optional>
#include <string>

#include "builtins/dictionary/domain_builtins.h"
#include "builtins/display/forms/attribute_builtins.h"
#include "expr/evaluate.h"
#include "vm/objects/quick_access_table.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

constexpr size_t kLongestReadBackText = 8192;
constexpr size_t kFormatCodeRoom = 3;

// The value must hold the alternative that the type calls for: a text type with a number in it
// leaves the variable as it was.
void publish(const FieldDescriptor& field, const FieldValue& value, mir_symbol& variable) {
    switch (field.type) {
        case PackedType::kTextPointer:
        case PackedType::kInlineText:
        case PackedType::kCharacter:
            if (const auto* text = std::get_if<std::string>(&value)) put_sval(variable, *text);
            break;
        case PackedType::kByte:
        case PackedType::kShort:
        case PackedType::kLongText:
        case PackedType::kLong:
            // A number that neither the file nor the runtime has set yet is 0, not the last field's.
            if (const auto* number = std::get_if<int32_t>(&value))
                put_lval(variable, *number);
            else if (std::holds_alternative<std::monostate>(value))
                put_lval(variable, 0);
            break;
        default: break;
    }
}

std::optional<FieldValue> read_back(const FieldDescriptor& field, const mir_symbol& variable) {
    switch (field.type) {
        case PackedType::kTextPointer:
        case PackedType::kInlineText:
            return FieldValue(get_bounded_text(variable, frm_inline_text_room(field.variable), kCutSilently));
        case PackedType::kCharacter: {
            const std::string_view text = get_text(variable);
            // An empty text gives a string of one NUL, so a character field keeps its length of
            // one.
            return FieldValue(std::string(1, text.empty() ? '\0' : text.front()));
        }
        // Bytes come back unsigned: 300 is stored as 44 and -1 as 255.
        case PackedType::kByte: return FieldValue(int32_t{static_cast<uint8_t>(get_lval(variable))});
        // 16-bit numbers keep their sign: 40000 comes back as -25536.
        case PackedType::kShort: return FieldValue(int32_t{static_cast<int16_t>(get_lval(variable))});
        // The long types end here too, so the record keeps the value copied from its source.
        default: return std::nullopt;
    }
}

}  // namespace

size_t frm_inline_text_room(std::string_view variable) {
    if (variable == "attr.domain$") return 14;
    if (variable == "attr.format.addition$") return kFormatCodeRoom;
    return kLongestReadBackText;
}

mir_symbol* frm_variable(const mir_process& process, std::string_view name) {
    if (name.empty()) return nullptr;
    // The name table and the process's slots share one index, so the search stops at the end of
    // the shorter.
    for (size_t slot = 0; slot < std::size(kQuickAccessTable) && slot < process.quick_access.size(); ++slot)
        if (kQuickAccessTable[slot].name == name) return process.quick_access[slot];
    return nullptr;
}

void frm_publish_record(const UnpackedRecord& record, mir_process& process) {
    // Row i of the table describes values[i] of the record; the two must stay in step.
    const auto table = record_table(record.layout);
    for (size_t i = 0; i < table.size(); ++i) {
        if (!(table[i].flags & kPublished)) continue;
        if (mir_symbol* variable = frm_variable(process, table[i].variable))
            publish(table[i], record.values[i], *variable);
    }
}

void frm_publish_values(std::span<const FieldDescriptor> table, const LoadedField& field, mir_process& process) {
    for (const FieldDescriptor& row : table) {
        // Values are looked up by name here, not by index, because the table need not be the one
        // that laid out the field's record.
        if (!(row.flags & kPublished)) continue;
        mir_symbol* variable = frm_variable(process, row.variable);
        const FieldValue* value = variable ? field.find(row.variable) : nullptr;
        if (value) publish(row, *value, *variable);
    }
}

void frm_publish_form_geometry(const LoadedForm& form, mir_process& process) {
    // The stored rows and columns count from 0, so a last_row of 23 gives a height of 24.
    const std::pair<std::string_view, int32_t> values[] = {
        {"fattr.height", form.last_row + 1}, {"fattr.width", form.last_col + 1}, {"fattr.col", form.win_col + 1},
        {"fattr.row", form.win_row + 1},     {"fattr.init", form.init_value},
    };
    for (const auto& [name, value] : values)
        if (mir_symbol* variable = frm_variable(process, name)) put_lval(*variable, value);
}

void frm_update_predefined(mir_process& process, LoadedField& field, bool classic) {
    if (field.format_addition) {
        std::string code;
        yy_eval_string(field.format_addition, code);
        // This has to come before the record is published, so that the new code goes out with it:
        // a result of "abcde" leaves "abc" in the record.
        if (FieldValue* member = field.attributes.find("attr.format.addition$"))
            *member = code.substr(0, std::min(code.size(), kFormatCodeRoom));
    }
    frm_publish_record(field.attributes, process);
    if (field.block) frm_publish_record(*field.block, process);
    const auto put_text = [&process](std::string_view name, yy_expr expression) {
        mir_symbol* variable = frm_variable(process, name);
        if (!variable) return;
        // Without an expression the empty text is still stored, so the variable doesn't keep the
        // value of the field before.
        std::string text;
        if (expression) yy_eval_string(expression, text);
        put_sval(*variable, text);
    };
    put_text("attr.deflt$", field.deflt);
    if (!classic) {
        // Follows the publishing of the record so that the whole result, not the shortened code,
        // is what remains in the variable.
        put_text("attr.format.addition$", field.format_addition);
        if (mir_symbol* range = frm_variable(process, "attr.rang"))
            put_lval(*range, field.range ? range_handle(process, field.range_text) : 0);
    }
    frm_field_previous_to_var(process, field);
    if (mir_symbol* input = frm_variable(process, "attr.input")) put_lval(*input, yy_eval_long(field.inpc));
    if (mir_symbol* changed = frm_variable(process, "attr.changed")) put_lval(*changed, 0);
}

void frm_record_read_back(const UnpackedRecord& source, UnpackedRecord& target, const mir_process& process) {
    // Copying first gives the target its layout, which the next line needs, and a value for each
    // row that isn't read back.
    target = source;
    const auto table = record_table(target.layout);
    for (size_t i = 0; i < table.size(); ++i) {
        if (!(table[i].flags & kReadBack)) continue;
        const mir_symbol* variable = frm_variable(process, table[i].variable);
        if (!variable) continue;
        if (std::optional<FieldValue> value = read_back(table[i], *variable)) target.values[i] = std::move(*value);
    }
}

}  // namespace tarv::builtins
