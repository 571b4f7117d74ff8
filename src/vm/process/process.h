#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "memory/pool_resource.h"
#include "vm/events/event.h"
#include "vm/interpreter/state.h"
#include "vm/process/extension.h"
#include "vm/process/message_queue.h"
#include "vm/process/pointer_handles.h"
#include "vm/process/process_list.h"
#include "vm/values/saved_copies.h"

namespace tarv {

class ProcessDebugger;

enum class ProcessState : uint8_t { kInit, kRun, kBlock, kSleep, kTerm };

/// Why a profiled process sleeps, so that its wait is closed when it runs again.
enum class ProfileWait : uint8_t { kNone, kSlept, kAwaitsChild };
enum class DestroyPhase : uint8_t { kAlive, kReleased, kZombie, kParentNotified };

/// What memory reports divide a process's pool into.
enum class PoolColour {
    kGeneral,
    kAllocMem,
    kProgramVariables,
    kTableFields,
    kTableStructures,
    kDebug,
    kMlvSymbols,
    kStringStack,
    kAddressStack,
    kSymbolStack,
    kFunctionTable,
    kAllocMemDal,
    kAllocMemCalendars,
    kAllocMemBoosters,
    kAllocMem4gle,
    kGraphs,
};

const char* proc_colour_name(int colour);

// The bits of mir_process::load_flags.
inline constexpr uint8_t kLoadDebugVersions = 1;  // prefer an object's ".dbg" file
inline constexpr uint8_t kChildrenLoadDebugVersions = 2;
inline constexpr uint8_t kLoadFromDisk = 4;  // bypass the cache and shared memory
inline constexpr uint8_t kChildrenLoadFromDisk = 8;

// The bits of mir_process::process_flags, which children inherit.
inline constexpr uint32_t kProcessOfInit = 1;
inline constexpr uint32_t kProcessCreated = 4;

/// The bits of mir_process::program_mode with which the program is named after its session.
inline constexpr uint8_t kNamedAfterSession = 0xC0;

// The bits of mir_process::signal_mask and signal_pending.
inline constexpr uint32_t kAlarmSignal = 0x10;
inline constexpr uint32_t kChildSignal = 0x20;
inline constexpr uint32_t kChildEventSignal = 0x400;  // a child's end is also to come as an event

inline constexpr size_t kMaxProcessName = 16;
inline constexpr size_t kQuickAccessCount = 143;

struct DatabaseSession {
    static constexpr int32_t kInherited = 2;

    bool shared = false;  // with the process's children
    int32_t id = 0;
    int32_t mode = 0;
    int32_t owner = 0;  // a pid
};

using SymbolsByName = std::unordered_map<std::string_view, mir_symbol*>;

/// The global variables of a process, by name. Every change to the set goes through `bind` or `add`, which give it a
/// new version: one that no other process's globals have had, so that a version found once names this process's set
/// as it was then, and a symbol kept with it may be used while the version stands.
class ProcessGlobals {
public:
    ProcessGlobals() : version_(next_version()) {}
    ProcessGlobals(const ProcessGlobals&) = delete;
    ProcessGlobals& operator=(const ProcessGlobals&) = delete;

    mir_symbol* find(std::string_view name) const {
        const auto found = by_name_.find(name);
        return found == by_name_.end() ? nullptr : found->second;
    }
    const SymbolsByName& by_name() const { return by_name_; }
    uint64_t version() const { return version_; }

    /// Makes `symbol` the global of that name, in place of one that was there.
    void bind(std::string_view name, mir_symbol* symbol) {
        by_name_.insert_or_assign(name, symbol);
        version_ = next_version();
    }
    /// Makes `symbol` the global of that name unless the name has one.
    void add(std::string_view name, mir_symbol* symbol) {
        if (by_name_.emplace(name, symbol).second) version_ = next_version();
    }

private:
    static uint64_t next_version() {
        static uint64_t last = 0;
        return ++last;
    }

    SymbolsByName by_name_;
    uint64_t version_;
};

/// A 4GL process. State that only one family of built-ins knows of belongs in a ProcessExtension.
struct mir_process {
    mir_process(int32_t pid, std::string_view name);
    mir_process(const mir_process&) = delete;
    mir_process& operator=(const mir_process&) = delete;
    /// Cleans up the extensions that are left, lets go of its objects, and frees its pool.
    ~mir_process();

    /// Zero-filled memory that lasts as long as the process.
    void* mir_alloc(size_t size, PoolColour colour = PoolColour::kGeneral);
    /// The same, but it can be given to mal_free and mal_realloc.
    void* mir_alloc_temp(size_t size, PoolColour colour = PoolColour::kGeneral);

    /// Null when there is no global of that name.
    mir_symbol* find_global(std::string_view name) const;

    /// The account of ticks wraps around.
    void begin_slice(int32_t length, int32_t charged) {
        cpu.slice = length;
        ticks = static_cast<int32_t>(static_cast<int64_t>(ticks) + charged);
    }
    /// Gives up the rest of the time slice, without being charged for it.
    void end_slice() { ticks = static_cast<int32_t>(static_cast<int64_t>(ticks) - std::exchange(cpu.slice, 0)); }

    /// Made at its first use.
    template <class Extension>
    Extension& extension() {
        if (Extension* const found = extensions.find<Extension>()) return *found;
        return new_extension<Extension>();
    }

    mir_interp_state cpu;
    Pool pool;

    const int32_t pid;
    int32_t parent = 0;
    int32_t group = 0;
    bool holds_group = false;  // that group exists, and this is one of its references
    int32_t children = 0;      // whose end has not been handed over
    uint32_t process_flags = 0;
    std::optional<int64_t> creation_time;  // seconds since 1970; only with the resource `history`

    ProcessState state = ProcessState::kInit;
    DestroyPhase destroy_phase = DestroyPhase::kAlive;
    int16_t nice = 0;
    int32_t time_slice = 0;
    int32_t bonus_slice = 0;
    int32_t next_slice = 0;  // for one turn only; 0 for none
    /// Instructions that a trace has run past the end of the slice, which count as the first of the next (see
    /// `runs_alone`).
    int32_t ticks_ahead = 0;
    int32_t ticks = 0;
    int32_t priority_counter = 0;  // the runnable process with the highest runs next
    ProcessLink state_link{*this};
    ProcessLink group_link{*this};  // among its group's blocked members
    int32_t blocked_in_group = 0;

    uint32_t signal_mask = 0;
    uint32_t signal_pending = 0;
    int32_t signal_data = 0;  // the child that has ended
    /// What it leaves to its parent, or what its last child has left to it.
    std::optional<std::string> exit_text;
    std::vector<std::string> argv;  // from argument 1 on
    bool ams_disabled = false;      // permissions are not checked

    std::string program_name;
    std::string session_name;
    std::string start_session;
    uint8_t program_mode = 0;
    std::string package;  // whose domains are loaded with the main object
    std::string main_table;
    std::string zoom_field;
    std::string zoom_return;
    uint8_t zoom_value = 0;
    std::string default_printer;
    /// The reports: entries of 3 characters, a 12-character name, a 2-digit width and that many characters of text,
    /// up to a NUL or a '+'.
    std::string report_list;
    std::string time_zone;
    int16_t company = 0;
    int32_t data_language = -1;
    DatabaseSession database_session;

    uint8_t load_flags = 0;
    std::optional<std::string> dyn_path_elems;
    bool search_all_objects = false;  // the linker tries every instance, whoever attached it
    /// In the order of their numbers, from 1. The first is the main object.
    std::vector<std::unique_ptr<oic_instance>> instances;

    ProcessGlobals globals;
    SymbolsByName commons;
    std::array<mir_symbol*, kQuickAccessCount> quick_access{};
    mir_symbol stand_in;  // for a variable or an argument that is not there
    SavedCopies change_checks;
    SavedCopies watched_variables;  // the debugger's

    PointerHandles handles;
    std::list<DsEvent> events;
    DsEvent last_event;  // the last that it took, with its payload
    MessageQueue messages;
    MessageQueue buckets;
    std::vector<std::string> kelm_masks;
    int32_t kelm_wait_type = 0;           // with CPU_WAIT_KELM: the selector that it waits with
    ProcessDebugger* debugger = nullptr;  // the debugger owns it, and clears this when it lets go
    ProfileWait profile_wait = ProfileWait::kNone;
    int32_t profile_partner = 0;  // the child that a kAwaitsChild waits for
    ExtensionSlots extensions;

private:
    // Out of line, so that finding an extension that is there costs no frame of its own.
    template <class Extension>
    [[gnu::noinline]] Extension& new_extension() {
        if constexpr (std::is_constructible_v<Extension, mir_process&>) {
            return extensions.install(std::make_unique<Extension>(*this));
        } else {
            return extensions.install(std::make_unique<Extension>());
        }
    }
};

/// Gives the process the arguments that it was started with, from the first on; without any it keeps those it has.
inline void set_process_argv(mir_process& process, std::vector<std::string> arguments) {
    if (!arguments.empty()) process.argv = std::move(arguments);
}

namespace detail {
inline mir_process* current_process = nullptr;
}

/// The process on whose behalf the runtime is working; null only before the root process exists.
inline mir_process* current_process() {
    return detail::current_process;
}

inline void make_current(mir_process* process) {
    detail::current_process = process;
}

inline mir_interp_state& current_cpu() {
    return current_process()->cpu;
}

/// Makes another process the current one for as long as it lives.
class CurrentProcessScope {
public:
    explicit CurrentProcessScope(mir_process& process) : previous_(current_process()) { make_current(&process); }
    CurrentProcessScope(const CurrentProcessScope&) = delete;
    CurrentProcessScope& operator=(const CurrentProcessScope&) = delete;
    ~CurrentProcessScope() { make_current(previous_); }

private:
    mir_process* previous_;
};

/// In the current process.
template <class Object>
Object* pointer_handle_find(HandleKind kind, int32_t handle) {
    return static_cast<Object*>(current_process()->handles.find(kind, handle));
}

/// Lets the process work in another company, and returns the one it was in; nothing when its session may not.
std::optional<int16_t> mir_switch_company(mir_process& process, int16_t company);

}  // namespace tarv
