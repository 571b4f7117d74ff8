/*
 * Looks up a numbered message text, fills in its arguments and prints text into the debugger's
 * windows. The message functions fill in the text through debug_message_format and hand it to
 * debug_write. Both writers take the current record afresh on each call and ask screen_of whether
 * it can show anything; if not, the text is dropped silently. Each write ends in a flush of the
 * window it printed to.
 */
#include "debug/debugger/messages.h"

#include <array>
#include <utility>

#include "debug/debugger/debugger.h"
#include "util/strings.h"

namespace tarv::debugger {
namespace {

// Number 22 is not used, so 1 to 51 gives 50 entries. The array size must change with the entries:
// a size too large would leave pairs with code 0 and a null text. No text holds more than one %s
// and one %d, which debug_message_format relies on.
constexpr std::array<std::pair<int32_t, const char*>, 50> kCatalogue = {{
    {1, "\a%s: Unknown file"},
    {2, "\a%s: Unknown identifier"},
    {3, "\a%s: Index error"},
    {4, "\a%s: Unknown function"},
    {5, "%s: All breakpoints deleted"},
    {6, "\a%s: Illegal command (format)"},
    {7, "\a%s: Pattern not found"},
    {8, "\a%s: No statement found at %d"},
    {9, "\a%s: Variable already traced"},
    {10, "\aNo line %d in %s"},
    {11, "Breakpoint set at %d in %s"},
    {12, "Breakpoint deleted at %d in %s"},
    {13, "\aNo breakpoint at %d in %s"},
    {14, "\aBreakpoint already set at %d in %s"},
    {15, "Breakpoint hit at %d in %s"},
    {16, "No breakpoints in %s"},
    {17, "%s: Tracing has started"},
    {18, "\a%s has incompatible type"},
    {19, "%s: Tracing has stopped"},
    {20, "\aError in printing"},
    {21, "\a%s: Source file not found"},
    {23, "\aSource %s newer than object"},
    {24, "\a%s: variable not traced"},
    {25, "\aValue must be between 0 and 100"},
    {26, "Slowdown factor is %d now"},
    {27, "Error in starting trace %s"},
    {28, "Error in creating output file"},
    {29, "Starting help viewer..."},
    {30, "Can not continue"},
    {31, "[%d] stop if \"%s\""},
    {32, "[%d] trace on %s"},
    {33, "[%d] deleted"},
    {34, "[%d] stopped on \"%s\""},
    {35, "[%d] stopped on %s"},
    {36, "\aIllegal expression : \"%s\""},
    {37, "\aCannot trace variable twice"},
    {38, "\a[%d] unknown"},
    {39, "Recording is already on"},
    {40, "Can't open record/play file %s"},
    {41, "Play already on"},
    {42, "[%d] stop in \"%s\""},
    {43, "[%d] stopped in %s"},
    {44, "\a%s: not found"},
    {45, "\aCan't edit crypted source \"%s\""},
    {46, "[%d] stop in \"%s\" (unresolved)"},
    {47, "\a%s: Breakpoint unresolved (pending)"},
    {48, "Unresolved breakpoint for %s line %d"},
    {49, "All unresolved breakpoints cancelled"},
    {50, "Cancelled all unresolved breakpoints for %s"},
    {51, "\aObject for source %s not loaded"},
}};

// Null for no record, a remote one or one without a message window, and also when the debugger
// itself has no screen, so callers need only this one test.
DebuggerScreen* screen_of(const DebugRecord* record) {
    return record && !record->remote() && record->message_window != 0 ? the_debugger().screen : nullptr;
}

}  // namespace

const char* debug_message_text(int32_t code) {
    for (const auto& [number, text] : kCatalogue) {
        if (number == code) return text;
    }
    // The result is a string literal in every case, so it is never null and needs no freeing.
    return "\aMessage not found";
}

std::string debug_message_format(int32_t code, std::string_view text, int32_t number) {
    const std::string format = debug_message_text(code);
    // The positions decide the argument order, because printf arguments must match the order of
    // the conversions. Code 10, "\aNo line %d in %s", has %d at 9 and %s at 15, so the number goes
    // first; code 8 has %s at 1 and takes the text first.
    const size_t string_at = format.find("%s");
    const size_t number_at = format.find("%d");
    // The view need not end in a NUL, but %s needs one, hence the copy.
    const std::string argument(text);
    if (string_at == std::string::npos && number_at == std::string::npos) return format;
    if (number_at == std::string::npos) return formatted(format.c_str(), argument.c_str());
    if (string_at == std::string::npos) return formatted(format.c_str(), number);
    if (number_at < string_at) return formatted(format.c_str(), number, argument.c_str());
    return formatted(format.c_str(), argument.c_str(), number);
}

void debug_message(std::string_view text, int32_t number, int32_t code) {
    debug_write("\n\r " + debug_message_format(code, text, number));
}

void debug_message_local(std::string_view text, int32_t number, int32_t code) {
    const DebugRecord* const record = current_record();
    if (record && record->remote()) return;
    // With no current record the call still gets here, and debug_write then drops the text.
    debug_message(text, number, code);
}

void debug_write(std::string_view text) {
    const DebugRecord* const record = current_record();
    DebuggerScreen* const screen = screen_of(record);
    if (!screen) return;
    screen->print(record->message_window, text);
    screen->flush(record->message_window);
}

// The stack's message window is chosen only when the stack is separate and that window exists; 0
// means there is no window.
int32_t debug_output_window() {
    const DebugRecord* const record = current_record();
    if (!record) return 0;
    return record->separate_stack && record->stack_message_window ? record->stack_message_window
                                                                  : record->message_window;
}

// Makes the same choice among the command windows. The pager puts its prompt in the window
// returned here.
int32_t debug_output_title() {
    const DebugRecord* const record = current_record();
    if (!record) return 0;
    return record->separate_stack && record->stack_command_window ? record->stack_command_window
                                                                  : record->command_window;
}

void debug_write_output(std::string_view text) {
    const DebugRecord* const record = current_record();
    // screen_of tests the message window even when the text goes to the stack's, so a record
    // without a message window writes nothing here.
    DebuggerScreen* const screen = screen_of(record);
    if (!screen) return;
    screen->print(debug_output_window(), text);
    screen->flush(debug_output_window());
}

}  // namespace tarv::debugger
