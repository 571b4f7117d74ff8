// A form as the loaders make it from a form file: its geometry, header items, allowed option codes, choice item and
// field records, linked and indexed by name. The resolution of each field against the data dictionary, the
// compilation of its expressions and its binding to a 4GL variable are the caller's, through `FieldResolver`.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "builtins/display/forms/form_files.h"
#include "builtins/display/forms/option_tables.h"
#include "expr/expression.h"

namespace tarv {
struct qpd_column;
struct qpd_domain;
struct mir_symbol;
}  // namespace tarv

namespace tarv::builtins {

enum FormFieldFlag : uint8_t {
    kFirstField = 1,
    kEndOfSequence = 2,
    kLastField = 4,
    kDeletedField = 8,
};

/// The permission of a field that no dictionary column governs.
constexpr int32_t kPermissionWithoutColumn = 30;

struct LoadedField {
    UnpackedRecord attributes;
    std::optional<UnpackedRecord> block;  // the extra record of kinds 3 and 4
    uint8_t row = 0;
    uint8_t col = 0;
    uint8_t flags = 0;
    int32_t field_no = 0;  // 1, 2, ... in file order
    int32_t uniq = 0;      // kinds 0, 3, 4: the running field number of the process
    int32_t inpfld2 = 0;
    std::optional<size_t> next, prev;
    size_t copy_ring = 0;
    int32_t is_copy = 0;
    const qpd_column* column = nullptr;  // the dictionary column that governs the field
    const qpd_domain* domain = nullptr;  // its domain record
    yy_expr range;                       // the compiled range condition, or none
    std::string range_text;              // the text it was compiled from
    yy_expr inpc;                        // when input is allowed; always compiled
    yy_expr deflt;                       // the default value, or none
    yy_expr format_addition;             // or none
    mir_symbol* symbol = nullptr;        // the bound 4GL variable
    int32_t attr_flags = 0;              // bit 0: the variable is an array
    int32_t display_len = 0;
    std::string prev_value;   // texts: the value last shown, of display_len bytes
    int32_t prev_number = 0;  // the value last shown of whole numbers
    double prev_double = 0;   // and of doubles

    explicit LoadedField(RecordLayout layout) : attributes(layout) {}
    /// A value of the record, or of its block when the record has none of that name.
    FieldValue* find(std::string_view variable);
    const FieldValue* find(std::string_view variable) const;
    int32_t number(std::string_view variable) const;
    std::string text(std::string_view variable) const;
};

struct HeaderItem {
    bool shown = false;
    uint16_t row = 0;
    uint16_t col = 0;
    uint16_t length = 0;
    uint8_t width = 0;
};

constexpr size_t kHeaderItemSlots = 17;
constexpr size_t kChoiceLabelSlot = 5;

struct ChoiceItem {
    uint16_t row = 0;
    uint16_t col = 0;
    LoadedField field{RecordLayout::kField55};
};

/// A saved position of a form.
struct FormStateEntry {
    std::optional<size_t> field;
    int32_t last_input = 0;
};

enum FormSetFlag : uint8_t {
    kFirstForm = 1,
    kLastForm = 4,
};

struct LoadedForm {
    // Given when the process's form set is made, and kept over every load.
    std::string name;       // "f" and the form's code, at most 16 characters
    int32_t number = 0;     // shown in form.curr
    uint8_t set_flags = 0;  // FormSetFlag
    int32_t ftype = 0;      // chooses the position variant of the file

    int32_t loaded = 0;  // 1 once read from its file
    int32_t seqno = 0;   // the order in which the loading built-ins read it
    int32_t window = 0;  // kind 2: the form's window
    int32_t kind = 2;
    uint16_t dump_word = 0;
    UnpackedRecord header{RecordLayout::kFormHeader16};
    int32_t last_row = 0, last_col = 0, win_row = 0, win_col = 0;
    int32_t init_value = 0;
    std::array<HeaderItem, kHeaderItemSlots> header_items{};
    std::bitset<128> option_bits;
    std::string option_text;              // the form's own option rows, packed
    std::vector<OptionRow> option_table;  // those rows
    std::vector<ScreenText> background;   // kind 2: printed into the form's window
    std::optional<ChoiceItem> choice;
    yy_expr choice_expr;                  // the choice item's default, or none
    mir_symbol* choice_symbol = nullptr;  // the program's variable "choice"
    std::vector<LoadedField> fields;      // in file order; copies are added behind
    std::optional<size_t> first_field;
    std::optional<size_t> current_field;
    std::vector<FormStateEntry> state_stack;  // the last saved at the back
    uint8_t map_when_active = 0;
    std::multimap<std::string, size_t> fields_by_name;  // several fields may share a name
};

/// What the loaders ask of the runtime for each field and for the choice item.
class FieldResolver {
public:
    virtual ~FieldResolver() = default;
    /// The dictionary set-up of a field or the choice item (its column or domain, type and lengths); with `classic`
    /// set, the rule of classic forms for its maximum length. True when a dictionary column governs the field.
    virtual bool format(LoadedField& field, bool classic) = 0;
    /// After the field's own set-up: its expressions compiled, and its 4GL variable bound. False when that ended the
    /// 4GL process by a fatal error: the caller stops at once.
    virtual bool complete(LoadedField& field) = 0;
};

/// What loading keeps over all forms of a process, and the facts of the user's language that header items need.
struct FormLoadContext {
    FieldResolver& resolver;
    int32_t& running_field_number;  // over all forms of the process
    size_t choice_label_width = 0;  // display width of the choice label text
    bool right_to_left = false;
    bool utf_t_store = false;  // "fmax(" defaults mark their field
};

/// A load that a field ended, as its completion ended the 4GL process: nothing is taken, and nothing more is told.
struct FormLoadEnded {};

using FormLoadResult = std::variant<LoadedForm, FormFileError, FormLoadEnded>;

FormLoadResult frm_load_classic(const ClassicFormFile& file, FormLoadContext& context, std::string_view name);
FormLoadResult frm_load_form(const FormDumpFile& file, FormLoadContext& context, std::string_view name);

/// The slot and default width of a header item kind ('C', 'U', 'D', 'S', 'P', 'Y').
std::optional<std::pair<size_t, uint8_t>> header_item_slot(uint8_t kind);
/// Puts a header item into the slot of its kind, shown, with its place, colours and width (the kind's default for
/// 0). The choice prompt's width becomes that of its text, which stays right-aligned in a left-to-right language.
/// -1 for a kind that has no slot.
int header_field_decode(std::array<HeaderItem, kHeaderItemSlots>& items, const FormItem& item,
                        size_t choice_label_width, bool right_to_left);

}  // namespace tarv::builtins
