#include "console/shared_memory_access.h"

#include "console/computer_node.h"
#include "console/messages.h"
#include "console/resources.h"
#include "env/settings/registry.h"
#include "ipc/data_store.h"
#include "ipc/node_store.h"
#include "ipc/shared_memory.h"
#include "ipc/shm_names.h"
#include "util/strings.h"

namespace tarv::console {

int SharedMemoryAccess::attach(std::string_view environment, int view, bool show, Console* console) {
    if (environment != attached_) {
        if (!shm_is_detached()) (void)unlink_shm();
        set_current_environment(environment, view);
        const std::optional<std::string> directory = reg_query_value(environment, "", "QRV", view);
        if (directory && !directory->empty()) al_set_qrv(*directory);
        attached_ = environment;
    }
    return link(view, show, console);
}

int SharedMemoryAccess::link(int view, bool show, Console* console) {
    if (shm_relink() == 0) return 0;
    (void)shm_set_param_file(!shm_uses_param_file());
    if (shm_relink() == 0) return 0;
    if (show) {
        show_message(console, MessageKind::error, resources().text(res::kShmManager),
                     resources().text(view == 2 ? res::kShmAttachFailed : res::kShmAttach32Bit));
    }
    return -1;
}

int SharedMemoryAccess::detach() {
    if (!shm_is_detached()) (void)unlink_shm();
    return 1;
}

std::vector<std::string> SharedMemoryAccess::list_objects() const {
    std::vector<std::string> lines;
    if (shm_is_detached()) return lines;
    shmWalkNodes([&](const ShmNode& node) {
        lines.push_back(formatted("%s\t%s\t%s", node.section ? node.section : "",
                                  node.combination ? node.combination : "", node.file_name ? node.file_name : ""));
    });
    return lines;
}

std::vector<std::string> SharedMemoryAccess::list_areas() const {
    std::vector<std::string> lines;
    if (shm_is_detached()) return lines;
    sds_walk([&](const SdsObject& object) {
        lines.push_back(formatted("%s (context %8.8s)", object.name.c_str(), std::string(object.context).c_str()));
    });
    return lines;
}

SharedMemoryAccess& shared_memory_access() {
    static SharedMemoryAccess access;
    return access;
}

}  // namespace tarv::console
