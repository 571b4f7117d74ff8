#include <cstdarg>

#include "env/log/log.h"
#include "programs/qdmreconfig/reconfig.h"
#include "table_tools/tool_output.h"
#include "util/strings.h"

namespace tarv {
namespace {

std::string& message() {
    static std::string text;
    return text;
}

std::string& printed() {
    static std::string text;
    return text;
}

}  // namespace

ReconfigSettings& reconfig_settings() {
    static ReconfigSettings settings;
    return settings;
}

void reconfig_message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    message() = vformatted(format, arguments);
    va_end(arguments);
}

void reconfig_message_clear() {
    message().clear();
}

const std::string& reconfig_message_text() {
    return message();
}

void reconfig_failure(const char* area, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    message() = vformatted(format, arguments);
    va_end(arguments);
    qdm_print_at(kMessageColumn, true, "%s", message().c_str());
    printed() = message();
    log_mesg(LogArea(area), kLogFile, "%s", message().c_str());
}

}  // namespace tarv

namespace tarv {

const std::string& reconfig_last_printed() {
    return printed();
}

}  // namespace tarv
