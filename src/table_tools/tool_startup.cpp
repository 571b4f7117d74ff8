/*
 * Prepares the log, user, dictionary, locale and shared memory for a standalone program, handing a
 * user refusal back to the caller instead of ending the program.
 */
#include "table_tools/tool_startup.h"

#include <cstdio>

#include "db/dictionary/dictionary.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/trace/trace_log.h"
#include "env/users/users.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "text/locale.h"
#include "text/log_converter.h"

namespace tarv {

int qdm_tool_init(std::string_view program, uint32_t log_flags, SharedMemoryUse shared_memory, DictionaryMode mode,
                  TssErrorHandler text_errors) {
    install_log_converter();
    log_set_progname(program, log_flags);
    al_display_alloc_symbols();
    // Any value but 0 returns at once, before the trace and the dictionary are opened.
    if (const int refusal = al_init_user(kUserAnyAccount | kUserReadDataLanguages)) return refusal;
    blat_open();
    init_local_dd();
    TSSchange_locale(kDefaultLocaleName, text_errors);
    qpd_set_dd_mode(mode);
    // A failed attach skips the globals but is no error in either mode: the result is still 0.
    if ((shared_memory == SharedMemoryUse::kExpected ? link_shm() : shm_relink()) == 0) ShmInitGlobals();
    return 0;
}

void qdm_output_message(int32_t code, std::string_view text) {
    std::fprintf(stderr, "[%d] %.*s\n", code, static_cast<int>(text.size()), text.data());
}

}  // namespace tarv
