/*
 * Turns a parsed form file into a `LoadedForm`. Classic forms and kind-0 dumps go through
 * `load_items`, sectioned dumps through `load_sectioned_fields`; on both paths a field is decoded,
 * formatted by the resolver, given its defaults, completed and then appended. `link_fields` runs
 * last, when the number of fields is final. The form is built in a local variable and returned
 * only when whole, so a fault leaves the caller's form alone, although the running field number of
 * the process may have advanced.
 */
#include "builtins/display/forms/form_loading.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tarv::builtins {
namespace {

constexpr std::string_view kFmaxDefault = "fmax(";

/// Why a load stopped before its form was whole.
using LoadFault = std::variant<FormFileError, FormLoadEnded>;

// The fault is taken by value, so its content can be moved out. `FormLoadEnded` stays an
// alternative of its own and doesn't become an error text, which lets the caller stop without a
// message.
FormLoadResult failed(LoadFault fault) {
    return std::visit([](auto& reason) -> FormLoadResult { return std::move(reason); }, fault);
}

FormFileError damaged(std::string_view name, std::string_view what) {
    return {"Error:Damaged form file '" + std::string(name) + "' (" + std::string(what) + ")"};
}

RecordLayout block_layout(int32_t kind) {
    return kind == 3 ? RecordLayout::kField78Block : RecordLayout::kField80Block;
}

/// Decodes a field record as the readers do: from a zeroed buffer of 1,024 bytes, so that a record shorter than its
/// table reads zeros for the rest, while one that the table would read beyond the buffer is refused.
bool decode_record(std::string_view record, LoadedField& field) {
    // A record of 300 bytes is followed by 724 zeros. One longer than 1,024 keeps its full length,
    // as `resize` never gets less than the present size.
    std::string buffer(record);
    buffer.resize(std::max(buffer.size(), kFieldRecordBuffer), '\0');
    ByteReader packed(buffer);
    return frm_record_unpack(field.attributes, packed);
}

// Does nothing when neither the record nor its block has the variable, so callers can set members
// that only some layouts have.
void set_number(LoadedField& field, std::string_view variable, int32_t value) {
    if (FieldValue* slot = field.find(variable)) *slot = value;
}

/// What every kind does once a field is decoded and set up; false when the field ended the process.
bool complete_field(LoadedField& field, bool has_column, FormLoadContext& context) {
    // The stored number also carries an end-of-sequence mark, in values above 1. A stored 3 sets
    // `kEndOfSequence`, stays 3 in `attr.inpfld2` and becomes 1 in `attr.inpfld`; a stored 1 is
    // kept and sets no flag.
    int32_t inpfld = field.number("attr.inpfld");
    field.inpfld2 = inpfld;
    set_number(field, "attr.inpfld2", inpfld);
    if (inpfld > 1) {
        field.flags |= kEndOfSequence;
        inpfld -= 2;
    }
    set_number(field, "attr.inpfld", inpfld);
    if (field.number("attr.element") == 0) set_number(field, "attr.element", 1);
    set_number(field, "attr.permission", has_column ? 0 : kPermissionWithoutColumn);
    // Completion comes last because it sees the attributes as they were set above.
    return context.resolver.complete(field);
}

/// In the UTF-T store mode a default of "fmax(...)" marks its field.
void mark_fmax_default(LoadedField& field, const FormLoadContext& context) {
    // Only a default that begins with the text counts: "fmax(x)" marks the field, the same text
    // after a blank doesn't. The number and the text form of the mark are set separately, as a
    // layout may lack either.
    if (!context.utf_t_store || !field.text("attr.deflt$").starts_with(kFmaxDefault)) return;
    if (FieldValue* divf = field.find("attr.divf")) *divf = int32_t{1};
    if (FieldValue* divf = field.find("attr.divf$")) *divf = std::string("1");
}

void add_field(LoadedForm& form, LoadedField field) {
    // The index entered by name is the size before `push_back`, which is the place the field is
    // about to take. The name has to be read before the field is moved.
    field.field_no = static_cast<int32_t>(form.fields.size()) + 1;
    form.fields_by_name.emplace(field.text("fattr.currfld$"), form.fields.size());
    form.fields.push_back(std::move(field));
}

/// Flags the first and last fields and links them in array order, each its own copy ring.
void link_fields(LoadedForm& form) {
    // Links are indices into `fields`, not pointers, so they outlive a reallocation. The flags are
    // or-ed in to keep `kEndOfSequence`; a form with a single field gets both the first and the
    // last flag.
    if (form.fields.empty()) return;
    form.first_field = 0;
    form.fields.front().flags |= kFirstField;
    form.fields.back().flags |= kLastField;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        LoadedField& field = form.fields[i];
        field.prev = i == 0 ? std::nullopt : std::optional<size_t>(i - 1);
        field.next = i + 1 == form.fields.size() ? std::nullopt : std::optional<size_t>(i + 1);
        field.copy_ring = i;
        field.is_copy = 0;
    }
}

void take_geometry(LoadedForm& form, const FormFileHeader& header) {
    // The header holds counts, the form its last indices: 24 rows give `last_row` 23.
    form.last_row = header.rows - 1;
    form.last_col = header.columns - 1;
    form.win_row = header.position.row;
    form.win_col = header.position.column;
}

void store_header_item(LoadedForm& form, const FormItem& item, const FormLoadContext& context) {
    // The result is dropped on purpose: an item of a kind without a slot is passed over and
    // doesn't fail the load.
    static_cast<void>(header_field_decode(form.header_items, item, context.choice_label_width, context.right_to_left));
}

// The choice item is decoded and formatted like a field but never completed here, and it isn't
// added to `fields`. Of several choice items the last one stays.
std::optional<LoadFault> load_choice(LoadedForm& form, const FormItem& item, FormLoadContext& context,
                                     std::string_view name) {
    ChoiceItem choice{item.row, item.column, LoadedField(field_layout(form.kind))};
    if (!decode_record(item.record, choice.field)) return damaged(name, "choice record longer than its buffer");
    context.resolver.format(choice.field, form.kind == 2);
    form.choice = std::move(choice);
    return std::nullopt;
}

std::optional<LoadFault> load_items(LoadedForm& form, const std::vector<FormItem>& items, FormLoadContext& context,
                                    std::string_view name) {
    const bool classic = form.kind == 2;
    for (const FormItem& item : items) {
        if (item.kind == kChoiceItem) {
            if (auto fault = load_choice(form, item, context, name)) return fault;
            continue;
        }
        if (item.kind != kFieldItem) {
            // Header items are kept for kind 2 only; in a kind-0 dump they are skipped.
            if (classic) store_header_item(form, item, context);
            continue;
        }
        LoadedField field(field_layout(form.kind));
        if (!decode_record(item.record, field)) return damaged(name, "field record longer than its buffer");
        const bool has_column = context.resolver.format(field, classic);
        // Only the low byte of row and column is kept: 260 becomes 4.
        field.row = static_cast<uint8_t>(item.row);
        field.col = static_cast<uint8_t>(item.column);
        // Kind 0 draws a number from the counter shared by the forms of the process, so `uniq`
        // goes on from one form to the next. Classic fields keep 0.
        if (!classic) {
            mark_fmax_default(field, context);
            field.uniq = ++context.running_field_number;
            set_number(field, "attr.uniq", field.uniq);
        }
        if (!complete_field(field, has_column, context)) return FormLoadEnded{};
        add_field(form, std::move(field));
    }
    return std::nullopt;
}

std::optional<LoadFault> load_sectioned_fields(LoadedForm& form, const SectionedDumpFile& dump,
                                               FormLoadContext& context, std::string_view name) {
    // One reader serves all fields of the form, so its position is part of the loop's state: with
    // three fields of which the second names a domain, the first and third take the first two
    // records.
    ByteReader domains(dump.domain_block ? std::string_view(*dump.domain_block) : std::string_view());
    for (const std::string& record : dump.field_records) {
        LoadedField field(field_layout(form.kind));
        if (!decode_record(record, field)) return damaged(name, "field record longer than its buffer");
        // Every field has the members of the extra table: one without a domain reads them from the domain block,
        // one with a domain takes them from the dictionary.
        UnpackedRecord block(block_layout(form.kind));
        // The order of the tests matters, as `next_domain_record` moves the reader on. It must be
        // reached only for a field that has no domain, or later fields would get the wrong
        // records.
        if (dump.domain_block && field.text("attr.domain$").empty() && !next_domain_record(domains, block))
            return damaged(name, "fewer domain records than fields");
        // The block is attached before `format`, since from here on `find` also looks in it.
        field.block = std::move(block);
        const bool has_column = context.resolver.format(field, false);
        mark_fmax_default(field, context);
        field.uniq = ++context.running_field_number;
        set_number(field, "attr.uniq", field.uniq);
        if (form.kind == 4) set_number(field, "attrdf.orig", 0);
        if (!complete_field(field, has_column, context)) return FormLoadEnded{};
        add_field(form, std::move(field));
    }
    return std::nullopt;
}

}  // namespace

FieldValue* LoadedField::find(std::string_view variable) {
    // The record wins over the block when both know the name.
    if (FieldValue* value = attributes.find(variable)) return value;
    return block ? block->find(variable) : nullptr;
}

const FieldValue* LoadedField::find(std::string_view variable) const {
    return const_cast<LoadedField&>(*this).find(variable);
}

// Gives 0 for a variable that is absent and for one that holds another type, so 0 alone doesn't
// tell that the field has the member.
int32_t LoadedField::number(std::string_view variable) const {
    const FieldValue* value = find(variable);
    const int32_t* number = value ? std::get_if<int32_t>(value) : nullptr;
    return number ? *number : 0;
}

std::string LoadedField::text(std::string_view variable) const {
    const FieldValue* value = find(variable);
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

std::optional<std::pair<size_t, uint8_t>> header_item_slot(uint8_t kind) {
    switch (kind) {
        case 'C': return std::pair<size_t, uint8_t>{0, 30};
        case 'U': return std::pair<size_t, uint8_t>{1, 3};
        case 'D': return std::pair<size_t, uint8_t>{2, 8};
        case 'S': return std::pair<size_t, uint8_t>{3, 60};
        case 'P': return std::pair<size_t, uint8_t>{4, 60};
        case 'Y': return std::pair<size_t, uint8_t>{kChoiceLabelSlot, 12};
        default: return std::nullopt;
    }
}

int header_field_decode(std::array<HeaderItem, kHeaderItemSlots>& items, const FormItem& item,
                        size_t choice_label_width, bool right_to_left) {
    const auto slot = header_item_slot(item.kind);
    if (!slot) return -1;
    HeaderItem& header = items[slot->first];
    header.shown = true;
    // A header item keeps one byte of each; the high bytes are not used.
    header.row = item.row & 0xff;
    header.col = item.column & 0xff;
    header.length = item.length;
    // A stored width of 0 means the default of the kind, for example 60 for 'S'.
    header.width = item.width != 0 ? item.width : slot->second;
    if (slot->first != kChoiceLabelSlot) return 0;
    // Keeps the right edge in place. With column 70, stored width 12 and a label 15 wide, the
    // column becomes 70 + 12 - 15 = 67; from column 1 with a label of 20 the sum is -7, which is
    // held at 0.
    const int32_t stored = header.width;
    header.width = static_cast<uint8_t>(std::min<size_t>(choice_label_width, 255));
    // A prompt wider than its field moves left as far as the window's edge.
    if (!right_to_left) header.col = static_cast<uint16_t>(std::max<int32_t>(header.col + stored - header.width, 0));
    return 0;
}

FormLoadResult frm_load_classic(const ClassicFormFile& file, FormLoadContext& context, std::string_view name) {
    LoadedForm form;
    form.kind = 2;
    form.header = file.description;
    take_geometry(form, file.header);
    // The last byte of the list ends it; a code outside the set has no bit to set.
    for (size_t i = 0; i + 1 < file.option_codes.size(); ++i) {
        const auto code = static_cast<uint8_t>(file.option_codes[i]);
        if (code < form.option_bits.size()) form.option_bits.set(code);
    }
    form.option_text = file.option_text;
    form.option_table = gen_field_line(form.option_text);
    // The codes of the form's own option rows are allowed in addition to those of the list above.
    for (const OptionRow& row : form.option_table)
        if (static_cast<size_t>(row.code) < form.option_bits.size())
            form.option_bits.set(static_cast<size_t>(row.code));
    form.background = file.background;
    if (auto fault = load_items(form, file.items, context, name)) return failed(std::move(*fault));
    link_fields(form);
    return form;
}

FormLoadResult frm_load_form(const FormDumpFile& file, FormLoadContext& context, std::string_view name) {
    LoadedForm form;
    if (const auto* v0 = std::get_if<DumpFileV0>(&file)) {
        form.kind = 0;
        form.header = v0->description;
        take_geometry(form, v0->header);
        if (auto fault = load_items(form, v0->items, context, name)) return failed(std::move(*fault));
    } else {
        // A sectioned dump brings no geometry: rows, columns and window position stay 0.
        const auto& dump = std::get<SectionedDumpFile>(file);
        form.kind = dump.kind;
        form.dump_word = dump.dump_word;
        form.header = dump.description;
        if (auto fault = load_sectioned_fields(form, dump, context, name)) return failed(std::move(*fault));
    }
    link_fields(form);
    return form;
}

}  // namespace tarv::builtins
