#pragma once

#include <cstdint>
#include <vector>

#include "vm/interpreter/string_stack.h"
#include "vm/interpreter/symbol_stack.h"

namespace tarv {

namespace fast {
struct Op;
}

class BuiltinCall;
class FunctionReturn;
struct builtin_entry;
struct FunctionEntry;
struct oic_instance;

// The bits of mir_interp_state::flags. Process listings show the word.
inline constexpr uint32_t CPU_REPEAT = 0x1;  // the current instruction is to run again
inline constexpr uint32_t CPU_EXIT = 0x2;
inline constexpr uint32_t CPU_RE_ENTRY = 0x8;     // the built-in that waited is being called again
inline constexpr uint32_t CPU_INPUT_WAIT = 0x10;  // the process can run only when there is input for it
inline constexpr uint32_t CPU_AWAIT_EVENT = 0x20;
inline constexpr uint32_t CPU_WAIT_CHILD = 0x40;
inline constexpr uint32_t CPU_FATAL = 0x100;  // the debugger has the process after a fatal error
inline constexpr uint32_t CPU_GROUP_FROM_DEBUGGER = 0x200;
inline constexpr uint32_t CPU_WAIT_BUCKET = 0x1000;
inline constexpr uint32_t CPU_WAIT_KELM = 0x2000;
inline constexpr uint32_t CPU_NULL_POINTER = 0x4000;
inline constexpr uint32_t CPU_KEEP_POSITION = 0x8000;  // the process goes on at `resume_point`
inline constexpr uint32_t CPU_RETRY_ARRIVED = 0x10000;
inline constexpr uint32_t CPU_CALL_FRAME = 0x20000;  // a built-in has started a 4GL function
inline constexpr uint32_t CPU_PROFILE = 0x40000;
inline constexpr uint32_t CPU_START_FAILED = 0x80000;  // a fatal error while the process was being created
inline constexpr uint32_t CPU_BONUS = 0x100000;        // the process runs on bonus ticks
inline constexpr uint32_t CPU_SWITCH_LOOP = 0x200000;  // the other form of the loop is wanted
inline constexpr uint32_t CPU_DS_RESTART = 0x800000;

/// What becomes of a function's value, and of the temporary strings, when it returns.
enum class ReturnKind : uint8_t {
    kValue,      // it becomes the top of the stack
    kDiscard,    // the call was a statement, and that has ended
    kToBuiltin,  // only the return hook sees it, and the caller's statement goes on
};

using ReturnHook = void (*)(const FunctionReturn& returned);

/// An entry of the address stack: one active 4GL function.
struct CallFrame {
    StringMark mark;                      // of the string stack at entry
    const uint8_t* return_pc = nullptr;   // where the caller goes on
    const uint8_t* routine_pc = nullptr;  // the function's SUB_TEXT
    oic_instance* instance = nullptr;
    FunctionEntry* function = nullptr;  // null until SUB_TEXT has run, and for the start code
    fast::Op* continuation = nullptr;   // when a trace made the call: its link to where the caller goes on
    ReturnHook on_return = nullptr;
    int32_t hook_data = 0;
    int32_t entry_top = -1;  // the stack entry of the last argument
    int32_t top_after = -1;  // the top once the function has returned, with its value if that is used
    int32_t argc = 0;
    int32_t start_ms = 0;  // only while the flow is traced
    ReturnKind kind = ReturnKind::kDiscard;
    uint8_t builtin_argc = 0;  // of the built-in that started the function
    uint8_t resume_len = 0;    // when that is to run again: the length of its call, which is at return_pc

    int32_t first_argument() const { return entry_top - argc + 1; }
    bool operator==(const CallFrame&) const = default;
};

/// A place to which a process can be sent back while the function that it lies in is active.
struct ResumePoint {
    const uint8_t* pc = nullptr;
    int32_t top = -1;
    StringMark mark;
    size_t depth = 0;
    CallFrame frame;  // as it was then, to tell it from a later one at the same depth
};

/// The machine as one process sees it. Each process keeps its own, and the interpreter works on that directly.
struct mir_interp_state {
    const uint8_t* pc = nullptr;       // the next instruction; during one, the one after it
    oic_instance* instance = nullptr;  // whose code that is
    int32_t slice = 0;                 // ticks left: one is taken before each instruction, and the last runs none
    uint32_t flags = 0;
    SymbolStack stack;
    StringStack strings;
    std::vector<CallFrame> frames;  // the first is that of the start code

    ResumePoint resume_point;
    int32_t line = 0;
    BuiltinCall* builtin_call = nullptr;  // the one in progress
    const builtin_entry* last_builtin = nullptr;
    bool stopped_at_line = false;   // the debugger ended the slice
    bool error_flow_trace = false;  // the error variable was set during a traced call

    size_t depth() const { return frames.size() - 1; }

    bool take_flag(uint32_t flag) {
        const bool was_set = (flags & flag) != 0;
        flags &= ~flag;
        return was_set;
    }

    /// Whether the instruction in progress must do nothing more.
    bool is_interrupted() const {
        return (flags & (CPU_EXIT | CPU_KEEP_POSITION | CPU_NULL_POINTER | CPU_START_FAILED)) != 0;
    }

    /// Ends a statement.
    void drop_temporaries() { strings.set_mark(frames.back().mark); }
    bool has_no_temporaries() const { return strings.mark() == frames.back().mark; }
};

}  // namespace tarv
