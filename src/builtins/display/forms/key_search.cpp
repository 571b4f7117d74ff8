/*
 * Finds the field from which a search by primary key starts and marks it in its record. The fields
 * are walked in sequence, each field's name is resolved to a dictionary column, and that column is
 * compared with the key's parts.
 */
#include "builtins/display/forms/key_search.h"

#include <algorithm>
#include <string>

#include "db/common/names.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/table.h"

namespace tarv::builtins {
namespace {

bool names_key_part(ColumnList parts, const qpd_column& column) {
    // Columns are compared by address, so both sides must come from the same dictionary objects.
    return std::ranges::any_of(parts, [&](const qpd_column* part) {
        if (part == &column) return true;
        return part->combined() && std::ranges::find(part->children, &column) != part->children.end();
    });
}

const qpd_column* column_of(std::string_view name) {
    // The length test comes first because it guards the index: the dot must stand right after a
    // table name of fixed length.
    if (name.size() <= kTableNameLength || name[kTableNameLength] != '.' || !qpd_is_field_name(name)) return nullptr;
    const qpd_table* table = qpd_get_table(name.substr(0, kTableNameLength));
    return table ? qpd_find_column(*table, name.substr(kTableNameLength + 1)) : nullptr;
}

}  // namespace

void frm_mark_key_search(LoadedForm& form, std::string_view main_table) {
    const qpd_table* table = main_table.empty() ? nullptr : qpd_get_table(main_table);
    if (!table || !form.first_field) return;
    const ColumnList parts = qpd_index_parts(*table, kPrimaryIndex);
    if (parts.empty()) return;
    LoadedField* candidate = nullptr;
    for (std::optional<size_t> at = form.first_field; at;) {
        LoadedField& field = form.fields[*at];
        // An end-of-sequence field is left out, while a last field is still considered before the
        // walk stops.
        if (field.flags & kEndOfSequence) break;
        const qpd_column* column = column_of(field.text("fattr.currfld$"));
        // Each match replaces the one before, so the last one wins.
        if (column && names_key_part(parts, *column) && field.number("attr.inpfld") == 1) candidate = &field;
        if (field.flags & kLastField) break;
        at = field.next;
    }
    if (!candidate) return;
    if (FieldValue* search = candidate->find("attr.search"))
        *search = candidate->number("attr.search") | kKeySearchField;
}

}  // namespace tarv::builtins
