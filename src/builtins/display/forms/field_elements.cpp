#include "builtins/display/forms/field_elements.h"

#include <array>
#include <vector>

#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/option_tables.h"
#include "env/formats/edit_masks.h"
#include "util/strings.h"
#include "vm/messages.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

// The option codes whose keys end a field.
constexpr std::array<int32_t, 8> kEndCodes = {6, 12, 9, 8, 1, 3, 4, 5};
constexpr std::array<int32_t, 2> kMoreEndCodes = {11, 10};
constexpr int32_t kNextFieldCode = 2;
constexpr int32_t kZoomCode = 7;
constexpr int32_t kZoomOnly = 4;  // zoomcode: no input, the zoom key at once

constexpr int32_t kString = 6;
constexpr int32_t kMultibyteString = 14;

/// The key of the first row of the group with the option code, as one character of the options; empty for none.
std::string key_of(size_t group, int32_t code) {
    const int32_t key = option_key_by_code(dtopt_tables().groups[group].rows, code);
    return key == 0 ? std::string() : std::string(1, static_cast<char>(key));
}

}  // namespace

bool frm_is_text_type(int32_t type) {
    return type == kString || type == kMultibyteString;
}

mir_symbol* frm_field_element_symbol(BuiltinCall& call, const LoadedField& field, mir_symbol& scratch) {
    if (!field.symbol) return nullptr;
    mir_symbol& symbol = *field.symbol;
    const int32_t type = field.number("attr.type");
    const int32_t element = field.number("attr.element");
    const int32_t start = field.number("attr.sttp");
    const auto length = static_cast<int32_t>(symbol.length);
    std::vector<int32_t> indices;
    if ((field.attr_flags & 1) && !frm_is_text_type(type)) {
        if (element == 0) return &symbol;
        indices = {element};
    } else if (field.attr_flags & 1) {
        indices = {std::max(start, 1), element, length};
    } else if (frm_is_text_type(type) && start > 1) {
        indices = {start, length};
    } else {
        return &symbol;
    }
    std::optional<mir_symbol> part = mir_element_symbol(symbol, indices);
    if (!part) {
        static_cast<void>(call.fail(mr_text(MR_OUTDIMS), indices[0], field.text("fattr.currfld$").c_str()));
        return nullptr;
    }
    scratch = *part;
    return &scratch;
}

FieldDigits frm_field_digits(const mir_process& process, const LoadedField& field) {
    std::string format = field.text("attr.oformat$");
    if (const std::string addition = field.text("attr.format.addition$"); !addition.empty()) {
        format = formatted("%s,%s", format.c_str(), addition.c_str());
    }
    if (!format.empty() && format_mask(format, process.company)) {
        const MaskDigits digits = format_mask_digits(format, process.company);
        if (digits.total() != 0) return {digits.before, digits.after};
    }
    return {field.number("attr.digv"), field.number("attr.diga")};
}

std::string frm_input_end_keys(const LoadedForm& form, const LoadedField& field) {
    static std::array<std::optional<std::string>, 3> slots;
    size_t group = 7, slot = 1;
    if (frm_form_number(form, "fattr.occurnr") >= 2) {
        const int32_t form_type = frm_form_number(form, "fattr.ftype");
        const bool across = (form_type == 2 || form_type == 3) && frm_form_number(form, "fattr.horizontal") != 0;
        group = across ? 3 : 7;
        slot = across ? 0 : 2;
    }
    if (!slots[slot]) {
        std::string keys;
        for (const int32_t code : kEndCodes) keys += key_of(group, code);
        if (slot != 1) {
            for (const int32_t code : kMoreEndCodes) keys += key_of(group, code);
        }
        slots[slot] = keys;
    }
    std::string keys = *slots[slot];
    if (!frm_is_text_type(field.number("attr.type"))) keys += key_of(3, kNextFieldCode);
    const int32_t zoomcode = field.number("attr.zoomcode");
    if (zoomcode != 0 && !(zoomcode & kZoomOnly)) keys += key_of(group, kZoomCode);
    return keys;
}

}  // namespace tarv::builtins
