#include "env/remote/remote_file_client.h"

#include <cerrno>
#include <cstring>

#include "env/files/directories.h"
#include "env/files/file_names.h"
#include "env/files/file_operations.h"
#include "env/files/name_search.h"
#include "env/log/diagnostics.h"
#include "env/remote/remote_file_protocol.h"
#include "env/settings/variables.h"
#include "env/streams/memory_stream.h"
#include "env/streams/stream_mode.h"
#include "env/system/errno_results.h"

namespace tarv {
namespace {

constexpr size_t kMaxHostName = 255;
constexpr size_t kMaxUserName = 256;
constexpr size_t kMinPasswordField = 32;
constexpr size_t kMaxLogonName = 1023;
/// Paths and entry names that a server sends back; a longer one breaks the protocol.
constexpr size_t kMaxReplyText = 4095;
constexpr uint64_t kMaxTransfer = UINT32_MAX;
constexpr const char* kDefaultServer = "ulmar";
constexpr const char* kPasswordMask = "********";

/// The end of the password field of ":user:password...", searched from 32 characters into the password.
size_t password_end(std::string_view name, size_t password_start) {
    return password_start + kMinPasswordField <= name.size() ? name.find(':', password_start + kMinPasswordField)
                                                             : std::string_view::npos;
}

}  // namespace

std::optional<RemoteNameParts> parse_remote_name(std::string_view name) {
    const size_t bang = name.find('!');
    if (bang == std::string_view::npos) return std::nullopt;
    RemoteNameParts parts;
    if (name.starts_with(':')) {
        const size_t user_end = name.find(':', 1);
        if (user_end == std::string_view::npos || user_end - 1 > kMaxUserName) return std::nullopt;
        const size_t password_stop = password_end(name, user_end + 1);
        const size_t at = password_stop == std::string_view::npos ? password_stop : name.find('@', password_stop);
        const size_t host_end = at == std::string_view::npos ? at : name.find('!', at);
        if (host_end == std::string_view::npos || host_end > kMaxLogonName) return std::nullopt;
        parts.host = name.substr(at + 1, host_end - at - 1);
        parts.logon = name.substr(0, host_end);
    } else {
        std::string_view host = name.substr(0, bang);
        // Contexts such as {nolog} stand before the host.
        if (const size_t context_end = host.rfind('}'); context_end != std::string_view::npos)
            host.remove_prefix(context_end + 1);
        parts.host = host;
    }
    if (parts.host.size() > kMaxHostName) return std::nullopt;
    return parts;
}

std::string masked_remote_name(std::string_view name) {
    if (!name.starts_with(':')) return std::string(name);
    const size_t user_end = name.find(':', 1);
    if (user_end == std::string_view::npos) return std::string(name);
    const size_t stop = password_end(name, user_end + 1);
    const std::string_view rest = stop == std::string_view::npos ? std::string_view() : name.substr(stop);
    return std::string(name.substr(0, user_end + 1)) + kPasswordMask + std::string(rest);
}

/// One connection to a server. Streams and listings keep it, so that they fail, and do not crash, once it is gone.
struct RemoteFileClient::Link {
    /// A read that was asked of the server before its caller asked for it: a file that is read block by block gets
    /// its next block while the caller takes the last one.
    struct ReadAhead {
        const void* owner = nullptr;  // the file that it was asked for
        uint16_t handle = 0;
        size_t length = 0;
        std::vector<char>* kept = nullptr;  // where its data go when another request comes first
    };

    ServerStreams streams;
    bool lost = false;
    std::optional<ReadAhead> ahead;
    uint64_t changes = 0;  // requests that may have changed what a file holds

    al_stream& in() { return *streams.input; }
    al_stream& out() { return *streams.output; }

    /// The connection is given up: its server cannot be understood any more.
    int drop() {
        ahead.reset();
        if (!lost) {
            lost = true;
            // The connection ends; a request that was being written goes nowhere.
            streams.output = smemopen("w");
            streams.input.reset();
        }
        return fail_with(EIO);
    }

    /// Takes the reply to a read asked ahead, which then waits in its file for the caller: replies come in the order
    /// of their requests.
    void settle() {
        if (lost) ahead.reset();
        if (!ahead) return;
        const ReadAhead taken = *ahead;
        ahead.reset();
        const KeptErrno kept_errno;
        const uint16_t error = sgetshort(in());
        if (!intact() || error != 0) return;
        const int32_t count = sgetlong(in());
        if (!intact()) return;
        if (count < 0 || static_cast<size_t>(count) > taken.length) {
            drop();
            return;
        }
        taken.kept->resize(static_cast<size_t>(count));
        if (sread(taken.kept->data(), taken.kept->size(), in()) != count) drop();
    }

    /// Starts a request on the connection.
    void begin(uint16_t code) {
        settle();
        // Data read ahead of a write, or of a lock that another process may have waited to release, are old.
        if (code == kFileWrite || code == kFileOpen || code == kFileMove || code == kFileCopy || code == kFileLock ||
            code == kFileUnlock)
            ++changes;
        sputshort(out(), code);
    }

    /// Sends what was written; false after dropping the connection.
    bool send() {
        if (lost) return false;
        if (sflush(out()) < 0 || out().failed()) {
            drop();
            return false;
        }
        return true;
    }

    /// Whether the reply so far arrived whole; else the connection is dropped.
    bool intact() {
        if (lost) return false;
        if (in().failed() || in().at_end()) {
            drop();
            return false;
        }
        return true;
    }

    /// The status of a reply: 0, or -1 with errno set from it (EIO when the reply was lost).
    int status() {
        const uint16_t error = sgetshort(in());
        if (!intact()) return -1;
        return error == 0 ? 0 : fail_with(error);
    }

    std::optional<std::string> text() {
        std::string result;
        const bool whole = in().read_until('\0', result, kMaxReplyText + 1);
        if (!whole || result.size() > kMaxReplyText) {
            drop();
            return std::nullopt;
        }
        return result;
    }

    /// Sends a request that names a path and reads the status of its reply.
    int simple(uint16_t code, std::string_view path) {
        if (lost) return fail_with(EIO);
        begin(code);
        sputstring(out(), path);
        return send() ? status() : -1;
    }
};

namespace {

using Link = RemoteFileClient::Link;

/// A stream or listing whose connection was dropped belongs to no server any more.
bool is_usable(const std::shared_ptr<Link>& link) {
    if (link && !link->lost) return true;
    errno = EBADF;
    return false;
}

class RemoteFile final : public StreamTransport {
public:
    RemoteFile(std::shared_ptr<Link> link, uint16_t handle) : link_(std::move(link)), handle_(handle) {}
    ~RemoteFile() override {
        if (link_ && link_->ahead && link_->ahead->owner == this) link_->settle();
    }

    int64_t read(void* destination, size_t length) override {
        if (!usable()) return -1;
        if (length > kMaxTransfer) return fail_with(EINVAL);
        Link& link = *link_;
        // What was read ahead before this connection changed a file may be out of date.
        const bool asked_ahead = (link.ahead && link.ahead->owner == this) || kept_next_ < kept_.size();
        if (asked_ahead && link.changes != ahead_changes_ && !give_back()) return -1;
        if (const size_t waiting = kept_.size() - kept_next_; waiting > 0) {
            const size_t count = std::min(waiting, length);
            std::memcpy(destination, kept_.data() + kept_next_, count);
            kept_next_ += count;
            if (kept_next_ == kept_.size()) {
                kept_.clear();
                kept_next_ = 0;
            }
            return static_cast<int64_t>(count);
        }
        const bool taken_ahead = link.ahead && link.ahead->owner == this;
        if (taken_ahead && link.ahead->length != length) {
            // Asked for another size: the block read ahead waits in the file.
            link.settle();
            return read(destination, length);
        }
        // A file read twice in a row in blocks of one size is taken to be read through.
        const bool sequential = length > 0 && (taken_ahead || length == last_full_);
        if (!taken_ahead && sequential && !regular_) {
            // A pipe or a device is read only when asked: what it gives cannot be given back.
            const std::optional<FileStatus> found = status();
            regular_ = found && found->is_regular();
        }

        if (taken_ahead) {
            link.ahead.reset();  // its reply comes next
        } else {
            ask_read(length);
        }
        // The next block is asked for at once, so that the server reads it while this one arrives.
        const bool ask_next = sequential && regular_.value_or(false);
        if (ask_next) ask_read(length);
        if (!link.send()) return -1;
        if (ask_next) {
            link.ahead = Link::ReadAhead{this, handle_, length, &kept_};
            ahead_changes_ = link.changes;
        }

        if (link.status() < 0) return -1;
        const int32_t count = sgetlong(link.in());
        if (!link.intact()) return -1;
        // More than was asked for would overrun the caller.
        if (count < 0 || static_cast<size_t>(count) > length) return link.drop();
        if (sread(destination, static_cast<size_t>(count), link.in()) != count) return link.drop();
        last_full_ = static_cast<size_t>(count) == length ? length : 0;
        return count;
    }

    int64_t write(const void* source, size_t length) override {
        if (!usable()) return -1;
        if (length > kMaxTransfer) return fail_with(EINVAL);
        if (!give_back()) return -1;
        Link& link = *link_;
        link.begin(kFileWrite);
        sputshort(link.out(), handle_);
        sputlong(link.out(), static_cast<int32_t>(static_cast<uint32_t>(length)));
        swrite(source, length, link.out());
        if (!link.send() || link.status() < 0) return -1;
        const int32_t count = sgetlong(link.in());
        if (!link.intact()) return -1;
        if (count < 0 || static_cast<size_t>(count) > length) return link.drop();
        return count;
    }

    int64_t seek(int64_t offset, int whence) override {
        if (!usable()) return -1;
        if (offset < INT32_MIN || offset > INT32_MAX) return fail_with(EINVAL);
        Link& link = *link_;
        // The server's place is ahead of the caller's by what was read ahead and not taken.
        link.settle();
        if (whence == SEEK_CUR) offset -= static_cast<int64_t>(forget_ahead());
        forget_ahead();
        if (offset < INT32_MIN || offset > INT32_MAX) return fail_with(EINVAL);
        link.begin(kFileSeek);
        sputshort(link.out(), handle_);
        sputlong(link.out(), static_cast<int32_t>(offset));
        sputshort(link.out(), static_cast<uint16_t>(whence));
        if (!link.send() || link.status() < 0) return -1;
        const int32_t position = sgetlong(link.in());
        return link.intact() ? static_cast<uint32_t>(position) : -1;
    }

    int close() override {
        if (!usable()) return -1;
        Link& link = *link_;
        link.begin(kFileClose);
        sputshort(link.out(), handle_);
        if (!link.send() || link.status() < 0) return -1;
        link_.reset();
        return 0;
    }

    std::optional<FileStatus> status() override {
        if (!usable()) return std::nullopt;
        Link& link = *link_;
        link.begin(kFileDescriptorStat);
        sputshort(link.out(), handle_);
        if (!link.send() || link.status() < 0) return std::nullopt;
        FileStatus status = read_status_record(link.in());
        if (!link.intact()) return std::nullopt;
        return status;
    }

    int lock(StreamLock type, int64_t offset, int64_t length) override {
        return locking(kFileLock, type, offset, length);
    }
    int unlock(StreamLock type, int64_t offset, int64_t length) override {
        return locking(kFileUnlock, type, offset, length);
    }
    /// The answer comes after the status, also after a failure.
    int test_lock(StreamLock type, int64_t offset, int64_t length) override {
        if (!usable()) return -1;
        if (!send_lock(kFileTestLock, type, offset, length)) return -1;
        Link& link = *link_;
        const int status = link.status();
        const int error = errno;
        const uint16_t conflict = sgetshort(link.in());
        if (!link.intact()) return -1;
        errno = error;
        return status < 0 ? -1 : conflict != 0;
    }

    bool is_binary() override {
        if (!usable()) return false;
        Link& link = *link_;
        link.begin(kFileBinaryMode);
        sputshort(link.out(), handle_);
        if (!link.send() || link.status() < 0) return false;
        const uint16_t binary = sgetshort(link.in());
        return link.intact() && binary == 1;
    }

private:
    bool usable() const { return is_usable(link_); }

    void ask_read(size_t length) {
        Link& link = *link_;
        link.begin(kFileRead);
        sputshort(link.out(), handle_);
        sputlong(link.out(), static_cast<int32_t>(static_cast<uint32_t>(length)));
    }

    /// Drops what was read ahead and not taken; answers how many bytes that was.
    size_t forget_ahead() {
        last_full_ = 0;
        const size_t waiting = kept_.size() - kept_next_;
        kept_.clear();
        kept_next_ = 0;
        return waiting;
    }

    /// Puts the server's place in the file back where the caller is, before a write.
    bool give_back() {
        Link& link = *link_;
        link.settle();
        const size_t waiting = forget_ahead();
        if (waiting == 0) return true;
        link.begin(kFileSeek);
        sputshort(link.out(), handle_);
        sputlong(link.out(), -static_cast<int32_t>(waiting));
        sputshort(link.out(), SEEK_CUR);
        if (!link.send() || link.status() < 0) return false;
        sgetlong(link.in());
        return link.intact();
    }

    int locking(uint16_t code, StreamLock type, int64_t offset, int64_t length) {
        if (!usable()) return -1;
        return send_lock(code, type, offset, length) ? link_->status() : -1;
    }

    bool send_lock(uint16_t code, StreamLock type, int64_t offset, int64_t length) {
        if (offset < INT32_MIN || offset > INT32_MAX || length < INT32_MIN || length > INT32_MAX) {
            errno = EINVAL;
            return false;
        }
        Link& link = *link_;
        link.begin(code);
        sputshort(link.out(), handle_);
        sputshort(link.out(), static_cast<uint16_t>(type));
        sputlong(link.out(), static_cast<int32_t>(offset));
        sputlong(link.out(), static_cast<int32_t>(length));
        return link.send();
    }

    std::shared_ptr<Link> link_;
    uint16_t handle_;
    std::vector<char> kept_;  // read ahead, waiting for the caller
    size_t kept_next_ = 0;
    std::optional<bool> regular_;
    size_t last_full_ = 0;        // the length of the last read, when it was given in full
    uint64_t ahead_changes_ = 0;  // the connection's changes when the block was asked for
};

class RemoteListing final : public stream_dir {
public:
    RemoteListing(std::shared_ptr<Link> link, uint16_t id) : link_(std::move(link)), id_(id) {}

    const DirectoryEntry* next(int mask) override {
        if (!usable()) return nullptr;
        Link& link = *link_;
        link.begin(kFileNextEntry);
        sputshort(link.out(), id_);
        sputshort(link.out(), static_cast<uint16_t>(mask));
        if (!link.send()) return nullptr;
        std::optional<std::string> name = link.text();
        if (!name || name->empty()) return nullptr;
        entry_.name = std::move(*name);
        entry_.type = sgetshort(link.in());
        entry_.permissions = sgetlong(link.in());
        entry_.size = static_cast<uint32_t>(sgetlong(link.in()));
        return link.intact() ? &entry_ : nullptr;
    }

    int rewind() override { return simple(kFileRewindListing); }
    int close() override { return simple(kFileCloseListing); }

private:
    bool usable() const { return is_usable(link_); }

    int simple(uint16_t code) {
        if (!usable()) return -1;
        Link& link = *link_;
        link.begin(code);
        sputshort(link.out(), id_);
        return link.send() ? link.status() : -1;
    }

    std::shared_ptr<Link> link_;
    uint16_t id_;
    DirectoryEntry entry_;
};

}  // namespace

class RemoteFileClient::Host final : public RemoteHost {
public:
    Host(RemoteNameParts parts, std::shared_ptr<Link> link) : parts_(std::move(parts)), link_(std::move(link)) {}

    const RemoteNameParts& parts() const { return parts_; }
    bool connected() const { return link_ && !link_->lost; }
    void reconnect(std::shared_ptr<Link> link) { link_ = std::move(link); }
    void end() {
        if (!connected()) return;
        sputshort(link_->out(), kFileEnd);
        sflush(link_->out());
        const KeptErrno kept;
        link_->drop();
    }

    OpenFile open(std::string_view path, uint16_t open_bits) override {
        al_trace_printf(kTraceFiles, "\nr_open( FILE = '%s', EXP_PATH = '%s' )",
                        parts_.logon.empty() ? parts_.host.c_str() : masked_remote_name(parts_.logon).c_str(),
                        std::string(path).c_str());
        OpenFile file;
        if (!connected()) {
            errno = EIO;
            return file;
        }
        Link& link = *link_;
        link.begin(kFileOpen);
        sputstring(link.out(), path);
        sputshort(link.out(), open_bits);
        if (open_bits & kOpenCreate) sputshort(link.out(), kFileCreateMode);
        if (!link.send()) return file;
        std::optional<std::string> opened = link.text();
        if (!opened) return file;
        file.path = std::move(*opened);
        if (link.status() < 0) return file;
        const uint16_t handle = sgetshort(link.in());
        if (link.intact()) file.transport = std::make_unique<RemoteFile>(link_, handle);
        return file;
    }

    std::optional<FileStatus> status(std::string_view path) override {
        if (!connected()) return lost<std::optional<FileStatus>>();
        if (link_->simple(kFileStat, path) < 0) return std::nullopt;
        FileStatus status = read_status_record(link_->in());
        if (!link_->intact()) return std::nullopt;
        return status;
    }

    std::optional<VolumeInfo> volume(std::string_view path) override {
        if (!connected()) return lost<std::optional<VolumeInfo>>();
        if (link_->simple(kFileVolumeInfo, path) < 0) return std::nullopt;
        std::optional<std::string> name = link_->text();
        if (!name) return std::nullopt;
        VolumeInfo info;
        info.name = std::move(*name);
        info.type = static_cast<DriveType>(sgetshort(link_->in()));
        info.serial = static_cast<uint32_t>(sgetlong(link_->in()));
        if (!link_->intact()) return std::nullopt;
        return info;
    }

    StreamDirPtr list(std::string_view path, std::optional<int> depth) override {
        if (!connected()) return lost<StreamDirPtr>();
        Link& link = *link_;
        link.begin(depth ? kFileListRecursive : kFileList);
        sputstring(link.out(), path);
        if (depth) sputlong(link.out(), *depth);
        if (!link.send() || link.status() < 0) return nullptr;
        const uint16_t id = sgetshort(link.in());
        if (!link.intact()) return nullptr;
        return std::make_unique<RemoteListing>(link_, id);
    }

    int access(std::string_view path, int mode) override {
        if (!connected()) return lost<int>();
        link_->begin(kFileAccess);
        sputstring(link_->out(), path);
        sputshort(link_->out(), static_cast<uint16_t>(mode));
        return link_->send() ? link_->status() : -1;
    }

    int change_mode(std::string_view path, uint32_t mode) override {
        if (!connected()) return lost<int>();
        link_->begin(kFileChangeMode);
        sputstring(link_->out(), path);
        sputshort(link_->out(), static_cast<uint16_t>(mode));
        return link_->send() ? link_->status() : -1;
    }

    int change_owner(std::string_view path, std::string_view owner, std::string_view group) override {
        if (!connected()) return lost<int>();
        link_->begin(kFileChangeOwner);
        sputstring(link_->out(), path);
        sputstring(link_->out(), owner);
        sputstring(link_->out(), group);
        return link_->send() ? link_->status() : -1;
    }

    int make_directories(std::string_view path) override {
        return connected() ? link_->simple(kFileMakeDirectories, path) : lost<int>();
    }
    int remove_directory(std::string_view path) override {
        return connected() ? link_->simple(kFileRemoveDirectory, path) : lost<int>();
    }
    int remove(std::string_view path) override { return connected() ? link_->simple(kFileRemove, path) : lost<int>(); }

    int copy(std::string_view source, std::string_view target, bool move) override {
        if (!connected()) return lost<int>();
        link_->begin(move ? kFileMove : kFileCopy);
        sputstring(link_->out(), source);
        sputstring(link_->out(), target);
        return link_->send() ? link_->status() : -1;
    }

private:
    template <class Result>
    static Result lost() {
        errno = EIO;
        if constexpr (std::is_same_v<Result, int>) {
            return -1;
        } else {
            return {};
        }
    }

    RemoteNameParts parts_;
    std::shared_ptr<Link> link_;
};

RemoteFileClient::RemoteFileClient(ServerStarter start) : start_(std::move(start)) {}

RemoteFileClient::~RemoteFileClient() = default;

RemoteHost* RemoteFileClient::connect(std::string_view name) {
    const std::string shown = masked_remote_name(name);
    al_trace_printf(kTraceFiles, "host_node(%s)\n", shown.c_str());
    const std::string server = al_getenv_nonempty("ULMAR_SERVER").value_or(kDefaultServer);
    std::optional<RemoteNameParts> parts = parse_remote_name(name);
    if (!parts) {
        errno = is_remote_name(name) ? EINVAL : ENOENT;
        return nullptr;
    }
    if (!parts->logon.empty()) {
        al_trace_printf(kTraceFiles, "\tNew format filename = '%s'\n", shown.c_str());
        al_trace_printf(kTraceFiles, "\t\ts = '%s' file = '%s\n", masked_remote_name(parts->logon).c_str(),
                        std::string(remote_path(name)).c_str());
        al_trace_printf(kTraceFiles, "\tlogon_name(%s)\n", masked_remote_name(parts->logon).c_str());
    }
    al_trace_printf(kTraceFiles, "\tfile '%s' host '%s'\n", shown.c_str(), parts->host.c_str());

    Host* host = nullptr;
    for (const std::unique_ptr<Host>& known : hosts_) {
        if (known->parts().host == parts->host && known->parts().logon == parts->logon) host = known.get();
    }
    if (host && host->connected()) return host;

    const std::string address = (parts->logon.empty() ? parts->host : parts->logon) + "!" + server + al_version_text();
    std::vector<std::string> arguments;
    if (const std::optional<std::string> group = al_getenv("TARV_SCM_GRP")) {
        arguments = {"-set", "TARV_SCM_GRP=" + *group};
    }
    al_trace_printf(kTraceFiles, "attach_process(%s)\n", masked_remote_name(address).c_str());
    std::optional<ServerStreams> streams = start_(address, arguments);
    if (!streams || !streams->input || !streams->output) {
        al_trace_printf(kTraceFiles, "\tattach_process failed\n");
        errno = ENOENT;
        return nullptr;
    }
    al_trace_printf(kTraceFiles, "\tattach_process oke\n");
    auto link = std::make_shared<Link>(Link{std::move(*streams)});
    if (host) {
        host->reconnect(std::move(link));
        return host;
    }
    hosts_.insert(hosts_.begin(), std::make_unique<Host>(std::move(*parts), std::move(link)));
    return hosts_.front().get();
}

void RemoteFileClient::disconnect_all() {
    for (const std::unique_ptr<Host>& host : hosts_) host->end();
    hosts_.clear();
}

}  // namespace tarv
