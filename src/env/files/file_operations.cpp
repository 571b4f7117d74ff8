#include "env/files/file_operations.h"

#include <array>
#include <type_traits>
#include <utility>

#include "env/files/file_names.h"
#include "env/files/name_search.h"
#include "env/files/paths.h"
#include "env/log/diagnostics.h"
#include "env/remote/remote_files.h"
#include "env/system/errno_results.h"

namespace tarv {

namespace {

constexpr int kMaxListingDepth = 256;

template <class Result>
Result failure() {
    if constexpr (std::is_same_v<Result, int>) {
        return -1;
    } else {
        return {};
    }
}

std::optional<std::string> local_path(std::string_view name) {
    auto path = al_expand_path_vars(name);
    if (!path) errno = EINVAL;
    return path;
}

/// Does `local` with the expanded path, or `remote` with the name's host and the path there.
template <class Local, class Remote>
auto on_file(std::string_view name, Local local, Remote remote) {
    using Result = decltype(local(std::string()));
    const auto path = is_remote_name(name) ? std::string(name) : local_path(name);
    if (!path) return failure<Result>();
    if (!is_remote_name(*path)) return local(*path);
    RemoteHost* host = host_explode_node(*path);
    return host ? remote(*host, remote_path(*path)) : failure<Result>();
}

int one_on_success(int result) {
    return result == 0 ? 1 : -1;
}

class LocalListing final : public stream_dir {
public:
    static StreamDirPtr of(std::optional<std::vector<DirectoryEntry>> entries) {
        return entries ? std::make_unique<LocalListing>(std::move(*entries)) : nullptr;
    }

    explicit LocalListing(std::vector<DirectoryEntry> entries) : entries_(std::move(entries)) {}

    const DirectoryEntry* next(int mask) override {
        while (position_ < entries_.size()) {
            if (const DirectoryEntry& entry = entries_[position_++]; entry.type & mask) return &entry;
        }
        return nullptr;
    }
    int rewind() override {
        position_ = 0;
        return 0;
    }
    int close() override { return 0; }

private:
    std::vector<DirectoryEntry> entries_;
    size_t position_ = 0;
};

int copy_locally(std::string_view source, std::string_view target, bool move) {
    const auto from = local_path(source);
    const auto to = local_path(target);
    if (!from || !to) return -1;
    if (move) return rename_file(*from, *to);
    if (*from != *to) return copy_file(*from, *to);
    errno = EPERM;
    return 0;
}

int copy_data(al_stream& source, al_stream& target) {
    std::array<char, kStreamBufferSize> block;
    while (!source.at_end()) {
        const int64_t count = sread(block.data(), block.size(), source);
        if (source.failed()) return kCopyReadFailed;
        if (swrite(block.data(), count, target) < 0) return kCopyWriteFailed;
    }
    return 0;
}

int copy_through_streams(std::string_view source, std::string_view target, bool move) {
    StreamPtr input = sopen(source, "r");
    StreamPtr output = input ? sopen(target, "w") : nullptr;
    if (!output) return -1;

    int result = copy_data(*input, *output);
    input.reset();
    if (sclose(output) < 0 && result == 0) result = kCopyWriteFailed;
    if (result == 0 && move && stream_remove(source) < 0) result = kCopySourceNotRemoved;
    if (result != 0) {
        const KeptErrno kept;
        stream_remove(target);
    }
    return result;
}

}  // namespace

std::optional<FileStatus> stream_stat(std::string_view name) {
    // A name that ends in a separator is of what it ends; the root stays itself.
    const auto local = [](const std::string& path) {
        const bool separated = path.size() > 1 && (path.back() == '/' || path.back() == '\\');
        return al_stat(separated ? path.substr(0, path.size() - 1) : path);
    };
    return on_file(name, local, [](RemoteHost& host, auto path) { return host.status(path); });
}

std::optional<FileStatus> stream_stat_with_explode(std::string_view name) {
    const auto plain = without_logon(name, "stream_stat_with_explode");
    if (!plain) return std::nullopt;

    const std::string logon(name.substr(0, name.size() - plain->size()));
    std::optional<FileStatus> status;
    search_candidates("stream_stat_with_explode", *plain, [&](const std::string& candidate) {
        status = stream_stat(is_remote_name(candidate) ? logon + candidate : candidate);
        al_trace_printf(kTraceFiles, "stream_stat(%s), ret %d errno %d\n", candidate.c_str(), status ? 0 : -1, errno);
        if (status) al_trace_printf(kTraceOpenedFiles, "stream_stat   %s\n", candidate.c_str());
        return status.has_value();
    });
    al_trace_printf(kTraceFiles, "stream_stat_with_explode(%s) 0x%x\n", sopen_last_name().c_str(), status ? 0 : -1);
    return status;
}

int stream_access(std::string_view name, int mode) {
    return on_file(
        name, [&](const std::string& path) { return HAL_access_ex(path, mode, AccessCheck::kByOpening); },
        [&](RemoteHost& host, auto path) { return host.access(path, mode); });
}

int stream_chmod(std::string_view name, uint32_t mode) {
    return on_file(
        name, [&](const std::string& path) { return al_chmod(path, mode); },
        [&](RemoteHost& host, auto path) { return host.change_mode(path, mode); });
}

int stream_chown(std::string_view name, std::string_view owner, std::string_view group) {
    return on_file(
        name, [](const std::string&) { return 0; },
        [&](RemoteHost& host, auto path) { return host.change_owner(path, owner, group); });
}

int stream_remove(std::string_view name) {
    return on_file(name, al_remove, [](RemoteHost& host, auto path) { return host.remove(path); });
}

int stream_unlink(std::string_view name) {
    return one_on_success(stream_remove(name));
}

int stream_rmdir(std::string_view name) {
    return one_on_success(
        on_file(name, al_rmdir, [](RemoteHost& host, auto path) { return host.remove_directory(path); }));
}

int stream_mkdirs(std::string_view name) {
    const auto path = is_remote_name(name) ? std::string(name) : local_path(name);
    return path ? al_make_dirs(*path) : -1;
}

int stream_copy(std::string_view source, std::string_view target, bool move) {
    if (!is_remote_name(source) && !is_remote_name(target)) return copy_locally(source, target, move);
    if (!is_remote_name(source) || !is_remote_name(target)) return copy_through_streams(source, target, move);

    RemoteHost* from = host_explode_node(source);
    RemoteHost* to = from ? host_explode_node(target) : nullptr;
    if (!to) return -1;
    if (from != to) return copy_through_streams(source, target, move);
    return from->copy(remote_path(source), remote_path(target), move) == 0 ? 0 : kCopyWriteFailed;
}

std::optional<VolumeInfo> stream_dirinfo(std::string_view name) {
    return on_file(name, volume_info, [](RemoteHost& host, auto path) { return host.volume(path); });
}

StreamDirPtr stream_listdir(std::string_view name) {
    return on_file(
        name, [](const std::string& path) { return LocalListing::of(find_files(path)); },
        [](RemoteHost& host, auto path) { return host.list(path, std::nullopt); });
}

StreamDirPtr stream_listdir_recursive(std::string_view name, int depth) {
    if (depth < 0 || depth > kMaxListingDepth) {
        errno = EINVAL;
        return nullptr;
    }
    if (depth == 0) depth = kMaxListingDepth;
    return on_file(
        name, [&](const std::string& path) { return LocalListing::of(find_files_recursive(path, depth)); },
        [&](RemoteHost& host, auto path) { return host.list(path, depth); });
}

const DirectoryEntry* stream_readdir(stream_dir& dir, int mask) {
    return dir.next(mask == 0 ? kEntryAny : mask & kEntryAny);
}

int stream_closedir(StreamDirPtr& dir) {
    return dir ? std::exchange(dir, nullptr)->close() : fail_with(EBADF);
}

}  // namespace tarv
