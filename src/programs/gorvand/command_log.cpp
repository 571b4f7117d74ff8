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
        const std::optional<std::string> text = cmdfile_read_file(name);
        if (!text) continue;
        const auto lines = static_cast<int>(std::ranges::count(*text, '\n'));
        print("%s(#%d) ", name, lines);
        std::fprintf(stderr, "%s(#%d) ", name, lines);
    }
}

}  // namespace tarv
