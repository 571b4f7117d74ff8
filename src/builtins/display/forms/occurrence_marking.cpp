/*
 * Highlights one occurrence of the repeated fields of the current form, or puts the cursor into
 * it. The arguments are checked before anything is drawn; then a single offset, computed from the
 * form's step, is applied to every field's position. Highlighting comes first, the cursor second
 * and the window update last, each governed by mode bits.
 */
#include "builtins/display/forms/occurrence_marking.h"

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/field_lists.h"
#include "builtins/display/forms/form_control.h"
#include "display/window_requests.h"
#include "text/locale.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

// The bits of mark.occurrence's mode.
constexpr int32_t kPlaceCursor = 0x01;
constexpr int32_t kHighlightOn = 0x10;
constexpr int32_t kHighlightOff = 0x20;
constexpr int32_t kAnyOccurrence = 0x80;

constexpr int32_t kHighlight = 0x400;

/// The fields from the first, along its tab, up to the last field.
template <class Visit>
void walk_fields(const LoadedForm& form, Visit visit) {
    // The visitor returns false to stop early; the last-field flag is tested after the visit, so
    // that field is visited too.
    for (std::optional<size_t> at = form.first_field; at; at = next_on_tab(form, *at)) {
        const LoadedField& field = form.fields[*at];
        if (!visit(field) || (field.flags & kLastField)) return;
    }
}

BuiltinResult mark_occurrence(BuiltinCall& call) {
    const int32_t occurrence = call.long_arg(0);
    const int32_t mode = call.long_arg(1);
    const LoadedForm* const form = frm_current_form(call.process());
    if (!form || !form->first_field) return call.return_long(-1);
    const int32_t occurrences = frm_form_number(*form, "fattr.occurnr");
    // Bit 0x80 lifts just the lower limit: an occurrence above the form's count is refused in
    // either case.
    if ((!(mode & kAnyOccurrence) && occurrence < 1) || occurrence > occurrences) return call.return_long(-1);

    const bool horizontal = frm_form_number(*form, "fattr.horizontal") != 0;
    // With five occurrences and a step of 10, occurrence 2 lies (2 - 1) * 10 = 10 from the field's
    // own place; counted from the right it is (5 - 2) * 10 = 30.
    const int32_t step = frm_form_number(*form, "fattr.step");
    // In a right-to-left locale the occurrences side by side run from the right.
    const int32_t offset =
        !horizontal && TSSlocale_is_bidi() ? (occurrences - occurrence) * step : (occurrence - 1) * step;
    // A non-zero fattr.horizontal moves the occurrence down by rows, zero moves it across by
    // columns.
    const auto place = [&](const LoadedField& field) {
        return horizontal ? std::pair{field.row + offset, static_cast<int32_t>(field.col)}
                          : std::pair{static_cast<int32_t>(field.row), field.col + offset};
    };
    const int32_t pid = link_pid(call.process());
    const int32_t window = form->window;
    if (mode & (kHighlightOn | kHighlightOff)) {
        walk_fields(*form, [&](const LoadedField& field) {
            // Returning true skips a field that doesn't repeat and keeps the walk going.
            if (field.number("attr.multioccur") == 0) return true;
            const auto [row, column] = place(field);
            const int32_t length = field.number("attr.maxlen");
            // When both highlight bits are set, switching on takes precedence.
            if (mode & kHighlightOn) {
                ds_clear_attr_on(pid, window, row, column, length, kHighlight);
            } else {
                ds_clear_attr_off(pid, window, row, column, length, kHighlight);
            }
            return true;
        });
    }
    if (mode & kPlaceCursor) {
        const LoadedField* first = nullptr;
        walk_fields(*form, [&](const LoadedField& field) {
            // Setting first also ends the walk, so later repeated fields are not looked at.
            if (field.number("attr.multioccur") != 0) first = &field;
            return first == nullptr;
        });
        // By now any highlighting has already been requested; the -1 does not take it back.
        if (!first) return call.return_long(-1);
        const auto [row, column] = place(*first);
        ds_move_cursor(pid, window, row, column);
        ds_cursor_on(pid, window);
    }
    // A call with highlight bits alone doesn't request the update here.
    if (mode & (kPlaceCursor | kAnyOccurrence)) ds_update_window(pid, window);
    return call.return_long(0);
}

constexpr builtin_entry kOccurrenceMarkingBuiltins[] = {
    {"mark.occurrence", mark_occurrence, "long (long occurrence, long mode)",
     "Highlights (mode bit 0x10) or un-highlights (0x20) the occurrence, counted from 1, of every multi-occurrence "
     "field "
     "of the current form; bit 0x01 puts the cursor into it in the first such field, and bit 0x80 accepts any "
     "occurrence and flushes the window. 0, or -1 without a current form or fields, for an occurrence out of range, or "
     "with 0x01 when no field has occurrences."},
};

}  // namespace

BuiltinFamily occurrence_marking_builtins() {
    return {"occurrence marking", kOccurrenceMarkingBuiltins};
}

}  // namespace tarv::builtins
