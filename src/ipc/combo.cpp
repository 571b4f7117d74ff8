#include "ipc/combo.h"

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "env/log/log.h"
#include "env/system/libraries.h"
#include "env/system/startup.h"
#include "env/system/version.h"
#include "ipc/combo_channel.h"
#include "ipc/shared_memory.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ipc";

constexpr const char* kRequiredExports[] = {
    "driver_init",
    "driver_main_loop",
    "setSQLLogger",
    "newSQLRSFetch",
    "getSQLRSNatStatementFactory",
    "dbs_supports_operator",
    "dbs_get_single_row_table_name",
    "dbs_get_server_property",
    "AlShmSetCombo",
    "IpcDirSetCombo",
};

using VersionFunction = const char* (*)(int field);

struct EntryPoint {
    std::string_view name;
    void* function = nullptr;
};

/// Process-wide: what is stored here is never taken back.
std::array<EntryPoint, 6>& entry_points() {
    static std::array<EntryPoint, 6> points = {{{"setSQLLogger"},
                                                {"newSQLRSFetch"},
                                                {"getSQLRSNatStatementFactory"},
                                                {"dbs_supports_operator"},
                                                {"dbs_get_single_row_table_name"},
                                                {"dbs_get_server_property"}}};
    return points;
}

void store_entry_point(std::string_view name, void* function) {
    for (EntryPoint& point : entry_points()) {
        if (point.name == name) point.function = function;
    }
}

struct Binding {
    platform::Library library;
    std::string server_name;  // empty until the library is initialised
    bool active = false;
    ComboChannel channel;
    /// Libraries of environments left behind. They stay loaded: what they keep for their process's life would be
    /// lost with them, and they cannot be unloaded while their threads' values live.
    std::vector<platform::Library> left;
};

/// Never destroyed: connections may close while the process exits. Another environment binds its own driver, once
/// no connection to this one is left.
Binding& binding() {
    static Binding& instance = []() -> Binding& {
        auto& made = *new Binding;
        on_forget_process_state([&made] {
            if (made.active) return;
            // The library keeps its own copy of the process's state.
            if (const auto forget = reinterpret_cast<void (*)()>(made.library.find("driver_forget_process_state")))
                forget();
            if (made.library) made.left.push_back(std::exchange(made.library, {}));
            made.server_name.clear();
            made.channel.clear();
        });
        return made;
    }();
    return instance;
}

int64_t combo_read(void* destination, size_t length) {
    return static_cast<int64_t>(binding().channel.read(static_cast<char*>(destination), length));
}

std::span<char> combo_lend(std::string& loan) {
    return binding().channel.lend(loan);
}

int64_t combo_write(const void* source, size_t length) {
    if (!binding().channel.write({static_cast<const char*>(source), length})) {
        log_mesg("dir_fd_write", 0, "Buffer overflow in combined Vekta/driver.");
        std::exit(EXIT_FAILURE);
    }
    return static_cast<int64_t>(length);
}

int combo_close(bool host_side) {
    if (host_side) {
        binding().active = false;
        binding().channel.clear();
    }
    return 0;
}

void combo_close_hook() {
    errno = 0;
}

struct ChannelFunctions {
    ComboRead read = combo_read;
    ComboWrite write = combo_write;
    ComboLend lend = combo_lend;
    ComboClose close = combo_close;
    ComboCloseHook close_hook = combo_close_hook;
    bool of_host = false;  // handed over, so this copy of the module is in the library
} functions;

class ComboTransport final : public StreamTransport {
public:
    explicit ComboTransport(bool host_side) : host_side_(host_side) {}
    ~ComboTransport() override {
        functions.close(host_side_);
        functions.close_hook();
    }

    int64_t read(void* destination, size_t length) override { return functions.read(destination, length); }
    int64_t write(const void* source, size_t length) override { return functions.write(source, length); }
    std::span<uint8_t> lend_input() override {
        const std::span<char> lent = functions.lend(loan_);
        return {reinterpret_cast<uint8_t*>(lent.data()), lent.size()};
    }

private:
    bool host_side_;
    std::string loan_;  // the input that the stream reads, lent by the channel
};

template <class Function>
Function exported(const char* name) {
    return reinterpret_cast<Function>(binding().library.find(name));
}

bool has_required_exports(const std::string& path) {
    for (const char* name : kRequiredExports) {
        if (void* const function = quimb_fun_sym(binding().library, name)) {
            store_entry_point(name, function);
            continue;
        }
        log_mesg(kArea, 0, "Error %d: cannot find function symbol '%s' in '%s'", errno, name, path.c_str());
        return false;
    }
    return true;
}

/// Release, port and build stamp: the library must come from the same build as this program.
std::string build_of(VersionFunction version) {
    return join(
        std::array<std::string, 3>{version(kVersionRelease), version(kVersionPortNumber), version(kVersionBuildStamp)},
        ":");
}

bool has_our_version(const std::string& path) {
    const auto library_version = reinterpret_cast<VersionFunction>(quimb_get_version(binding().library, path));
    if (!library_version) {
        log_mesg(kArea, 0, "Error %d: cannot find required function symbol in '%s'", errno, path.c_str());
        return false;
    }
    const std::string theirs = build_of(library_version);
    const std::string ours = build_of([](int field) { return version_field(field); });
    if (theirs == ours) return true;
    log_mesg(kArea, 0, "Combo-driver '%s' has wrong version (%s), compared to expected version (%s) of '%s'.\n",
             path.c_str(), theirs.c_str(), ours.c_str(), al_get_program_name().c_str());
    return false;
}

bool load_driver(const ipc_server_info& server) {
    Binding& bound = binding();
    if (bound.library) {
        log_mesg(kArea, kLogInfo,
                 "A previous try of starting the combo-driver (%s) most probably failed (other log message(s) may "
                 "point to a cause) and a new try will be performed.\n",
                 server.name.c_str());
    }
    bound.library = quimb_load(server.path, nullptr, kLoadAsPath | kLoadBySearch);
    if (!bound.library) {
        log_mesg(kArea, 0, "Error %d: cannot open shared library '%s'", errno, server.path.c_str());
        return false;
    }
    if (!has_required_exports(server.path) || !has_our_version(server.path)) return false;

    exported<decltype(&AlShmSetCombo)>("AlShmSetCombo")(&shm_operations());
    exported<decltype(&IpcDirSetCombo)>("IpcDirSetCombo")(combo_read, combo_write, combo_lend, combo_close,
                                                          combo_close_hook);
    exported<DriverInit>("driver_init")(0, nullptr, nullptr, nullptr);
    bound.server_name = server.name;
    return true;
}

}  // namespace

std::optional<StreamPair> ipc_combo_bind(const ipc_server_info& server) {
    Binding& bound = binding();
    if (bound.server_name.empty() && !load_driver(server)) return std::nullopt;
    if (bound.server_name != server.name) {
        log_mesg(kArea, 0,
                 "A new instance of the combo-driver (%s) did not match with the previously used one (%s). The driver "
                 "cannot be used.",
                 server.name.c_str(), bound.server_name.c_str());
        return std::nullopt;
    }

    bound.active = true;
    StreamPair streams = ipc_combo_connection(server.flags | kIpcClient);
    ipc_connection_of(*streams.input)->main_loop = exported<DriverMainLoop>("driver_main_loop");
    return streams;
}

bool ipc_combo_active() {
    return binding().active;
}

void* ipc_combo_symbol(const char* name) {
    return binding().server_name.empty() ? nullptr : binding().library.find(name);
}

void* ipc_combo_entry_point(std::string_view name) {
    for (const EntryPoint& point : entry_points()) {
        if (point.name == name) return point.function;
    }
    return nullptr;
}

void IpcDirSetCombo(ComboRead read, ComboWrite write, ComboLend lend, ComboClose close, ComboCloseHook hook) {
    [[maybe_unused]] static const bool forgettable =
        (on_forget_process_state([] { functions = ChannelFunctions(); }), true);
    functions = {read, write, lend, close, hook, true};
}

bool ipc_is_combo_driver() {
    return functions.of_host;
}

StreamPair ipc_combo_connection(uint32_t flags) {
    StreamPair streams = ipc_new_connection(flags, std::make_unique<ComboTransport>((flags & kIpcClient) != 0));
    ipc_connection_of(*streams.input)->peer_pid = platform::process_id();
    return streams;
}

bool ipc_combo_defer(al_stream& output, size_t size, BlockReader reader) {
    ComboChannel& channel = binding().channel;
    if (!(output.flags() & kStreamInProcess) || ipc_is_combo_driver() || channel.has_deferred_block()) return false;
    if (sflush(output) < 0) return false;
    channel.defer(size, std::move(reader));
    return true;
}

}  // namespace tarv
