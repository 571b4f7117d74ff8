#include "vm/keyword_messages.h"

#include <cstdio>

#include "env/log/log.h"
#include "env/log/log_conversion.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxText = 255;

}  // namespace

void ds_keyword_message(ReportOrigin origin, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string message = vformatted(format, arguments).substr(0, kMaxText);
    va_end(arguments);

    log_mesg({origin.keyword ? origin.keyword : "DS_NOKEYWORD", origin.source, origin.line}, 0, "%s", message.c_str());
    const std::string report =
        formatted("** Error in function %s\n\tkeyword : %s\n\tfile    : %s\n\tline    : %d\n\tmessage : %s",
                  origin.function, origin.keyword ? origin.keyword : "", origin.source, origin.line, message.c_str());
    std::fputs(log_convert_text(report).c_str(), stderr);
}

void ds_trace_line(const char* name, const char* format, ...) {
    static int counter = 0;
    va_list arguments;
    va_start(arguments, format);
    const std::string line = formatted("(%4d)%s:\t", counter++, name) + vformatted(format, arguments);
    va_end(arguments);
    std::fputs(line.substr(0, kMaxText).c_str(), stderr);
}

}  // namespace tarv
