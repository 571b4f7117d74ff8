/*
 * Writes one line for each finished stretch of work, with its elapsed and processor times and its
 * depth. chkpnt_get_times hands out a record that the caller keeps and gives back to chkpnt_write.
 * The settings are read on first use, and the file, the depth and the state are shared by the
 * whole process.
 */
#include "env/log/checkpoints.h"

#include <utility>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "env/time/time_zone.h"
#include "platform/file.h"
#include "platform/process.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

struct CheckpointLog {
    platform::Descriptor file;
    int level = 0;

    // Synced line by line, so that what was written is still there after a crash. A failed write
    // is passed over silently.
    void append(std::string_view line) {
        if (platform::write_all(file.number(), line)) (void)platform::sync_file(file.number());
    }
};

/// Read again for another environment: its settings and its log directory are its own.
CheckpointLog& log_state() {
    static CheckpointLog& state = *[] {
        auto* made = new CheckpointLog;
        on_forget_process_state([made] {
            *made = CheckpointLog();
            chkpnt_detail::state = -1;
        });
        return made;
    }();
    return state;
}

void open_log() {
    const std::string path =
        al_getenv_nonempty("CHKPNT_FILE")
            .value_or(formatted("%s/log/chkpnt%d.log", get_qrv_dir().c_str(), platform::process_id()));
    auto file = platform::open_file(path, {.access = platform::Access::kWrite, .create = true, .append = true});
    if (!file) {
        log_mesg("Chkpnt", kLogWarning, "Failed to open file '%s'", path.c_str());
        return;
    }
    log_state().file = std::move(*file);
    // Must come before the first chkpnt_write, which would otherwise find the log off and drop the
    // "Start" line.
    chkpnt_detail::state = 1;
    log_state().append(
        "DATE  :TIME .msec:LVL:deltaTim:deltaUsr:deltaSys:totalUsr:totalSys:tag                 :message\n");
    chkpnt_write(chkpnt_get_times(), "Start", "progname=%s, pid=%d", al_get_program_name().c_str(),
                 platform::process_id());
}

}  // namespace

int8_t chkpnt_detail::state = -1;

bool chkpnt_detail::read_settings() {
    log_state();  // enters the forgetting of the state before it is set
    // Set before the log is opened, so that it stays 0 if that fails and a nested chkpnt_init does
    // not read the settings again.
    state = 0;
    if (al_getenv("CHKPNT").value_or("").starts_with('1')) open_log();
    return state == 1;
}

chkpnt_record chkpnt_get_times() {
    if (!chkpnt_init()) return {};
    return {al_stamp(), al_times(), log_state().level++};
}

void chkpnt_write(const chkpnt_record& start, const char* tag, const char* format, ...) {
    if (!chkpnt_init()) return;
    const chkpnt_record now = chkpnt_get_times();
    // Undoes the step of `start` and the one just taken for `now`. An outer stretch gets level 0
    // and an inner one level 1; writing the inner one sets the level back to 1, and the outer one
    // to 0.
    log_state().level = start.level;

    std::string message;
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        message = trim_right(vformatted(format, arguments), "\n");
        va_end(arguments);
    }

    // The difference of the nanoseconds may be negative: from 1.9 to 2.1 seconds is 1 - 0.8 = 0.2.
    const double elapsed = static_cast<double>(now.time.seconds - start.time.seconds) +
                           (now.time.nanoseconds - start.time.nanoseconds) / 1e9;
    log_state().append(formatted("%s.%03d:%03d:%08.3f:%08.3f:%08.3f:%08.3f:%08.3f:%s:%s\n",
                                 format_time("%y%m%d:%H%M%S", tz_localtime(now.time.seconds)).c_str(),
                                 now.time.nanoseconds / 1'000'000, start.level + 1, elapsed,
                                 (now.used.user - start.used.user) / 1e3, (now.used.system - start.used.system) / 1e3,
                                 now.used.user / 1e3, now.used.system / 1e3, tag, message.c_str()));
}

}  // namespace tarv
