#include "programs/gorvand/command_log.h"

#include <algorithm>
#include <cstdarg>

#include "programs/gorvand/command_file.h"

namespace tarv {

void CommandLog::print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file_.get(), format, arguments);
    va_end(arguments);
}

void CommandLog::cmdfile_file_positions() {
    flush();
    print("\nFile positions: ");
    std::fputs("  Error  ", stderr);
    for (const char* name : {"err.comm", "sql.log"}) {
        const std::optional<int> lines = cmdfile_count_lines(name);
        if (!lines) continue;
        print("%s(#%d) ", name, *lines);
        std::fprintf(stderr, "%s(#%d) ", name, *lines);
    }
}

}  // namespace tarv
