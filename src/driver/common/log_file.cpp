#include "driver/common/log_file.h"

#include <cerrno>

#include "env/time/dates.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::driver {

bool LogFile::open(const std::string& path) {
    platform::Result<platform::Descriptor> file =
        platform::open_file(path, {.access = platform::Access::kWrite, .create = true, .append = true});
    if (!file) {
        errno = file.error().number;
        return false;
    }
    file_ = std::move(*file);
    return true;
}

void LogFile::write(std::string_view text) const {
    (void)platform::write_all(file_.number(), text);
}

std::string log_time_text() {
    const std::tm now = al_getdate();
    return formatted("%04d-%02d-%02d[%02d:%02d:%02d]", now.tm_year + 1900, now.tm_mon, now.tm_mday, now.tm_hour,
                     now.tm_min, now.tm_sec);
}

}  // namespace tarv::driver
