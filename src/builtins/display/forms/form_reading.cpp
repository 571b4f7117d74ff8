/*
 * Provides the built-ins that load a process's form set and copy or delete fields, and the
 * runtime's side of loading. For each form `frm_load_classic` or `frm_load_form` reads the
 * component, has the loaders build a new form with `RuntimeFieldResolver` supplying dictionary,
 * expressions and variables, and hands the result to `take_form`, which puts it in place.
 * `after_load` then numbers the form. `ProcessForms` carries the current form and the running
 * field number between calls. An outcome of `kEnded` means that the 4GL process is over, so
 * callers return at once without a message.
 */
#include "builtins/display/forms/form_reading.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "builtins/database/table_fields.h"
#include "builtins/database/tables.h"
#include "builtins/dictionary/language_direction.h"
#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/field_elements.h"
#include "builtins/display/forms/field_format.h"
#include "builtins/display/forms/field_lists.h"
#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/form_set.h"
#include "builtins/display/forms/key_search.h"
#include "builtins/display/forms/window_colours.h"
#include "db/common/column_type.h"
#include "db/dictionary/enumerations.h"
#include "display/drawing_requests.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "display/window_requests.h"
#include "env/log/log.h"
#include "env/log/timing.h"
#include "env/users/user_record.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "text/width.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/objects/symbol_storage.h"
#include "vm/settings.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/validity.h"

namespace tarv::builtins {
namespace {

constexpr size_t kSetLength = 132;  // the display length of a set field
constexpr char kFallbackLanguage = '2';
constexpr size_t kLongestFieldName = 255;
constexpr int32_t kFormForeground = 7;

/// Shows a text to the user as an error, which also logs it.
void report_error(mir_process& process, const std::string& text) {
    ds_send_message(link_pid(process), MessageKind::kError, text);
}

/// A loading error: logged under the process's session and shown to the user. The log's own destination only, as the
/// runtime's log hands what else it takes to the user a second time.
void report_load_error(mir_process& process, const std::string& text) {
    log_mesg(process.session_name.c_str(), kLogFile, "%s", text.c_str());
    report_error(process, text);
}

// A component with the no-dialog prefix fails silently, even when its error asks to be logged.
// Otherwise the user is shown the text, and `logged` decides whether the log gets it too.
void report_file_error(mir_process& process, const FormFileError& error, std::string_view component) {
    if (component.starts_with(kNoFormDialogLog)) return;
    if (error.logged) return report_load_error(process, error.text);
    ds_send_message(link_pid(process), MessageKind::kError, error.text);
}

void set_number(LoadedField& field, std::string_view variable, int32_t value) {
    if (FieldValue* slot = field.find(variable)) *slot = value;
}

// The memory of the compiled expression comes from the process through `mir_alloc`.
yy_expr compile_in_pool(mir_process& process, std::string_view text) {
    return yy_compile(text, [&process](size_t size) { return process.mir_alloc(size); });
}

// Types 1 to 14 that have no case of their own become whole numbers. Kind 0 is the answer for
// types that no variable can hold; `size_display` later ends the process for type 0, the combined
// type and those above `QDM_RAW`.
uint32_t symbol_kind_of(int32_t type) {
    switch (type) {
        case QDM_FLOAT:
        case QDM_DOUBLE: return sym::DOUBLE;
        case QDM_STRING: return sym::STRING;
        case QDM_MBSTRING: return sym::STRING | sym::TSS_STRING;
        case QDM_COMBINED: return 0;
        default: return type >= 1 && type <= 14 ? sym::LONG : 0;
    }
}

/// A new global of the field's name and type.
mir_symbol& create_field_symbol(mir_process& process, const LoadedField& field, const std::string& name) {
    // The variable gets its kind, name, shape and storage before it is added to the globals, so a
    // lookup by name never meets a half-made one.
    mir_symbol& symbol = new_symbol();
    const int32_t type = field.number("attr.type");
    symbol.flags = symbol_kind_of(type);
    char* const own_name = static_cast<char*>(process.mir_alloc(name.size() + 1, PoolColour::kProgramVariables));
    name.copy(own_name, name.size());
    symbol.name = own_name;
    // A maximum length of 0 still gives a string of length 1. For multibyte strings the length
    // counts characters and is turned into bytes: with a factor of 4, 10 characters need 40 bytes
    // plus what `ml_length(0)` adds.
    int32_t length = std::max(field.number("attr.maxlen"), 1);
    if (symbol.has(sym::TSS_STRING)) length = length * current_locale().internal_factor + ml_length(0);
    const int32_t counts[] = {length};
    // Only strings have a dimension here; numbers get an empty shape.
    give_shape(symbol, symbol.has(sym::STRING) ? std::span<const int32_t>(counts) : std::span<const int32_t>());
    mir_symbol* const created = &symbol;
    alloc_symbols({&created, 1}, "formfield");
    if (trace_level() >= 3) trace_print("\t\tnew_symbol: %p in %s at %d\n", created, __FILE__, __LINE__);
    process.globals.add(symbol.name, created);
    if (trace_level() >= 3) mir_print_symbol(symbol, "allocated");
    return symbol;
}

/// A new global of that name, of the source's type and shape, with its value.
mir_symbol& copy_field_symbol(mir_process& process, const mir_symbol& source, const std::string& name) {
    mir_symbol& symbol = new_symbol();
    // Only type, array and multibyte bits pass to the copy; whatever else the source's flags say
    // belongs to the source alone.
    symbol.flags = source.flags & (sym::kType | sym::ARRAY | sym::TSS_STRING);
    char* const own_name = static_cast<char*>(process.mir_alloc(name.size() + 1, PoolColour::kProgramVariables));
    name.copy(own_name, name.size());
    symbol.name = own_name;
    give_shape(symbol, symbol_dimensions(source));
    mir_symbol* const created = &symbol;
    alloc_symbols({&created, 1}, "formfield copy");
    const size_t size = mir_symbol_size(source);
    if (tracing(dbg::kSymbolLoading, 2)) trace_print("\tcreate new symbol size %zu bytes\n", size);
    // Single numbers go through the value accessors. Strings and arrays, arrays of numbers
    // included, are copied as bytes, no more than the smaller of the two variables holds, and not
    // at all when either has no contents.
    if (!symbol.has(sym::ARRAY) && symbol.has(sym::LONG)) {
        put_lval(symbol, get_lval(source));
    } else if (!symbol.has(sym::ARRAY) && symbol.has(sym::DOUBLE)) {
        put_dval(symbol, get_dval(source));
    } else if (symbol.contents && source.contents) {
        std::memcpy(symbol.contents, source.contents, std::min(size, mir_symbol_size(symbol)));
    }
    // Under the debug flag this serves only for what it reports; the copy is added to the globals
    // whatever the answer.
    if (debug_on(dbg::kSymbols)) static_cast<void>(is_valid_symbol(symbol, ReportFault::kYes, CheckBase::kNo));
    process.globals.add(symbol.name, created);
    return symbol;
}

int32_t longest_enum_text(const qpd_domain& domain) {
    // The texts in the user's language are preferred, then those in the fallback language. With
    // neither the result is 0, which leaves the enum's own maximum length to decide.
    const qpd_enum_lang* texts = get_enum_def(domain, user_record().language);
    if (!texts) texts = get_enum_def(domain, kFallbackLanguage);
    return texts ? texts->longest_text : 0;
}

/// The display length and the buffer of the value last shown, by the field's type; false after a fatal error.
bool size_display(LoadedField& field) {
    const std::string name = field.text("fattr.currfld$");
    const int32_t type = field.number("attr.type");
    // Only the low 16 bits of the maximum length count: 70,000 would give 4,464. Types without a
    // case below, such as whole numbers, keep this length.
    field.display_len = static_cast<uint16_t>(field.number("attr.maxlen"));
    switch (type) {
        case QDM_STRING:
        case QDM_MBSTRING: {
            // A text starts from `attr.diga`, but a variable longer than the field's maximum sets
            // the length: with a maximum of 10, a variable of 20 gives 20, and one of 8 leaves
            // `attr.diga` in force. The buffer has one byte more than the display length, and one
            // byte when that length is 0 or negative.
            field.display_len = field.number("attr.diga");
            const int32_t length = field.symbol ? field.symbol->length : 0;
            if (field.number("attr.maxlen") < length) field.display_len = length;
            field.prev_value.assign(static_cast<size_t>(std::max(field.display_len, 0)) + 1, '\0');
            break;
        }
        case QDM_ENUM:
        case QDM_BSET:
            // Enums and sets are shown by the texts of their domain, so a field of these types
            // can't go on without one.
            if (!field.domain) {
                mir_fatal("Bitset or Enum %s without domain.", name.c_str());
                return false;
            }
            // A set has a fixed length whatever its domain holds. An enum is widened to its
            // longest text but never made narrower than its maximum length.
            field.display_len =
                type == QDM_BSET ? kSetLength : std::max(field.display_len, longest_enum_text(*field.domain));
            break;
        default:
            // The name is given along with the type number, so the message tells which field has
            // the type that can't be shown.
            if (type == 0 || type == QDM_COMBINED || type > QDM_RAW) {
                mir_fatal(mr_text(MR_UNK_TYPE), name.c_str(), static_cast<unsigned long>(type));
                return false;
            }
    }
    set_number(field, "attr.imax", field.display_len);
    return true;
}

/// The runtime's part of loading and of copying fields: the dictionary, the expressions and the variables.
class RuntimeFieldResolver : public FieldListHost {
public:
    explicit RuntimeFieldResolver(mir_process& process) : process_(process) {}

    bool format(LoadedField& field, bool classic) override {
        // An unknown domain is reported to the user but doesn't stop the load; the field goes on
        // with what the formatting made of it.
        const FieldFormatResult result = frm_field_format(field, classic, is_latin1_locale());
        if (result.unknown_domain) report_error(process_, *result.unknown_domain);
        return result.has_column;
    }

    bool complete(LoadedField& field) override {
        // The input condition is compiled even from an empty text, whereas default and format
        // addition stay empty expressions then. Binding comes last, and its result tells the
        // loader whether the process still runs.
        field.inpc = compile_in_pool(process_, field.text("attr.inpc$"));
        field.deflt = compile_optional(field.text("attr.deflt$"));
        field.format_addition = compile_optional(field.text(kFormatExpression));
        return frm_bind_field_symbol(process_, field, true);
    }

    // An existing global of the copy's name is taken as it is, with its own value. Only when there
    // is none is the source's variable duplicated, and without a source variable the copy stays
    // unbound. Bit 0 of `attr_flags` is set or cleared to fit the variable found, since the flags
    // copied from the source may not.
    void copy_symbol(const LoadedField& source, LoadedField& copy) override {
        const std::string name = copy.text("fattr.currfld$");
        copy.symbol = process_.find_global(name);
        if (!copy.symbol && source.symbol) copy.symbol = &copy_field_symbol(process_, *source.symbol, name);
        copy.attr_flags = copy.symbol && copy.symbol->has(sym::ARRAY) ? copy.attr_flags | 1 : copy.attr_flags & ~1;
        // A text field's display length follows the variable that it is now bound to, which may be another's.
        if (frm_is_text_type(copy.number("attr.type"))) size_display(copy);
    }

    void mark_key_search(LoadedForm& form) override { frm_mark_key_search(form, process_.main_table); }

private:
    yy_expr compile_optional(const std::string& text) {
        return text.empty() ? yy_expr() : compile_in_pool(process_, text);
    }

    mir_process& process_;
};

/// The direction of the user's language matters only to a choice label, and asks the database.
FormLoadContext load_context(mir_process& process, FieldResolver& resolver, bool has_choice_label = false) {
    const std::string label = mr_text(MR_CHOICETX);
    const tss_string text(label);
    // The context holds the resolver and the field counter by reference: the resolver must outlive
    // it, and each number drawn by a loader is kept in `ProcessForms`.
    FormLoadContext context{resolver, process_forms(process).running_field_number};
    context.choice_label_width = static_cast<size_t>(std::max(TSSmbs_width(text), 0));
    // The test of `has_choice_label` stands first so that forms without a choice label skip the
    // language query.
    context.right_to_left = has_choice_label && TSSislang_bidi(std::string(1, user_record().language)) > 0;
    context.utf_t_store = TSSis_utft();
    return context;
}

/// The choice item's default and the program's variable "choice".
void complete_choice(mir_process& process, LoadedForm& form) {
    // Does for the choice item what the resolver's `complete` does for fields, but with no
    // variable created when the program has no "choice": the pointer is null then.
    if (!form.choice) return;
    const std::string deflt = form.choice->field.text("attr.deflt$");
    form.choice_expr = deflt.empty() ? yy_expr() : compile_in_pool(process, deflt);
    form.choice_symbol = process.find_global("choice");
}

// A program that doesn't have the variable is left alone; neither this nor `add_predefined`
// creates one.
void put_predefined(mir_process& process, std::string_view name, int32_t value) {
    if (mir_symbol* variable = process.find_global(name)) put_lval(*variable, value);
}

void add_predefined(mir_process& process, std::string_view name, int32_t value) {
    if (mir_symbol* variable = process.find_global(name)) put_lval(*variable, get_lval(*variable) + value);
}

// Opens and parses a component. Both kinds of failure are reported here, so a caller that gets
// nothing must not report the file error again, only return its failure. `component` is what is
// opened, `shown` is the name that the reader's messages use.
template <class File>
std::optional<File> read_file(mir_process& process, const std::string& component, const std::string& shown,
                              std::variant<File, FormFileError> (*reader)(std::string_view, std::string_view, int32_t),
                              int32_t variant) {
    auto bytes = read_form_component(component);
    if (auto* error = std::get_if<FormFileError>(&bytes)) {
        report_file_error(process, *error, component);
        return std::nullopt;
    }
    auto file = reader(std::get<std::string>(bytes), shown, variant);
    if (auto* error = std::get_if<FormFileError>(&file)) {
        report_file_error(process, *error, component);
        return std::nullopt;
    }
    return std::get<File>(std::move(file));
}

/// Takes a form that loaded, or reports why it did not.
FormLoadOutcome take_form(mir_process& process, LoadedForm& place, FormLoadResult result, std::string_view component) {
    // In both failing cases `place` is untouched and keeps the form it had. The choice is
    // completed only after the replacement, because its expression and variable are stored in the
    // form now in place.
    if (std::holds_alternative<FormLoadEnded>(result)) return FormLoadOutcome::kEnded;
    if (auto* error = std::get_if<FormFileError>(&result)) {
        report_file_error(process, *error, component);
        return FormLoadOutcome::kFailed;
    }
    replace_loaded_form(place, std::get<LoadedForm>(std::move(result)));
    complete_choice(process, place);
    return FormLoadOutcome::kLoaded;
}

/// A classic form's window in the current window, with its background texts.
void open_form_window(mir_process& process, LoadedForm& form) {
    // Without a display link no window is made, and the load still counts as successful.
    if (!ds_link_up()) return;
    const int32_t pid = link_pid(process);
    const ds_process_windows& windows = process.extension<ds_process_windows>();
    // The process's current window is the parent; its main window stands in when none is current.
    const int32_t parent = windows.window != 0 ? windows.window : windows.main_window;
    // The window's size is a count again, so 1 is added to the last row and the last column.
    form.window = ds_create_window(pid, parent, form.last_row + 1, form.last_col + 1, form.win_row, form.win_col,
                                   kFormForeground, frm_form_number(form, "fattr.cosn"));
    std::string records;
    // Packs the texts as the drawing call takes them: column, row, attribute, length, then the
    // bytes. "Name" at column 5, row 2 with attribute 7 becomes 5, 2, 7, 4 and its four letters.
    // The length has one byte, so a longer text is cut to 255 bytes.
    for (const ScreenText& text : form.background) {
        const size_t length = std::min<size_t>(text.text.size(), 255);
        records += {static_cast<char>(text.column), static_cast<char>(text.row), static_cast<char>(text.attribute),
                    static_cast<char>(length)};
        records.append(text.text, 0, length);
    }
    // The list is closed by an entry head of four zero bytes.
    records.append(4, '\0');
    ByteReader reader(records);
    ds_print_string_gen(pid, form.window, reader);
    // The set's first form opens active, the others inactive, each in its colours whether or not they differ.
    window_color_attrs(process, form, kWindowForced | (form.set_flags & kFirstForm ? kWindowActive : 0));
}

// Numbers the forms in the order of loading, starting at 1, and repeats the number in the form's
// header where the header has that member. The result is true in every case.
bool after_load(mir_process& process, LoadedForm& form, int32_t& count) {
    frm_mark_key_search(form, process.main_table);
    form.seqno = ++count;
    if (FieldValue* seqno = form.header.find("fattr.seqno")) *seqno = form.seqno;
    return true;
}

// Comes in addition to the message about the file itself, and names the form where the other names
// the component.
void report_unread(mir_process& process, const LoadedForm& form) {
    report_load_error(process, formatted(mr_text(MR_E_RD_FRM), form.name.c_str()));
}

BuiltinResult read_form(BuiltinCall& call) {
    mir_process& process = call.process();
    const std::span<LoadedForm> forms = form_set(process);
    int32_t count = 0;
    // Going backwards means that the first form's window is opened last. Of three forms the third
    // gets sequence number 1 and the first gets 3.
    for (auto form = forms.rbegin(); form != forms.rend(); ++form) {
        const FormLoadOutcome outcome = frm_load_classic(process, *form);
        // The process has ended, so `number.forms` is not written either.
        if (outcome == FormLoadOutcome::kEnded) return call.return_long(-1);
        // A single failure makes the whole call fail: the count drops to 0 and the remaining forms
        // aren't tried, while those read before it stay loaded.
        if (outcome == FormLoadOutcome::kFailed) {
            report_unread(process, *form);
            count = 0;
            break;
        }
        after_load(process, *form, count);
    }
    put_predefined(process, "number.forms", count);
    // An empty form set also ends with count 0 and therefore returns -1.
    return call.return_long(count != 0 ? 0 : -1);
}

BuiltinResult copy_form_field(BuiltinCall& call) {
    mir_process& process = call.process();
    ProcessForms& forms = process_forms(process);
    // Without a current form there is nothing to copy in, which is answered like a form without
    // fields.
    if (!forms.current) return call.return_long(kNoFieldsInForm);
    const std::string name = call.stripped_arg(2, kLongestFieldName);
    // An argument that is left out stays distinct from an empty one: only the optional tells
    // whether the caller named a domain at all.
    std::optional<std::string> domain;
    if (call.has_arg(3)) domain = call.stripped_arg(3, kLongestFieldName);
    RuntimeFieldResolver host(process);
    return call.return_long(
        copy_form_field(form_set(process), *forms.current, call.long_arg(0), call.long_arg(1), name, domain, host));
}

BuiltinResult delete_form_field(BuiltinCall& call) {
    mir_process& process = call.process();
    ProcessForms& forms = process_forms(process);
    if (!forms.current) return call.return_long(kNoFieldsInForm);
    RuntimeFieldResolver host(process);
    // This calls the overload that works on the form set; the host lets it mark the key search of
    // the changed form.
    return call.return_long(delete_form_field(form_set(process), *forms.current, call.long_arg(0), host));
}

/// While the start of the process's session is timed, the loading of its form dumps is a sample of its own.
class FastFormTiming {
public:
    // Unless this process is the one being measured and the setting is on, `sample_` stays null
    // and the destructor does nothing. The sample is static because it is registered once and
    // reused by later calls.
    explicit FastFormTiming(const mir_process& process) {
        const SessionStartTiming& timing = machine().start_timing;
        if (timing.measured_pid != process.pid || !settings().time_session_starts) return;
        static timing_sample sample{.name = "read.fast.form"};
        if (!registered_) timing_register(sample);
        registered_ = true;
        sample.start = get_hires_time();
        sample_ = &sample;
    }
    ~FastFormTiming() {
        if (sample_) get_hires_time2(*sample_);
    }
    FastFormTiming(const FastFormTiming&) = delete;
    FastFormTiming& operator=(const FastFormTiming&) = delete;

private:
    static inline bool registered_ = false;
    timing_sample* sample_ = nullptr;
};

BuiltinResult read_fast_form(BuiltinCall& call) {
    mir_process& process = call.process();
    const int32_t mode = call.long_arg_or(0, 0);
    // Lives until the function returns, so the early return and the failing paths are timed as
    // well.
    const FastFormTiming timing(process);
    int32_t count = 0;
    // Forms are read from first to last here, so sequence numbers follow the order of the set, the
    // reverse of `read_form`.
    for (LoadedForm& form : form_set(process)) {
        const FormLoadOutcome outcome = frm_load_form(process, form, mode);
        if (outcome == FormLoadOutcome::kEnded) return call.return_long(-1);
        if (outcome == FormLoadOutcome::kFailed) {
            report_unread(process, form);
            count = 0;
            break;
        }
        after_load(process, form, count);
    }
    put_predefined(process, "number.forms", count);
    return call.return_long(count != 0 ? 0 : -1);
}

// Arguments in brackets in a signature are optional, and the functions have to allow for that:
// `copy_form_field` asks `has_arg(3)`, and `read_fast_form` falls back to mode 0.
constexpr builtin_entry kFormReadingBuiltins[] = {
    {"copy.form.field", copy_form_field,
     "[long] (long source, long anchor, const string name(), [const string domain()])",
     "copy.form.field(source, anchor, name[, domain]) copies the field with the unique number source under the name "
     "after the field anchor of the current form; the copy's unique number, or -5 on a classic form, -6 without "
     "fields, -8 without the source, -9 without the anchor."},
    {"delete.form.field", delete_form_field, "[long] (long uniq)",
     "Removes the field with the unique number from the current form; 0, -5, -6, or -8 when there is no such field."},
    {"read.form", read_form, "[long] ()",
     "Loads every form of the process's form set from its classic form file, the last first; 0, or -1 when a form "
     "could not be read (\"Can't read form (%s)\") or there are none. Sets number.forms."},
    {"read.fast.form", read_fast_form, "[long] ([long mode])",
     "Loads every form of the process's form set from its form dump, the first first; with mode 1 the name padded to "
     "15 characters and 0 is tried before the plain name. 0, or -1 as read.form. Sets number.forms."},
};

}  // namespace

bool frm_bind_field_symbol(mir_process& process, LoadedField& field, bool report) {
    const std::string name = field.text("fattr.currfld$");
    // Looks first for a form field's variable, then for a record buffer of that name, and creates
    // a global only when both fail. With `report` set that is logged and shown as an error, yet
    // the field is bound and loading goes on.
    mir_symbol* symbol = find_form_field_symbol(process.globals.by_name(), name);
    if (!symbol) symbol = find_record_buffer(process, name);
    if (!symbol) {
        symbol = &create_field_symbol(process, field, name);
        if (report) report_load_error(process, formatted(mr_text(MR_UNK_FFLD), name.c_str()));
    }
    field.symbol = symbol;
    // The array mark is kept twice, in the field and in its attributes, and both must agree.
    if (symbol->has(sym::ARRAY)) {
        field.attr_flags |= 1;
        set_number(field, "attr.flags", field.number("attr.flags") | 1);
    }
    // Must follow the assignment of `field.symbol`, as the length of a text field depends on the
    // variable.
    return size_display(field);
}

FormLoadOutcome frm_load_classic(mir_process& process, LoadedForm& form) {
    const std::string component = form_component(form.name);
    auto file = read_file<ClassicFormFile>(process, component, component, read_classic_form, form.ftype);
    if (!file) return FormLoadOutcome::kFailed;
    RuntimeFieldResolver resolver(process);
    // Only header items of kind 'Y' map to the choice label's slot; `load_context` needs to know
    // of them before the items are decoded.
    const bool has_choice_label = std::ranges::any_of(file->items, [](const FormItem& item) {
        const auto slot = header_item_slot(item.kind);
        return slot && slot->first == kChoiceLabelSlot;
    });
    FormLoadContext context = load_context(process, resolver, has_choice_label);
    const FormLoadOutcome outcome = take_form(process, form, frm_load_classic(*file, context, component), component);
    // The window is built from the geometry and background of the form now in place, so it can be
    // opened only after `take_form` has succeeded.
    if (outcome == FormLoadOutcome::kLoaded) open_form_window(process, form);
    return outcome;
}

// Unlike the classic load this opens no window; the form is only put in place.
FormLoadOutcome frm_load_form(mir_process& process, LoadedForm& form, int32_t mode) {
    const std::string component = form_component(form.name, mode);
    auto file = read_file<FormDumpFile>(process, component, component, read_form_dump, form.ftype);
    if (!file) return FormLoadOutcome::kFailed;
    RuntimeFieldResolver resolver(process);
    FormLoadContext context = load_context(process, resolver);
    if (std::holds_alternative<SectionedDumpFile>(*file) && trace_level() >= 2)
        trace_print("\tallocating field symbols\n");
    FormLoadResult result = frm_load_form(*file, context, component);
    if (auto* loaded = std::get_if<LoadedForm>(&result)) {
        // Dumps of kind 0 add up, the sectioned ones overwrite: starting from 0, two kind-0 forms
        // with 12 and 8 fields leave 20, while two sectioned forms leave 8. The fields are counted
        // before `result` is moved into `take_form`.
        if (loaded->kind == 0) {
            add_predefined(process, "number.fields", static_cast<int32_t>(loaded->fields.size()));
        } else {
            put_predefined(process, "number.fields", static_cast<int32_t>(loaded->fields.size()));
        }
    }
    return take_form(process, form, std::move(result), component);
}

BuiltinFamily form_reading_builtins() {
    return {"form reading", kFormReadingBuiltins};
}

}  // namespace tarv::builtins
