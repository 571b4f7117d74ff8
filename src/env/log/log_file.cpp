/*
 * Appends prefixed lines to a log file that several processes share, and guards it with a lock
 * that may be taken repeatedly.
 */
#include "env/log/log_file.h"

#include <cstdlib>

#include "env/files/file_locks.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "env/users/user_record.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {

bool LogFile::open(const std::string& path) {
    // Whoever starts the program next must be able to write to it too.
    const uint32_t mask = platform::set_file_creation_mask(0);
    auto file = platform::open_file(path, {.access = platform::Access::kWrite, .create = true, .append = true});
    platform::set_file_creation_mask(mask);
    file_ = file ? std::move(*file) : platform::Descriptor();
    return is_open();
}

void LogFile::lock() {
    // Only the outermost message takes the lock: a log_mesg inside an open log_mesg_start goes
    // from 1 to 2 here, and back to 1 in unlock.
    if (locks_++ == 0) lock_handling(true, file_.number(), true);
}

void LogFile::unlock() {
    if (--locks_ > 0) return;
    lock_handling(false, file_.number(), true);
    std::ignore = platform::sync_file(file_.number());
}

void LogFile::log_write_text(std::string_view text, char kind) {
    if (text.empty()) return;
    const std::string prefix = log_line_prefix(kind);
    std::string lines;
    while (!text.empty()) {
        // Remembered between calls, so a line written in pieces gets one prefix.
        if (at_line_start_) lines += prefix;
        // "ab\ncd" gives "ab\n" and then "cd".
        const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size() - 1) + 1);
        lines += line;
        text.remove_prefix(line.size());
        at_line_start_ = line.ends_with('\n');
    }
    std::ignore = platform::write_all(file_.number(), lines);
}

std::string log_line_prefix(char kind) {
    // Positive means west of UTC: a timezone of -19800 seconds gives -330 minutes, shown as
    // UTC-05:30.
    const int32_t minutes_west = tz_set().timezone / 60;
    return formatted("%s(UTC%+03d:%02d)]:%c:%s: ", format_time("%Y-%m-%d[%H:%M:%S", tz_localtime(al_time())).c_str(),
                     minutes_west / 60, std::abs(minutes_west % 60), kind, user_record().name.c_str());
}

}  // namespace tarv
