#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_status.h"

// Buffered byte streams over files, connections and memory. Failures give -1 (or null) and set errno. The end and
// error flags stay set until a seek. A stream belongs to one thread at a time.

namespace tarv {

using platform::FileStatus;

inline constexpr uint32_t kStreamReadable = 0x1;
inline constexpr uint32_t kStreamWritable = 0x2;
inline constexpr uint32_t kStreamWriteThrough = 0x4;
inline constexpr uint32_t kStreamReading = 0x8;  // the buffer holds input
inline constexpr uint32_t kStreamEnd = 0x10;
inline constexpr uint32_t kStreamError = 0x20;
inline constexpr uint32_t kStreamLineBuffered = 0x40;
inline constexpr uint32_t kStreamWriting = 0x80;  // the buffer holds output
inline constexpr uint32_t kStreamText = 0x100;    // a local file's CR LF is read as LF
inline constexpr uint32_t kStreamNoSeek = 0x200;
inline constexpr uint32_t kStreamRemote = 0x400;
inline constexpr uint32_t kStreamPipe = 0x800;
inline constexpr uint32_t kStreamInProcess = 0x1000;
inline constexpr uint32_t kStreamSocket = 0x4000;
inline constexpr uint32_t kStreamMemory = 0x8000;
inline constexpr uint32_t kStreamBlob = 0x10000;
inline constexpr uint32_t kStreamNotLocalFile = kStreamRemote | kStreamNoSeek | kStreamMemory | kStreamBlob;

inline constexpr size_t kStreamBufferSize = 4096;
inline constexpr size_t kNoLengthLimit = SIZE_MAX;

enum class StreamLock { kShared = 1, kExclusive = 2, kSharedFile = 3, kExclusiveFile = 4 };

/// What a stream reads from and writes to. The defaults fail as a transport without that ability must.
class StreamTransport {
public:
    virtual ~StreamTransport() = default;

    /// The bytes delivered, 0 at the end of the data, or -1.
    virtual int64_t read(void* destination, size_t length) = 0;
    /// The bytes taken, which may be fewer than offered, or -1.
    virtual int64_t write(const void* source, size_t length) = 0;
    /// The input that `read` would deliver next, lent where it lies instead of copied: it counts as delivered, and it
    /// stays as it is, the transport's own, until the next lend_input or close. Empty when none is there, or when the
    /// transport does not lend; `read` is asked then. Only a stream that cannot seek asks.
    virtual std::span<uint8_t> lend_input() { return {}; }
    /// What `read` would deliver without waiting for it: the bytes, or 0 when none have arrived, or when the transport
    /// cannot tell. The end of the data and failures are left for `read` to report.
    virtual int64_t read_now(void* /*destination*/, size_t /*length*/) { return 0; }
    /// The new position, or -1.
    virtual int64_t seek(int64_t offset, int whence);
    /// Called once, before destruction. 0 or -1.
    virtual int close() { return 0; }

    /// The descriptor that input arrives on, or -1.
    virtual int descriptor() const { return -1; }
    virtual std::optional<FileStatus> status();
    virtual int lock(StreamLock type, int64_t offset, int64_t length);
    virtual int unlock(StreamLock type, int64_t offset, int64_t length);
    /// 1 when another holder's lock conflicts, 0 when none does, or -1.
    virtual int test_lock(StreamLock type, int64_t offset, int64_t length);
    /// Only a remote file is asked.
    virtual bool is_binary() { return true; }
};

/// Use it through the functions below. Destroying a stream closes it, but only sclose tells whether that worked.
class al_stream {
public:
    /// A buffer size of 0 sends every operation straight to the transport. `position` is where the transport stands,
    /// when that is known; -1 has it asked when it is needed.
    al_stream(std::unique_ptr<StreamTransport> transport, uint32_t flags, size_t buffer_size, int64_t position = -1);
    ~al_stream();

    al_stream(const al_stream&) = delete;
    al_stream& operator=(const al_stream&) = delete;

    uint32_t flags() const { return flags_; }
    bool at_end() const { return (flags_ & kStreamEnd) != 0; }
    bool failed() const { return (flags_ & kStreamError) != 0; }
    /// For an owner that knows that more can be read, or that wants write-through or line buffering.
    void clear_flags(uint32_t flags) { flags_ &= ~flags; }
    void set_flags(uint32_t flags);

    StreamTransport& transport() const { return *transport_; }
    size_t buffer_size() const { return buffer_size_; }
    bool has_buffer() const { return buffer_ != nullptr; }
    /// The input that can be had without asking the transport.
    size_t unread() const { return static_cast<size_t>(data_end_ - read_next_); }
    /// The output that the transport has not seen yet.
    size_t pending() const { return write_next_ ? static_cast<size_t>(write_next_ - buffer_.get()) : 0; }

    int get() { return read_next_ < read_end_ ? *read_next_++ : fill_and_get(); }
    int put(uint8_t byte) { return write_next_ < write_end_ ? *write_next_++ = byte : flush_and_put(byte); }
    int unget(int byte);
    /// The bytes that were there, fewer only at the end; -1 when the stream cannot be read.
    int64_t read(void* destination, size_t length) {
        // A message is read an item at a time, most of them already in the buffer.
        if (length == 0 || length > static_cast<size_t>(read_end_ - read_next_))
            return read_through(destination, length);
        std::memcpy(destination, std::exchange(read_next_, read_next_ + length), length);
        return static_cast<int64_t>(length);
    }
    int64_t write(const void* source, size_t length) {
        // Likewise a message is written an item at a time, into room that the buffer has: nothing else needs a look.
        // There is room only while the stream writes, and none while its output is written through or line-buffered.
        if (length == 0 || length > static_cast<size_t>(write_end_ - write_next_)) return write_through(source, length);
        std::memcpy(std::exchange(write_next_, write_next_ + length), source, length);
        return static_cast<int64_t>(length);
    }
    /// Takes into the buffer what has arrived already, when nothing is left unread, and never waits for more: a wait
    /// that looks for input this way leaves it where every look at `unread` sees it. True when input is unread now.
    bool fill_now();
    /// Appends to `text` until `delimiter`, which is consumed but not stored; true when that was found.
    bool read_until(char delimiter, std::string& text, size_t max_length);
    int skip(int64_t length);
    int64_t seek(int64_t offset, int whence);
    int64_t tell();
    int flush();
    /// After this only destruction and replace_transport are left.
    int close();
    /// Closes the transport and goes on with another.
    int replace_transport(std::unique_ptr<StreamTransport> transport, uint32_t flags);

private:
    friend class StreamBuffers;

    bool check_right(uint32_t right);
    bool translates() const;
    bool is_idle() const;
    bool holds_the_end() const;
    void obtain_buffer();
    void empty_buffer();
    int64_t seek_transport(int64_t offset, int whence);

    int fill_and_get();
    int64_t read_through(void* destination, size_t length);
    bool enter_read_mode();
    bool make_input_available();
    bool fill();
    uint8_t* end_of_plain_input(uint8_t* from) const;
    int64_t read_transport(void* destination, size_t length);
    bool borrow_input();
    size_t read_directly(uint8_t* destination, size_t length);
    bool drop_input();

    int flush_and_put(uint8_t byte);
    int64_t write_through(const void* source, size_t length);
    bool enter_write_mode();
    void set_write_room();
    void append_output(const uint8_t* source, size_t length);
    /// Writes until all is written or the transport takes nothing; the bytes written, or -1 when the transport fails.
    int64_t write_out(const uint8_t* source, size_t length);
    /// Writes all or fails; a transport that stops taking bytes fails with EIO.
    bool write_directly(const uint8_t* source, size_t length);
    bool fail_short_write();

    // Input is [read_next_, data_end_). read_end_ stops short of data_end_ only at a text file's carriage return.
    uint8_t* read_next_ = nullptr;
    uint8_t* read_end_ = nullptr;
    // Output is [buffer_, write_next_). write_end_ stays at write_next_ while every byte needs a look.
    uint8_t* write_next_ = nullptr;
    uint8_t* write_end_ = nullptr;
    uint8_t* data_begin_ = nullptr;
    uint8_t* data_end_ = nullptr;
    bool input_lent_ = false;  // the input lies in the transport's memory, not in buffer_
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffer_size_;
    std::unique_ptr<StreamTransport> transport_;
    int64_t position_;  // of the transport, when that is known
    uint32_t flags_;
    int write_error_ = 0;  // why output was lost
    bool in_transport_ = false;
};

using StreamPtr = std::unique_ptr<al_stream>;

/// Opens the first candidate of a file-name template (see file_names.h) that can be opened; it may be remote.
/// Modes: "r", "w", "a" or "x" (create, must be new), then "t" or "b", then "+". A buffer size of -1 is the default.
StreamPtr sopen(std::string_view name, std::string_view mode, int64_t buffer_size = -1);
/// Opens exactly this local path, with no template expansion.
StreamPtr sopen_path(const std::string& path, std::string_view mode, int64_t buffer_size = -1);
/// A stream that takes over an open descriptor. Null for an unknown mode, and the descriptor is then left open.
StreamPtr sdopen(int descriptor, std::string_view mode, int64_t buffer_size = -1);
/// A stream over any transport, with the mode's flags and `extra_flags`.
StreamPtr scbopen(std::unique_ptr<StreamTransport> transport, std::string_view mode, uint32_t extra_flags,
                  int64_t buffer_size = -1);
/// Gives a local file's stream another file. When that does not open, the stream stays as it was.
bool sreopen(std::string_view name, std::string_view mode, al_stream& stream);

/// Flushes, closes and resets `stream`. -1 when it is null, or when anything written to it was ever lost.
int sclose(StreamPtr& stream);
inline int sclose(StreamPtr&& stream) {
    return sclose(stream);
}

/// The file that this thread's last sopen opened, or the name that it failed on.
const std::string& sopen_last_name();

inline int sgetc(al_stream& stream) {
    return stream.get();
}
inline int sputc(int byte, al_stream& stream) {
    return stream.put(static_cast<uint8_t>(byte));
}
inline int sungetc(int byte, al_stream& stream) {
    return stream.unget(byte);
}

/// The bytes delivered; fewer than `length` come with the end or error flag. -1 when the stream is not readable.
inline int64_t sread(void* destination, size_t length, al_stream& stream) {
    return stream.read(destination, length);
}
/// `length`, or -1.
inline int64_t swrite(const void* source, size_t length, al_stream& stream) {
    return stream.write(source, length);
}
inline int64_t sputs(std::string_view text, al_stream& stream) {
    return stream.write(text.data(), text.size());
}
/// The length of the text, or -1.
[[gnu::format(printf, 2, 3)]] int sfprintf(al_stream& stream, const char* format, ...);

/// Reads a line without its newline; the rest of a longer line stays for the next call. False when nothing is left.
bool sgets(std::string& line, al_stream& stream, size_t max_length = kNoLengthLimit);
/// The same, and CR LF ends a line too.
bool sgets_crlf(std::string& line, al_stream& stream, size_t max_length = kNoLengthLimit);
/// Everything up to the end of the data; nothing when reading fails.
std::optional<std::string> sread_all(al_stream& stream);
/// Appends at most `count` bytes, as many as the stream still has; `bytes` grows only as they come, so a count that
/// the data does not reach costs nothing. False when reading fails.
bool sread_append(al_stream& stream, std::string& bytes, size_t count);

inline int sskip(al_stream& stream, int64_t length) {
    return stream.skip(length);
}
/// `whence` is SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position.
inline int64_t sseek(al_stream& stream, int64_t offset, int whence) {
    return stream.seek(offset, whence);
}
inline int64_t stell(al_stream& stream) {
    return stream.tell();
}
/// Hands all pending output to the transport, or drops buffered input.
inline int sflush(al_stream& stream) {
    return stream.flush();
}

inline int sfileno(const al_stream& stream) {
    return stream.transport().descriptor();
}
/// Whether the stream's data are binary.
bool sstatus(al_stream& stream);
inline std::optional<FileStatus> sfstat(al_stream& stream) {
    return stream.transport().status();
}

/// Record locks, held until unlocked or closed. They never wait: a conflict is EACCES.
int stream_lock(al_stream& stream, StreamLock type, int64_t offset = 0, int64_t length = 0);
int stream_unlock(al_stream& stream, StreamLock type, int64_t offset = 0, int64_t length = 0);
/// Locks cannot be tested: this always fails, with EINVAL.
int stream_testlock(al_stream& stream, StreamLock type, int64_t offset = 0, int64_t length = 0);

// Big-endian protocol primitives. Check the stream's flags after a message: a byte past the end reads as 0xff.

inline void sputshort(al_stream& stream, uint16_t value) {
    stream.put(static_cast<uint8_t>(value >> 8));
    stream.put(static_cast<uint8_t>(value));
}

inline void sputlong(al_stream& stream, int32_t value) {
    sputshort(stream, static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16));
    sputshort(stream, static_cast<uint16_t>(value));
}

/// The text and its NUL.
inline void sputstring(al_stream& stream, std::string_view text) {
    sputs(text, stream);
    stream.put(0);
}

inline uint16_t sgetshort(al_stream& stream) {
    const int high = stream.get() & 0xff;
    return static_cast<uint16_t>(high << 8 | (stream.get() & 0xff));
}

inline int32_t sgetlong(al_stream& stream) {
    const uint32_t high = sgetshort(stream);
    return static_cast<int32_t>(high << 16 | sgetshort(stream));
}

/// Consumes a text and its NUL, and keeps at most `max_length` characters of it.
std::string sgetstring(al_stream& stream, size_t max_length);

/// A text from the display server.
inline std::string read_input_string(al_stream& stream) {
    constexpr size_t kMaxDisplayText = 4095;
    return sgetstring(stream, kMaxDisplayText);
}

}  // namespace tarv
