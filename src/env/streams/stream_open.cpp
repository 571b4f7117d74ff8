#include <cerrno>

#include "env/files/file_names.h"
#include "env/files/name_search.h"
#include "env/log/diagnostics.h"
#include "env/remote/remote_files.h"
#include "env/streams/stream.h"
#include "env/streams/stream_mode.h"
#include "env/system/errno_results.h"
#include "platform/file.h"

namespace tarv {

namespace {

// With its head, a read or write request for a whole buffer just fills the connection's.
constexpr size_t kRemoteBufferSize = 4088;

class DescriptorTransport final : public StreamTransport {
public:
    explicit DescriptorTransport(platform::Descriptor file) : file_(std::move(file)) {}

    int64_t read(void* destination, size_t length) override {
        return number_or_fail(platform::read_some(descriptor(), {static_cast<char*>(destination), length}));
    }
    int64_t write(const void* source, size_t length) override {
        return number_or_fail(platform::write_some(descriptor(), {static_cast<const char*>(source), length}));
    }
    int64_t seek(int64_t offset, int whence) override {
        return number_or_fail(platform::seek(descriptor(), offset, whence));
    }
    int close() override { return zero_or_fail(file_.close()); }

    int descriptor() const override { return file_.number(); }
    std::optional<FileStatus> status() override { return value_or_fail(platform::file_status(descriptor())); }

    int lock(StreamLock type, int64_t offset, int64_t length) override {
        const bool shared = type == StreamLock::kShared || type == StreamLock::kSharedFile;
        return set_lock(shared ? platform::LockType::kShared : platform::LockType::kExclusive, type, offset, length);
    }
    int unlock(StreamLock type, int64_t offset, int64_t length) override {
        return set_lock(platform::LockType::kUnlock, type, offset, length);
    }

private:
    int set_lock(platform::LockType lock, StreamLock type, int64_t offset, int64_t length) {
        const bool whole_file = type == StreamLock::kSharedFile || type == StreamLock::kExclusiveFile;
        if (!whole_file && (offset < 0 || length <= 0)) return fail_with(EINVAL);
        const platform::Region region = whole_file ? platform::Region() : platform::Region{offset, length};
        return zero_or_fail(platform::lock_region(descriptor(), lock, region));
    }

    platform::Descriptor file_;
};

/// A transport, and where it stands when that is known without asking it.
struct OpenedFile {
    std::unique_ptr<StreamTransport> transport;
    int64_t position = -1;
};

OpenedFile open_local(const std::string& path, const StreamMode& mode) {
    auto file = value_or_fail(platform::open_file(path, mode_open_flags(mode.open_bits)));
    if (!file) return {};
    int64_t position = 0;
    // A file that is only appended to stands at its end from the start, so that stell tells where the output goes.
    if ((mode.open_bits & (kOpenAppend | kOpenWriteOnly)) == (kOpenAppend | kOpenWriteOnly)) {
        const KeptErrno kept;
        position = platform::seek(file->number(), 0, SEEK_END).value_or(-1);
    }
    return {std::make_unique<DescriptorTransport>(std::move(*file)), position};
}

StreamPtr make_stream(OpenedFile file, uint32_t flags, int64_t buffer_size) {
    if (!file.transport) return nullptr;
    return std::make_unique<al_stream>(std::move(file.transport), flags,
                                       buffer_size < 0 ? kStreamBufferSize : buffer_size, file.position);
}

/// One sopen, over all the candidates of its name.
struct Opening {
    std::string_view full_name;
    std::string mode_text;
    StreamMode mode;
    int64_t buffer_size;
    StreamPtr stream;
    std::string opened_name;

    void try_local(const std::string& path) {
        stream = make_stream(open_local(path, mode), mode.flags, buffer_size);
        al_trace_printf(kTraceFiles, "open(%s,\"%-3.3s\"), fd %d errno %d\n", path.c_str(), mode_text.c_str(),
                        stream ? sfileno(*stream) : -1, errno);
        if (stream) al_trace_printf(kTraceOpenedFiles, "open (\"%-3.3s\")  %s\n", mode_text.c_str(), path.c_str());
    }

    void try_remote(const std::string& name) {
        if (RemoteHost* host = host_node(full_name.starts_with(':') ? full_name : name)) {
            RemoteHost::OpenFile file = host->open(remote_path(name), mode.open_bits);
            // A file that the server has just opened stands at its start, unless it is appended to.
            const int64_t start = mode.open_bits & kOpenAppend ? -1 : 0;
            stream = make_stream({std::move(file.transport), start}, mode.flags | kStreamRemote, kRemoteBufferSize);
            opened_name = name.substr(0, name.find('!') + 1) + file.path;
        }
        al_trace_printf(kTraceFiles, "r_open(%s, \"%-3.3s\"), fd %d errno %d\n", name.c_str(), mode_text.c_str(),
                        stream ? 0 : -1, errno);
        if (stream)
            al_trace_printf(kTraceOpenedFiles, "r_open (\"%-3.3s\") %s\n", mode_text.c_str(), opened_name.c_str());
    }

    /// True when the search is over. A file that may not be overwritten must not be shadowed by a later candidate.
    bool attempt(const std::string& candidate) {
        opened_name = candidate;
        is_remote_name(candidate) ? try_remote(candidate) : try_local(candidate);
        return stream || (errno == EACCES && mode_text.starts_with('w'));
    }
};

}  // namespace

StreamPtr sopen(std::string_view name, std::string_view mode, int64_t buffer_size) {
    const auto plain = without_logon(name, "sopen");
    const auto found = find_stream_mode(mode);
    if (!plain || !found) return nullptr;

    Opening opening{name, std::string(mode), *found, buffer_size};
    search_candidates("sopen", *plain, [&](const std::string& candidate) { return opening.attempt(candidate); });
    if (opening.stream) set_sopen_last_name(opening.opened_name);
    al_trace_printf(kTraceFiles, "sopen(%s, \"%-3.3s\") %p\n", opening.opened_name.c_str(), opening.mode_text.c_str(),
                    static_cast<void*>(opening.stream.get()));
    return std::move(opening.stream);
}

StreamPtr sopen_path(const std::string& path, std::string_view mode, int64_t buffer_size) {
    const auto found = find_stream_mode(mode);
    return found ? make_stream(open_local(path, *found), found->flags, buffer_size) : nullptr;
}

StreamPtr sdopen(int descriptor, std::string_view mode, int64_t buffer_size) {
    if (!find_stream_mode(mode)) return nullptr;
    return scbopen(std::make_unique<DescriptorTransport>(platform::Descriptor(descriptor)), mode, 0, buffer_size);
}

StreamPtr scbopen(std::unique_ptr<StreamTransport> transport, std::string_view mode, uint32_t extra_flags,
                  int64_t buffer_size) {
    const auto found = find_stream_mode(mode);
    return found ? make_stream({std::move(transport)}, found->flags | extra_flags, buffer_size) : nullptr;
}

bool sreopen(std::string_view name, std::string_view mode, al_stream& stream) {
    const auto found = find_stream_mode(mode);
    const auto path = al_expand_path_vars(name);
    if (!found || !path || stream.flags() & kStreamNotLocalFile) {
        errno = EINVAL;
        return false;
    }
    if (stream.pending() > 0 && sflush(stream) < 0) return false;
    auto file = open_local(*path, *found);
    return file.transport && stream.replace_transport(std::move(file.transport), found->flags) == 0;
}

}  // namespace tarv
