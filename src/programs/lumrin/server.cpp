#include "programs/lumrin/server.h"

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/system/startup.h"
#include "ipc/shared_memory.h"
#include "ipc/shm_server.h"
#include "ipc/wait.h"
#include "platform/stop_signals.h"
#include "programs/lumrin/start_address.h"
#include "service/message_box.h"
#include "service/shm_config.h"

namespace tarv {
namespace {

constexpr const char* kArea = "lumrin";
constexpr uint64_t kMegabyte = 1024 * 1024;

// A service's notification with a question icon, Yes, No and Cancel, and a button other than the first as default.
constexpr uint32_t kQuestionStyle = 0x200223;

constexpr const char* kExistingSegmentQuestion =
    "The shared memory server did not create fresh shared memory,\n"
    "but connected to existing shared memory.\n"
    "Probably some running process kept a reference alive to the old shared memory.\n"
    "\n"
    "The shared memory server can clear the existing shared memory\n"
    "(with the risk that any process using the old contents becomes inconsistent)\n"
    "or can simply continue using the existing shared memory\n"
    "(with the risk that its contents are out-of-date).\n"
    "\n"
    "When the existing shared memory is cleared,\n"
    "then also its start address is reset to the most recently specified value.\n"
    "However, the size of the shared memory remains fixed\n"
    "and cannot be changed to a different value.\n"
    "\n"
    "Click \"Yes\" to clear the existing shared memory,\n"
    "click \"No\" to use the existing shared memory without clearing it,\n"
    "or try to stop the processes which have a reference to the existing shared memory\n"
    "and click \"Cancel\" to let the shared memory server retry to connect to shared memory.";

void* configured_address(const ShmConfig& config) {
    return reinterpret_cast<void*>(config.start_address);
}

/// Standard error carries the load report. True when it went to the file.
bool open_report() {
    const std::optional<std::string> directory = al_get_qrv_tmp();
    return directory && log_redirect_stderr(*directory + '/' + al_get_program_name() + ".log") == 0;
}

/// A segment is still there only while processes use it, so keeping it is the safe answer.
void settle_existing_segment(const ShmConfig& config) {
    if (!shm_open_and_attach(false, nullptr)) return;
    auto answer = static_cast<MessageBoxAnswer>(config.default_already_exist);
    if (answer != MessageBoxAnswer::yes && answer != MessageBoxAnswer::no) {
        answer = svc_message_box_ex("Shared Memory Service", kQuestionStyle, MessageBoxAnswer::no, "%s",
                                    kExistingSegmentQuestion);
    }
    if (answer == MessageBoxAnswer::yes) shm_open_and_attach(true, configured_address(config));
}

bool create_segment(const ShmConfig& config) {
    const uint64_t size = config.max_size_mb * kMegabyte;
    void* address = config.use_system_start_address ? nullptr : configured_address(config);
    if (!address) address = choose_start_address(size);
    if (!address) return false;
    if (shm_create(size, 1, address, nullptr)) return true;
    svc_message_box("Can not allocate Shared Memory");
    return false;
}

}  // namespace

bool SharedMemoryServer::lumrin_service_body() {
    if (start()) return true;
    svc_message_box("Shared memory manager failed to initialize");
    stop();
    return false;
}

bool SharedMemoryServer::start() {
    if (shm_server_running()) {
        svc_message_box("The shared memory server of '%s' is running already", get_qrv_dir().c_str());
        return false;
    }
    const ShmConfig config = shm_read_config();
    report_open_ = open_report();
    settle_existing_segment(config);
    if (!create_segment(config)) return false;
    processes_.publish_count();

    // The clock's place is taken before the load begins, which may fill the segment while the clock would look for
    // room: the service would then not start. The clock itself runs only when the load could start.
    if (config.maintain_timer) ClockKeeper::make_area();
    if (config.load_at_startup && !loader_.ShmStartLoad(config.show_load_errors)) {
        log_mesg(kArea, 0, "ShmStartLoad() failed");
        return false;
    }
    if (config.maintain_timer && !clock_.ShmTimerStart()) {
        log_mesg(kArea, 0, "ShmTimerStart() failed");
        return false;
    }
    return true;
}

void SharedMemoryServer::lumrin_command_thread() {
    IpcAddObject(shm_command_semaphore(), [this] { lumrin_dispatch_command(); });
    while (!platform::stop_requested()) {
        if (IpcWaitForInput(kWaitForever) >= 0) continue;
        log_mesg(kArea, 0, "IpcWait failed");
        break;
    }
    // The report ends with the stop, and a load that is still going on writes no more of it.
    if (platform::stop_requested() && report_open_) log_redirect_stderr("");
    ipc_remove_object(shm_command_semaphore());
    clock_.let_go();
    stop();
}

void SharedMemoryServer::lumrin_dispatch_command() {
    const std::optional<ShmCommand> command = shm_receive_command();
    if (!command) return;
    switch (command->code) {
        case ShmCommandCode::attach: processes_.lumrin_add_process(command->argument); return;
        case ShmCommandCode::detach: processes_.lumrin_remove_process(command->argument); return;
        case ShmCommandCode::load: loader_.ShmStartLoad(command->argument); return;
    }
    log_mesg(kArea, 0, "Unknown command %d for process %d", static_cast<int>(command->code), command->argument);
}

void SharedMemoryServer::stop() {
    loader_.stop();
    clock_.stop();
    while (!shm_is_detached()) unlink_shm();
}

}  // namespace tarv
