/*
 * Runs a one-line text field for a process, from its setup to its result. When the server offers
 * field input, ds_input_start sends the whole field as one request and collects one reply;
 * otherwise ds_input_init fills the process's ds_input_context and ds_input_key works on it key by
 * key. In both cases a call may return before the field is done, and the wait bits in
 * process.cpu.flags tell the next call to go on instead of starting anew. ds_input_line instead
 * loops until the field ends, on a context of its own. Local fields end through close_field, which
 * undoes what was shown on the window.
 */
#include "display/field_input.h"

#include <algorithm>
#include <cctype>

#include "display/codec.h"
#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/displays.h"
#include "display/process_requests.h"
#include "display/startup.h"
#include "display/waits.h"
#include "display/window_requests.h"
#include "env/settings/resources.h"
#include "ipc/timers.h"
#include "text/case.h"
#include "text/encoding.h"
#include "text/locale.h"
#include "text/wide_string.h"
#include "text/width.h"
#include "util/escapes.h"
#include "vm/debug_flags.h"
#include "vm/events/event_queues.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/ports.h"
#include "vm/process/groups.h"
#include "vm/process/process.h"
#include "vm/settings.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

using namespace ds_attr;

// The size, in characters and in bytes, of a field whose minimum and maximum are both 0.
constexpr int32_t kUnboundedField = 132;
constexpr size_t kClientFieldInputValue = 7;  // the server value that offers field input
// Counts key presses, not bytes: at four bytes a key, the collected string holds at most 1020
// bytes.
constexpr size_t kMaxTypeahead = 255;
constexpr int32_t kOutsideWindow = 255;  // line and column of a FieldInput that only hands on keys

// The DsNsetState values around a field's sub-object.
constexpr int32_t kFieldObjectsOn = 6;
constexpr int32_t kFieldObjectsOff = 7;

// The root process is addressed as 0 in display calls, whatever its own pid is.
int32_t link_pid(const mir_process& process) {
    return &process == machine().root.get() ? 0 : process.pid;
}

bool tracing_data() {
    return debug_on(dbg::kData);
}

// A resource without a value reads as empty, so callers need not tell the two apart.
std::string resource_text(std::string_view name) {
    return ldres_get_value_by_name(name).value_or("");
}

/// A marker resource's character, or its default when it is empty.
tss_char marker(std::string_view name, tss_char fallback) {
    // The resource is decoded first. If that gives no character although the resource has bytes,
    // its first byte is taken as the character code.
    const std::u32string text = TSSmbs2wcs(resource_text(name));
    if (!text.empty()) return text[0];
    const std::string value = resource_text(name);
    return value.empty() ? fallback : static_cast<unsigned char>(value[0]);
}

// The word must match in case, unlike the option letter before it. `at` may equal the length of
// the options but not exceed it, or substr throws.
bool option_word(std::string_view options, size_t at, std::string_view word) {
    return options.substr(at).starts_with(word);
}

/// The text between the first quote after `from` and the next quote that no odd number of backslashes precedes;
/// `from` moves behind the closing quote. Empty when there is no quote.
std::string quoted_text(std::string_view options, size_t& from) {
    // Whatever stands between `from` and the opening quote is skipped. With no quote left, `from`
    // stays put and the caller reads on right behind its option.
    const size_t open = options.find('\'', from);
    if (open == std::string_view::npos) return {};
    size_t close = open + 1;
    while (close < options.size()) {
        if (options[close] == '\'') {
            // An odd count means the quote itself is escaped: in 'a\'b' one backslash precedes the
            // second quote, so the text goes on to the third. In 'a\\' the two backslashes form a
            // pair and the quote closes. The bound keeps the count from reaching back over the
            // opening quote.
            size_t backslashes = 0;
            while (close - backslashes > open + 1 && options[close - backslashes - 1] == '\\') ++backslashes;
            if (backslashes % 2 == 0) break;
        }
        ++close;
    }
    // Without a closing quote the text runs to the end of the options and `from` lands on their
    // end, which also ends the caller's loop.
    const std::string_view text = options.substr(open + 1, std::min(close, options.size()) - open - 1);
    from = std::min(close + 1, options.size());
    return al_unescape(text);
}

// The limit comes first because isspace is defined only for unsigned char values; a blank with a
// code of 256 or more does not count as white space.
bool white_space(tss_char c) {
    return c < 256 && std::isspace(static_cast<unsigned char>(c));
}

// Returns a view into the caller's text, so it must be copied before that text changes, as justify
// does.
std::u32string_view trimmed(std::u32string_view text) {
    while (!text.empty() && white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && white_space(text.back())) text.remove_suffix(1);
    return text;
}

int32_t columns_of(std::u32string_view text) {
    return TSSwcs_display_width(text, 0);
}

/// The text in at most `max_bytes` bytes of its TSS form; a four-byte character is never split.
std::string cut_to_bytes(std::string_view text, int32_t max_bytes) {
    // A negative limit would turn into a huge size_t, so it is raised to 0 first.
    return std::string(TSSmbs_whole_prefix(text, static_cast<size_t>(std::max(max_bytes, 0))));
}

// Returns false so that a check can end with this call. The cursor goes to the character that
// broke the rule, for the user to correct it there.
bool refuse(ds_input_context& context, const char* message, size_t cursor) {
    context.flags |= kInputCheckFailed;
    context.cursor = cursor;
    ds_message_box(mr_text(message));
    return false;
}

/// Rules 6: a number of the field's kind.
bool number_checked(ds_input_context& context) {
    // Takes an optional minus, digits, and for a decimal one point or comma with more digits.
    // "-12,5" passes as a decimal but is refused as an integer with the cursor at 3, and "12a" is
    // refused at 2. An empty text passes, since the required and minimum checks deal with length.
    const std::u32string& text = context.text;
    size_t at = text.empty() || text[0] != '-' ? 0 : 1;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        if (context.has(kInputInteger)) return refuse(context, MR_INTMSG, at);
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    }
    if (at < text.size()) return refuse(context, MR_GETALMSG, at);
    return true;
}

/// Rule 7: the trimmed text padded to the field's size and placed by its justification.
void justify(ds_input_context& context) {
    // Compared as a whole below: with more than one placement flag set neither test matches, and
    // the text goes to the left.
    const uint32_t placement = context.flags & (kInputLeftJustify | kInputRightJustify | kInputCentre);
    std::u32string text(trimmed(context.text));
    const int32_t width = columns_of(text);
    // The padding has two limits, the columns left in the field and the bytes left in max_bytes,
    // as a wide character may differ in the two. With a field size of 10, a text of 4 one-byte
    // columns and 8 bytes at most, min(6, 4) gives 4 blanks.
    const int32_t room = context.max_bytes - static_cast<int32_t>(TSSwcs_mbsize(text));
    const int32_t blanks = std::min(context.field_size - width, room);
    if (blanks > 0) {
        const auto count = static_cast<size_t>(blanks);
        if (placement == kInputRightJustify) {
            text.insert(0, count, ' ');
        } else if (placement == kInputCentre) {
            // An odd blank goes behind the text: 5 blanks become 2 before it and 3 after it.
            text.insert(0, count / 2, ' ');
            text.append(count - count / 2, ' ');
        } else {
            text.append(count, ' ');
        }
    }
    context.text = std::move(text);
    context.bytes_in_use = 0;
    context.flags |= kInputChanged;
}

/// Whether the text passes the rules, in order; the first that applies decides.
bool input_accepted(ds_input_context& context) {
    std::u32string& text = context.text;
    // This check precedes the placement, which would fill an empty text with blanks and so hide
    // that nothing was entered.
    if (text.empty() && context.has(kInputRequired)) {
        ds_message_box(mr_text(MR_DFLT_MSG));
        return false;
    }
    // A lone comma passes at once, without the yes/no, number and minimum length checks.
    if (text.size() == 1 && text[0] == ',') return true;
    if (context.has(kInputExponent) && text.size() == 1 && (text[0] == 'e' || text[0] == 'E')) {
        text[0] = 'E';
        return true;
    }
    if (context.has(kInputYesNo)) {
        // The character is looked up as typed and made upper case only afterwards, so the message
        // text has to list each form that is to be accepted.
        const std::u32string answers = TSSmbs2wcs(mr_text(MR_CHECK_JN));
        if (text.size() == 1 && answers.find(text[0]) != std::u32string::npos) {
            text[0] = TSSwc_toupper(text[0]);
            context.flags |= kInputChanged;
            return true;
        }
        return refuse(context, MR_MSG_J_NE, 0);
    }
    // A single character from the allowed list escapes the number check, but is still placed and
    // measured against the minimum.
    const bool listed =
        text.size() == 1 && !context.allowed.empty() && context.allowed.find(text[0]) != std::u32string::npos;
    if (!listed && (context.has(kInputDecimal) || context.has(kInputInteger)) && !number_checked(context)) return false;
    // Placement changes the text before its length is checked, so padding counts towards the
    // minimum: "ab" padded to 5 meets a minimum of 4.
    if (context.flags & (kInputLeftJustify | kInputRightJustify | kInputCentre)) justify(context);
    // A number's minimum counts its digits: its sign comes on top.
    const bool number = context.has(kInputDecimal) || context.has(kInputInteger);
    // With a minimum of 3 and no placement, "-12" is too short because 4 characters are needed,
    // while "-123" passes.
    const int32_t minimum = context.min_length + (number && !text.empty() && text[0] == '-' ? 1 : 0);
    if (static_cast<int32_t>(text.size()) < minimum) {
        ds_message_box(mr_text(MR_TKRT_MSG));
        return false;
    }
    return true;
}

std::string escaped(std::u32string_view text) {
    return al_escape(TSSwcs2mbs(text));
}

void trace_start(const ds_input_context& context, std::string_view options) {
    format_tss_trace("** data.input (pid %d, gid %d, wid %d, line %d, col %d):\n", context.pid, context.group,
                     context.window, context.line, context.column);
    format_tss_trace("\toptions  '%s'\n", al_escape(options).c_str());
    format_tss_trace("\toinp     '%s'\n", escaped(context.old_input).c_str());
    format_tss_trace("\tminl     %d\n", context.min_length);
    format_tss_trace("\tmaxl     %d\n", context.max_length);
    format_tss_trace("\tmaxbytes %d\n", context.max_bytes);
    format_tss_trace("\tbytes    %d\n", context.bytes_in_use);
    format_tss_trace("\tsiz      %d\n", context.field_size);
    format_tss_trace("\tflags    %o (octal)\n", context.flags);
}

void trace_result(const ds_input_context& context, std::string_view result) {
    // Indexed by the numeric value of DsGhost, so the names must keep the order of that
    // enumeration and a new value needs a name here.
    static constexpr const char* kGhostNames[] = {"not present", "at end of string", "at start of string"};
    format_tss_trace("\tdinp     '%s'\n", al_escape(result).c_str());
    format_tss_trace("\tnchars   %d\n", static_cast<int>(context.text.size()));
    format_tss_trace("\toutlen   %d\n", static_cast<int>(result.size()));
    format_tss_trace("\tghost    %s\n", kGhostNames[static_cast<int>(context.ghost)]);
}

/// The end of a field for its process's context: the field's last form, the cursor at its start.
void close_field(ds_input_context& context) {
    // The counterpart of the creation at the end of ds_input_init, made under the same condition.
    if (ds_field_objects_on()) ds_field_object_destroy(context.pid, context.window);
    // The flag keeps cursor calls paired: the cursor is turned off only if it was turned on for
    // this field, and clearing the flag keeps a second close from doing it again.
    if (context.has(kInputCursorShown)) {
        ds_cursor_off(context.pid, context.window);
        context.flags &= ~kInputCursorShown;
    }
    ds_input_redraw(context, true);
    ds_move_cursor(context.pid, context.window, context.line, context.column);
}

// Puts back overwrite mode and keyboard language 0, since ds_input_init may have chosen others for
// the field.
void reset_modes(ds_input_context& context, std::string_view result) {
    ds_set_input_mode(context.pid, context.window, DsInputMode::kOverwrite);
    ds_set_keyboard_language(context.pid, context.keyboard_window, 0);
    if (tracing_data()) trace_result(context, result);
}

/// The result text or key of a finished input.
std::string result_of(const ds_input_context& context) {
    // Key 0 means that the field ended with its text. Any other key replaces the text by one byte,
    // the low 8 bits of the key.
    if (context.result_key == 0) return TSSwcs2mbs(context.text);
    return std::string(1, static_cast<char>(context.result_key));
}

/// The interrupt key puts nothing into the result: the debugger, when it leads the process, takes it as its stop.
void stop_in_debugger(mir_process& process) {
    if (process.debugger) process.debugger->debug_reset_step();
}

/// Whether the queue that the field reads has an event: only the debugger's group while it leads the process, whose
/// own events the field would never take.
bool wait_for_event(mir_process& process) {
    // The blocking wait is not here but in ds_input_line, which calls wait_for_input when this
    // gives false.
    if (process.cpu.flags & CPU_GROUP_FROM_DEBUGGER) return pending_pgrp_events(process) > 0;
    return pending_events(process) > 0;
}

}  // namespace

// ds_input_start counts on getting the same object at each call, because the state of a local
// field has to outlive its waits.
ds_input_context& ds_input_context_of(mir_process& process) {
    return process.extension<ds_input_context>();
}

// Both ds_input_start and ds_input_end branch on this, so the two agree on who runs the field.
bool ds_client_field_input() {
    return ds_server_type() == kDsServerKa && ds_startup().server_values[kClientFieldInputValue] != 0;
}

namespace {

/// The options into the context; the old ones are told to the user only when `warn` is set.
void read_options(ds_input_context& context, std::string_view options, bool warn) {
    // Flags are only added here, so the caller clears them first. The character lists are gathered
    // over the whole option string and stored at the end: T'ab'T'c' allows a, b and c. Letters
    // without a meaning are passed over.
    const auto warn_old_option = [warn](std::string_view name) {
        if (warn)
            tell_user(MessageKind::kWarning, "Warning: old option ignored: %.*s\n", static_cast<int>(name.size()),
                      name.data());
    };
    std::string allowed, refused, leave;
    // Options that are complete with their letter. The table is searched before the switch, so a
    // letter that needs a word or a quoted text behind it must not appear here.
    static constexpr struct {
        char letter;
        uint32_t flag;
    } kLetters[] = {
        {'<', kInputLeftJustify}, {'>', kInputRightJustify},   {'B', kInputRequired},  {'C', kInputKeepOld},
        {'E', kInputExponent},    {'G', kInputDecimal},        {'K', kInputLowerCase}, {'N', kInputInteger},
        {'P', kInputNoEcho},      {'R', kInputReturnWhenFull}, {'S', kInputCentre},    {'U', kInputUpperCase},
        {'X', kInputDisplayOnly}, {'Y', kInputYesNo},
    };
    size_t at = 0;
    while (at < options.size()) {
        // The letter may be in either case. The cast is needed because toupper is not defined for
        // negative char values.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(options[at])));
        ++at;
        const auto* flag = std::find_if(std::begin(kLetters), std::end(kLetters),
                                        [&](const auto& row) { return row.letter == letter; });
        if (flag != std::end(kLetters)) {
            context.flags |= flag->flag;
            continue;
        }
        switch (letter) {
            case '+':
                if (option_word(options, at, "BIDI")) {
                    context.flags |= kInputRtlKeyboard | kInputRtlField;
                    at += 4;
                } else if (option_word(options, at, "ABIDI")) {
                    context.flags |= kInputAutoDirection;
                    at += 5;
                }
                break;
            case 'D':
                if (option_word(options, at, "FORMAT")) {
                    warn_old_option("DFORMAT");
                    // Stepping over the word matters: otherwise its letters would be read as
                    // options themselves, such as the R and M of FORMAT.
                    at += 6;
                } else {
                    warn_old_option("D");
                }
                break;
            case 'F':
                if (option_word(options, at, "ORMAT")) {
                    warn_old_option("FORMAT");
                    at += 5;
                } else if (option_word(options, at, "ILL")) {
                    at += 3;
                    const std::u32string fill = TSSmbs2wcs(quoted_text(options, at));
                    // An empty FILL keeps the fill character already in the context, which is why
                    // ds_input_init sets its default before it parses.
                    if (!fill.empty()) context.fill = fill[0];
                } else {
                    context.flags |= kInputNoPointLeave;
                }
                break;
            case 'L':
                if (option_word(options, at, "EN")) {
                    at += 2;
                    // Text that is no number gives 0, which ds_input_init takes as no size given
                    // and replaces by the maximum length.
                    context.field_size = std::atoi(quoted_text(options, at).c_str());
                } else if (option_word(options, at, "IB")) {
                    at += 2;
                    context.max_bytes = std::atoi(quoted_text(options, at).c_str());
                } else {
                    leave += quoted_text(options, at);
                }
                break;
            case 'M':
                if (option_word(options, at, "B")) {
                    context.flags |= kInputMultibyte;
                    at += 1;
                } else if (option_word(options, at, "IN") || option_word(options, at, "AX")) {
                    // `at` still stands on the second letter of the word here, so the name has to
                    // be chosen before `at` moves on.
                    warn_old_option(options[at] == 'I' ? "MIN" : "MAX");
                    at += 2;
                }
                break;
            case 'T':
                if (option_word(options, at, "SS")) {
                    context.flags |= kInputMultibyte;
                    at += 2;
                } else {
                    allowed += quoted_text(options, at);
                }
                break;
            case 'V': refused += quoted_text(options, at); break;
            default: break;
        }
    }
    // Done after the loop so that the order of the options does not matter: a number field drops
    // these flags even if they were given after G or N.
    if (context.has(kInputDecimal) || context.has(kInputInteger)) {
        context.flags &= ~(kInputMultibyte | kInputRtlKeyboard | kInputRtlField);
    }
    // An empty list stays empty, since adding to it would turn "no list given" into a list of two
    // characters.
    if (context.has(kInputExponent) && !allowed.empty()) allowed += "eE";
    // The point is a leave character by default; a plain F keeps it out.
    if (!context.has(kInputNoPointLeave)) leave += '.';
    context.allowed = TSSmbs2wcs(allowed);
    context.refused = TSSmbs2wcs(refused);
    context.leave = TSSmbs2wcs(leave);
}

/// The bytes that a field takes, as its local input would set them up: a field without limits takes 132, and the
/// option LIB sets them.
int32_t field_bytes(int32_t minimum, int32_t maximum, int32_t max_bytes, std::string_view options) {
    ds_input_context context;
    // Set before the options are read, because LIB overwrites it. Limits of 0 and 0 with LIB'20'
    // give 20, without LIB 132. The context is a throwaway: only max_bytes is used from it.
    context.max_bytes = minimum == 0 && maximum == 0 ? kUnboundedField : max_bytes;
    read_options(context, options, false);
    return std::max(context.max_bytes, 0);
}

}  // namespace

void ds_input_parse_options(ds_input_context& context, std::string_view options) {
    read_options(context, options, true);
}

namespace {

tss_char& truncation_marker() {
    // One value shared by all processes: each ds_input_init replaces it, and it is 0 until the
    // first.
    static tss_char marker = 0;
    return marker;
}

}  // namespace

tss_char ds_input_truncation_marker() {
    return truncation_marker();
}

void ds_input_init(ds_input_context& context, int32_t window, int32_t line, int32_t column, std::string_view old_input,
                   int32_t minimum, int32_t maximum, int32_t max_bytes, std::string_view options) {
    // The order matters throughout: defaults first, then the options that overwrite them, then the
    // limits derived from both, and last the text, cursor and drawing that depend on those limits.
    // The context may have served an earlier field, so its old values must be replaced.
    mir_process& process = *current_process();
    // One limit other than 0 is enough to make a bounded field with a visible fill character;
    // otherwise the field is filled with blanks.
    if (minimum != 0 || maximum != 0) {
        const std::string fill = resource_text("input_ch");
        context.fill = fill.empty() ? '.' : static_cast<unsigned char>(fill[0]);
        context.max_length = maximum;
        context.max_bytes = max_bytes;
    } else {
        context.fill = ' ';
        context.max_length = kUnboundedField;
        context.max_bytes = kUnboundedField;
    }
    context.pid = link_pid(process);
    context.keyboard_window = process.extension<ds_process_windows>().main_window;
    context.group = effective_group(process);  // the debugger's, while the process takes its events from there
    context.window = window;
    context.line = line;
    context.column = column;
    context.min_length = minimum;
    // Must be cleared before the options are parsed, as parsing only adds flags.
    context.flags = 0;
    context.field_size = 0;
    context.result_key = 0;
    context.full_field = true;
    context.ghost = DsGhost::kNone;
    ds_input_parse_options(context, options);
    // The maximum shrinks by the locale's factor: 30 with a factor of 3 leaves 10 characters. The
    // lower bound of 1 prevents a division by zero. This precedes the next line, which limits the
    // visible size by the result.
    if (context.has(kInputMultibyte)) context.max_length /= std::max(current_locale().internal_factor, 1);
    // A size that is missing, negative or beyond the maximum becomes the maximum: with a maximum
    // of 10, LEN'20' shows 10 columns.
    if (context.field_size <= 0 || context.field_size > context.max_length) context.field_size = context.max_length;
    context.max_bytes = std::max(context.max_bytes, 0);

    // A placed field's old input loses its leading blanks before it is cut to the field's bytes.
    const bool placed = context.flags & (kInputLeftJustify | kInputRightJustify | kInputCentre);
    // A display-only field keeps its leading blanks even when it is placed.
    if (!context.has(kInputDisplayOnly) && placed) {
        while (!old_input.empty() && white_space(static_cast<unsigned char>(old_input.front())))
            old_input.remove_prefix(1);
    }
    context.old_input = TSSmbs2wcs_n(old_input, static_cast<size_t>(context.max_bytes));
    context.display_start = 0;
    context.cursor = 0;
    // The last position in the field, counted from 0: 10 bytes give 9, and 0 bytes give 0 rather
    // than -1.
    context.field_end = static_cast<size_t>(std::max(context.max_bytes - 1, 0));
    ds_input_copy_old(context);
    context.bytes_in_use = 0;
    context.ghost_start = marker("ghoststart", 171);
    context.ghost_end = marker("ghostend", 187);
    truncation_marker() = context.ghost_end;
    ds_set_input_mode(context.pid, window, context.has(kInputInsert) ? DsInputMode::kInsert : DsInputMode::kOverwrite);

    if (TSSlocale_is_bidi() && context.has(kInputAutoDirection)) {
        const std::string bytes = TSSwcs2mbs(context.old_input).substr(0, kTssMaxLength);
        // A byte of 0x80 or more, which is outside ASCII, is taken as the sign of right-to-left
        // text. An empty old input has no bytes to judge by, so the bidi resource decides for it.
        const bool high = std::ranges::any_of(bytes, [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
        const bool empty_rtl = context.old_input.empty() && std::atoi(resource_text("bidi").c_str()) != 0;
        if (high || empty_rtl) context.flags |= kInputRtlKeyboard | kInputRtlField;
    }
    if (settings().append_mode && !context.old_input.empty()) {
        // Behind the old text, but no further than the last position: a text of 10 characters in a
        // field of 10 bytes puts the cursor at 9. It needs the text that ds_input_copy_old has
        // set.
        context.cursor = std::min(context.text.size(), context.field_end);
    }
    if (settings().insert_mode) context.flags |= kInputInsert;
    // Read only now, because the direction test above may have just set the flag.
    context.rtl_keyboard = context.has(kInputRtlKeyboard);
    ds_set_keyboard_language(context.pid, context.keyboard_window, context.rtl_keyboard ? 1 : 0);
    context.flags |= kInputChanged;
    ds_input_window(context);
    ds_input_redraw(context, false);
    if (tracing_data()) trace_start(context, options);
    if (ds_field_objects_on()) ds_field_object_create(context.pid, window, line, column, context.field_size);
}

int32_t ds_input_validate(ds_input_context& context) {
    // Reset before the check, not after it: a refusal moves the cursor to the offending character,
    // and that position has to survive.
    context.cursor = 0;
    const bool accepted = input_accepted(context);
    ds_input_window(context);
    return accepted ? 1 : 0;
}

int32_t ds_input_start(int32_t window, int32_t line, int32_t column, std::string& result, std::string_view old_input,
                       int32_t minimum, int32_t maximum, int32_t max_bytes, std::string_view options,
                       int32_t* result_key) {
    // Until the field ends, the caller gets kDsInputGoOn or kDsInputWait and `result` is left
    // alone; it has to call again for the rest.
    mir_process& process = *current_process();
    ds_input_context& context = ds_input_context_of(process);
    if (ds_client_field_input()) {
        // Kept although the server runs the field, because ds_input_end reads both from the
        // context.
        context.pid = link_pid(process);
        context.window = window;
        return ds_field_input(window, line, column, result, old_input, minimum, maximum, max_bytes, options,
                              result_key);
    }
    // With the bit set the field is already open: its stored context is used as it is, and the
    // arguments that describe the field are ignored.
    if (!(process.cpu.flags & kDsWaitDs)) {
        ds_input_init(context, window, line, column, old_input, minimum, maximum, max_bytes, options);
    }
    int32_t code = kDsInputFinished;
    // A display-only field takes no keys and goes straight to its result with the code
    // kDsInputFinished.
    if (!context.has(kInputDisplayOnly)) {
        code = ds_input_key(context);
        // No event is to come for the Enter of a field that returns when full: it is taken now.
        if (code == kDsInputGoOn && ds_input_full(context)) code = ds_input_key(context);
        if (code == kDsInputGoOn || code == kDsInputWait || code == kDsInputPlaced) {
            process.cpu.flags |= kDsWaitDs | kDsWaitEvent;
            // Without a key there is nothing new to draw, so the process just gives up its time
            // slice; the other two codes redraw the field first.
            if (code == kDsInputWait) {
                process.end_slice();
                return kDsInputWait;
            }
            ds_input_redraw(context, false);
            return kDsInputGoOn;
        }
    }
    // Cleared at the end of the field, or the next call would go on with this finished context
    // instead of setting up a new one.
    process.cpu.flags &= ~kDsWaitDs;
    code = ds_input_result(context, result, code);
    if (result_key) *result_key = context.result_key;
    return code;
}

int32_t ds_input_result(ds_input_context& context, std::string& result, int32_t code) {
    // The field is closed whatever the code is, so no way out leaves its cursor or its sub-object
    // behind.
    close_field(context);
    // The field was left without being finished: what was typed is dropped, the old input is
    // handed back, and the code tells the caller why.
    if (code == kDsInputClickedAway || code == kDsInputResized || code == kDsInputSelected || code == kDsInputMessage) {
        result = TSSwcs2mbs(context.old_input);
        return code;
    }
    // An interrupt leaves `result` untouched.
    if (context.result_key == kDsInterruptKey) {
        stop_in_debugger(*current_process());
        return kDsInputInterrupted;
    }
    result = result_of(context);
    reset_modes(context, result);
    return kDsInputFinished;
}

void ds_input_end() {
    mir_process& process = *current_process();
    ds_input_context& context = ds_input_context_of(process);
    if (ds_client_field_input()) {
        // Uses the pid and window that ds_input_start stored. With kDsWaitField set below, the
        // next ds_field_input sends no new field but goes straight to the reply.
        ds_field_input_keys(context.pid, context.window);
        process.cpu.flags |= kDsWaitField | kDsWaitDs;
        return;
    }
    ds_input_redraw(context, false);
    ds_move_cursor(context.pid, context.window, context.line, context.column);
    // The flag makes repeated calls turn the cursor on once; close_field turns it off again and
    // clears the flag.
    if (!context.has(kInputCursorShown)) {
        ds_cursor_on(context.pid, context.window);
        ds_update_window(context.pid, context.window);
        context.flags |= kInputCursorShown;
    }
    ds_set_input_mode(context.pid, context.window, DsInputMode::kOverwrite);
    // The field goes on with the next key: the process waits for an event.
    process.cpu.flags |= kDsWaitDs | kDsWaitEvent;
}

int32_t ds_input_line(std::string& result, std::string_view old_input, int32_t maximum, int32_t max_bytes,
                      std::string_view options, int32_t window) {
    mir_process& process = *current_process();
    int32_t row = 0, column = 0;
    ds_data_input(link_pid(process), window, row, column);
    // A context of its own, so a field that the process has open through ds_input_start keeps its
    // state.
    ds_input_context context;
    ds_input_init(context, window, row, column, old_input, 0, maximum, max_bytes, options);
    ds_cursor_on(context.pid, window);
    context.flags |= kInputCursorShown;
    if (!context.has(kInputDisplayOnly)) {
        while (true) {
            if (!wait_for_event(process)) {
                // Requests still in the buffer must go out before the wait, or the user would not
                // see the field that is waiting for keys.
                DsFlush();
                // The wait ends at the next alarm if a timer is pending; -1 is passed when there
                // is none.
                wait_for_input(al_timer_pending() ? al_timer_real_us(al_timer_next_alarm() * 1000) : -1);
                if (al_timer_pending()) al_timer_expire();
                // The wait may have ended for a timer alone, so the queue is looked at again and
                // ds_input_key is called only when an event is there.
                if (!wait_for_event(process)) continue;
            }
            const int32_t code = ds_input_key(context);
            // Without an active debugger this is the only code that ends the loop; after the
            // others the field goes on.
            if (code == kDsInputFinished) break;
            if (code == kDsInputGoOn || code == kDsInputPlaced) ds_input_redraw(context, false);
            // A process led by its debugger ends here on a resize or a button of the debugger's window.
            if (process.debugger && process.debugger->active()) {
                // The key makes result_of return it in place of the text. A button leaves
                // result_key as it is.
                if (code == kDsInputResized) context.result_key = kDsDebuggerResizedKey;
                if (code == kDsInputResized || code == kDsInputSelected) break;
            }
        }
    }
    close_field(context);
    // Returns before `result` is written, so the caller must look at the returned key first.
    if (context.result_key == kDsInterruptKey) {
        stop_in_debugger(process);
        return context.result_key;
    }
    result = result_of(context);
    reset_modes(context, result);
    return context.result_key;
}

std::string ds_collect_typeahead() {
    mir_process& process = *current_process();
    std::string keys;
    size_t count = 0;
    // The keys are in the group's queue; the process's own events (messages, timers) stay where they are.
    while (count < kMaxTypeahead) {
        const std::optional<DsEvent> event = next_pgrp_event(process);
        if (!event) break;
        // The event has already left the queue here: kinds other than key presses are dropped and
        // do not count towards the limit.
        if (event->kind != DsNkeyPress) continue;
        const auto key = static_cast<uint32_t>(event->data[1]);
        // Each key becomes four bytes, the highest first: 0x41 is stored as 00 00 00 41.
        for (const int shift : {24, 16, 8, 0}) keys += static_cast<char>((key >> shift) & 0xFF);
        ++count;
    }
    return keys;
}

int32_t ds_field_input(int32_t window, int32_t line, int32_t column, std::string& result, std::string_view old_input,
                       int32_t minimum, int32_t maximum, int32_t max_bytes, std::string_view options,
                       int32_t* result_key) {
    mir_process& process = *current_process();
    const int32_t pid = link_pid(process);
    // The bit says that the request is already out. Later calls skip the sending, as a second
    // request would open the field again, and only ask for the reply.
    if (!(process.cpu.flags & kDsWaitField)) {
        const std::string keys = ds_collect_typeahead();
        // The views need not end in a null byte, while the attributes below are passed as C
        // strings.
        const std::string old(old_input);
        const std::string option_text(options);
        DsBeginRequest(DsMessageType::FieldInput, pid, window);
        DsSetAttribute(DsNrow, line);
        DsSetAttribute(DsNcolumn, column);
        // Sent with its length because the packed keys contain zero bytes, which would end a C
        // string early.
        DsSetAttribute(DsNdata, keys.data(), static_cast<int32_t>(keys.size()));
        DsSetAttribute(DsNoinp, old.c_str());
        DsSetAttribute(DsNminl, minimum);
        DsSetAttribute(DsNmaxl, maximum);
        DsSetAttribute(DsNmaxbytes, max_bytes);
        DsSetAttribute(DsNoptions, option_text.c_str());
        DsSendMessage();
        DsFlush();
    }
    // 0 means no reply yet, and 1 a reply with attributes to read. Any other status ends the field
    // too, but leaves `result` and the key unchanged.
    const int32_t status = DsNextReply(pid, 0);
    if (status == 0) {
        // From here the process waits for the reply, not for an event.
        process.cpu.flags = (process.cpu.flags | kDsWaitField | kDsWaitDs) & ~kDsWaitEvent;
        process.end_slice();
        return kDsInputWait;
    }
    process.cpu.flags &= ~(kDsWaitField | kDsWaitDs);
    if (status == 1) {
        DsAttributeValue text;
        const bool present = ds_reply_attr_value(pid, DsNoinp, text) == 1 && text.pointer;
        // The text from the server is held to the same byte limit as a local field, including one
        // set by LIB.
        const int32_t bytes = field_bytes(minimum, maximum, max_bytes, options);
        result = present ? cut_to_bytes(static_cast<const char*>(text.pointer), bytes) : std::string();
        DsAttributeValue key;
        ds_reply_attr_value(pid, DsNreturnValue, key);
        if (result_key) *result_key = key.number;
    }
    return kDsInputClientDone;
}

void ds_field_input_keys(int32_t pid, int32_t window) {
    const std::string keys = ds_collect_typeahead();
    DsBeginRequest(DsMessageType::FieldInput, pid, window);
    // No field is described here, so the position lies outside the window and the limits and texts
    // are empty; only the keys matter. The caller sets the wait bits.
    DsSetAttribute(DsNrow, kOutsideWindow);
    DsSetAttribute(DsNcolumn, kOutsideWindow);
    DsSetAttribute(DsNdata, keys.data(), static_cast<int32_t>(keys.size()));
    DsSetAttribute(DsNoinp, "");
    DsSetAttribute(DsNminl, 0);
    DsSetAttribute(DsNmaxl, 0);
    DsSetAttribute(DsNmaxbytes, 0);
    DsSetAttribute(DsNoptions, "");
    DsSendMessage();
    DsFlush();
}

void ds_field_object_create(int32_t pid, int32_t window, int32_t line, int32_t column, int32_t field_size) {
    // The window is switched to field objects before its sub-object is created. The sub-object
    // request goes to window 0 and names the real window as its parent.
    DsBeginRequest(DsMessageType::ChangeObject, pid, window);
    DsSetAttribute(DsNsetState, kFieldObjectsOn);
    DsSendMessage();
    DsBeginRequest(DsMessageType::CreateSubObject, pid, 0);
    DsSetAttribute(DsNparent, window);
    DsSetAttribute(DsNrow, line);
    DsSetAttribute(DsNcolumn, column);
    DsSetAttribute(DsNrows, 1);
    DsSetAttribute(DsNcolumns, field_size);
    DsSendMessage();
}

void ds_field_object_destroy(int32_t pid, int32_t window) {
    // The reverse order of the creation: the sub-object goes first, then the window's state is
    // switched back.
    DsBeginRequest(DsMessageType::DestroySubObject, pid, 0);
    DsSetAttribute(DsNparent, window);
    DsSendMessage();
    DsBeginRequest(DsMessageType::ChangeObject, pid, window);
    DsSetAttribute(DsNsetState, kFieldObjectsOff);
    DsSendMessage();
}

}  // namespace tarv
