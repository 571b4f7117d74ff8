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

#include "env/local_files.h"
#include "env/remote_file_protocol.h"
#include "env/stream.h"
#include "platform/descriptor.h"

namespace tarv::ulmar {

inline constexpr size_t kTransferSize = 65536;
inline constexpr size_t kListingSlots = 64;
inline constexpr size_t kPathLimit = 511;
inline constexpr size_t kUserLimit = 271;
inline constexpr size_t kGroupLimit = 255;
inline constexpr size_t kVolumeNameLimit = 511;

/// Trace lines, written only while the trace is on.
using TraceSink = std::function<void(const std::string& line)>;

class FileServer {
public:
    /// Both streams must outlive the server.
    FileServer(al_stream& input, al_stream& output, TraceSink trace = {});

    /// Reads one request and answers it. False after the end request, or when the input is gone.
    bool serve_request();

private:
    struct Listing {
        std::vector<DirectoryEntry> entries;
        size_t next = 0;
        bool used = false;
    };
    using Handler = void (FileServer::*)(uint16_t code);

    static const std::map<uint16_t, Handler>& handlers();

    [[gnu::format(printf, 2, 3)]] void trace(const char* format, ...);
    std::optional<std::string> read_text(size_t limit);
    /// The expansion of a path argument, or nothing after answering 22.
    std::optional<std::string> expanded(const std::optional<std::string>& path);
    /// This server's own descriptor for a handle, or -1 with EBADF.
    int own_descriptor(uint16_t handle) const;
    void reply_status(int error);
    void reply_errno();
    void finish();

    void open(uint16_t code);
    void close(uint16_t code);
    void read(uint16_t code);
    void write(uint16_t code);
    void seek(uint16_t code);
    void access(uint16_t code);
    void make_directories(uint16_t code);
    void stat(uint16_t code);
    void file_stat(uint16_t code);
    void remove(uint16_t code);
    void make_parent(uint16_t code);
    void lock(uint16_t code);
    void change_mode(uint16_t code);
    void move_or_copy(uint16_t code);
    void remove_directory(uint16_t code);
    void change_owner(uint16_t code);
    void list(uint16_t code);
    void next_entry(uint16_t code);
    void rewind_listing(uint16_t code);
    void close_listing(uint16_t code);
    void volume(uint16_t code);
    void binary_mode(uint16_t code);
    void unknown(uint16_t code);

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
