#include "driver/admin/environment_files.h"

#include <cerrno>
#include <random>
#include <vector>

#include "driver/admin/installation.h"
#include "driver/common/info_files.h"
#include "env/files/file_names.h"
#include "env/files/file_operations.h"
#include "env/files/local_files.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/streams/stream.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::dbadm {
namespace {

constexpr uint32_t kAccountFileMode = 0640;

struct ResourceSlot {
    std::string name;  // empty for a free slot
    std::string value;
};

struct Resources {
    bool started = false;
    std::vector<ResourceSlot> slots = std::vector<ResourceSlot>(kResourceSlots);
};

Resources& resources() {
    static Resources table;
    return table;
}

/// The table starts empty in every run; its first use also names the log after the driver.
Resources& started_resources() {
    Resources& table = resources();
    if (table.started) return table;
    table.started = true;
    log_start_tool("morv_driver", kLogFile);
    al_display_alloc_symbols();
    return table;
}

ResourceSlot* find_slot(std::string_view name) {
    for (ResourceSlot& slot : resources().slots) {
        if (!slot.name.empty() && slot.name == name) return &slot;
    }
    return nullptr;
}

std::string environment_directory() {
    return dbadm_attribute(dbadm_run().root, "QRV").value_or("");
}

std::string lib_path(std::string_view directory, std::string_view file) {
    std::string path = environment_directory();
    path.append("/lib/").append(directory).append("/").append(file);
    return path;
}

/// Writes `line` to the file and closes it; a nonzero `permissions` is given to the file before the line is written.
int write_line(std::string_view directory, std::string_view file, std::string_view mode, std::string_view line,
               uint32_t permissions = 0) {
    if (dbadmLibDirEnsure(directory) != 0) return -1;
    const std::string path = lib_path(directory, file);
    StreamPtr stream = sopen(path, mode);
    if (!stream) return -1;
    if (permissions != 0 && stream_chmod(path, permissions) != 0) {
        sclose(stream);
        return -1;
    }
    const bool written = swrite(line.data(), line.size(), *stream) == static_cast<int64_t>(line.size());
    return sclose(stream) == 0 && written ? 0 : -1;
}

/// Account files hold enciphered passwords, which are for the environment's accounts alone.
int write_account_line(std::string_view directory, std::string_view file, std::string_view mode,
                       std::string_view line) {
    return write_line(directory, file, mode, line, kAccountFileMode);
}

/// The new text of a file goes first into a file beside it that this run made: under a name that nobody else can
/// have taken, never opened through a link, so that nothing planted there receives the text or is removed. A remote
/// folder's server makes the file as it makes any.
StreamPtr open_draft(const std::string& path, std::string& draft) {
    if (path.find('!') != std::string::npos) {
        draft = path + ".new";
        return sopen(draft, "wt+");
    }
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        draft = formatted("%s.new.%08x", path.c_str(), random());
        auto made = platform::open_file(draft, {.access = platform::Access::kReadWrite,
                                                .create = true,
                                                .exclusive = true,
                                                .no_link = true,
                                                .permissions = 0640});
        if (!made && made.error().number == EEXIST) continue;
        if (!made) {
            errno = made.error().number;
            return nullptr;
        }
        StreamPtr stream = sdopen(made->number(), "wt+");
        if (!stream) {
            const int error = errno;
            (void)platform::remove_file(draft);
            errno = error;
            return nullptr;
        }
        made->release();
        return stream;
    }
    errno = EEXIST;
    return nullptr;
}

std::string_view word() {
    return dbadm_run().word;
}

}  // namespace

int dbadmLibDirEnsure(std::string_view directory) {
    const std::string root = environment_directory();
    if (root.find('!') != std::string::npos) {
        if (stream_access(root, 0) != 0) return -1;
    } else {
        const auto expanded = al_expand_path_vars(root);
        if (!expanded) {
            errno = EINVAL;
            return -1;
        }
        const auto status = al_stat(*expanded);
        if (!status || !status->is_directory()) {
            if (status) errno = ENOTDIR;
            return -1;
        }
    }
    for (const std::string& path : {root + "/lib", root + "/lib/" + std::string(directory)}) {
        if (stream_access(path, 0) != 0) (void)stream_mkdirs(path);
    }
    return 0;
}

int dbadmGroupLineWrite(std::string_view mode, std::string_view directory, std::string_view file,
                        std::string_view group, std::string_view password) {
    return write_account_line(directory, file, mode, std::string(group) + ':' + std::string(password) + '\n');
}

int dbadmUserLineWrite(std::string_view mode, std::string_view directory, std::string_view file, std::string_view user,
                       std::string_view database_user, std::string_view password, std::string_view group) {
    return write_account_line(
        directory, file, mode,
        join(std::initializer_list<std::string_view>{user, database_user, password, group}, ":") + '\n');
}

int dbadmListLineWrite(std::string_view mode, std::string_view file, std::string_view first, std::string_view last) {
    return write_line(word(), file, mode, std::string(first) + ":*:" + std::string(last) + '\n');
}

int dbadmGroupFileCreate(std::string_view group, std::string_view password) {
    return dbadmGroupLineWrite(kReplace, word(), std::string(word()) + "_groups", group, password);
}

int dbadmGroupFileAppend(std::string_view directory, std::string_view file, std::string_view group,
                         std::string_view password) {
    return dbadmGroupLineWrite(kAppend, directory, file, group, password);
}

int dbadmUserFileCreate(std::string_view user, std::string_view database_user, std::string_view password,
                        std::string_view group) {
    return dbadmUserLineWrite(kReplace, word(), std::string(word()) + "_users", user, database_user, password, group);
}

int dbadmUserFileAppend(std::string_view directory, std::string_view file, std::string_view user,
                        std::string_view database_user, std::string_view password, std::string_view group) {
    return dbadmUserLineWrite(kAppend, directory, file, user, database_user, password, group);
}

int dbadmListFileCreate(std::string_view file, std::string_view first, std::string_view last) {
    return dbadmListLineWrite(kReplace, file, first, last);
}

int dbadmListFileAppend(std::string_view file, std::string_view first, std::string_view last) {
    return dbadmListLineWrite(kAppend, file, first, last);
}

int dbadmResourceSet(std::string_view name, std::string_view value) {
    Resources& table = started_resources();
    if (ResourceSlot* slot = find_slot(name)) {
        slot->value = value;
        return dbadmResourceFileWrite();
    }
    for (ResourceSlot& slot : table.slots) {
        if (!slot.name.empty()) continue;
        slot = {std::string(name), std::string(value)};
        return dbadmResourceFileWrite();
    }
    log_mesg("add resource", kLogFile, "Resource '%s' could not be added (no reserved entries available)",
             std::string(name).c_str());
    return -1;
}

int dbadmResourceGet(std::string_view name, std::string& value) {
    started_resources();
    const ResourceSlot* slot = find_slot(name);
    value = slot ? slot->value : "";
    return slot ? 0 : 1;
}

int dbadmResourceTake(std::string_view name, std::string& value) {
    started_resources();
    ResourceSlot* slot = find_slot(name);
    value = slot ? slot->value : "";
    if (!slot) return 1;
    *slot = {};
    return 0;
}

/// The lines of the file that the run does not set stay as they are, and those it sets keep their place: the drivers
/// rely on resources that another program wrote there. The new text replaces the file only when it is whole.
int dbadmResourceFileWrite() {
    if (dbadmLibDirEnsure("defaults") != 0) return -1;
    const std::string path = lib_path("defaults", "db_resource");
    std::string old;
    if (stream_access(path, 0) != 0) {
        if (errno != ENOENT) return -1;
    } else {
        StreamPtr reader = sopen(path, "rt");
        auto text = reader ? sread_all(*reader) : std::nullopt;
        if (!text) return -1;
        old = std::move(*text);
    }

    std::vector<bool> written(kResourceSlots);
    std::string text;
    for (const std::string_view line : split_lines(old)) {
        std::string_view rest = line;
        const std::string_view name = trim(take_field(rest, ':'));
        const ResourceSlot* slot = line.find(':') == std::string_view::npos ? nullptr : find_slot(name);
        if (!slot) {
            text.append(line).append("\n");
            continue;
        }
        const size_t index = static_cast<size_t>(slot - resources().slots.data());
        if (!written[index]) text.append(slot->name).append(":").append(slot->value).append("\n");
        written[index] = true;
    }
    for (size_t i = 0; i < kResourceSlots; ++i) {
        const ResourceSlot& slot = resources().slots[i];
        if (!slot.name.empty() && !written[i]) text.append(slot.name).append(":").append(slot.value).append("\n");
    }
    std::string sibling;
    StreamPtr stream = open_draft(path, sibling);
    if (!stream) return -1;
    const bool complete = swrite(text.data(), text.size(), *stream) == static_cast<int64_t>(text.size());
    if (sclose(stream) == 0 && complete && stream_copy(sibling, path, true) == 0) return 0;
    const int error = errno;
    (void)stream_remove(sibling);
    errno = error;
    return -1;
}

int dbadmDriverResourceWrite() {
    return write_line("defaults", "db_resource.hollin", kReplace, "rds_full:100\n");
}

int dbadmUpdateInfoFile(const std::string& path, int mode, std::string_view prefix, std::string_view line) {
    if (driver::qdb_info_check_write(path) != 0) return -1;
    const int rewritten = driver::qdb_info_open_read(path, static_cast<driver::InfoEdit>(mode), prefix, line);
    if (rewritten == 0) return driver::qdb_info_chmod(path);
    driver::qdb_info_unlink(path);
    return rewritten;
}

int dbadmStorageInfoFileWrite(const std::string& path, const std::string& second_path, std::string_view table_space,
                              std::string_view index_space) {
    const auto absent = [](const std::string& name) { return stream_access(name, 0) != 0 && errno == ENOENT; };
    if (!absent(path) || !absent(second_path)) return -1;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return -1;
    if (stream_access(path.substr(0, slash), 0) != 0) (void)stream_mkdirs(path.substr(0, slash));
    StreamPtr stream = sopen(path, "wt");
    if (!stream) return -1;
    const std::string text = "*:*:T:" + std::string(table_space) + "\n*:*:I:" + std::string(index_space) + "\n";
    const bool complete = swrite(text.data(), text.size(), *stream) == static_cast<int64_t>(text.size());
    return sclose(stream) == 0 && complete ? 0 : -1;
}

void dbadm_reset_resources() {
    resources() = {};
}

}  // namespace tarv::dbadm
