#include "compiler/driver/output_files.h"

#include <cerrno>

#include "env/file_names.h"
#include "env/file_operations.h"
#include "env/paths.h"
#include "platform/file.h"

namespace tarv::compiler {
namespace {

bool write_stream(const std::string& path, std::string_view contents) {
    StreamPtr stream = sopen("{nolog}" + path, "w");
    return stream && sputs(contents, *stream) >= 0 && sclose(stream) == 0;
}

bool replace_remote(const std::string& path, std::string_view contents) {
    const std::string draft = path + ".new";
    if (write_stream(draft, contents) && stream_move_file(draft, path) >= 0) return true;
    const int reason = errno;
    stream_remove(draft);
    errno = reason;
    return false;
}

/// False with errno set.
bool replace(const std::string& path, std::string_view contents) {
    if (is_remote_name(path)) return replace_remote(path, contents);
    if (const auto old = platform::link_status(path)) {
        // A device or a link is written through, and a file that is write-protected is not replaced.
        if (!old->is_regular()) return write_stream(path, contents);
        if (stream_access(path, platform::kMayWrite) != 0) return false;
    }
    const platform::Status replaced = platform::replace_file(path, contents);
    if (!replaced) errno = replaced.error().number;
    return static_cast<bool>(replaced);
}

bool replace_candidate(const std::string& name, std::string_view contents) {
    PathContext candidates("sopen", "{nolog}" + name);
    while (const auto path = candidates.next()) {
        if (replace(*path, contents)) return true;
    }
    return false;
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
    if (!replace_candidate(name, text)) fail(name, name, diagnostics);
}

}  // namespace tarv::compiler
