/*
 * Moves a process between the forms of its set and the fields of each form, keeping predefined
 * variables such as form.curr and fattr.prevfld$ in step with the position. Each builtin call
 * builds a short-lived FormControl; run() reads the command from argument 0 and either answers at
 * once or fills a Move that switch_and_select carries out. What lasts between calls is the index
 * of the current form in the process's set and, in each form, its current field, saved positions
 * and geometry. On a form change the header is published first, then the neighbour numbers, then
 * the field, since later steps write over variables set by earlier ones. The frm_ functions near
 * the end do the lookups and refreshes that the class builds on.
 */
#include "builtins/display/forms/form_control.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <string>

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/field_lists.h"
#include "builtins/display/forms/form_records.h"
#include "builtins/display/forms/form_set.h"
#include "builtins/display/forms/form_variables.h"
#include "builtins/display/forms/header_fields.h"
#include "builtins/display/forms/window_colours.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"
#include "db/dictionary/table.h"
#include "display/displays.h"
#include "display/drawing_requests.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "display/window_requests.h"
#include "env/users/user_record.h"
#include "text/width.h"
#include "util/strings.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/messages.h"
#include "vm/values/access.h"
#include "vm/values/record_buffer.h"

namespace tarv::builtins {
namespace {

// The values are what scripts pass as argument 0 of form.control, so they must not shift. Names
// without a number count on from the last one given: kMoveWindow is 26, which makes kWindowWidth
// 28 and kWindowHeight 29. A code in a gap, such as 12, reaches the default case of run().
enum Command : int32_t {
    kFirstForm = 1,
    kPrevForm,
    kNextForm,
    kLastFormCommand,
    kSelectForm,
    kFirstFieldCommand,
    kNextField,
    kPrevField,
    kLastFieldCommand,
    kSelectField,
    kCurrField,
    kPushState = 16,
    kPopState,
    kSaveSelect = 19,
    kMakeFieldCurrent = 21,
    kCurrkeyOn,
    kCurrkeyOff,
    kSelectedField,
    kMoveWindow = 26,
    kResizeWindow,
    kWindowWidth,
    kWindowHeight,
    kGotoForm,
    kGotoFirstForm,
    kGotoNextForm,
    kInitFirst = 34,
    kInitNext,
    kSelectUniq,
    kGotoPrevField = 39,
    kGotoLastField,
    kDropState,
};

constexpr int32_t kTabForm = 5;  // fattr.ftype of a form whose fields lie on tabs
// Value of last.input that makes next.field stay where it is for one call and then put 1 in the
// variable.
constexpr int32_t kSkipLastInput = 999;
// Told apart from the -1 of an unknown table, so a script can see that only the index number was
// wrong.
constexpr int32_t kNoCurrkeyIndex = -2;
constexpr size_t kTraceNameWidth = 18;
constexpr size_t kFieldNameArgument = 31;
constexpr int32_t kArrayField = 1;  // of attr.flags
constexpr char kEscape = '\x1b';

/// Classic forms have their window once they are loaded.
bool windowed(const LoadedForm& form) {
    // A window number of 0 means there is none yet, so callers test this before sending a request
    // that names the window.
    return (form.kind == 1 || form.kind == 2) && form.window != 0;
}

// On such a form, form.curr holds the number of the tab and not that of the form, which is why the
// field walks compare it with attrdf.frmn.
bool tab_form(const LoadedForm& form) {
    return (form.kind == 3 || form.kind == 4) && frm_form_number(form, "fattr.ftype") == kTabForm;
}

std::string field_name(const LoadedField& field) {
    return field.text("fattr.currfld$");
}

// A variable that does not exist reads as 0, the same as one that holds 0.
int32_t variable_long(const mir_process& process, std::string_view name) {
    const mir_symbol* variable = frm_variable(process, name);
    return variable ? get_lval(*variable) : 0;
}

// Trailing blanks go, so that the text can be looked up as a field name.
std::string variable_text(const mir_process& process, std::string_view name) {
    const mir_symbol* variable = frm_variable(process, name);
    return variable ? std::string(without_trailing_blanks(get_text(*variable))) : std::string();
}

// A variable that does not exist is passed over without an error.
void put_variable(mir_process& process, std::string_view name, int32_t value) {
    if (mir_symbol* variable = frm_variable(process, name)) put_lval(*variable, value);
}

void put_variable(mir_process& process, std::string_view name, std::string_view text) {
    if (mir_symbol* variable = frm_variable(process, name)) put_sval(*variable, text);
}

/// Where a command leads: a form of the set, and a field of it; `reference` is the field it leaves.
struct Move {
    // Index into the set, not the form's number; empty when the command leads to no form, which
    // ends in -1.
    std::optional<size_t> form;
    // Index into the form's fields. It counts only while the form stays the same: a change of form
    // puts the new form's own current field here.
    std::optional<size_t> target;
    // When equal to `target` the move counts as staying put. A command clears it to have the
    // target entered afresh even if it is current already.
    std::optional<size_t> reference;
    // Flags that keep a field from being entered. Deleted fields are refused whatever stands here;
    // 0 lets a move land on an end-of-sequence field.
    uint8_t forbidden = kEndOfSequence;
};

// Lives for one builtin call and owns none of the forms. The same index is used for `set_.forms`
// and `forms_`, so both must list the same forms in the same order, and no form may be added or
// removed while the object lives, as the span would not follow.
class FormControl {
public:
    explicit FormControl(BuiltinCall& call)
        : call_(call), process_(call.process()), set_(process_forms(process_)), forms_(form_set(process_)) {}

    int32_t run();
    int32_t next_field(int arguments);
    int32_t init_first(bool trace);
    int32_t init_last();
    int32_t step_on_tab(bool forward);

private:
    // Null while no form is current. An index that is set must lie within the set, because it is
    // used here without a check.
    LoadedForm* current() { return set_.current ? &set_.forms[*set_.current] : nullptr; }
    int32_t pid() const { return link_pid(process_); }
    // Requests go to the display only while this holds; the stored geometry and the variables
    // change either way.
    bool link() const { return ds_link_up(); }

    void trace(const char* phase, int32_t code);
    // Passes the result through, so that an exit can trace in the same statement. It must come
    // after the move, because the trace reads the current form and field anew.
    int32_t finish(int32_t code, int32_t result) {
        trace("after ", code);
        return result;
    }

    void leave_current();
    void make_current(size_t form);
    void set_neighbours(size_t form);
    int32_t switch_and_select(int32_t code, Move move);
    int32_t select(LoadedForm& form, std::optional<size_t> target, std::optional<size_t> reference, uint8_t forbidden);

    std::optional<size_t> first_on_tab(const LoadedForm& form, int32_t tab) const;
    std::optional<size_t> last_field_target(const LoadedForm& form) const;
    std::optional<size_t> select_field_target(LoadedForm& form, int argument);
    void push_state(LoadedForm& form);
    int32_t mark_currkeys(int32_t value);
    int32_t selected_field();
    int32_t move_window();
    int32_t resize_window();
    int32_t goto_form();
    int32_t goto_first_form();
    int32_t goto_next_form();
    int32_t select_uniq(Move& move);

    BuiltinCall& call_;
    mir_process& process_;
    ProcessForms& set_;
    std::span<LoadedForm> forms_;
};

// Costs nothing but the test unless function tracing is on at level 2. It copes with no current
// form and no current field, since it also runs for commands that are then refused.
void FormControl::trace(const char* phase, int32_t code) {
    if (!tracing(dbg::kFunctions, 2)) return;
    std::string name = form_control_subcommand_name(code);
    // Pads known names so that the columns line up; taking the larger size means that a name
    // longer than the width is never cut.
    if (!name.starts_with("?(")) name.resize(std::max(name.size(), kTraceNameWidth), ' ');
    const LoadedForm* form = current();
    if (!form) return trace_print("\t\t%s form.control(%02d = %s) %s\n", phase, code, name.c_str(), "<no form>");
    std::string field = "no current field";
    if (form->current_field) {
        const LoadedField& current_field = form->fields[*form->current_field];
        // A tab form also shows the tab of the field, because its form number is the same on all
        // tabs.
        field = tab_form(*form)
                    ? formatted("attrdf.frmn = %02d attr.uniq = %02d (%s)", current_field.number("attrdf.frmn"),
                                current_field.uniq, field_name(current_field).c_str())
                    : formatted("attr.uniq = %02d (%s)", current_field.uniq, field_name(current_field).c_str());
    }
    trace_print("\t\t%s form.control(%02d = %s) form.curr = %02d fattr.occurno = %02d %s\n", phase, code, name.c_str(),
                form->number, frm_form_number(*form, "fattr.occurnr"), field.c_str());
}

// Keeps the process's fattr.init in the form being left. It works on the current form, so it has
// to run before make_current.
void FormControl::leave_current() {
    if (LoadedForm* form = current()) form->init_value = variable_long(process_, "fattr.init");
}

void FormControl::set_neighbours(size_t form) {
    put_variable(process_, "form.curr", forms_[form].number);
    put_variable(process_, "form.next", form + 1 < forms_.size() ? forms_[form + 1].number : -1);
    put_variable(process_, "form.prev", form > 0 ? forms_[form - 1].number : -1);
}

// A form without a window leaves the process's window as it was.
void FormControl::make_current(size_t form) {
    set_.current = form;
    if (forms_[form].window != 0) process_.extension<ds_process_windows>().window = forms_[form].window;
}

// Enters `target` and returns 0, or returns -1 and changes nothing when there is no target or its
// flags refuse it. `reference` is the field being left, whose name goes to fattr.prevfld$.
int32_t FormControl::select(LoadedForm& form, std::optional<size_t> target, std::optional<size_t> reference,
                            uint8_t forbidden) {
    // Staying put writes no variables and does not look at `forbidden`: it gives 0 for a field
    // that still exists, and -1 for a deleted one or when both are empty.
    if (target == reference) return target && !(form.fields[*target].flags & kDeletedField) ? 0 : -1;
    if (!target) return -1;
    LoadedField& field = form.fields[*target];
    if (field.flags & (forbidden | kDeletedField)) return -1;
    if ((field.flags & (kEndOfSequence | kLastField)) || next_on_tab(form, *target))
        put_variable(process_, "fattr.nextfld$", std::string_view());
    // The previous-field command looks for this name first, so it returns to the field really left
    // and not just to the one before in order. Without a reference the name is emptied and that
    // command falls back on the order.
    put_variable(process_, "fattr.prevfld$", reference ? field_name(form.fields[*reference]) : std::string());
    form.current_field = target;
    frm_refresh_field(process_, field);
    return 0;
}

// Changes the form if the move leads to another one, then selects the field. Without a destination
// form it returns -1 before anything is shown or stored.
int32_t FormControl::switch_and_select(int32_t code, Move move) {
    LoadedForm* form = current();
    if (move.form != set_.current) {
        if (!move.form) return finish(code, -1);
        LoadedForm& next = forms_[*move.form];
        frm_show_active(process_, next, true);
        if (windowed(next) && link()) ds_raise_window(pid(), next.window);
        // There is no form to leave when the first form is entered with none current.
        // leave_current must still see the old form here, so make_current follows it.
        if (form) {
            frm_show_active(process_, *form, false);
            leave_current();
        }
        make_current(*move.form);
        if (windowed(next)) print_company_attrs(process_, next);
        frm_refresh_form(process_, next);
        set_neighbours(*move.form);
        put_variable(process_, "fattr.firstfld$",
                     next.first_field ? field_name(next.fields[*next.first_field]) : std::string());
        form = &next;
        // The caller's target belongs to the form being left, so the new form's own current field
        // takes its place. If that form has none, target and reference are both empty and the
        // answer is -1, although the form has been changed.
        move.target = next.current_field;
        move.reference.reset();
    }
    // `form` is set here: without a current form, run() lets only the first-form command get this
    // far, and that one names a destination.
    return finish(code, select(*form, move.target, move.reference, move.forbidden));
}

// The match is tested before the last-field flag, so the last field itself can be found. Empty
// when no field lies on the tab.
std::optional<size_t> FormControl::first_on_tab(const LoadedForm& form, int32_t tab) const {
    for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next) {
        if (form.fields[*at].number("attrdf.frmn") == tab) return at;
        if (form.fields[*at].flags & kLastField) break;
    }
    return std::nullopt;
}

// Finds the field that ends the input order without making it current. An end-of-sequence field
// does not count itself; the field before it is taken.
std::optional<size_t> FormControl::last_field_target(const LoadedForm& form) const {
    if (!form.first_field) return std::nullopt;
    const int32_t tab = variable_long(process_, "form.curr");
    if (tab_form(form) && tab != 0) {
        // Fields of other tabs lie in the same chain, so the latest match is remembered and the
        // walk goes on: with fields on tabs 1, 1, 2 and tab 1 wanted, the second field is the
        // answer.
        std::optional<size_t> found;
        for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next) {
            const LoadedField& field = form.fields[*at];
            if (field.flags & kEndOfSequence) {
                if (field.prev && form.fields[*field.prev].number("attrdf.frmn") == tab) found = field.prev;
                break;
            }
            if (field.number("attrdf.frmn") == tab) found = at;
            if (field.flags & kLastField) break;
        }
        return found;
    }
    for (std::optional<size_t> at = form.first_field; at; at = next_on_tab(form, *at)) {
        const LoadedField& field = form.fields[*at];
        if (field.flags & kEndOfSequence) return prev_on_tab(form, *at);
        if (field.flags & kLastField) return at;
    }
    return std::nullopt;
}

// A string argument is a field name, looked up on the same tab; any other is a sequence number
// matched against attr.seqnr. A missing argument, 0 or an unknown field gives empty, which the
// callers turn into -1 by leaving the reference set.
std::optional<size_t> FormControl::select_field_target(LoadedForm& form, int argument) {
    if (!call_.has_arg(argument)) return std::nullopt;
    mir_symbol& chosen = call_.arg(argument);
    if (chosen.has(sym::STRING)) {
        const std::string name = get_bounded_text(chosen, kFieldNameArgument, kStripBlanks);
        return find_field_by_name(form, name, LookupMode::kSameTab, variable_long(process_, "form.curr"),
                                  variable_long(process_, "attr.element"));
    }
    const int32_t number = get_lval(chosen);
    if (number == 0) return std::nullopt;
    for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next)
        if (form.fields[*at].number("attr.seqnr") == number) return at;
    return std::nullopt;
}

// The stack belongs to the form, so a position can be restored only while the form that saved it
// is current. last.input is saved too, because next_field chooses its direction by it.
void FormControl::push_state(LoadedForm& form) {
    form.state_stack.push_back({form.current_field, variable_long(process_, "last.input")});
}

/// Every field of the key's columns in every form, the copies and namesakes of each too.
int32_t FormControl::mark_currkeys(int32_t value) {
    // Argument 1 is a handle to a table buffer and argument 2 the number of one of that table's
    // indexes. An unknown handle or table gives -1.
    const RecordBuffer* buffer = pointer_handle_find<RecordBuffer>(HandleKind::kTable, call_.long_arg_or(1, 0));
    const qpd_table* table = buffer ? qpd_get_table(buffer->table_code()) : nullptr;
    if (!table) return -1;
    const int32_t number = call_.long_arg_or(2, 0);
    const auto index = std::ranges::find_if(table->indexes, [&](const qpd_index& each) { return each.nr == number; });
    if (index == table->indexes.end()) return kNoCurrkeyIndex;
    std::vector<const qpd_column*> columns;
    // A combined column stands for its children and itself, so an index on one combined column of
    // two parts yields three names to look for.
    for (const qpd_column* part : index->parts) {
        if (part->combined()) columns.insert(columns.end(), part->children.begin(), part->children.end());
        columns.push_back(part);
    }
    if (!current()) return 0;
    for (LoadedForm& form : forms_) {
        for (const qpd_column* column : columns) {
            const std::string name = column->name.str();
            auto [begin, end] = form.fields_by_name.equal_range(name);
            for (auto it = begin; it != end; ++it) {
                size_t chosen = it->second;
                // Elements of an array share one name, so the one for the current attr.element is
                // picked. Its number is compared without the sign, and the field first found stays
                // when none matches.
                if (form.fields[chosen].attr_flags & kArrayField) {
                    const int32_t element = variable_long(process_, "attr.element");
                    for (auto same = begin; same != end; ++same)
                        if (std::abs(form.fields[same->second].number("attr.element")) == element)
                            chosen = same->second;
                } else {
                    chosen = master_of(form, chosen);
                }
                // The copies form a ring through copy_ring, and the loop ends on coming back to
                // the start. Every ring must therefore close, a field without copies pointing to
                // itself.
                size_t member = chosen;
                do {
                    if (FieldValue* currkey = form.fields[member].find("attr.currkey")) *currkey = value;
                    member = form.fields[member].copy_ring;
                } while (member != chosen);
                // The field found by name need not be in the ring just walked, for instance
                // another element of an array, so it is marked by itself.
                if (FieldValue* currkey = form.fields[it->second].find("attr.currkey")) *currkey = value;
            }
        }
    }
    return 0;
}

// Scripts count positions and occurrences from 1, the form from 0: arguments 5 and 3 look at x 4,
// y 2, and occurrence 0 comes back as 1. With nothing found, arguments 3 and 4 receive 0, if they
// were given.
int32_t FormControl::selected_field() {
    const LoadedForm* form = current();
    const auto found =
        form ? frm_field_at_position(*form, call_.long_arg_or(1, 0) - 1, call_.long_arg_or(2, 0) - 1) : std::nullopt;
    if (call_.has_arg(3)) call_.put_long(3, found ? found->first : 0);
    if (call_.has_arg(4)) call_.put_long(4, found ? found->second + 1 : 0);
    return found ? 1 : 0;
}

// Needs a current form, which run() has checked. The row and column count from 1 for the display
// request and the variables but from 0 in the form: row 3 is stored as win_row 2 and fattr.row 3.
int32_t FormControl::move_window() {
    LoadedForm& form = *current();
    const int32_t row = call_.long_arg_or(1, 0);
    const int32_t column = call_.long_arg_or(2, 0);
    if (windowed(form) && link()) ds_move_window(pid(), form.window, row, column);
    form.win_row = row - 1;
    form.win_col = column - 1;
    put_variable(process_, "fattr.row", row);
    put_variable(process_, "fattr.col", column);
    return 0;
}

// Blanks what sits at the old edges, adds or removes rows on the display, then moves the stored
// positions by the same amounts. The display part works with the old last_row and last_col, so
// these are overwritten only near the end.
int32_t FormControl::resize_window() {
    LoadedForm& form = *current();
    const int32_t rows = call_.long_arg_or(1, 0);
    const int32_t columns = call_.long_arg_or(2, 0);
    const int32_t bottom = form.last_row;
    // Becomes the lowest row on the screen that holds a repeated field, 0 when there is none.
    // Fields below it later move with the bottom edge.
    int32_t highest = 0;
    for (std::optional<size_t> at = form.first_field; at; at = next_on_tab(form, *at))
        if (form.fields[*at].number("attr.multioccur") != 0) highest = std::max<int32_t>(highest, form.fields[*at].row);
    const int32_t occupied = frm_form_number(form, "fattr.step") * frm_form_number(form, "fattr.occurnr");
    const HeaderItem& choice_label = form.header_items[kChoiceLabelSlot];
    ChoiceItem* choice = form.choice ? &*form.choice : nullptr;
    if (windowed(form) && link()) {
        ds_move_cursor(pid(), form.window, bottom, 0);
        ds_print_data(pid(), form.window, std::string{kEscape, '\x1e'});
        ds_clear_window(pid(), form.window, form.last_col, 0, 1, form.last_row);
        if (choice) {
            ds_move_cursor(pid(), form.window, choice->row, choice->col);
            ds_print_blank(pid(), form.window, ' ', choice->field.number("attr.maxlen") & 0xff);
        }
        ds_move_cursor(pid(), form.window, choice_label.row, choice_label.col);
        ds_print_blank(pid(), form.window, ' ', choice_label.width);
        // The larger of the two sizes is in force while the row sequences go out: shrinking sends
        // them first and resizes after, growing resizes first.
        if (rows - 1 < bottom) {
            ds_move_cursor(pid(), form.window, occupied - bottom + rows + highest - 1, 0);
            // Once for each row lost: last_row 9 and 8 new rows give 9 - 8 + 1 = 2.
            for (int32_t i = 0; i < bottom - rows + 1; ++i)
                ds_print_data(pid(), form.window, std::string{kEscape, '\x17', '\x01'});
            ds_resize_window(pid(), form.window, rows, columns);
        } else {
            ds_resize_window(pid(), form.window, rows, columns);
            ds_move_cursor(pid(), form.window, occupied + highest, 0);
            // Once for each row gained: last_row 9 and 13 new rows give 13 - 9 - 1 = 3.
            for (int32_t i = 0; i < rows - bottom - 1; ++i)
                ds_print_data(pid(), form.window, std::string{kEscape, '\x18'});
        }
    }
    // The last row and column count from 0, hence the extra 1. Both differences are negative when
    // the window shrinks.
    const int32_t down = rows - bottom - 1;
    const int32_t right = columns - form.last_col - 1;
    // Fields below the repeated ones keep their distance from the bottom edge. With `highest` 5
    // and `down` 3, a field in row 7 goes to row 10 and one in row 5 stays.
    for (LoadedField& field : form.fields)
        if (field.row > highest) field.row = static_cast<uint8_t>(field.row + down);
    // The choice field hangs on the lower right corner, so it moves in both directions.
    if (choice) {
        choice->row = static_cast<uint16_t>(choice->row + down);
        choice->col = static_cast<uint16_t>(choice->col + right);
    }
    // The label follows the choice field to its row and is printed only after the move, so that it
    // appears at the new place.
    if (windowed(form) && choice_label.shown) {
        HeaderItem& label = form.header_items[kChoiceLabelSlot];
        label.col = static_cast<uint16_t>(label.col + right);
        if (choice) label.row = choice->row;
        print_company_attrs(process_, form);
    }
    form.last_row = rows - 1;
    form.last_col = columns - 1;
    if (windowed(form) && link() && frm_form_number(form, "fattr.rbox") != 0) {
        // Packs two colours into one byte and shifts it up by eight bits: coba 1 and cfba 7 give
        // 0x17, then 0x1700.
        const int32_t attribute = ((frm_form_number(form, "fattr.coba") << 4) | frm_form_number(form, "fattr.cfba"))
                                  << 8;
        ds_draw_code_feature(pid(), form.window, frm_form_number(form, "fattr.tbox"), attribute);
    }
    put_variable(process_, "fattr.width", columns);
    put_variable(process_, "fattr.height", rows);
    return 0;
}

// Takes a form number, or a tab number if the first form is a tab form. Like the other two goto
// commands it changes the current form and the variables but neither raises a window nor selects a
// field.
int32_t FormControl::goto_form() {
    leave_current();
    const int32_t number = call_.long_arg_or(1, 0);
    // Every form of the set has its table of field names, so the first becomes current. Its load mark is no
    // witness: goto.next.form sets it to the number of tabs.
    if (forms_.empty()) {
        set_.current.reset();
        return -1;
    }
    // The first form becomes current before the number is looked up, so it stays current when the
    // number is unknown and the answer is -1.
    make_current(0);
    const LoadedForm& first = forms_.front();
    if (tab_form(first)) {
        if (number == 0 || number > variable_long(process_, "fattr.nrtabs")) return -1;
        frm_refresh_form(process_, first);
        set_neighbours(0);
        // Must follow set_neighbours, which has just put the form's own number here.
        put_variable(process_, "form.curr", number);
        return 0;
    }
    const auto found = std::ranges::find_if(forms_, [&](const LoadedForm& form) { return form.number == number; });
    if (found == forms_.end()) return -1;
    const size_t index = static_cast<size_t>(found - forms_.begin());
    frm_refresh_form(process_, *found);
    make_current(index);
    set_neighbours(index);
    return 0;
}

// An empty set gives -1 and leaves the current index untouched, whereas goto_form clears it.
int32_t FormControl::goto_first_form() {
    leave_current();
    if (forms_.empty()) return -1;
    make_current(0);
    frm_refresh_form(process_, forms_.front());
    set_neighbours(0);
    return 0;
}

// On a tab form it goes to the next tab and the form stays current; otherwise it goes to the next
// form of the set. Needs a current form, which run() has checked.
int32_t FormControl::goto_next_form() {
    leave_current();
    LoadedForm& form = *current();
    if (tab_form(form)) {
        // Read before the refresh and set_neighbours write to form.curr. On tab 2 of 3 the call
        // puts 3 there and returns 0; the next call returns -1 and stays on tab 3.
        const int32_t tab = variable_long(process_, "form.curr");
        const int32_t tabs = variable_long(process_, "fattr.nrtabs");
        form.loaded = tabs;
        if (tab + 1 > tabs) return -1;
        frm_refresh_form(process_, form);
        set_neighbours(*set_.current);
        put_variable(process_, "form.curr", tab + 1);
        return 0;
    }
    const size_t index = *set_.current;
    if (index + 1 >= forms_.size()) return -1;
    make_current(index + 1);
    frm_refresh_form(process_, forms_[index + 1]);
    set_neighbours(index + 1);
    return 0;
}

// Searches the forms in order for the field with the unique number; the first match decides, and
// if it is deleted the answer is -1.
int32_t FormControl::select_uniq(Move& move) {
    const int32_t uniq = call_.long_arg_or(1, 0);
    for (size_t index = 0; index < forms_.size(); ++index) {
        LoadedForm& form = forms_[index];
        for (std::optional<size_t> at = form.first_field; at; at = form.fields[*at].next) {
            if (form.fields[*at].uniq != uniq) continue;
            if (form.fields[*at].flags & kDeletedField) return -1;
            // If the field lies in another form, switch_and_select replaces the target by that
            // form's current field. Setting it here makes the move end on the field that was
            // found.
            form.current_field = at;
            move.form = index;
            move.target = at;
            move.reference.reset();
            return 0;
        }
    }
    return -1;
}

// Cases that `return finish` give their own result. Those that `break` leave it to
// switch_and_select, whose answer tells whether the field aimed at could be selected.
int32_t FormControl::run() {
    const int32_t code = call_.long_arg_or(0, 0);
    trace("before", code);
    LoadedForm* form = current();
    if (!form && code != kFirstForm && code != kGotoForm && code != kGotoFirstForm) return finish(code, -1);
    // Starts out as staying put, with target and reference alike. A command that changes nothing
    // in it, such as saving the state or moving the window, thus returns 0 if the current field is
    // usable and -1 if not.
    Move move{set_.current, form ? form->current_field : std::nullopt, form ? form->current_field : std::nullopt};
    const size_t at = set_.current.value_or(0);
    switch (code) {
        case kFirstForm:
            if (forms_.empty()) return finish(code, -1);
            move.form = 0;
            break;
        case kPrevForm: move.form = at > 0 ? std::optional<size_t>(at - 1) : std::nullopt; break;
        case kNextForm: move.form = at + 1 < forms_.size() ? std::optional<size_t>(at + 1) : std::nullopt; break;
        // The set cannot be empty here, because a form is current.
        case kLastFormCommand: move.form = forms_.size() - 1; break;
        case kSelectForm: {
            const int32_t number = call_.long_arg_or(1, 0);
            const auto found =
                std::ranges::find_if(forms_, [&](const LoadedForm& each) { return each.number == number; });
            move.form = found == forms_.end() ? std::nullopt : std::optional<size_t>(found - forms_.begin());
            break;
        }
        case kFirstFieldCommand:
            move.target =
                tab_form(*form) ? first_on_tab(*form, variable_long(process_, "form.curr")) : form->first_field;
            // Without a reference the first field is entered and refreshed even when it is current
            // already.
            move.reference.reset();
            break;
        // next.field sees form.control's own arguments, the command among them.
        case kNextField: return next_field(call_.argc());
        case kPrevField: {
            // The name left by the last selection comes before the order of the fields. Only if no
            // such field is found does the walk go back one, and not from the first field.
            const std::string previous = variable_text(process_, "fattr.prevfld$");
            move.target = find_field_by_name(*form, previous, LookupMode::kField, variable_long(process_, "form.curr"),
                                             variable_long(process_, "attr.element"));
            if (!move.target)
                move.target = form->current_field && !(form->fields[*form->current_field].flags & kFirstField)
                                  ? prev_on_tab(*form, *form->current_field)
                                  : std::nullopt;
            break;
        }
        case kLastFieldCommand: move.target = last_field_target(*form); break;
        case kSaveSelect:
            push_state(*form);
            // Saving and selecting may land on an end-of-sequence field, which plain selecting may
            // not.
            move.forbidden = 0;
            [[fallthrough]];
        case kSelectField:
            move.target = select_field_target(*form, 1);
            // The reference stays when nothing was found, so that an empty target differs from it
            // and yields -1.
            if (move.target) move.reference.reset();
            break;
        // Clearing the reference turns staying put into a fresh selection, which refreshes the
        // field's variables.
        case kCurrField: move.reference.reset(); break;
        case kPushState: push_state(*form); break;
        case kPopState:
            // With nothing saved the position is kept, and the answer is that of staying put.
            if (form->state_stack.empty()) {
                trace("nothing to restore", code);
                break;
            }
            form->current_field = form->state_stack.back().field;
            put_variable(process_, "last.input", form->state_stack.back().last_input);
            move.target = form->current_field;
            form->state_stack.pop_back();
            move.reference.reset();
            // A saved position may be an end-of-sequence field, so only a deleted field is refused
            // on the way back.
            move.forbidden = 0;
            break;
        case kMakeFieldCurrent: {
            const int32_t number = call_.long_arg_or(1, 0);
            // Cleared first, so that 0 or an unknown field number ends in -1.
            move.target.reset();
            for (std::optional<size_t> field = form->first_field; number != 0 && field;
                 field = form->fields[*field].next)
                if (form->fields[*field].field_no == number) {
                    move.target = field;
                    move.reference.reset();
                    break;
                }
            break;
        }
        case kCurrkeyOn: return finish(code, mark_currkeys(1));
        case kCurrkeyOff: return finish(code, mark_currkeys(0));
        case kSelectedField: return finish(code, selected_field());
        case kMoveWindow: move_window(); break;
        case kResizeWindow: resize_window(); break;
        case kWindowWidth:
        case kWindowHeight: {
            trace("window", code);
            // The size is asked of the display, so without a link the answer is 0.
            if (!link()) return finish(code, 0);
            const int32_t size =
                code == kWindowWidth ? ds_get_width(pid(), form->window) : ds_get_height(pid(), form->window);
            return finish(code, size);
        }
        case kGotoForm: return finish(code, goto_form());
        case kGotoFirstForm: return finish(code, goto_first_form());
        case kGotoNextForm: return finish(code, goto_next_form());
        case kInitFirst: return finish(code, init_first(true));
        case kInitNext: return finish(code, step_on_tab(true));
        case kSelectUniq:
            if (select_uniq(move) != 0) return finish(code, -1);
            break;
        case kGotoPrevField: return finish(code, step_on_tab(false));
        case kGotoLastField: return finish(code, init_last());
        // Discards the latest saved position without going back to it; the result is 0 even when
        // none was saved.
        case kDropState:
            if (form->state_stack.empty())
                trace("nothing to restore", code);
            else
                form->state_stack.pop_back();
            return finish(code, 0);
        default: break;
    }
    return switch_and_select(code, move);
}

// Serves both the next.field builtin and command 7 of form.control. last.input picks the target: 8
// goes back, 10, 11 and 12 stay, 999 skips one move, and other values go forward.
int32_t FormControl::next_field(int arguments) {
    trace("before", kNextField);
    LoadedForm* form = current();
    if (!form || !form->current_field) return finish(kNextField, -1);
    const size_t here = *form->current_field;
    std::optional<size_t> target;
    std::optional<size_t> reference = here;
    switch (variable_long(process_, "last.input")) {
        case 8: target = form->fields[here].flags & kFirstField ? std::nullopt : prev_on_tab(*form, here); break;
        case 10:
        case 11:
            target = here;
            // Clearing it only gets past the comparison below. select() is given `here` on both
            // sides, so a deleted current field yields -1, where last.input 12 yields 0.
            reference.reset();
            break;
        case kSkipLastInput: put_variable(process_, "last.input", 1); return finish(kNextField, 0);
        case 12:
            // The walk stops on the current field whatever it passes.
            target = here;
            break;
        default: target = form->fields[here].flags & kLastField ? std::nullopt : next_on_tab(*form, here); break;
    }
    if (target == reference) return finish(kNextField, 0);
    // Both callers pass the full argument count, so this is 0 and the arguments are read from the
    // start.
    const int first = call_.argc() - arguments;
    uint8_t forbidden = kEndOfSequence;
    // A lone 7 is the command itself in form.control(7) and counts like 0: end-of-sequence fields
    // stay closed. Another single value, a second argument other than 0, as in form.control(7, 1),
    // or more than two arguments open them.
    if (arguments == 1) {
        const int32_t value = call_.long_arg(first);
        forbidden = value == 7 || value == 0 ? kEndOfSequence : 0;
    } else if (arguments == 2) {
        forbidden = call_.long_arg(first + 1) != 0 ? 0 : kEndOfSequence;
    } else if (arguments > 2) {
        forbidden = 0;
    }
    return finish(kNextField, select(*form, target, here, forbidden));
}

// Both calls behave alike, since the argument is not used. Unlike the first-field command this
// leaves fattr.prevfld$ alone.
int32_t FormControl::init_first(bool) {
    LoadedForm* form = current();
    if (!form || !form->first_field) return -1;
    form->current_field = form->first_field;
    if (tab_form(*form)) {
        form->current_field = first_on_tab(*form, variable_long(process_, "form.curr"));
        if (!form->current_field || form->fields[*form->current_field].flags & kDeletedField) {
            // A tab with no field, or whose first field is deleted, leaves the form without a
            // current field.
            form->current_field.reset();
            return -1;
        }
    }
    frm_refresh_field(process_, form->fields[*form->current_field]);
    return 0;
}

// On a tab form it takes the last field in the chain that lies on the tab; otherwise it takes the
// field flagged as last. It does not step back from an end-of-sequence field as last_field_target
// does.
int32_t FormControl::init_last() {
    LoadedForm* form = current();
    if (!form || !form->first_field) return -1;
    std::optional<size_t> last;
    if (tab_form(*form)) {
        const int32_t tab = variable_long(process_, "form.curr");
        for (std::optional<size_t> at = form->first_field; at; at = form->fields[*at].next) {
            if (form->fields[*at].number("attrdf.frmn") == tab) last = at;
            if (form->fields[*at].flags & kLastField) break;
        }
    } else {
        for (std::optional<size_t> at = form->first_field; at; at = next_on_tab(*form, *at))
            if (form->fields[*at].flags & kLastField) {
                last = at;
                break;
            }
    }
    form->current_field = last;
    if (!last || form->fields[*last].flags & kDeletedField) {
        // After a failure no field is current, so next_field and step_on_tab return -1 until one
        // is selected again.
        form->current_field.reset();
        return -1;
    }
    frm_refresh_field(process_, form->fields[*last]);
    return 0;
}

// Moves one field along the tab whatever last.input says, without naming the field left in
// fattr.prevfld$. At a field flagged as first or last it returns -1 and stays there.
int32_t FormControl::step_on_tab(bool forward) {
    LoadedForm* form = current();
    if (!form || !form->current_field) return -1;
    const LoadedField& here = form->fields[*form->current_field];
    if (here.flags & (forward ? kLastField : kFirstField)) return -1;
    form->current_field = forward ? next_on_tab(*form, *form->current_field) : prev_on_tab(*form, *form->current_field);
    // With no neighbour on the tab the current field has become empty by now, so a further step
    // fails too.
    if (!form->current_field) return -1;
    frm_refresh_field(process_, form->fields[*form->current_field]);
    return 0;
}

BuiltinResult form_control(BuiltinCall& call) {
    return call.return_long(FormControl(call).run());
}

BuiltinResult next_field(BuiltinCall& call) {
    return call.return_long(FormControl(call).next_field(call.argc()));
}

BuiltinResult init_first(BuiltinCall& call) {
    return call.return_long(FormControl(call).init_first(false));
}

BuiltinResult init_last(BuiltinCall& call) {
    return call.return_long(FormControl(call).init_last());
}

BuiltinResult init_next(BuiltinCall& call) {
    return call.return_long(FormControl(call).step_on_tab(true));
}

BuiltinResult init_prev(BuiltinCall& call) {
    return call.return_long(FormControl(call).step_on_tab(false));
}

// A command that is missing or not a long is named as command 0, so naming a call never reads an
// argument of the wrong type.
std::string form_control_name(BuiltinCall& call) {
    static FormControlTraceNames names;
    return names.name(0, call.has_arg(0) && call.arg(0).has(sym::LONG) ? call.long_arg(0) : 0);
}

constexpr builtin_entry kFormControlBuiltins[] = {
    {"form.control", form_control, "[long] (long command, ...)",
     "form.control(command, ...) moves between the forms and fields of the process's form set, saves and restores "
     "positions, marks key fields, finds the field at a position and moves or resizes the form's window; 0, or -1 "
     "(-2 for an unknown index, 1 or 0 for a position, the size for 28 and 29).",
     form_control_name},
    {"next.field", next_field, "[long] ([long first, long second])",
     "Makes the next field current, or another as last.input says; 0, or -1 when there is none or it may not be "
     "entered."},
    {"init.first", init_first, "[long] ()", "Makes the first field of the current form (or tab) current; 0 or -1."},
    {"init.last", init_last, "[long] ()", "Makes the last field of the current form (or tab) current; 0 or -1."},
    {"init.next", init_next, "[long] ()", "Makes the next field on the tab current; 0 or -1."},
    {"init.prev", init_prev, "[long] ()", "Makes the previous field on the tab current; 0 or -1."},
};

}  // namespace

// A variable that is missing from the header or holds something other than a 32-bit integer gives
// 0. Callers that divide by the result must guard against it.
int32_t frm_form_number(const LoadedForm& form, std::string_view variable) {
    const FieldValue* value = form.header.find(variable);
    const int32_t* number = value ? std::get_if<int32_t>(value) : nullptr;
    return number ? *number : 0;
}

// The form may be set while the field is null: when none is current or its index lies beyond the
// form's fields.
CurrentField frm_current_field(mir_process& process) {
    CurrentField current{frm_current_form(process)};
    if (current.form && current.form->current_field && *current.form->current_field < current.form->fields.size())
        current.field = &current.form->fields[*current.form->current_field];
    return current;
}

LoadedForm* frm_current_form(mir_process& process) {
    ProcessForms& set = process_forms(process);
    return set.current && *set.current < set.forms.size() ? &set.forms[*set.current] : nullptr;
}

// Looks the name up in the current form, with the tab and array element that are current. Empty
// when there is no form or no such field.
std::optional<int32_t> form_field_data_type(mir_process& process, std::string_view name) {
    const LoadedForm* const form = current_form_if_any(process);
    if (!form) return std::nullopt;
    const std::optional<size_t> field = find_field_by_name(
        *form, name, LookupMode::kMaster, variable_long(process, "form.curr"), variable_long(process, "attr.element"));
    if (!field) return std::nullopt;
    return form->fields[*field].number("attr.type");
}

void frm_show_active(mir_process& process, LoadedForm& form, bool active) {
    window_color_attrs(process, form, active ? kWindowActive : 0);
}

// Passes on whether the field's attributes are held in the kField55 layout, so the update can tell
// the two kinds of record apart.
void frm_refresh_field(mir_process& process, LoadedField& field) {
    frm_update_predefined(process, field, field.attributes.layout == RecordLayout::kField55);
}

void frm_refresh_form(mir_process& process, const LoadedForm& form) {
    frm_publish_record(form.header, process);
    frm_publish_form_geometry(form, process);
}

void print_company_attrs(mir_process& process, const LoadedForm& form) {
    print_company_attrs(process, form.window, form.header_items);
}

// Takes a position counted from 0 and returns the field number with its occurrence, also from 0.
// The fields are tried in tab order and the first hit wins where areas overlap.
std::optional<std::pair<int32_t, int32_t>> frm_field_at_position(const LoadedForm& form, int32_t x, int32_t y) {
    const bool horizontal = frm_form_number(form, "fattr.horizontal") != 0;
    // At least 1, because the step is a divisor below and a missing value reads as 0.
    const int32_t step = std::max(frm_form_number(form, "fattr.step"), 1);
    for (std::optional<size_t> at = form.first_field; at; at = next_on_tab(form, *at)) {
        const LoadedField& field = form.fields[*at];
        const int32_t occurrences = field.number("attr.multioccur") != 0 ? frm_form_number(form, "fattr.occurnr") : 1;
        const int32_t maxlen = field.number("attr.maxlen");
        if (horizontal) {
            // Here occurrences lie below one another, `step` rows apart. For a field in row 2 with
            // step 2 and four occurrences, y 6 gives 4 / 2 = occurrence 2, while y 5 falls between
            // two rows and misses.
            const int32_t down = y - field.row;
            if (field.col <= x && x <= field.col + maxlen && down >= 0 && down % step == 0 && down / step < occurrences)
                return std::pair{field.field_no, down / step};
        } else if (y == field.row && x >= field.col) {
            // Here they lie side by side. With column 5, step 12 and length 10, x 20 gives k = 1
            // and the span 17 to 27, a hit; x 16 gives k = 0 and the span 5 to 15, a miss.
            const int32_t k = (x - field.col) / step;
            if (field.col + step * k <= x && x <= field.col + step * k + maxlen && k < occurrences)
                return std::pair{field.field_no, k};
        }
    }
    return std::nullopt;
}

BuiltinFamily form_control_builtins() {
    return {"form control", kFormControlBuiltins};
}

}  // namespace tarv::builtins
