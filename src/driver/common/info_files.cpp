#include "driver/common/info_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "driver/common/errors.h"
#include "env/files/directories.h"
#include "env/files/file_operations.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// The files hold enciphered passwords.
constexpr uint32_t kInfoFileMode = 0640;

struct MaintenanceLock {
    StreamPtr file;
    std::string path;
};

MaintenanceLock& maintenance_lock() {
    static MaintenanceLock lock;
    return lock;
}

std::string below_root(const std::string& path) {
    const std::string root = get_qrv_dir();
    return path.starts_with(root) ? path : root + "/" + path;
}

std::string copy_of(const std::string& path) {
    return below_root(path) + "-";
}

int report(LogArea area, const char* action, const std::string& file, const char* ending = ".") {
    log_mesg(area, 0, "Error %d %s file '%s'%s", errno, action, file.c_str(), ending);
    return -1;
}

int remove_copy(const std::string& path) {
    const std::string copy = copy_of(path);
    if (stream_access(copy, kAccessExists) < 0 || stream_remove(copy) == 0) return 0;
    return report("Unlink", "removing", copy);
}

/// Returns whether a line was added, removed or replaced.
bool copy_lines(al_stream& from, al_stream& to, InfoEdit edit, std::string_view key, std::string_view new_line) {
    const auto put_line = [&](std::string_view line) {
        sputs(trim_right(line, "\n"), to);
        sputc('\n', to);
    };
    bool changed = edit == InfoEdit::kAppend;
    for (std::string line; sgets(line, from);) {
        if (edit == InfoEdit::kAppend || !line.starts_with(key)) {
            put_line(line);
            continue;
        }
        changed = true;
        if (edit == InfoEdit::kReplace) put_line(new_line);
    }
    if (edit == InfoEdit::kAppend) put_line(new_line);
    return changed;
}

}  // namespace

std::optional<std::string> qdb_read_info_file(const std::string& path) {
    const StreamPtr file = al_qrv_path_list(path);
    std::optional<std::string> text = file ? sread_all(*file) : std::nullopt;
    if (!text) {
        dbs_errno = E_QDM_SECURITY;
        log_mesg("Info file", 0, "Cannot read file '%s': errno %d.", path.c_str(), errno);
    }
    return text;
}

std::vector<std::string_view> info_file_entries(std::string_view text) {
    std::vector<std::string_view> lines = split_lines(text);
    std::erase_if(lines, [](std::string_view line) { return trim(line).empty() || line.front() == '#'; });
    return lines;
}

bool info_field_names(std::string_view field, std::string_view name) {
    if (!field.starts_with('{') || !field.ends_with('}')) return field == name;
    return std::ranges::any_of(split(field.substr(1, field.size() - 2), ','),
                               [&](std::string_view item) { return trim(item) == name; });
}

int qdb_info_lock(const std::string& path) {
    if (maintenance_lock().file) return 0;
    const std::string name = below_root(path);
    StreamPtr file = sopen(name, "rt+");
    if (!file) {
        log_mesg("Open error", 0, "Cannot open file '%s' : error %d.", name.c_str(), errno);
        return -1;
    }
    if (stream_lock(*file, StreamLock::kExclusiveFile) < 0) {
        if (errno == EACCES) {
            log_mesg("Lock file", 0, "File '%s' is locked by another process.\nMaintenance already in progress.",
                     name.c_str());
        } else {
            std::fprintf(stderr, "Errno %d when locking file '%s'", errno, name.c_str());
        }
        return -1;
    }
    maintenance_lock() = {std::move(file), name};
    return 0;
}

int qdb_info_unlock() {
    MaintenanceLock& lock = maintenance_lock();
    if (!lock.file || sclose(lock.file) == 0) return 0;
    log_mesg("Close error", 0, "Cannot close file '%s' : error %d.", lock.path.c_str(), errno);
    return -1;
}

int qdb_info_check_write(const std::string& path) {
    const std::string name = below_root(path);
    if (stream_access(name, kAccessWrite) < 0) {
        log_mesg("File access", 0, "File '%s' not accessible for write: error %d", name.c_str(), errno);
        return -1;
    }
    return qdb_info_lock(path) < 0 ? -1 : remove_copy(path);
}

int qdb_info_open_read(const std::string& path, InfoEdit edit, std::string_view key, std::string_view new_line) {
    const std::string name = below_root(path);
    const std::string copy = copy_of(path);
    const StreamPtr from = sopen(name, "rt");
    if (!from) return report("Open read", "opening", name, " read.");
    // The copy holds enciphered passwords: it is made new, never opened through a link another account put there.
    // The one that an edit before this one of the same update left is this run's.
    if (remove_copy(path) < 0) return -1;
    StreamPtr to = sopen(copy, "xt");
    if (!to) return report("Open write", "opening", copy, " write.");
    if (stream_chmod(copy, kInfoFileMode) < 0) return report("Chmod", "chmod", copy);

    const bool changed = copy_lines(*from, *to, edit, key, new_line);
    if (from->failed()) return report("Close", "closing", name);
    if (sclose(to) < 0) return report("Close", "closing", copy);
    return changed ? 1 : 0;
}

int qdb_info_chmod(const std::string& path) {
    const std::string copy = copy_of(path);
    if (stream_chmod(copy, kInfoFileMode) < 0) return report("Chmod", "chmod", copy);
    if (stream_move_file(copy, below_root(path)) < 0) {
        log_mesg("HAL_mv", 0, "\nError %d HAL_mv file '%s'.\n", errno, copy.c_str());
        return -1;
    }
    return qdb_info_unlock();
}

int qdb_info_unlink(const std::string& path) {
    const int removed = remove_copy(path);
    return std::min(removed, qdb_info_unlock());
}

}  // namespace tarv::driver
