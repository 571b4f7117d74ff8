/*
 * Brings up what the compiler tools need before they work: logging, the user, redirected output,
 * and the dictionary with optional shared memory. CompileServices ties the shared memory to its
 * own lifetime.
 */
#include "compiler/tool_startup.h"

#include <cerrno>

#include "db/common/auditing.h"
#include "db/dictionary/dictionary.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/streams/standard_streams.h"
#include "env/users/users.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "text/log_converter.h"

namespace tarv::compiler {

// The converter is installed before the log is given its program name and its targets, the log
// file and stderr.
void start_logging(std::string_view program) {
    install_log_converter();
    log_set_progname(program, kLogFile | kLogStderr);
    al_display_alloc_symbols();
}

void start_user() {
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);
}

bool redirect_output(char which, const std::string& path) {
    if (redirect_std_stream(which, path) == 0) return true;
    std::fprintf(stderr, "Cannot redirect output: %s open failed errno %d\n", path.c_str(), errno);
    return false;
}

CompileServices::CompileServices(bool uses_shared_memory, Diagnostics& diagnostics)
    : uses_shared_memory_(uses_shared_memory) {
    // The dictionary is set up in both modes. Without shared memory the constructor stops after
    // turning auditing off, and the destructor then has nothing to unlink.
    init_local_dd();
    if (!uses_shared_memory) {
        qdm_disable_audit();
        return;
    }
    if (link_shm() != 0) diagnostics.compile_fatal("Shared Memory not available.");
    // Comes after link_shm, once the link is known to have succeeded.
    ShmInitGlobals();
}

CompileServices::~CompileServices() {
    if (uses_shared_memory_) unlink_shm();
}

}  // namespace tarv::compiler
