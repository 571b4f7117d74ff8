// The requests of one client of the remote file server, carried out on this machine's files. Each request is read
// whole before it is answered, and each answer is flushed before the next request is read, so that the client pairs
// them by order alone. What the client sends is never trusted: texts are bounded, counts are moved piece by piece,
// and only descriptors and listings that this server opened are served.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "env/files/local_files.h"
#include "env/remote/remote_file_protocol.h"
#include "env/streams/stream.h"
#include "platform/descriptor.h"

namespace tarv::ulmar {

inline constexpr size_t kTransferSize = 65536;
inline constexpr size_t kListingSlots = 64;
inline constexpr size_t kPathLimit = 511;
inline constexpr size_t kUserLimit = 271;
inline constexpr size_t kGroupLimit = 255;
inline constexpr size_t kVolumeNameLimit = 511;

/// A request as it was read, before anything is done. A text that was too long is empty.
struct Request {
    uint16_t code = 0;
    std::array<std::optional<std::string>, 3> texts;  // paths, and the owner and group of a chown
    uint16_t handle = 0;                              // of a file or a listing
    uint16_t flags = 0;                               // open bits, access or permission mode, lock type, whence, mask
    uint16_t mode = 0;                                // that a file is created with
    int32_t first = 0;                                // count, offset, start of a lock, depth
    int32_t second = 0;                               // length of a lock
};

/// Reads one request; nothing when the input ends first. A write's data stay in the stream for the server. The
/// open request takes a shorter name while `tracing` is off.
std::optional<Request> read_request(al_stream& input, bool tracing);

/// Trace lines, written only while the trace is on.
using TraceSink = std::function<void(const std::string& line)>;

class FileServer {
public:
    /// Both streams must outlive the server.
    FileServer(al_stream& input, al_stream& output, TraceSink trace = {});

    /// Reads one request and answers it. False after the end request, or when the input is gone.
    bool serve_request();
    /// Answers a request that was read from the server's input.
    bool serve(const Request& request);

private:
    struct Listing {
        std::vector<DirectoryEntry> entries;
        size_t next = 0;
        bool used = false;
    };
    using Handler = void (FileServer::*)(const Request& request);

    static const std::map<uint16_t, Handler>& handlers();

    [[gnu::format(printf, 2, 3)]] void trace(const char* format, ...);
    /// The expansion of a path argument, or nothing after answering 22.
    std::optional<std::string> expanded(const std::optional<std::string>& path);
    /// This server's own descriptor for a handle, or -1 with EBADF.
    int own_descriptor(uint16_t handle) const;
    void reply_status(int error);
    void reply_errno();
    void finish();

    void open(const Request& request);
    void close(const Request& request);
    void read(const Request& request);
    void write(const Request& request);
    void seek(const Request& request);
    void access(const Request& request);
    void make_directories(const Request& request);
    void stat(const Request& request);
    void file_stat(const Request& request);
    void remove(const Request& request);
    void make_parent(const Request& request);
    void lock(const Request& request);
    void change_mode(const Request& request);
    void move_or_copy(const Request& request);
    void remove_directory(const Request& request);
    void change_owner(const Request& request);
    void list(const Request& request);
    void next_entry(const Request& request);
    void rewind_listing(const Request& request);
    void close_listing(const Request& request);
    void volume(const Request& request);
    void binary_mode(const Request& request);
    void unknown(const Request& request);

    int move_file(const std::string& source, const std::string& target);
    int copy_file(const std::string& source, const std::string& target);

    al_stream& input_;
    al_stream& output_;
    TraceSink trace_;
    std::map<int, platform::Descriptor> files_;
    std::array<Listing, kListingSlots> listings_;
    std::vector<char> transfer_;
};

}  // namespace tarv::ulmar
