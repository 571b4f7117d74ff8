/*
 * Passes response-time calls on to an agent, a table of function pointers, and writes the trace
 * around the agent's own work. The table starts out with built-in functions, and arm_bind either
 * replaces it as a whole with a library's or leaves it alone. One State, shared by the process,
 * holds the table and the application id, which arm_init stores and arm_getid and arm_end pass on.
 * The order is therefore arm_bind, arm_init, arm_getid for a class, and then the start, updates
 * and stop of its transactions.
 */
#include "builtins/response_times/arm_agent.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "env/system/exit_functions.h"
#include "env/system/libraries.h"
#include "env/time/clock.h"
#include "util/strings.h"
#include "vm/diagnostics.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

// The bits of the resource art_trace.
constexpr int32_t kTraceCalls = 1;
constexpr int32_t kTraceData = 2;
constexpr int32_t kNeverLoad = 4;

// Goes to the agent as the flags of its calls and is also what trace_data prints, so the trace is
// right only while both use it.
constexpr int32_t kNoFlags = 0;

/// The built-in agent's ids show in the trace what they belong to: a counter for each kind, side by side.
template <int shift>
int32_t next_id(int32_t owner) {
    // Each shift is an instantiation of its own with its own counter. The first application, class
    // and transaction get 0x10000000, 0x10010000 and 0x10010001.
    static uint32_t counter = 0;
    // The counter moves only when an id is given out. Without a trace, or under an owner that is
    // itself negative, the answer is -1, so a failed arm_init carries through to the ids below it.
    return art_is_traced() && owner >= 0 ? owner | static_cast<int32_t>(++counter << shift) : -1;
}

/// Its functions are the built-in ones until a library's take their place.
struct Agent {
    int32_t (*init)(const char* application, const char* user, int32_t flags, char* data, int32_t size) = [](auto...) {
        return next_id<28>(0);
    };
    int32_t (*getid)(int32_t application, const char* name, const char* detail, int32_t flags, char* data,
                     int32_t size) = [](int32_t application, auto...) { return next_id<16>(application); };
    int32_t (*start)(int32_t class_id, int32_t flags, char* data, int32_t size) = [](int32_t class_id, auto...) {
        return next_id<0>(class_id);
    };
    int32_t (*update)(int32_t handle, int32_t flags, char* data, int32_t size) = [](int32_t handle, auto...) {
        return handle;
    };
    int32_t (*stop)(int32_t handle, int32_t status, int32_t flags, char* data,
                    int32_t size) = [](int32_t handle, auto...) { return handle; };
    int32_t (*end)(int32_t application, int32_t flags, char* data, int32_t size) = [](int32_t application, auto...) {
        return application < 0 ? -1 : 0;
    };
    const char* (*version)() = [] { return "Tarv internal ARM tracing stubs binded"; };
};

struct State {
    Agent agent;
    bool has_library = false;
    int32_t application_id = 0;
};

State& state() {
    static State instance;
    return instance;
}

/// A symbol that the library lacks is logged.
template <class Function>
bool bind(const Library& library, const char* name, Function*& function) {
    // The pointer is overwritten even if the symbol is missing. After a failure it is null, and
    // the agent it belongs to must not be used as it stands.
    function = reinterpret_cast<Function*>(quimb_sym(library, name));
    return function != nullptr;
}

// Fills a local agent, so a library that has only some of the functions never leaves a mixture in
// the state. The first of the six calls that is missing ends the chain, and the result is empty.
std::optional<Agent> load_agent() {
    const Library library = quimb_open_quiet("LIBARM32", "TARV_ARM_LIB");
    Agent agent;
    const bool complete = library && bind(library, "arm_init", agent.init) && bind(library, "arm_getid", agent.getid) &&
                          bind(library, "arm_start", agent.start) && bind(library, "arm_update", agent.update) &&
                          bind(library, "arm_stop", agent.stop) && bind(library, "arm_end", agent.end);
    if (!complete) return std::nullopt;
    // The version is optional and serves only the trace, so without one it is not looked up. The
    // replacement also covers the null that a failed bind leaves, because arm_init calls the
    // pointer unchecked.
    if (!art_is_traced() || !bind(library, "arm_get_version", agent.version)) {
        agent.version = [] { return "ARM shared library loaded, but no version function"; };
    }
    return agent;
}

int32_t time_stamp() {
    // Set by the first traced call, so the stamps count from there and the first one is 0 or close
    // to it.
    static const int32_t first = elapsed_millis();
    return elapsed_millis() - first;
}

void trace_head(const char* function, const char* id_label, int32_t id) {
    trace_print("%s called (time stamp %d ms)\n", function, time_stamp());
    trace_print("\t%-18s = %08x (%d)\n", id_label, id, id);
}

void dump(std::span<const char> data) {
    constexpr size_t kPerLine = 16;
    for (size_t offset = 0; offset < data.size(); offset += kPerLine) {
        std::string numbers, characters;
        // Runs to the full width even on the last line, so each access needs the check against the
        // size. With 20 bytes the second line has 4 numbers and 12 blanks.
        for (size_t at = offset; at < offset + kPerLine; ++at) {
            // The cast keeps a byte above 0x7F from being sign-extended into a longer number.
            numbers += at < data.size() ? formatted("%#2.2X ", static_cast<uint8_t>(data[at])) : "   ";
            if (at < data.size()) characters += data[at] >= ' ' && data[at] <= '~' ? data[at] : '.';
        }
        trace_print("\t%04zX %s%s\n", offset, numbers.c_str(), characters.c_str());
    }
}

void trace_data(std::span<const char> data) {
    trace_print("\tflags              = %08x\n", kNoFlags);
    trace_print("\tdata pointer       = %p\n", data.data());
    trace_print("\tdata size          = %zu\n", data.size());
    if (settings().art_trace & kTraceData) dump(data);
}

void trace_call(const char* function, const char* id_label, int32_t id, std::span<const char> data) {
    if (!art_is_traced()) return;
    trace_head(function, id_label, id);
    trace_data(data);
}

// Hands the result through unchanged, so it can wrap the agent's call: the arguments are traced
// before the call and the result after it.
int32_t traced_result(const char* label, int32_t result) {
    if (art_is_traced()) trace_print("\treturned %-9s = %08x\n\n", label, result);
    return result;
}

int32_t size_of(std::span<const char> data) {
    return static_cast<int32_t>(data.size());
}

// Registered twice in arm_bind, so it may be reached twice. Clearing art_enable makes the second
// run return at once, and also makes later built-ins answer that measurement is off.
void arm_end() {
    if (!settings().art_enable) return;
    trace_call("arm_end", "application id", state().application_id, {});
    traced_result("", state().agent.end(state().application_id, kNoFlags, nullptr, 0));
    settings().art_enable = 0;
}

}  // namespace

bool art_is_traced() {
    // The bit kNeverLoad alone does not count as a trace: 4 gives false, 6 gives true.
    return (settings().art_trace & (kTraceCalls | kTraceData)) != 0;
}

void arm_bind() {
    // Once a library is bound, a further art.init neither loads it again nor registers arm_end
    // again. After a failed load the flag is still false, so the next call tries once more.
    if (state().has_library || (settings().art_trace & kNeverLoad)) return;
    const std::optional<Agent> agent = load_agent();
    if (!agent) return;
    state().agent = *agent;
    state().has_library = true;
    std::atexit(arm_end);
    al_register_function(arm_end);
}

int32_t arm_init(const std::string& application, const std::string& user) {
    const Agent& agent = state().agent;
    if (art_is_traced()) {
        trace_print("arm loaded: %s\n", agent.version());
        trace_print("arm_init called (time stamp %dd ms)\n", time_stamp());
        trace_print("\tapplication name   = %s\n", application.c_str());
        trace_print("\tuser name          = %s\n", user.c_str());
        trace_data({});
    }
    // Stored even when negative. The built-in agent then refuses the classes of this application.
    state().application_id = agent.init(application.c_str(), user.c_str(), kNoFlags, nullptr, 0);
    return traced_result("global id", state().application_id);
}

int32_t arm_getid(const std::string& name, const std::string& detail, std::span<char> definitions) {
    const int32_t application = state().application_id;
    if (art_is_traced()) {
        trace_head("arm_getid", "application id", application);
        trace_print("\ttransaction name   = %s\n", name.c_str());
        trace_print("\ttransaction detail = %s\n", detail.c_str());
        trace_data(definitions);
    }
    return traced_result("class id", state().agent.getid(application, name.c_str(), detail.c_str(), kNoFlags,
                                                         definitions.data(), size_of(definitions)));
}

int32_t arm_start(int32_t class_id, std::span<char> metrics) {
    trace_call("arm_start", "class id", class_id, metrics);
    return traced_result("trans id", state().agent.start(class_id, kNoFlags, metrics.data(), size_of(metrics)));
}

int32_t arm_update(int32_t handle, std::span<char> metrics) {
    trace_call("arm_update", "application id", handle, metrics);
    return traced_result("", state().agent.update(handle, kNoFlags, metrics.data(), size_of(metrics)));
}

int32_t arm_stop(int32_t handle, int32_t status, std::span<char> metrics) {
    trace_call("arm_stop", "application id", handle, metrics);
    return traced_result("", state().agent.stop(handle, status, kNoFlags, metrics.data(), size_of(metrics)));
}

}  // namespace tarv::builtins
