/*
 * Brings a table tool from its raw arguments to a known user and text locale, and later attaches
 * it to the trace and shared memory. The steps before the options end the program on failure, so
 * the tool needs no result to check.
 */
#include "table_tools/tool_start.h"

#include <cstdlib>
#include <string>

#include "db/dictionary/dictionary.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/system/tools_version.h"
#include "env/system/version.h"
#include "env/trace/trace_log.h"
#include "env/users/users.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "sql/base/library_check.h"
#include "table_tools/tool_options.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_stop.h"
#include "text/locale.h"
#include "text/log_converter.h"

namespace tarv {

void qdm_output_tss_message(TssErrorKind kind, std::string_view message) {
    // The precision bounds the text, since a view need not end in a null character.
    log_mesg(LogArea("TSS"), kind == TssErrorKind::kFatal ? 1 : 0, "%.*s", static_cast<int>(message.size()),
             message.data());
    if (kind == TssErrorKind::kFatal) std::exit(kToolFailure);
}

bool qdm_current_interface() {
    return al_dt_version_flag2();
}

void qdm_tool_start(std::span<char* const> arguments) {
    install_log_converter();
    log_set_progname(arguments.front(), kLogFile);
    qdm_set_program_name(arguments.front());
    al_display_alloc_symbols();
    // Counts only as the sole argument; beside others it is left to the tool.
    if (arguments.size() == 2 && (std::string_view(arguments[1]) == "-v" || std::string_view(arguments[1]) == "-V")) {
        print_version();
        quimb_smoke_test_if_asked();
        std::exit(kToolSuccess);
    }
    // This scan also handles `-E`, so the failures reported below already go to the chosen file.
    if (qdm_set_package_combination(arguments) != 0) qdm_fatal("Cannot set package combination");
    qdm_signal_install();
    switch (al_init_user(kUserAnyAccount | kUserReadDataLanguages)) {
        case kUserOk: break;
        // No `break` is needed after these calls, because `qdm_fatal` does not return.
        case kUserError: qdm_fatal("Can't find user file '%s'", "tarv");
        case kUserTerminalRefused: qdm_fatal("You have no permission according to dd");
        default: qdm_fatal("init_user() failed");
    }
    TSSchange_locale(kDefaultLocaleName, qdm_output_tss_message);
    init_local_dd();
}

void qdm_tool_attach() {
    blat_open();
    // The globals are set up only when the attach succeeds; otherwise the tool goes on without it.
    if (shm_relink() == 0) ShmInitGlobals();
}

}  // namespace tarv
