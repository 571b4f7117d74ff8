#include "env/files/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "env/files/directories.h"
#include "env/files/file_operations.h"
#include "env/log/log.h"
#include "env/users/user_record.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr uint32_t kNameCount = 100'000'000;

// Where every new file is refused, trying all names would take minutes.
constexpr int kMaxRefusals = 100;

uint32_t first_counter(int number) {
    const auto terminal = static_cast<uint32_t>(std::atoi(user_record().terminal.c_str()));
    const uint32_t seed =
        static_cast<uint32_t>(platform::process_id()) << 16 | (number & 0xfff) << 4 | (terminal & 0xf);
    return seed > INT32_MAX ? -seed : seed;
}

bool create_new_file(const std::string& name) {
    const QuietLog quiet;
    StreamPtr file = sopen(name, "x");
    return file && sclose(file) == 0;
}

}  // namespace

std::optional<std::string> creat_tmp_file(std::optional<std::string_view> directory, std::string_view prefix,
                                          int number) {
    static std::atomic<uint32_t> counter = first_counter(number);

    std::string start = directory ? std::string(*directory) : al_get_qrv_tmp().value_or("");
    if (!start.empty()) {
        if (stream_access(start, kAccessReadWrite) < 0) {
            log_mesg("creat_tmp_file", 0, "Cannot create tmp file: Cannot access/write in: %s", start.c_str());
            return std::nullopt;
        }
        start += '/';
    }
    start += prefix.substr(0, 3);

    std::string name;
    int refusals = 0;
    for (uint32_t attempt = 0; attempt < kNameCount; ++attempt) {
        name = start + formatted("%09u", counter++ % kNameCount);
        if (create_new_file(name)) return name;
        if (errno != EEXIST && (errno != EACCES || ++refusals == kMaxRefusals)) break;
    }
    log_mesg("creat_tmp_file", 0, "Cannot create tmp file: %s (%d)", name.c_str(), errno);
    return std::nullopt;
}

}  // namespace tarv
