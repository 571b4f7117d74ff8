#include "env/files/local_files.h"

#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/system/errno_results.h"
#include "platform/file.h"
#include "platform/process.h"

namespace tarv {

using platform::Error;
using platform::FileStatus;
using platform::Status;

namespace {

bool names_drive_list(std::string_view path) {
    return al_to_slashes(path) == "//.";
}

Status copy_contents(int source, int target) {
    std::vector<char> block(65536);
    for (;;) {
        const auto count = platform::read_some(source, block);
        if (!count) return count.error();
        if (*count == 0) return {};
        if (const Status written = platform::write_all(target, {block.data(), *count}); !written) return written;
    }
}

/// Leaves no partial copy behind.
Status copy_to(const std::string& source, const std::string& target, uint32_t permissions, bool durable) {
    const auto input = platform::open_file(source);
    if (!input) return input.error();
    auto output =
        platform::open_file(target, {.access = platform::Access::kWrite, .create = true, .permissions = permissions});
    if (!output) return output.error();

    const auto from = platform::file_status(input->number());
    const auto to = platform::file_status(output->number());
    if (!from || !to) return from ? to.error() : from.error();
    if (from->is_same_file(*to)) return Error{EINVAL};

    Status copied = to->is_regular() ? platform::truncate_file(output->number(), 0) : Status();
    if (copied) copied = copy_contents(input->number(), output->number());
    if (copied && durable) copied = platform::sync_file(output->number());
    if (copied) copied = output->close();
    if (!copied && to->is_regular()) std::ignore = platform::remove_file(target);
    return copied;
}

Status move_between_file_systems(const std::string& source, const std::string& target) {
    const auto status = platform::file_status(source);
    if (!status) return status.error();
    const std::string draft = target + ".new" + std::to_string(platform::process_id());
    if (const Status copied = copy_to(source, draft, status->mode & ~FileStatus::kTypeMask, true); !copied)
        return copied;
    if (const Status renamed = platform::rename_file(draft, target); !renamed) {
        std::ignore = platform::remove_file(draft);
        return renamed;
    }
    return platform::remove_file(source);
}

std::string joined_path(const std::string& directory, const std::string& name) {
    return !directory.empty() && is_path_separator(directory.back()) ? directory + name : directory + '/' + name;
}

DirectoryEntry file_entry_info(const std::string& directory, const std::string& name) {
    const std::string path = joined_path(directory, name);
    const FileStatus status = platform::file_status(path).value_or({});
    if (status.is_directory()) return {name, kEntryDirectory, kEntryReadable | kEntryWritable, 0};

    constexpr uint32_t kWriteBits = 0222;
    constexpr uint32_t kExecuteBits = 0111;
    const int permissions = kEntryReadable | (status.mode & kWriteBits ? kEntryWritable : 0) |
                            (status.mode & kExecuteBits ? kEntryExecutable : 0);
    return {name, kEntryFile, permissions, status.size};
}

bool matches(const DirectoryEntry& entry, int mask) {
    return mask == 0 || entry.type & mask;
}

bool add_tree(const std::string& path, int depth, int mask, std::vector<DirectoryEntry>& tree) {
    auto entries = find_files(path);
    if (!entries) return false;
    for (DirectoryEntry& entry : *entries) {
        if (!names_drive_list(path)) entry.name = joined_path(path, entry.name);
        if (matches(entry, mask)) tree.push_back(entry);
        // A directory that cannot be read is listed without its contents.
        if (depth > 1 && platform::link_status(entry.name).value_or({}).is_directory())
            add_tree(entry.name, depth - 1, mask, tree);
    }
    return true;
}

/// When the target already names the file that the source leads to, a rename would change nothing, or would put a
/// link to the file in place of its last name. A second hard link only has to go; anything else is refused.
std::optional<int> target_names_source(const std::string& source, const std::string& target) {
    const auto followed = platform::file_status(source);
    const auto existing = platform::link_status(target);
    if (!followed || !existing || !followed->is_same_file(*existing)) return std::nullopt;
    const auto entry = platform::link_status(source);
    const bool same_entry = entry && entry->is_same_file(*existing);
    if (same_entry && existing->links > 1) return zero_or_fail(platform::remove_file(source));
    if (same_entry || existing->links <= 1) return fail_with(EINVAL);
    return std::nullopt;
}

DriveType drive_type(platform::VolumeKind kind) {
    switch (kind) {
        case platform::VolumeKind::kRemote: return DriveType::kRemote;
        case platform::VolumeKind::kOptical: return DriveType::kCdRom;
        case platform::VolumeKind::kMemory: return DriveType::kRamDisk;
        case platform::VolumeKind::kFixed: break;
    }
    return DriveType::kFixed;
}

}  // namespace

int al_access(const std::string& path, int mode) {
    return HAL_access_ex(path, mode, AccessCheck::kByPermissions);
}

int HAL_access_ex(const std::string& path, int mode, AccessCheck check) {
    static_assert(kAccessRead == platform::kMayRead && kAccessWrite == platform::kMayWrite);
    if (check != AccessCheck::kByOpening && check != AccessCheck::kByPermissions) {
        log_mesg("HAL_access_ex", 0, "No valid HAL compat flag specified.");
        return fail_with(EINVAL);
    }
    const auto rights = check == AccessCheck::kByOpening ? platform::Rights::kEffective : platform::Rights::kReal;
    return zero_or_fail(platform::check_access(path, mode & kAccessReadWrite, rights));
}

std::optional<FileStatus> al_stat(const std::string& path) {
    return value_or_fail(platform::file_status(path));
}

std::optional<FileStatus> al_fstat(int descriptor) {
    return value_or_fail(platform::file_status(descriptor));
}

bool is_directory(const std::string& path) {
    const auto status = al_stat(path);
    return status && status->is_directory();
}

int al_chmod(const std::string& path, uint32_t mode) {
    return zero_or_fail(platform::set_permissions(path, mode));
}

int al_utime(const std::string& path, int64_t accessed, int64_t modified) {
    return zero_or_fail(platform::set_file_times(path, accessed, modified));
}

int al_remove(const std::string& path) {
    return zero_or_fail(platform::remove_file(path));
}

int al_mkdir(const std::string& path) {
    return zero_or_fail(platform::make_directory(path));
}

int al_rmdir(const std::string& path) {
    return zero_or_fail(platform::remove_directory(path));
}

int rename_file(const std::string& source, const std::string& target) {
    if (al_access(source, kAccessWrite) < 0) return -1;
    if (source == target) return fail_with(EINVAL);
    if (const auto named = target_names_source(source, target)) return *named;
    const Status renamed = platform::rename_file(source, target);
    return zero_or_fail(renamed.error().number == EXDEV ? move_between_file_systems(source, target) : renamed);
}

int copy_file(const std::string& source, const std::string& target) {
    return zero_or_fail(copy_to(source, target, platform::kFilePermissions, false));
}

std::optional<std::vector<DirectoryEntry>> find_files(const std::string& path, int mask) {
    if (names_drive_list(path)) return std::vector{file_entry_info("", "/")};
    const auto names = value_or_fail(platform::list_directory(path));
    if (!names) return std::nullopt;

    std::vector<DirectoryEntry> entries;
    for (const std::string& name : *names) {
        if (DirectoryEntry entry = file_entry_info(path, name); matches(entry, mask))
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::vector<DirectoryEntry>> find_files_recursive(const std::string& path, int depth, int mask) {
    if (depth < 1) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::vector<DirectoryEntry> tree;
    if (!add_tree(path, depth, mask, tree)) return std::nullopt;
    return tree;
}

std::optional<VolumeInfo> volume_info(const std::string& path) {
    const auto volume = value_or_fail(platform::volume_of(path));
    if (!volume) return std::nullopt;
    return VolumeInfo{drive_type(volume->kind), volume->mount_point, volume->serial};
}

}  // namespace tarv
