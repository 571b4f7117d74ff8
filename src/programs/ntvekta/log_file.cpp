/*
 * Sends standard output and standard error to one log file, and removes that file at the end if
 * nothing was written to it. choose_log_file has to come before close_stdinouterr, which does
 * nothing while the path is empty. The outcome is kept in `redirection`, which allows one attempt
 * and tells remove_empty_log_file whether there is a file to look at.
 */
#include "programs/ntvekta/log_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "env/streams/standard_streams.h"
#include "platform/descriptor.h"
#include "platform/process.h"
#include "platform/system.h"
#include "util/strings.h"
#include "vm/trace_lines.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

enum class Redirection { kNotYet, kDone, kFailed };

Redirection redirection = Redirection::kNotYet;
std::optional<platform::Descriptor> starters_errors;  // the standard error that the log file replaced
bool log_file_unasked = false;                        // no option named it

/// Not a device, and not a link such as /dev/stdout.
bool is_plain_file(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

/// Both streams append, so that they overwrite neither each other nor what a program writes to /dev/stdout.
bool redirect_to(const std::string& path) {
    std::error_code error;
    // Old contents are cut off here because the "a" below would keep them. A path that does not
    // exist yet is no plain file, so it is skipped and left to the open. A failed cut makes the
    // whole redirection fail.
    if (!(trace_output().flags & kAppendLog) && is_plain_file(path)) fs::resize_file(path, 0, error);
    return !error && reopen_std_descriptor(platform::kStandardError, path, "a") == 0 &&
           platform::redirect(platform::kStandardOutput, platform::kStandardError);
}

}  // namespace

void choose_log_file() {
    TraceOutput& output = trace_output();
    output.log_file_in_use = true;
    if (!output.log_file.empty()) return;
    const std::optional<std::string> chosen = al_getenv_nonempty("QRV_TRACE_DIR");
    // The directory comes from QRV_TRACE_DIR, then the temporary directory, then the current one.
    // The process id keeps runtimes that share a directory apart, as in "./vekta.4711".
    const std::string directory = chosen ? *chosen : al_get_qrv_tmp().value_or(".");
    output.log_file = formatted("%s/vekta.%d", directory.c_str(), platform::process_id());
    log_file_unasked = true;
}

void close_stdinouterr() {
    const std::string& path = trace_output().log_file;
    if (redirection != Redirection::kNotYet || path.empty()) return;
    // Must precede the redirection, which replaces this descriptor. If the copy fails,
    // tell_starter stays silent.
    if (platform::Result<platform::Descriptor> kept = platform::duplicate(platform::kStandardError)) {
        starters_errors = std::move(*kept);
    }
    redirection = redirect_to(path) ? Redirection::kDone : Redirection::kFailed;
    if (redirection == Redirection::kFailed) {
        std::fprintf(stderr, "Cannot open log file '%s': %s\n", path.c_str(), std::strerror(errno));
    }
    // Without a buffer, text on standard output reaches the file in order with that on standard
    // error.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void remove_empty_log_file() {
    if (redirection != Redirection::kDone || (trace_output().flags & kKeepLog)) return;
    const std::string& path = trace_output().log_file;
    std::error_code error;
    // If the size cannot be read, is_empty returns false and the file stays.
    if (is_plain_file(path) && fs::is_empty(path, error)) fs::remove(path, error);
}

// Writes only if the runtime chose the path itself. The line goes out as it is, so the caller
// supplies the line end, and a failed write is ignored.
void tell_starter(const std::string& line) {
    if (starters_errors && log_file_unasked) (void)platform::write_all(starters_errors->number(), line);
}

}  // namespace tarv
