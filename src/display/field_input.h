// Field input: one field of text read from the user at a line and column of a character window. A character server
// that offers field input (the eighth server value of its InitServer reply) edits the field itself, answering one
// FieldInput request; otherwise the runtime edits it here, one key event of the process's group at a time, and draws
// it with character-window requests.
//
// A local input runs over several executions of its built-in: the first sets up the process's context, each further
// one (after an event woke the process) handles one key, and the last finishes it. The context keeps the whole state
// meanwhile, and the process carries kDsWaitDs and kDsWaitEvent.
//
// Text is held as TSS characters, one a tss_char; its length counts in bytes of the TSS form (1, or 4 for a four-byte
// character) and in display columns (1 or 2 a character). Positions are indices into the edit buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.h"
#include "vm/process/extension.h"

namespace tarv {

struct mir_process;
struct DsEvent;

/// The codes of an input: how a key was handled, or how the field ended.
enum DsInputCode : int32_t {
    kDsInputFinished = 1,  // Enter, a function key or a leave character
    kDsInputGoOn = 2,      // a key was handled
    kDsInputWait = 3,      // no key yet
    kDsInputClickedAway = 4,
    kDsInputResized = 5,
    kDsInputSelected = 6,     // a menu or a button
    kDsInputInterrupted = 7,  // the debugger's interrupt key
    kDsInputPlaced = 8,       // a click in the field placed the cursor
    kDsInputMessage = 9,      // an inter-process message or a channel event
    kDsInputClientDone = 10,  // the client's own field input has answered
};

/// The input flags. The trace shows them in octal.
enum DsInputFlag : uint32_t {
    kInputLeftJustify = 0x1,
    kInputRightJustify = 0x2,
    kInputRequired = 0x4,
    kInputKeepOld = 0x8,
    kInputExponent = 0x20,
    kInputNoPointLeave = 0x40,
    kInputDecimal = 0x80,
    kInputLowerCase = 0x100,
    kInputInteger = 0x200,
    kInputNoEcho = 0x400,
    kInputReturnWhenFull = 0x800,
    kInputUpperCase = 0x1000,
    kInputDisplayOnly = 0x2000,
    kInputYesNo = 0x4000,
    kInputCheckFailed = 0x8000,
    kInputChanged = 0x10000,
    kInputInsert = 0x20000,
    kInputCursorShown = 0x40000,
    kInputCentre = 0x80000,
    kInputMultibyte = 0x100000,
    kInputRtlKeyboard = 0x200000,
    kInputRtlField = 0x400000,
    kInputAutoDirection = 0x800000,
};

enum class DsGhost : int32_t { kNone = 0, kAtEnd = 1, kAtStart = 2 };

/// The debugger's interrupt key, which ends an input with code 7.
inline constexpr int32_t kDsInterruptKey = 856;
/// The keys with which the input of a debugged process ends on the debugger's window: closed (and its buttons 6 and
/// 14), resized, and its two split buttons.
inline constexpr int32_t kDsDebuggerCloseKey = 1027;
inline constexpr int32_t kDsDebuggerResizedKey = 65433;
inline constexpr int32_t kDsDebuggerSplitUpKey = 65434;
inline constexpr int32_t kDsDebuggerSplitDownKey = 65435;

/// A field being edited. One per process, made at its first use and kept with it; a line input has one of its own.
struct ds_input_context final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    std::u32string text;  // the edit buffer; its end is the end of the text
    std::u32string old_input;
    size_t display_start = 0;  // the first character shown
    size_t cursor = 0;
    size_t field_end = 0;  // the position of the field's last character
    std::u32string allowed, refused, leave;
    std::vector<int8_t> widths;  // of each character of the text, as last measured
    int32_t shown = 0;           // characters shown
    int32_t columns_used = 0;
    DsGhost ghost = DsGhost::kNone;
    int32_t max_bytes = 0;
    int32_t bytes_in_use = 0;  // 0 when not known
    int32_t min_length = 0;
    int32_t max_length = 0;  // in display columns
    int32_t field_size = 0;  // visible columns
    int32_t result_key = 0;
    int32_t line = 0;
    int32_t column = 0;
    uint32_t flags = 0;
    int32_t cursor_offset = 0;  // columns left of the cursor within the visible part
    int32_t pid = 0;
    int32_t group = 0;
    int32_t window = 0;
    tss_char fill = '.';
    bool full_field = true;  // cleared once a character went into the last position
    bool rtl_keyboard = false;
    int32_t keyboard_window = 0;  // the process's main window
    tss_char ghost_start = 171;
    tss_char ghost_end = 187;

    bool has(uint32_t flag) const { return (flags & flag) != 0; }
};

/// The process's context, made at its first use.
ds_input_context& ds_input_context_of(mir_process& process);

/// Starts or goes on with a field input of the current process. `result` gets the text (TSS form) or the key that
/// ended it; `result_key`, when given, the key. The code; 3 while the process waits.
int32_t ds_input_start(int32_t window, int32_t line, int32_t column, std::string& result, std::string_view old_input,
                       int32_t minimum, int32_t maximum, int32_t max_bytes, std::string_view options,
                       int32_t* result_key = nullptr);
void ds_input_init(ds_input_context& context, int32_t window, int32_t line, int32_t column, std::string_view old_input,
                   int32_t minimum, int32_t maximum, int32_t max_bytes, std::string_view options);
/// The character that marks a text cut to its field: the ghost end of the last field input set up, 0 before any.
tss_char ds_input_truncation_marker();
/// Finishes a local input; the final code.
int32_t ds_input_result(ds_input_context& context, std::string& result, int32_t code);
/// Pauses the current process's input while it waits for something else.
void ds_input_end();
/// A line read where the window's cursor is, waited for in place. The result key.
int32_t ds_input_line(std::string& result, std::string_view old_input, int32_t maximum, int32_t max_bytes,
                      std::string_view options, int32_t window);
void ds_input_parse_options(ds_input_context& context, std::string_view options);
/// 1 accepted, 0 refused after a message to the user.
int32_t ds_input_validate(ds_input_context& context);

/// The client's field input: 3 while waiting, 10 when done.
int32_t ds_field_input(int32_t window, int32_t line, int32_t column, std::string& result, std::string_view old_input,
                       int32_t minimum, int32_t maximum, int32_t max_bytes, std::string_view options,
                       int32_t* result_key);
/// Hands the keys typed ahead to the client's field input that is under way.
void ds_field_input_keys(int32_t pid, int32_t window);
/// The key codes typed ahead in the current process's group, 4 bytes each, most significant first.
std::string ds_collect_typeahead();
void ds_field_object_create(int32_t pid, int32_t window, int32_t line, int32_t column, int32_t field_size);
void ds_field_object_destroy(int32_t pid, int32_t window);

/// Whether the client edits fields itself.
bool ds_client_field_input();

// Editing, one key at a time.

int32_t ds_input_key(ds_input_context& context);
/// Whether a field that returns when full has just been filled: its next key is Enter, without an event.
bool ds_input_full(const ds_input_context& context);
int32_t ds_input_next_key(ds_input_context& context, int32_t& key);
int32_t ds_input_wait_event(ds_input_context& context, int32_t& key);
/// 1 when the event is a click on the field, which placed the cursor.
int32_t ds_input_click(const DsEvent& event, ds_input_context& context);
void ds_input_insert(ds_input_context& context, tss_char c);
/// 1 when the character may not be entered, after the message when `tell` is set.
int32_t ds_input_refused(tss_char c, bool tell, ds_input_context& context);
int32_t ds_input_allowed(tss_char c, bool tell, ds_input_context& context);
/// The old input into the edit buffer, by the field's rules; its length.
size_t ds_input_copy_old(ds_input_context& context);
/// The part of the text that the field shows around the cursor.
void ds_input_window(ds_input_context& context);
void ds_input_redraw(ds_input_context& context, bool final);

}  // namespace tarv
