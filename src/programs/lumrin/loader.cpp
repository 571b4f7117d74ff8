#include "programs/lumrin/loader.h"

#include <cstdio>
#include <optional>

#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "ipc/shared_memory.h"
#include "programs/lumrin/load_table.h"
#include "service/message_box.h"
#include "service/shm_config.h"

namespace tarv {
namespace {

/// Ends the load from within the allocator, so that no loader has to cope with a record that is half there.
struct SegmentFull {};

int abandon_load() {
    log_mesg("SHM", 0, "Not enough shared memory available.");
    throw SegmentFull();
}

bool become_load_user(const std::string& name) {
    // Whoever starts the service may have a product user of their own, which would win over USER.
    al_setenv("QRV_USER", name);
    al_setenv("USER", name);
    const bool account_known = initOSUserName(true);
    if (!account_known) log_mesg("lumrin", 0, "Getting OS user failed");
    if (!account_known || !initTarvUserName(true)) {
        svc_message_box("Failed to initialize user names");
        return false;
    }
    if (al_init_user(0) == kUserOk) return true;
    svc_message_box("init_user failed( %s ), cannot load shared memory", user_record().name.c_str());
    return false;
}

const char* end_line(int result) {
    switch (result) {
        case 0: return "Loading objects finished";
        case -1: return "Error while loading objects. Please check the event viewer and/or log files";
        default: return "Unknown error";
    }
}

}  // namespace

bool Loader::ShmStartLoad(int32_t report_level) {
    if (active_) {
        // A warning with OK, brought to the foreground.
        svc_message_box_ex(nullptr, 0x10030, MessageBoxAnswer::ok, "Loading of Shared Memory is already active.");
        return false;
    }
    if (!user_ready_) user_ready_ = become_load_user(shm_read_config().load_as_user);
    if (!user_ready_) return false;

    active_ = true;
    thread_ = std::jthread([this, report_level](std::stop_token stop) { shm_load_thread(stop, report_level != 0); });
    return true;
}

void Loader::shm_load_thread(std::stop_token stop, bool report) {
    std::optional<int> result;
    try {
        const ScopedShmFullHandler handler(abandon_load);
        result = shmload_run(stop, report);
    } catch (const SegmentFull&) {
        // What has been loaded so far stays usable. The load has no end to report: the log says why it stopped.
    }
    // A load that the server's end cut short has neither finished nor failed. Asked before the next load may begin,
    // since that one's start ends this thread too.
    const bool cut_short = stop.stop_requested();
    // Whoever has read the last line may ask for the next load.
    active_ = false;
    if (!report || cut_short || !result) return;
    std::fprintf(stderr, "%s\n", end_line(*result));
}

}  // namespace tarv
