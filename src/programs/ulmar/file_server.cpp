#include "programs/ulmar/file_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "env/files/file_names.h"
#include "env/files/file_operations.h"
#include "env/log/log.h"
#include "env/streams/stream_mode.h"
#include "env/system/errno_results.h"
#include "platform/file.h"
#include "platform/process.h"

namespace tarv::ulmar {
namespace {

constexpr size_t kTraceLineSize = 4096;
constexpr size_t kCopyBlock = 4096;
constexpr size_t kReadReplyHead = 6;  // the status and the count
constexpr const char* kNoDescriptorLog = "{nofdlog}";
constexpr uint32_t kPermissionBits = 07777;
constexpr uint32_t kMaxDepth = 256;
constexpr uint16_t kMaxEntryMask = 6;
constexpr uint16_t kNotMade = 0xffff;  // -1

enum LockKind : uint16_t { kSharedRange = 1, kExclusiveRange = 2, kSharedFile = 3, kExclusiveFile = 4 };

uint16_t status_of(int error) {
    return static_cast<uint16_t>(error & 0xffff);
}

uint32_t low_bits(int64_t value) {
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

}  // namespace

FileServer::FileServer(al_stream& input, al_stream& output, TraceSink trace)
    : input_(input), output_(output), trace_(std::move(trace)), transfer_(kReadReplyHead + kTransferSize) {}

const std::map<uint16_t, FileServer::Handler>& FileServer::handlers() {
    static const std::map<uint16_t, Handler> table = {
        {kFileOpen, &FileServer::open},
        {kFileClose, &FileServer::close},
        {kFileRead, &FileServer::read},
        {kFileWrite, &FileServer::write},
        {kFileSeek, &FileServer::seek},
        {kFileAccess, &FileServer::access},
        {kFileMakeDirectories, &FileServer::make_directories},
        {kFileStat, &FileServer::stat},
        {kFileDescriptorStat, &FileServer::file_stat},
        {kFileRemove, &FileServer::remove},
        {kFileRemoveToo, &FileServer::remove},
        {kFileMakeParent, &FileServer::make_parent},
        {kFileLock, &FileServer::lock},
        {kFileUnlock, &FileServer::lock},
        {kFileTestLock, &FileServer::lock},
        {kFileChangeMode, &FileServer::change_mode},
        {kFileMove, &FileServer::move_or_copy},
        {kFileCopy, &FileServer::move_or_copy},
        {kFileRemoveDirectory, &FileServer::remove_directory},
        {kFileChangeOwner, &FileServer::change_owner},
        {kFileList, &FileServer::list},
        {kFileListRecursive, &FileServer::list},
        {kFileNextEntry, &FileServer::next_entry},
        {kFileRewindListing, &FileServer::rewind_listing},
        {kFileCloseListing, &FileServer::close_listing},
        {kFileVolumeInfo, &FileServer::volume},
        {kFileBinaryMode, &FileServer::binary_mode},
    };
    return table;
}

std::optional<Request> read_request(al_stream& input, bool tracing) {
    const int high = input.get();
    const int low = high < 0 ? -1 : input.get();
    if (low < 0) return std::nullopt;
    Request request;
    request.code = static_cast<uint16_t>(high << 8 | low);
    const auto text = [&](size_t index, size_t limit) {
        std::string read = sgetstring(input, limit + 1);
        if (read.size() <= limit) request.texts[index] = std::move(read);
    };
    switch (request.code) {
        case kFileOpen:
            // Without the trace the name gets a context in front, which must fit too.
            text(0, kPathLimit - (tracing ? 0 : std::string_view(kNoDescriptorLog).size()));
            request.flags = sgetshort(input);
            if (request.flags & kOpenCreate) request.mode = sgetshort(input);
            break;
        case kFileClose:
        case kFileDescriptorStat:
        case kFileBinaryMode:
        case kFileRewindListing:
        case kFileCloseListing: request.handle = sgetshort(input); break;
        case kFileRead:
        case kFileWrite:
            request.handle = sgetshort(input);
            request.first = sgetlong(input);
            break;
        case kFileSeek:
            request.handle = sgetshort(input);
            request.first = sgetlong(input);
            request.flags = sgetshort(input);
            break;
        case kFileAccess:
        case kFileChangeMode:
            text(0, kPathLimit);
            request.flags = sgetshort(input);
            break;
        case kFileMakeDirectories:
        case kFileStat:
        case kFileRemove:
        case kFileMakeParent:
        case kFileRemoveDirectory:
        case kFileRemoveToo:
        case kFileList:
        case kFileVolumeInfo: text(0, kPathLimit); break;
        case kFileLock:
        case kFileUnlock:
        case kFileTestLock:
            request.handle = sgetshort(input);
            request.flags = sgetshort(input);
            request.first = sgetlong(input);
            request.second = sgetlong(input);
            break;
        case kFileMove:
        case kFileCopy:
            text(0, kPathLimit);
            text(1, kPathLimit);
            break;
        case kFileChangeOwner:
            text(0, kPathLimit);
            text(1, kUserLimit);
            text(2, kGroupLimit);
            break;
        case kFileListRecursive:
            text(0, kPathLimit);
            request.first = sgetlong(input);
            break;
        case kFileNextEntry:
            request.handle = sgetshort(input);
            request.flags = sgetshort(input);
            break;
        default: break;
    }
    if (input.failed() || input.at_end()) return std::nullopt;
    return request;
}

bool FileServer::serve_request() {
    const std::optional<Request> request = read_request(input_, static_cast<bool>(trace_));
    return request && serve(*request);
}

bool FileServer::serve(const Request& request) {
    errno = 0;
    if (request.code == kFileEnd) return false;
    const auto handler = handlers().find(request.code);
    (this->*(handler == handlers().end() ? &FileServer::unknown : handler->second))(request);
    return !input_.at_end() && !input_.failed();
}

void FileServer::trace(const char* format, ...) {
    if (!trace_) return;
    char line[kTraceLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    trace_(line);
}

std::optional<std::string> FileServer::expanded(const std::optional<std::string>& path) {
    std::optional<std::string> result = path ? al_expand_path_vars(*path) : std::nullopt;
    if (!result) reply_status(EINVAL);
    return result;
}

int FileServer::own_descriptor(uint16_t handle) const {
    if (files_.contains(handle)) return handle;
    errno = EBADF;
    return -1;
}

void FileServer::reply_status(int error) {
    sputshort(output_, status_of(error));
}

void FileServer::reply_errno() {
    reply_status(errno);
}

void FileServer::finish() {
    sflush(output_);
}

void FileServer::open(const Request& request) {
    const bool tracing = static_cast<bool>(trace_);
    const std::optional<std::string>& name = request.texts[0];
    const uint16_t bits = request.flags;
    const uint16_t mode = request.mode;
    if (!name) {
        sputstring(output_, "");
        reply_status(EINVAL);
        return finish();
    }

    platform::OpenOptions options = mode_open_flags(bits);
    // What is made here is for its owner and their group, whatever the client asks.
    options.permissions = mode & platform::kFilePermissions;
    PathContext candidates("sopen", tracing ? *name : kNoDescriptorLog + *name);
    std::string tried;
    std::optional<platform::Descriptor> file;
    int error = 0;
    while (const std::optional<std::string> candidate = _explode_fname(candidates)) {
        tried = *candidate;
        platform::Result<platform::Descriptor> opened = platform::open_file(tried, options);
        error = opened ? 0 : opened.error().number;
        trace(" (explode) open(%s, %s) errno %d fd %d\n", name->c_str(), tried.c_str(), error,
              opened ? opened->number() : -1);
        if (opened) {
            file = std::move(*opened);
            break;
        }
        errno = error;
        if (error == EACCES && (bits & kOpenCreate)) break;
    }
    if (tried.empty()) error = errno;
    trace(" open(%s, %s) errno %d fd %d\n", name->c_str(), tried.c_str(), error, file ? file->number() : -1);

    sputstring(output_, tried);
    if (!file) {
        reply_status(error == 0 ? ENOENT : error);
        return finish();
    }
    const int number = file->number();
    files_.emplace(number, std::move(*file));
    reply_status(0);
    sputshort(output_, static_cast<uint16_t>(number));
    finish();
}

void FileServer::close(const Request& request) {
    const uint16_t handle = request.handle;
    trace("close(%d);\n", handle);
    if (own_descriptor(handle) < 0) {
        reply_errno();
        return finish();
    }
    // The record locks of a descriptor end with it.
    const platform::Status closed = files_.extract(handle).mapped().close();
    reply_status(closed ? 0 : closed.error().number);
    finish();
}

void FileServer::read(const Request& request) {
    const uint16_t handle = request.handle;
    const int32_t count = request.first;
    const int descriptor = own_descriptor(handle);
    if (descriptor < 0 || count < 0) {
        trace("read(%d, <ptr>, %d); return(%d)\n", handle, count, -1);
        reply_status(descriptor < 0 ? EBADF : EINVAL);
        return finish();
    }

    // Only what the file has is held, however much is asked for. The data come behind room for the head of the
    // reply, so that the whole reply leaves in one write.
    char* const block = transfer_.data();
    std::string larger;
    size_t total = 0;
    int error = 0;
    while (total < static_cast<size_t>(count)) {
        const size_t room = std::min(kTransferSize, static_cast<size_t>(count) - total);
        const platform::Result<size_t> got = platform::read_some(descriptor, {block + kReadReplyHead, room});
        if (!got) {
            error = got.error().number;
            break;
        }
        if (static_cast<size_t>(count) > kTransferSize) {
            if (larger.empty()) larger.assign(kReadReplyHead, '\0');
            larger.append(block + kReadReplyHead, *got);
        }
        total += *got;
        if (*got < room) break;
    }
    trace("read(%d, <ptr>, %d); return(%d)\n", handle, count, error && total == 0 ? -1 : static_cast<int>(total));
    if (error && total == 0) {
        reply_status(error);
        return finish();
    }
    char* const reply = larger.empty() ? block : larger.data();
    const auto size = static_cast<uint32_t>(total);
    const char head[kReadReplyHead] = {0,
                                       0,
                                       static_cast<char>(size >> 24),
                                       static_cast<char>(size >> 16),
                                       static_cast<char>(size >> 8),
                                       static_cast<char>(size)};
    std::copy(std::begin(head), std::end(head), reply);
    swrite(reply, kReadReplyHead + total, output_);
    finish();
}

void FileServer::write(const Request& request) {
    const uint16_t handle = request.handle;
    const int32_t count = request.first;
    const int descriptor = own_descriptor(handle);
    if (count < 0) {
        trace("write(%d, <ptr>, %d); return(%d)\n", handle, count, -1);
        reply_status(EINVAL);
        return finish();
    }

    // The data are taken in any case, so that the next request is read from its start.
    int error = descriptor < 0 ? EBADF : 0;
    size_t written = 0;
    for (size_t left = static_cast<size_t>(count); left > 0;) {
        const size_t piece = std::min(kTransferSize, left);
        const int64_t got = sread(transfer_.data(), piece, input_);
        if (got <= 0) break;
        left -= static_cast<size_t>(got);
        if (error) continue;
        const platform::Status put = platform::write_all(descriptor, {transfer_.data(), static_cast<size_t>(got)});
        if (!put) {
            error = put.error().number;
        } else {
            written += static_cast<size_t>(got);
        }
    }
    trace("write(%d, <ptr>, %d); return(%d)\n", handle, count, error ? -1 : static_cast<int>(written));
    reply_status(error);
    if (!error) sputlong(output_, static_cast<int32_t>(written));
    finish();
}

void FileServer::seek(const Request& request) {
    const uint16_t handle = request.handle;
    const int32_t offset = request.first;
    const uint16_t whence = request.flags;
    const int descriptor = own_descriptor(handle);
    int64_t position = -1;
    int error = descriptor < 0 ? EBADF : whence > SEEK_END ? EINVAL : 0;
    if (error == 0) {
        const platform::Result<int64_t> moved = platform::seek(descriptor, offset, whence);
        position = moved.value_or(-1);
        if (!moved) error = moved.error().number;
    }
    trace("lseek(%d, %ld, %d); return(%ld);\n", handle, static_cast<long>(offset), whence, static_cast<long>(position));
    reply_status(error);
    if (error == 0) sputlong(output_, static_cast<int32_t>(low_bits(position)));
    finish();
}

void FileServer::access(const Request& request) {
    const std::optional<std::string>& name = request.texts[0];
    const uint16_t mode = request.flags;
    const std::optional<std::string> path = expanded(name);
    if (!path) return finish();
    trace("access(\"%s\", %d);\n", path->c_str(), mode);
    reply_status(HAL_access_ex(*path, mode, AccessCheck::kByOpening) == 0 ? 0 : errno);
    finish();
}

void FileServer::make_directories(const Request& request) {
    const std::optional<std::string> path = expanded(request.texts[0]);
    if (!path) return finish();
    const platform::Status made = platform::make_directories(*path);
    const int error = made ? 0 : made.error().number;
    trace("mkdir(\"%s\"), errno %d\n", path->c_str(), error);
    reply_status(error);
    finish();
}

void FileServer::stat(const Request& request) {
    const std::optional<std::string>& name = request.texts[0];
    if (!name || is_remote_name(*name)) {
        // This server reaches no further host.
        reply_status(EINVAL);
        return finish();
    }
    trace("stat(\"%s\");\n", name->c_str());
    const std::optional<platform::FileStatus> status = stream_stat(*name);
    reply_status(status ? 0 : errno);
    if (status) write_status_record(output_, *status);
    finish();
}

void FileServer::file_stat(const Request& request) {
    const uint16_t handle = request.handle;
    trace("fstat(%d);\n", handle);
    const int descriptor = own_descriptor(handle);
    const std::optional<platform::FileStatus> status = descriptor < 0 ? std::nullopt : al_fstat(descriptor);
    reply_status(status ? 0 : errno);
    if (status) write_status_record(output_, *status);
    finish();
}

void FileServer::remove(const Request& request) {
    const std::optional<std::string> path = expanded(request.texts[0]);
    if (!path) return finish();
    const int error = al_remove(*path) == 0 ? 0 : errno;
    trace("ulmar_remove(\"%s\"); errno %d\n", path->c_str(), error);
    reply_status(error);
    finish();
}

void FileServer::make_parent(const Request& request) {
    const std::optional<std::string> path = expanded(request.texts[0]);
    if (!path) return finish();
    trace("vekta_make_dir(\"%s\");\n", path->c_str());
    const size_t cut = path->find_last_of("/\\");
    const std::string directory = cut == std::string::npos ? *path : path->substr(0, cut);
    uint16_t result = 0;
    if (!directory.empty() && !is_directory(directory)) result = platform::make_directories(directory) ? 1 : kNotMade;
    sputshort(output_, result);
    finish();
}

void FileServer::lock(const Request& request) {
    const uint16_t code = request.code;
    const uint16_t handle = request.handle;
    const uint16_t type = request.flags;
    const int32_t start = request.first;
    const int32_t length = request.second;
    const char* name = code == kFileLock ? "lock" : code == kFileUnlock ? "unlock" : "islocked";

    const bool whole_file = type == kSharedFile || type == kExclusiveFile;
    int error = 0;
    if (type < kSharedRange || type > kExclusiveFile || (!whole_file && (start < 0 || length < 0))) {
        error = EINVAL;
    } else if (code == kFileTestLock) {
        error = EINVAL;  // locks cannot be tested
    } else if (own_descriptor(handle) < 0) {
        error = EBADF;
    } else {
        const bool shared = type == kSharedRange || type == kSharedFile;
        const platform::LockType lock = code == kFileUnlock ? platform::LockType::kUnlock
                                        : shared            ? platform::LockType::kShared
                                                            : platform::LockType::kExclusive;
        const platform::Region region = whole_file ? platform::Region{} : platform::Region{start, length};
        const platform::Status done = platform::lock_region(handle, lock, region);
        error = done ? 0 : done.error().number;
    }
    trace("%s(%d, %d, %ld, %d); errno(%ld);\n", name, handle, type, static_cast<long>(start), length,
          static_cast<long>(error));
    reply_status(code == kFileTestLock ? EINVAL : error);
    if (code == kFileTestLock) sputshort(output_, 0);
    finish();
}

void FileServer::change_mode(const Request& request) {
    const std::optional<std::string>& name = request.texts[0];
    const uint16_t mode = request.flags;
    const std::optional<std::string> path = expanded(name);
    if (!path) return finish();
    trace("\nchmod():fname = '%s' mode = %#o, %d\n", path->c_str(), mode, mode);
    const int error = al_chmod(*path, mode & kPermissionBits) == 0 ? 0 : errno;
    trace("chmod(\"%s\", %#o);\n", path->c_str(), mode & kPermissionBits);
    reply_status(error);
    finish();
}

// The target is kept until the new file takes its name: a rename replaces it in one step, and across devices the copy
// is made beside it under another name first. A directory in the target's place answers as its removal would.
int FileServer::move_file(const std::string& source, const std::string& target) {
    if (!platform::check_access(source, platform::kMayWrite)) return errno;
    if (source == target) return 0;
    if (const platform::Result<platform::FileStatus> there = platform::link_status(target);
        there && there->is_directory()) {
        return EISDIR;
    }
    const platform::Status renamed = platform::rename_file(source, target);
    if (renamed) return 0;
    if (renamed.error().number != EXDEV) return renamed.error().number;
    const std::string draft = target + ".new" + std::to_string(platform::process_id());
    if (tarv::copy_file(source, draft) < 0) {
        const KeptErrno kept;
        al_remove(draft);
        return kept.number();
    }
    if (const platform::Status replaced = platform::rename_file(draft, target); !replaced) {
        al_remove(draft);
        return replaced.error().number;
    }
    return al_remove(source) == 0 ? 0 : errno;
}

int FileServer::copy_file(const std::string& source, const std::string& target) {
    if (source == target) return 0;
    platform::Result<platform::Descriptor> from = platform::open_file(source);
    if (!from) return from.error().number;
    // Another name of the source would lose it to the truncation.
    const std::optional<platform::FileStatus> source_status = al_fstat(from->number());
    const std::optional<platform::FileStatus> target_status = al_stat(target);
    if (source_status && target_status && source_status->is_same_file(*target_status)) return 0;
    platform::Result<platform::Descriptor> to =
        platform::open_file(target, {.access = platform::Access::kWrite, .create = true, .truncate = true});
    if (!to) return to.error().number;

    int error = 0;
    for (;;) {
        const platform::Result<size_t> got = platform::read_some(from->number(), {transfer_.data(), kCopyBlock});
        if (!got) {
            error = got.error().number;
            break;
        }
        if (*got == 0) break;
        if (const platform::Status put = platform::write_all(to->number(), {transfer_.data(), *got}); !put) {
            error = put.error().number;
            break;
        }
    }
    if (const platform::Status closed = to->close(); !closed && error == 0) error = closed.error().number;
    if (error) al_remove(target);
    return error;
}

void FileServer::move_or_copy(const Request& request) {
    const uint16_t code = request.code;
    const std::optional<std::string>& source_name = request.texts[0];
    const std::optional<std::string>& target_name = request.texts[1];
    const std::optional<std::string> source = expanded(source_name);
    if (!source) return finish();
    const std::optional<std::string> target = expanded(target_name);
    if (!target) return finish();
    trace("mv/cp(\"%s\", \"%s\");\n", source->c_str(), target->c_str());
    reply_status(code == kFileMove ? move_file(*source, *target) : copy_file(*source, *target));
    finish();
}

void FileServer::remove_directory(const Request& request) {
    const std::optional<std::string> path = expanded(request.texts[0]);
    if (!path) return finish();
    const int error = al_rmdir(*path) == 0 ? 0 : errno;
    trace("rmdir(\"%s\"), errno %d\n", path->c_str(), error);
    reply_status(error);
    finish();
}

void FileServer::change_owner(const Request& request) {
    const std::optional<std::string>& name = request.texts[0];
    const std::optional<std::string>& user = request.texts[1];
    const std::optional<std::string>& group = request.texts[2];
    const std::optional<std::string> path = user && group ? expanded(name) : expanded(std::nullopt);
    if (!path) return finish();
    trace("\nchown():fname = '%s', user '%s', group '%s'\n", path->c_str(), user->c_str(), group->c_str());
    // Owners are not changed on request: a file belongs to the account that serves it.
    trace("chown returns %d\n", 0);
    reply_status(0);
    finish();
}

void FileServer::list(const Request& request) {
    const uint16_t code = request.code;
    const std::optional<std::string>& name = request.texts[0];
    const uint32_t depth = static_cast<uint32_t>(request.first);
    const std::optional<std::string> path = expanded(name);
    if (!path) return finish();

    int slot = -1;
    int error = 0;
    std::optional<std::vector<DirectoryEntry>> entries;
    if (depth > kMaxDepth) {
        error = EINVAL;
    } else {
        for (size_t index = 0; index < listings_.size() && slot < 0; ++index) {
            if (!listings_[index].used) slot = static_cast<int>(index);
        }
        if (slot < 0) {
            error = EMFILE;
        } else {
            entries = code == kFileListRecursive
                          ? find_files_recursive(*path, depth == 0 ? kMaxDepth : depth, kEntryAny)
                          : find_files(*path, kEntryAny);
            if (!entries) error = errno == 0 ? ENOENT : errno;
        }
    }
    trace("diropen( %s ); dirfd %d, errno(%d);\n", path->c_str(), entries ? slot : -1, error);
    reply_status(error);
    if (entries) {
        listings_[slot] = {std::move(*entries), 0, true};
        sputshort(output_, static_cast<uint16_t>(slot));
    }
    finish();
}

void FileServer::next_entry(const Request& request) {
    const uint16_t handle = request.handle;
    const uint16_t mask = request.flags;
    if (handle >= kListingSlots || !listings_[handle].used || mask > kMaxEntryMask) {
        if (mask > kMaxEntryMask) errno = EINVAL;
        sputstring(output_, "");
        return finish();
    }
    Listing& listing = listings_[handle];
    while (listing.next < listing.entries.size() && mask != 0 && !(listing.entries[listing.next].type & mask)) {
        ++listing.next;
    }
    if (listing.next == listing.entries.size()) {
        sputstring(output_, "");
        return finish();
    }
    const DirectoryEntry& entry = listing.entries[listing.next++];
    sputstring(output_, entry.name);
    sputshort(output_, static_cast<uint16_t>(entry.type));
    sputlong(output_, entry.permissions);
    sputlong(output_, static_cast<int32_t>(low_bits(entry.size)));
    finish();
}

void FileServer::rewind_listing(const Request& request) {
    const uint16_t handle = request.handle;
    trace("rewinddir(%d);\n", handle);
    const bool known = handle < kListingSlots && listings_[handle].used;
    if (known) listings_[handle].next = 0;
    sputshort(output_, known ? 0 : kUnknownListing);
    finish();
}

void FileServer::close_listing(const Request& request) {
    const uint16_t handle = request.handle;
    trace("closedir(%d);\n", handle);
    if (handle < kListingSlots) listings_[handle] = {};
    sputshort(output_, handle < kListingSlots ? 0 : kUnknownListing);
    finish();
}

void FileServer::volume(const Request& request) {
    const std::optional<std::string> path = expanded(request.texts[0]);
    if (!path) return finish();
    trace("diskinfo(\"%s\");\n", path->c_str());
    const std::optional<VolumeInfo> info = volume_info(*path);
    const bool accepted = info && info->type >= DriveType::kRemovable && info->type <= DriveType::kRamDisk;
    if (!accepted) {
        reply_status(info ? ENOENT : (errno == 0 ? ENOENT : errno));
        return finish();
    }
    reply_status(0);
    sputstring(output_, std::string_view(info->name).substr(0, kVolumeNameLimit));
    sputshort(output_, static_cast<uint16_t>(info->type));
    sputlong(output_, static_cast<int32_t>(info->serial));
    finish();
}

void FileServer::binary_mode(const Request& request) {
    const uint16_t handle = request.handle;
    if (own_descriptor(handle) < 0) {
        reply_status(EBADF);
        return finish();
    }
    // Files here know no text mode.
    trace("System with difference between text and binary mode, retrieved %s mode\n", "binary");
    reply_status(0);
    sputshort(output_, 1);
    finish();
}

void FileServer::unknown(const Request& request) {
    const uint16_t code = request.code;
    log_mesg("ulmar", 0, "Unknown token %d\n", code);
    reply_status(EINVAL);
    finish();
    trace("Got an unknown token, returned only an error code EINVAL\n");
}

}  // namespace tarv::ulmar
