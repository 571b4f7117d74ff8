#include "compiler/driver/output_files.h"

#include <cerrno>

#include "env/files/file_names.h"
#include "env/files/file_operations.h"
#include "env/files/paths.h"
#include "env/remote/remote_files.h"
#include "env/system/errno_results.h"
#include "platform/file.h"
#include "platform/process.h"

namespace tarv::compiler {
namespace {

constexpr uint32_t kPermissionBits = 0777;

bool write_stream(const std::string& path, std::string_view contents) {
    StreamPtr stream = sopen("{nolog}" + path, "w");
    return stream && sputs(contents, *stream) >= 0 && sclose(stream) == 0;
}

/// Not synced to disk: that would take longer than most compilations, and the file can be made again.
bool write_and_rename(const std::string& path, std::string_view contents, const std::optional<FileStatus>& old) {
    const std::string draft = formatted("%s.new%d", path.c_str(), platform::process_id());
    if (write_stream(draft, contents) && (!old || stream_chmod(draft, old->mode & kPermissionBits) == 0) &&
        stream_move_file(draft, path) >= 0) {
        return true;
    }
    const KeptErrno reason;
    stream_remove(draft);
    return false;
}

/// The file that a symbolic link leads to: renaming onto the link itself would leave that file as it was.
std::string behind_links(const std::string& path) {
    if (is_remote_name(path)) return path;
    const auto target = platform::canonical_path(path);
    return target ? *target : path;
}

/// False with errno set. A device is written as it is, and a file that is write-protected stays.
bool replace(const std::string& path, std::string_view contents) {
    const std::optional<FileStatus> old = stream_stat(path);
    if (!old) return write_and_rename(path, contents, old);
    if (!old->is_regular()) return write_stream(path, contents);
    return stream_access(path, kAccessWrite) == 0 && write_and_rename(behind_links(path), contents, old);
}

bool replace_candidate(const std::string& name, std::string_view contents) {
    PathContext candidates("sopen", "{nolog}" + name);
    while (const auto path = candidates.next()) {
        if (replace(*path, contents)) return true;
    }
    return false;
}

/// A machine that cannot be reached fails the name at once: every further try would log on again and say why not.
bool unreachable(const std::string& path) {
    return is_remote_name(path) && host_node(path) == nullptr;
}

[[noreturn]] void fail(const std::string& name, const std::string& path, Diagnostics& diagnostics) {
    const bool was_opened = errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO;
    diagnostics.system_error(was_opened ? "sflush" : name);
    if (was_opened) diagnostics.compile_fatal("Write error");
    diagnostics.compile_fatal("Can't open output file '%s'.\n", path.c_str());
}

}  // namespace

void write_object(const std::string& name, std::string_view image, Diagnostics& diagnostics) {
    const std::string component = is_remote_name(name) ? name : "F_OBJ:" + name;
    const std::optional<std::string> first = PathContext("fil_pathname", component).next();
    if (!first) errno = ENOENT;
    if (!first) fail(name, name, diagnostics);
    if (unreachable(*first)) fail(name, *first, diagnostics);
    if (replace_candidate(component, image)) return;

    const int reason = errno;
    const std::string directory = al_dirname(*first);
    if (reason != EACCES && al_make_dirs(directory) == 1) {
        diagnostics.note("Directory '" + directory + "' Created");
        if (replace(*first, image)) return;
    } else {
        errno = reason;
    }
    fail(name, *first, diagnostics);
}

void write_text_file(const std::string& name, std::string_view text, Diagnostics& diagnostics) {
    errno = ENOENT;
    // "-f" with nothing after it leaves the name empty, which names no file.
    if (name.empty() || unreachable(name) || !replace_candidate(name, text)) fail(name, name, diagnostics);
}

}  // namespace tarv::compiler
