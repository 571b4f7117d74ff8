#include "builtins/display/input.h"

#include <cstdio>

#include "builtins/display/call_helpers.h"
#include "display/drawing_requests.h"
#include "display/field_input.h"
#include "display/process_requests.h"
#include "display/waits.h"
#include "display/window_requests.h"
#include "vm/builtin.h"
#include "vm/events/event_queues.h"
#include "vm/process/process.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kPollMode = 99;
constexpr size_t kEventArraySize = std::tuple_size_v<event_array>;
constexpr char kEventArrayTooSmall[] = "Dimensions too small for event structure";
constexpr int32_t kLineLimit = 1023;
constexpr int32_t kEnterKey = 13;

/// What an input field's first execution worked out, for the executions that follow it.
struct FieldCall final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    int32_t row = 0;
    int32_t column = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::string options;
    std::string old_input;
};

struct Place {
    int32_t column = 0;
    int32_t row = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

/// The numbers that an options text begins with: column, row, minimum and maximum; 0 for a missing one.
Place leading_numbers(const std::string& options) {
    Place place;
    static_cast<void>(
        std::sscanf(options.c_str(), "%d %d %d %d", &place.column, &place.row, &place.minimum, &place.maximum));
    return place;
}

int32_t current_window(BuiltinCall& call) {
    return call.process().extension<ds_process_windows>().window;
}

/// The special keys of the client as the control characters they stand for.
int32_t control_key(int32_t key) {
    switch (key) {
        case 512: return 10;
        case 513: return 11;
        case 514: return 8;
        case 515: return 12;
        case 554: return 25;
        default: return key;
    }
}

bool multibyte_key(int32_t key) {
    const auto code = static_cast<uint32_t>(key);
    return code >> 24 == kTssLeadByte && (code & 0xFF0000) && (code & 0xFF00) && (code & 0xFF);
}

/// The built-in starts afresh from its arguments when it runs again.
BuiltinResult restart(BuiltinCall& call) {
    mir_process& process = call.process();
    process.cpu.flags = (process.cpu.flags | CPU_REPEAT) & ~CPU_RE_ENTRY;
    process.end_slice();
    return BuiltinResult::kBlocked;
}

/// The options with "MB" for a multibyte result.
std::string engine_options(BuiltinCall& call, int options_index, int result_index) {
    std::string options(call.string_arg(options_index));
    if (call.is_multibyte_arg(result_index)) options += "MB";
    return options;
}

/// The field's place: the numbers of the options when both are given, else the window's cursor.
FieldCall& begin_field(BuiltinCall& call, int options_index, int result_index, int old_index) {
    FieldCall& field = call.process().extension<FieldCall>();
    const std::string options(call.string_arg(options_index));
    const Place place = leading_numbers(options);
    field.minimum = place.minimum;
    field.maximum = place.maximum;
    if (place.column != 0 && place.row != 0) {
        field.row = place.row - 1;
        field.column = place.column - 1;
    } else {
        ds_data_input(link_pid(call.process()), current_window(call), field.row, field.column);
    }
    field.options = engine_options(call, options_index, result_index);
    field.old_input = std::string(call.string_arg(old_index));
    return field;
}

int32_t run_field(BuiltinCall& call, const FieldCall& field, std::string& text, int32_t& key) {
    return ds_input_start(current_window(call), field.row, field.column, text, field.old_input, field.minimum,
                          field.maximum, field.maximum, field.options, &key);
}

bool unfinished(int32_t code) {
    return code == kDsInputGoOn || code == kDsInputWait;
}

bool ended_by_event(int32_t code) {
    return code == kDsInputClickedAway || code == kDsInputResized || code == kDsInputSelected ||
           code == kDsInputMessage;
}

/// The event that ended the input, into the caller's array of at least 12 elements.
bool fill_event_array(BuiltinCall& call, int index, int32_t code, int32_t key) {
    const std::span<int32_t> elements = long_array_arg(call, index);
    if (call.failed()) return false;
    if (elements.size() < kEventArraySize) {
        static_cast<void>(call.fail("%s", kEventArrayTooSmall));
        return false;
    }
    if (code == kDsInputClientDone) {
        elements[0] = DsNkeyPress;
        elements[2] = key == 0 ? kEnterKey : key;
        return true;
    }
    const DsEvent& last = call.process().last_event;
    if (!is_event_kind(last.kind)) return true;
    event_array array{};
    std::copy_n(elements.begin(), kEventArraySize, array.begin());
    event_copy_to_array(array, last);
    std::ranges::copy(array, elements.begin());
    return true;
}

BuiltinResult keyin(BuiltinCall& call) {
    mir_process& process = call.process();
    const int32_t mode = call.argc() == 1 ? call.long_arg(0) : 0;
    const int32_t pid = link_pid(process);
    const int32_t window = current_window(call);
    if (!(process.cpu.flags & kDsWaitDs) && mode != kPollMode) ds_cursor_on(pid, window);
    std::optional<DsEvent> event;
    while ((event = next_event(process)) && event->kind != DsNkeyPress) {
    }
    if (!event) {
        if (mode == kPollMode) {
            process.cpu.flags &= ~kDsWaitEvent;
            return call.return_string("");
        }
        process.cpu.flags |= kDsWaitDs;
        return call.repeat();
    }
    const int32_t key = control_key(event->data[1]);
    ds_cursor_off(pid, window);
    process.cpu.flags &= ~kDsWaitDs;
    if (key >= 0 && key <= 256) return call.return_string(std::string(1, static_cast<char>(key)));
    if (!multibyte_key(key)) return call.return_string("");
    const auto code = static_cast<uint32_t>(key);
    const char bytes[] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                          static_cast<char>(code)};
    return call.return_string(std::string_view(bytes, sizeof bytes), true);
}

BuiltinResult data_input(BuiltinCall& call) {
    const bool with_event = call.argc() == 5;
    const FieldCall& field = call.is_reentry() ? call.process().extension<FieldCall>() : begin_field(call, 0, 1, 2);
    std::string text;
    int32_t key = 0;
    const int32_t code = run_field(call, field, text, key);
    if (unfinished(code)) return call.repeat();
    if (code == kDsInputFinished || code == kDsInputClientDone || (ended_by_event(code) && with_event)) {
        call.put_string(1, ended_by_event(code) ? std::string() : text);
        if (with_event) {
            if (!fill_event_array(call, 3, code, key)) return BuiltinResult::kFailed;
            call.put_long(4, key);
        }
        return call.return_nothing();
    }
    return restart(call);
}

void print_prompt(BuiltinCall& call, int32_t attribute) {
    const int32_t pid = link_pid(call.process());
    const int32_t window = current_window(call);
    const std::string_view prompt = call.string_arg(2);
    ds_set_attribute(pid, window, attribute);
    ds_move_cursor(pid, window, call.place_arg(1), call.place_arg(0));
    ds_printf(pid, window, "%-.*s", static_cast<int>(prompt.size()), prompt.data());
    ds_set_attribute(pid, window, 0);
}

BuiltinResult get(BuiltinCall& call) {
    if (!call.is_reentry()) print_prompt(call, call.long_arg(3));
    // The cursor behind the prompt is asked for in place, so that its answer is not taken for the field's.
    const FieldCall& field = call.is_reentry() ? call.process().extension<FieldCall>() : begin_field(call, 4, 5, 6);
    std::string text;
    int32_t key = 0;
    const int32_t code = run_field(call, field, text, key);
    if (unfinished(code)) return call.repeat();
    if (code != kDsInputFinished && code != kDsInputClientDone) return restart(call);
    print_prompt(call, 0);
    ds_update_window(link_pid(call.process()), current_window(call));
    call.put_string(5, text);
    return call.return_nothing();
}

BuiltinResult input(BuiltinCall& call) {
    const int32_t window = current_window(call);
    std::string line;
    if (call.argc() == 0) {
        ds_input_line(line, "", kLineLimit, kLineLimit, "", window);
        return call.return_nothing();
    }
    for (int index = 0; index < call.argc() && !call.failed(); ++index) {
        ds_input_line(line, "", kLineLimit, kLineLimit, "", window);
        call.put_string(index, line);
    }
    return call.failed() ? BuiltinResult::kFailed : call.return_nothing();
}

constexpr builtin_entry kInputBuiltins[] = {
    {"keyin$", keyin, "string ([long mode])",
     "Waits for one key of the user, with the cursor shown in the current window, and returns it: one byte for a "
     "character (the client's arrow and insert keys as control characters), four for a multibyte one, empty for a "
     "function key. Mode 99 does not wait: with no key pending it returns an empty string."},
    {"data.input", data_input, "void (const string options(), ref string result(), const string old.input(), ...)",
     "data.input(options, result, old.input [, event(), key]) lets the user edit a field of the current window, which "
     "starts with the old input. The options text may begin with column, row, minimum and maximum length (else the "
     "field is at the cursor), followed by the field's option letters. With five arguments an event that ends the "
     "input leaves an empty result, the event in the array (of at least 12 elements) and the key; with three, such an "
     "input starts afresh."},
    {"get", get,
     "void (long column, long row, const string prompt(), long attribute, const string options(), ref void result, "
     "const string old.input())",
     "Prints the prompt at column and row in the attribute, then lets the user edit a field behind it (or where the "
     "options' leading numbers put it), and stores the text into the result by its type: a number for a LONG or "
     "DOUBLE. An input that another event ends starts afresh."},
    {"#input", input, "",
     "Reads one line of the user into each of its variables, in turn, at the cursor of the current window; the whole "
     "runtime waits until a line is complete. Without variables one line is read and dropped."},
};

}  // namespace

BuiltinFamily input_builtins() {
    return {"display input", kInputBuiltins};
}

}  // namespace tarv::builtins
