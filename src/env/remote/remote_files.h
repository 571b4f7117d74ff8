#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "env/files/file_operations.h"

namespace tarv {

/// The files of one other machine. Paths are without the host; results are those of file_operations.h.
class RemoteHost {
public:
    struct OpenFile {
        std::unique_ptr<StreamTransport> transport;  // null on failure
        std::string path;                            // what the other side opened or tried
    };

    virtual ~RemoteHost() = default;

    virtual OpenFile open(std::string_view path, uint16_t open_bits) = 0;
    virtual std::optional<FileStatus> status(std::string_view path) = 0;
    virtual std::optional<VolumeInfo> volume(std::string_view path) = 0;
    /// One level by the entries' own names when there is no `depth`.
    virtual StreamDirPtr list(std::string_view path, std::optional<int> depth) = 0;

    // These return 0 or -1.
    virtual int access(std::string_view path, int mode) = 0;
    virtual int change_mode(std::string_view path, uint32_t mode) = 0;
    virtual int change_owner(std::string_view path, std::string_view owner, std::string_view group) = 0;
    virtual int make_directories(std::string_view path) = 0;
    virtual int remove_directory(std::string_view path) = 0;
    virtual int remove(std::string_view path) = 0;
    virtual int copy(std::string_view source, std::string_view target, bool move) = 0;
};

/// Reaches other machines. While a program has plugged none in, no remote file exists.
class RemoteFileSystem {
public:
    virtual ~RemoteFileSystem() = default;

    /// The machine of host!path or :user:passwd:qrv@host!path, connected at first use; null when that fails.
    virtual RemoteHost* connect(std::string_view name) = 0;
    virtual void disconnect_all() = 0;
};

/// `files` must outlive every remote stream and listing.
void set_remote_file_system(RemoteFileSystem* files);

/// Null, with ENOENT, when the name is local or its machine cannot be reached.
RemoteHost* host_node(std::string_view name);
/// The machine of the first candidate of a file-name template that has one.
RemoteHost* host_explode_node(std::string_view name);

void close_remote_connections();

}  // namespace tarv
