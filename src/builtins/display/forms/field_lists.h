// The list of a form's fields: walking by tab, lookup by name, insertion, removal, renumbering and copy rings, and
// the copying and deleting of fields at run time. Fields are never freed: a deleted one keeps its links and its place
// in its copy ring, so that saved positions that name it stay valid.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "builtins/display/forms/form_loading.h"

namespace tarv::builtins {

/// The results of `copy.form.field` and `delete.form.field`.
constexpr int32_t kFormUnchangeable = -5;  // classic forms
constexpr int32_t kNoFieldsInForm = -6;
constexpr int32_t kFieldNotFound = -8;
constexpr int32_t kAnchorNotFound = -9;

/// The next or previous field with the field's own tab (the plain neighbour for tab 0), or none at the list's end.
std::optional<size_t> next_on_tab(const LoadedForm& form, size_t field);
std::optional<size_t> prev_on_tab(const LoadedForm& form, size_t field);

void insert_after(LoadedForm& form, size_t anchor, size_t field);
/// Links the neighbours to each other; the field keeps its own links.
void unlink_field(LoadedForm& form, size_t field);
/// Numbers the fields of every form of the set along their lists: within each form from 1, and over the set from 1.
void renumber_fields(std::span<LoadedForm> forms);
/// Puts `field` into the ring of `member`, in front of it.
void join_copy_ring(LoadedForm& form, size_t member, size_t field);
/// The field itself when it is no copy; else the first of its ring that is none, or itself when the ring has none.
size_t master_of(const LoadedForm& form, size_t field);

enum class LookupMode { kField = 0, kMaster = 1, kSameTab = 2 };

/// A field by name. `current_tab` is the value of form.curr, `element` that of attr.element; tabbed forms (form type
/// 5) asked in the same-tab mode prefer the field of that name on the current tab. Fields of an array, whose
/// attr.flags has bit 0, are told apart by their element.
std::optional<size_t> find_field_by_name(const LoadedForm& form, std::string_view name, LookupMode mode,
                                         int32_t current_tab, int32_t element);

/// What copying and deleting fields ask of the runtime beyond the list.
class FieldListHost : public FieldResolver {
public:
    /// The copy's 4GL variable: the program's own of that name, or a new one like the source's.
    virtual void copy_symbol(const LoadedField& source, LoadedField& copy) = 0;
    /// Marks the search field of the main table's key again.
    virtual void mark_key_search(LoadedForm& form) = 0;
};

/// `copy.form.field` on the current form `forms[current]`: a copy of the field numbered `source_uniq` under
/// `name` after the one numbered `anchor_uniq`, with a new domain when one is given (kinds 3 and 4). The copy's
/// number over the set, or one of the codes above.
int32_t copy_form_field(std::span<LoadedForm> forms, size_t current, int32_t source_uniq, int32_t anchor_uniq,
                        std::string_view name, std::optional<std::string_view> domain, FieldListHost& host);

/// `delete.form.field` on the current form: 0 or one of the codes above.
int32_t delete_form_field(std::span<LoadedForm> forms, size_t current, int32_t uniq, FieldListHost& host);

}  // namespace tarv::builtins
