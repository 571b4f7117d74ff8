/*
 * Runs the common start-up steps of console text tools in a fixed order.
 */
#include "text/tool_startup.h"

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "text/log_converter.h"

namespace tarv {

void start_text_tool(std::string_view program) {
    // Must come first, since `log_set_progname` loads the conversion library.
    install_log_converter();
    log_set_progname(program, kLogFile | kLogStderr);
    al_display_alloc_symbols();
    al_init_user(kUserAnyAccount | kUserReadDataLanguages);
}

}  // namespace tarv
