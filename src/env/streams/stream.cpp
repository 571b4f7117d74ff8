/*
 * Buffers reads and writes between callers and a StreamTransport, with one buffer for both
 * directions. Reading hands out the bytes from read_next_ to read_end_, while data_end_ marks the
 * end of all that is held; writing collects bytes that flush passes on. A change of direction goes
 * through enter_read_mode or enter_write_mode, which first flush the output or deal with input
 * that was read ahead. position_ is the transport's place, not the caller's, and tell works out
 * the difference. The free functions at the end add lines, strings, whole contents and locks.
 */
#include "env/streams/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>
#include <vector>

#include "env/log/log.h"
#include "env/system/errno_results.h"
#include "platform/threads.h"
#include "util/strings.h"

namespace tarv {

namespace {

// Means that the transport has to be asked for its place. As it is -1, std::max with it turns any
// negative result into "unknown".
constexpr int64_t kUnknownPosition = -1;

// Reading a text file needs to see the byte after a carriage return.
constexpr size_t kSmallestTextBuffer = 2;

/// Marks a stream's buffer as in use, since a transport may run code that works with other streams.
class TransportCall {
public:
    // The earlier value is kept and put back, so that a nested call on the same stream does not
    // clear the mark while the outer one is still running.
    explicit TransportCall(bool& busy) : busy_(busy), was_busy_(std::exchange(busy, true)) {}
    ~TransportCall() { busy_ = was_busy_; }

private:
    bool& busy_;
    bool was_busy_;
};

bool is_valid(StreamLock type) {
    // Relies on the enumerators standing in order from kShared to kExclusiveFile.
    return type >= StreamLock::kShared && type <= StreamLock::kExclusiveFile;
}

/// A region needs a place in the file and a length; the whole file needs neither.
bool can_lock(const al_stream& stream, StreamLock type, int64_t offset, int64_t length) {
    const bool whole_file = type == StreamLock::kSharedFile || type == StreamLock::kExclusiveFile;
    return is_valid(type) && (whole_file || (offset >= 0 && length > 0)) &&
           !(stream.flags() & (kStreamNoSeek | kStreamMemory | kStreamBlob));
}

}  // namespace

/// Passes buffers from idle streams to those that need one, so that many open files cost few buffers. With a second
/// thread no stream can be known to be idle, and each keeps its own.
class StreamBuffers {
public:
    static void supply(al_stream& stream) {
        if (platform::is_single_threaded()) {
            const auto idle = std::ranges::find_if(owners(), [&](const al_stream* owner) {
                return owner->buffer_size_ == stream.buffer_size_ && owner->is_idle();
            });
            // The idle stream's pointers are cleared before its buffer leaves, as they would
            // otherwise point into another stream's data. The exchange then writes the new owner
            // into the same list entry, and the old one obtains a buffer again when it next needs
            // it.
            if (idle != owners().end()) {
                (*idle)->empty_buffer();
                stream.buffer_ = std::move(std::exchange(*idle, &stream)->buffer_);
                return;
            }
            owners().push_back(&stream);
        }
        stream.buffer_ = std::make_unique_for_overwrite<uint8_t[]>(stream.buffer_size_);
    }

    static void release(al_stream& stream) {
        static std::recursive_mutex mutex;
        if (!stream.buffer_) return;
        // Streams may close on several threads at once, and they all share the list of owners.
        const platform::LockIfThreaded lock(mutex);
        std::erase(owners(), &stream);
        stream.empty_buffer();
        stream.buffer_.reset();
    }

private:
    // Never destroyed: streams with static lifetime close after it would be.
    static std::vector<al_stream*>& owners() {
        static auto& streams = *new std::vector<al_stream*>;
        return streams;
    }
};

// This and the next four functions are what a transport gets when it does not override them: each
// fails with an errno that tells the caller the operation is not available.
int64_t StreamTransport::seek(int64_t, int) {
    return fail_with(ESPIPE);
}

std::optional<FileStatus> StreamTransport::status() {
    errno = EBADF;
    return std::nullopt;
}

int StreamTransport::lock(StreamLock, int64_t, int64_t) {
    return fail_with(EINVAL);
}

int StreamTransport::unlock(StreamLock, int64_t, int64_t) {
    return fail_with(EINVAL);
}

int StreamTransport::test_lock(StreamLock, int64_t, int64_t) {
    return fail_with(EINVAL);
}

al_stream::al_stream(std::unique_ptr<StreamTransport> transport, uint32_t flags, size_t buffer_size, int64_t position)
    : buffer_size_(buffer_size),
      transport_(std::move(transport)),
      position_(std::max(position, kUnknownPosition)),
      flags_(flags) {
    // Even a text stream that was asked to be unbuffered gets two bytes, to hold a carriage return
    // and the byte after it. Write-through makes its output still leave at once.
    if (translates() && buffer_size_ < kSmallestTextBuffer) {
        buffer_size_ = kSmallestTextBuffer;
        flags_ |= kStreamWriteThrough;
    }
}

al_stream::~al_stream() {
    const KeptErrno kept;
    close();
}

void al_stream::set_flags(uint32_t flags) {
    flags_ |= flags;
    // A stream may already be writing when line buffering or write-through is switched on, so the
    // room has to be worked out anew.
    if (write_next_) set_write_room();
}

bool al_stream::check_right(uint32_t right) {
    if (flags_ & right) return true;
    flags_ |= kStreamError;
    errno = EBADF;
    return false;
}

bool al_stream::translates() const {
    // One comparison tests that the text and readable flags are set and that the third is clear.
    // Only reading is translated; output goes out as it was given.
    return (flags_ & (kStreamText | kStreamReadable | kStreamNotLocalFile)) == (kStreamText | kStreamReadable);
}

bool al_stream::is_idle() const {
    // A stream inside a transport call is not idle even if it looks empty, because the transport
    // may be filling its buffer at that moment.
    return !in_transport_ && unread() == 0 && pending() == 0;
}

void al_stream::obtain_buffer() {
    if (!buffer_) StreamBuffers::supply(*this);
}

// Forgets the contents without writing or seeking. Callers must have flushed the output, or moved
// the transport back, wherever the bytes still matter.
void al_stream::empty_buffer() {
    read_next_ = read_end_ = data_begin_ = data_end_ = write_next_ = write_end_ = nullptr;
    input_lent_ = false;
    flags_ &= ~kStreamWriting;
}

int64_t al_stream::read_transport(void* destination, size_t length) {
    const TransportCall call(in_transport_);
    const int64_t count = transport_->read(destination, length);
    if (count <= 0) {
        flags_ |= count == 0 ? kStreamEnd : kStreamError;
    } else if (position_ != kUnknownPosition) {
        position_ += count;
    }
    return count;
}

size_t al_stream::read_directly(uint8_t* destination, size_t length) {
    empty_buffer();
    size_t total = 0;
    while (total < length) {
        // A transport may give less than was asked, so the loop goes on until the length is
        // reached or an end or error stops it. read_transport's flags tell which of the two it
        // was.
        const int64_t count = read_transport(destination + total, length - total);
        if (count <= 0) break;
        total += count;
    }
    return total;
}

bool al_stream::borrow_input() {
    // What a stream that cannot seek has read ahead is never given back, so it may stay where the transport holds it.
    if (!(flags_ & kStreamNoSeek)) return false;
    const TransportCall call(in_transport_);
    const std::span<uint8_t> lent = transport_->lend_input();
    if (lent.empty()) return false;
    // The reading pointers now point into the transport's memory and not into buffer_. input_lent_
    // records this for unget, which must not write there.
    data_begin_ = read_next_ = lent.data();
    data_end_ = read_end_ = read_next_ + lent.size();
    input_lent_ = true;
    flags_ |= kStreamReading;
    if (position_ != kUnknownPosition) position_ += static_cast<int64_t>(lent.size());
    return true;
}

bool al_stream::fill() {
    const size_t kept = unread();
    if (kept == 0 && borrow_input()) return true;
    obtain_buffer();
    // The unread bytes move to the front, so the transport can fill the space behind them. With a
    // 4096-byte buffer and one byte kept, it is asked for 4095.
    if (kept > 0) std::memmove(buffer_.get(), read_next_, kept);
    data_begin_ = read_next_ = read_end_ = buffer_.get();
    data_end_ = data_begin_ + kept;
    input_lent_ = false;
    flags_ |= kStreamReading;

    const int64_t count = read_transport(data_end_, buffer_size_ - kept);
    data_end_ += std::max<int64_t>(count, 0);
    read_end_ = end_of_plain_input(read_next_);
    // Tells whether new bytes came. The kept ones are still there when it is false.
    return count > 0;
}

bool al_stream::fill_now() {
    if (unread() > 0) return true;
    if (buffer_size_ == 0 || (flags_ & (kStreamReadable | kStreamWriting)) != kStreamReadable) return false;
    obtain_buffer();
    int64_t count = 0;
    {
        const TransportCall call(in_transport_);
        count = transport_->read_now(buffer_.get(), buffer_size_);
    }
    // Unlike fill, this leaves the end and error flags alone, so that a later ordinary read finds
    // out what the matter is.
    if (count <= 0) return false;
    data_begin_ = read_next_ = buffer_.get();
    data_end_ = data_begin_ + count;
    read_end_ = end_of_plain_input(read_next_);
    input_lent_ = false;
    flags_ |= kStreamReading;
    if (position_ != kUnknownPosition) position_ += count;
    return true;
}

// Bytes before the first carriage return can be copied without a look at each one. Without
// translation that is all of the input.
uint8_t* al_stream::end_of_plain_input(uint8_t* from) const {
    void* carriage_return = translates() ? std::memchr(from, '\r', data_end_ - from) : nullptr;
    return carriage_return ? static_cast<uint8_t*>(carriage_return) : data_end_;
}

bool al_stream::make_input_available() {
    if (unread() == 0 && !fill()) return false;
    if (read_next_ < read_end_) return true;

    // This is a text file's carriage return. Looking past it must not bring the end forward.
    if (unread() == 1 && !fill()) flags_ &= ~kStreamEnd;
    // With "a\r\nb", read_end_ first stops at the carriage return; once "a" is taken, the return
    // is skipped here and the newline comes next. A return before another byte, or at the very
    // end, is passed on as data. The search resumes one byte further, or it would find the same
    // return again.
    if (unread() > 1 && read_next_[1] == '\n') ++read_next_;
    read_end_ = end_of_plain_input(read_next_ + 1);
    return true;
}

bool al_stream::enter_read_mode() {
    if (!check_right(kStreamReadable)) return false;
    if (!(flags_ & kStreamWriting)) return true;
    const bool flushed = flush() == 0;
    empty_buffer();
    return flushed;
}

int al_stream::fill_and_get() {
    if (!enter_read_mode()) return -1;
    uint8_t byte;
    if (buffer_size_ == 0 && read_directly(&byte, 1) == 1) return byte;
    if (buffer_size_ > 0 && make_input_available()) return *read_next_++;
    flags_ |= kStreamEnd;
    return -1;
}

int al_stream::unget(int byte) {
    if (buffer_size_ == 0) return -1;
    // An end result of -1 can be handed back unchanged, so callers need not test what they read
    // before they return it.
    if (byte < 0 || !(flags_ & kStreamReading)) return byte;
    if (unread() == 0 && read_next_ == data_begin_) {
        obtain_buffer();
        // With nothing held, the pointers go to the buffer's end, which leaves room for
        // buffer_size_ bytes to be put back, each stored one place lower.
        data_begin_ = read_next_ = read_end_ = data_end_ = buffer_.get() + buffer_size_;
        input_lent_ = false;
    }
    // Lent input has no room before it that is the stream's own.
    if (read_next_ == (input_lent_ ? data_begin_ : buffer_.get())) return -1;
    *--read_next_ = static_cast<uint8_t>(byte);
    data_begin_ = std::min(data_begin_, read_next_);
    return byte;
}

int64_t al_stream::read_through(void* destination, size_t length) {
    if (!enter_read_mode()) return flags_ & kStreamReadable ? 0 : -1;
    auto* next = static_cast<uint8_t*>(destination);
    if (buffer_size_ == 0) return static_cast<int64_t>(read_directly(next, length));

    size_t rest = length;
    while (rest > 0) {
        size_t count = 0;
        // Going round the buffer is possible only when it holds no input and no carriage returns
        // need a look. With a 4096-byte buffer holding 100 bytes, a read of 10000 copies those 100
        // and takes the other 9900 directly.
        if (unread() == 0 && rest >= buffer_size_ && !translates()) {
            // All that is asked for, in one call of the transport: a remote file answers each call by a request.
            count = read_directly(next, rest);
            // read_directly comes up short only at an end or an error, so trying again would gain
            // nothing.
            if (count < rest) return static_cast<int64_t>(length - rest + count);
        } else {
            if (!make_input_available()) break;
            count = std::min<size_t>(rest, read_end_ - read_next_);
            std::memcpy(next, std::exchange(read_next_, read_next_ + count), count);
        }
        next += count;
        rest -= count;
    }
    return static_cast<int64_t>(length - rest);
}

bool al_stream::read_until(char delimiter, std::string& text, size_t max_length) {
    while (text.size() < max_length) {
        // get() does the refilling and the change of mode; what then lies up to read_end_ is taken
        // in one piece. For "ab\ncd" it gives "a", the piece is "b", and the next get() takes the
        // newline, which is not stored.
        const int first = get();
        if (first < 0) return false;
        if (first == static_cast<uint8_t>(delimiter)) return true;
        text += static_cast<char>(first);

        const std::string_view input(reinterpret_cast<const char*>(read_next_), read_end_ - read_next_);
        const std::string_view piece = input.substr(0, std::min(input.find(delimiter), max_length - text.size()));
        text += piece;
        read_next_ += piece.size();
    }
    return false;
}

int al_stream::skip(int64_t length) {
    if (!enter_read_mode()) return -1;
    // Translated text has to be read, because its length counts bytes after the carriage returns
    // are gone, and a seek counts those in the file. Reaching the end early is no error here.
    if (!(flags_ & kStreamNoSeek) && !translates()) return seek(length, SEEK_CUR) < 0 ? -1 : 0;
    while (length > 0 && get() >= 0) --length;
    return 0;
}

int64_t al_stream::write_out(const uint8_t* source, size_t length) {
    const TransportCall call(in_transport_);
    // After a write that fails or stops halfway the place is uncertain, so tell asks the transport
    // again.
    position_ = kUnknownPosition;
    size_t written = 0;
    while (written < length) {
        const int64_t count = transport_->write(source + written, length - written);
        // Zero means that the transport takes no more for now. The short count lets the caller
        // choose between keeping the rest and failing.
        if (count == 0) break;
        if (count < 0) {
            // write_error_ must not be 0 after a failure, since close takes 0 to mean that all
            // writes went well.
            if (errno == 0) errno = EIO;
            write_error_ = errno;
            flags_ |= kStreamError;
            return -1;
        }
        written += count;
    }
    return static_cast<int64_t>(written);
}

bool al_stream::write_directly(const uint8_t* source, size_t length) {
    const int64_t written = write_out(source, length);
    if (written < 0) return false;
    return static_cast<size_t>(written) == length || fail_short_write();
}

// The result is false each time, so that callers can return it directly or use it inside a
// condition.
bool al_stream::fail_short_write() {
    errno = write_error_ = EIO;
    flags_ |= kStreamError;
    return false;
}

bool al_stream::drop_input() {
    // The transport is ahead of the caller by the unread bytes. After a fill of 4096 of which 100
    // were used, it goes back by 3996, so that the next write lands where the caller stands.
    if (unread() > 0 && !(flags_ & kStreamNoSeek))
        return seek_transport(-static_cast<int64_t>(unread()), SEEK_CUR) >= 0;
    empty_buffer();
    flags_ &= ~kStreamReading;
    return true;
}

bool al_stream::enter_write_mode() {
    if (!check_right(kStreamWritable)) return false;
    if (buffer_size_ == 0 || flags_ & kStreamWriting) return true;
    if (unread() > 0 && flags_ & kStreamNoSeek) {
        // The input that was read ahead could never be had again.
        flags_ |= kStreamError;
        errno = ESPIPE;
        return false;
    }
    if (!drop_input()) return false;
    obtain_buffer();
    flags_ |= kStreamWriting;
    write_next_ = buffer_.get();
    set_write_room();
    return true;
}

void al_stream::set_write_room() {
    // With either flag the room is shown as none although the buffer has space, so that no byte
    // passes without the flush being considered. write_through therefore counts the true room from
    // pending().
    write_end_ = flags_ & (kStreamWriteThrough | kStreamLineBuffered) ? write_next_ : buffer_.get() + buffer_size_;
}

void al_stream::append_output(const uint8_t* source, size_t length) {
    // The caller must have made sure that `length` fits, as nothing is checked here.
    write_next_ = std::copy_n(source, length, write_next_);
    set_write_room();
}

int al_stream::flush_and_put(uint8_t byte) {
    if (write(&byte, 1) < 0) return -1;
    // write_through flushes by itself only for kStreamWriteThrough, so the flush that a newline
    // causes under line buffering is done here.
    return byte == '\n' && flags_ & kStreamLineBuffered && flush() < 0 ? -1 : byte;
}

int64_t al_stream::write_through(const void* source, size_t length) {
    if (!enter_write_mode()) return -1;
    const auto* next = static_cast<const uint8_t*>(source);
    if (buffer_size_ == 0) return write_directly(next, length) ? static_cast<int64_t>(length) : -1;

    size_t rest = length;
    // With a 4096-byte buffer, 1000 pending and 5000 to write, 3096 bytes fill the buffer, 4096
    // are flushed and 1904 go directly. With nothing pending, all 5000 go directly.
    if (const size_t room = buffer_size_ - pending(); rest > room) {
        // The buffer is filled and written, and the rest leaves in one piece: a large reply on a connection is one
        // message, not a message and a tail.
        const size_t first = pending() > 0 ? room : 0;
        append_output(next, first);
        if (flush() < 0) return -1;
        // Whole buffers may not go ahead of a rest that the transport left in the buffer.
        if (pending() > 0 && !fail_short_write()) return -1;
        if (!write_directly(next + first, rest - first)) return -1;
        next += rest;
        rest = 0;
    }
    append_output(next, rest);
    return flags_ & kStreamWriteThrough && flush() < 0 ? -1 : static_cast<int64_t>(length);
}

int al_stream::flush() {
    if (!check_right(kStreamWritable)) return -1;
    if (!(flags_ & kStreamWriting)) return drop_input() ? 0 : -1;
    const size_t length = pending();
    if (length == 0) return 0;

    // Handed over before the write: a crash that lands once the bytes have gone, and whose emergency exit writes to
    // this stream again, must not send them a second time.
    write_next_ = buffer_.get();
    set_write_room();
    const int64_t written = write_out(buffer_.get(), length);
    if (written < 0) {
        log_mesg("strm", 0, "sflush(): write error\n");
        return -1;
    }
    // A short write still gives 0. Callers that need everything gone look at pending() afterwards,
    // as write_through and close do.
    if (const size_t rest = length - static_cast<size_t>(written); rest > 0) {
        // The transport took no more: what it left waits at the buffer's start for the next flush.
        std::memmove(buffer_.get(), buffer_.get() + written, rest);
        write_next_ = buffer_.get() + rest;
        set_write_room();
    }
    return 0;
}

int64_t al_stream::seek_transport(int64_t offset, int whence) {
    const TransportCall call(in_transport_);
    const int64_t position = transport_->seek(offset, whence);
    // A failed seek leaves the buffer as it was, since it is emptied only once the transport has
    // moved.
    if (position < 0) {
        flags_ |= kStreamError;
        return -1;
    }
    empty_buffer();
    flags_ &= ~(kStreamReading | kStreamEnd | kStreamError);
    return position_ = position;
}

int64_t al_stream::seek(int64_t offset, int whence) {
    if (flags_ & kStreamNoSeek) return fail_with(ESPIPE);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        flags_ |= kStreamError;
        return fail_with(EINVAL);
    }
    // Output has to go out at its old place before the transport moves.
    if (pending() > 0 && flush() < 0) return -1;
    if (whence == SEEK_END && offset == 0 && holds_the_end()) {
        // The last fill came up short, so the end of the data is in the buffer: no need to ask the transport.
        read_next_ = read_end_ = data_end_;
        flags_ &= ~kStreamEnd;
        return position_;
    }
    if (whence == SEEK_END || data_begin_ == data_end_) return seek_transport(offset, whence);

    const int64_t here = tell();
    if (here < 0) return -1;
    int64_t target = offset;
    if (whence == SEEK_CUR && __builtin_add_overflow(here, offset, &target)) return fail_with(EINVAL);
    // The buffer covers the file from data_begin_ up to position_. With position_ at 4096 and the
    // caller at 100, a target of 50 only moves read_next_ back by 50, while one of 5000 needs the
    // transport.
    if (target < here - (read_next_ - data_begin_) || target > position_) return seek_transport(target, SEEK_SET);

    read_next_ += target - here;
    read_end_ = end_of_plain_input(read_next_);
    flags_ &= ~kStreamEnd;
    return target;
}

bool al_stream::holds_the_end() const {
    return flags_ & kStreamReading && data_end_ != nullptr && data_end_ < buffer_.get() + buffer_size_ &&
           position_ != kUnknownPosition;
}

int64_t al_stream::tell() {
    if (flags_ & kStreamNoSeek) return fail_with(ESPIPE);
    if (position_ == kUnknownPosition) {
        const TransportCall call(in_transport_);
        position_ = std::max(transport_->seek(0, SEEK_CUR), kUnknownPosition);
        if (position_ == kUnknownPosition) return -1;
    }
    // Unread input puts the transport ahead of the caller, and pending output puts it behind. At
    // 4096 with 3996 unread the answer is 100; at 4096 with 10 pending it is 4106.
    return position_ - static_cast<int64_t>(unread()) + static_cast<int64_t>(pending());
}

int al_stream::close() {
    if (!transport_) return fail_with(EBADF);
    // A close from within the stream's own transport call must not enter that transport again with
    // a write.
    if (pending() > 0 && !in_transport_) {
        flush();
        // A rest that the transport takes no more of goes with the buffer: the close must not report success.
        if (pending() > 0 && write_error_ == 0) write_error_ = EIO;
    }
    StreamBuffers::release(*this);
    empty_buffer();  // lent input goes with the transport
    flags_ &= ~(kStreamReadable | kStreamWritable | kStreamReading);

    // transport_ is null before the transport closes, so a second close, such as the destructor's,
    // ends at the EBADF above and does not close it twice.
    const int closed = std::exchange(transport_, nullptr)->close();
    // An earlier write error outranks the result of the close, so a caller who checks only the
    // close still learns of lost data.
    return write_error_ != 0 ? fail_with(std::exchange(write_error_, 0)) : closed;
}

int al_stream::replace_transport(std::unique_ptr<StreamTransport> transport, uint32_t flags) {
    // The new transport is installed even when the old one fails to close; the result speaks only
    // of the old one.
    const int closed = close();
    transport_ = std::move(transport);
    position_ = kUnknownPosition;
    flags_ = flags;
    return closed;
}

int sclose(StreamPtr& stream) {
    // The caller's pointer is null afterwards, whether or not the close succeeds.
    return stream ? std::exchange(stream, nullptr)->close() : fail_with(EBADF);
}

int sfprintf(al_stream& stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    return static_cast<int>(sputs(text, stream));
}

bool sgets(std::string& line, al_stream& stream, size_t max_length) {
    line.clear();
    if (stream.at_end() || stream.failed()) return false;
    // A last line without a newline still counts, and so does an empty line that has one. A line
    // cut at max_length leaves its rest for the next call.
    return stream.read_until('\n', line, max_length) || !line.empty();
}

bool sgets_crlf(std::string& line, al_stream& stream, size_t max_length) {
    if (!sgets(line, stream, max_length)) return false;
    if (!line.ends_with('\r') || stream.at_end()) return true;

    // A line that was cut at a carriage return may still have its newline to come.
    const int next = line.size() == max_length ? sgetc(stream) : '\n';
    // A line below the limit ended at its newline, so `next` stands for that one. With a limit of
    // 5, "abcd\r\n" loses its return, while "abcd\rx" keeps it and gives the "x" back.
    if (next == '\n') {
        line.pop_back();
    } else {
        sungetc(next, stream);
    }
    return true;
}

std::optional<std::string> sread_all(al_stream& stream) {
    std::string contents;
    if (!sread_append(stream, contents, SIZE_MAX)) return std::nullopt;
    return contents;
}

bool sread_append(al_stream& stream, std::string& bytes, size_t count) {
    for (size_t left = count; left > 0;) {
        // The pieces grow with what has been read, so that a count of SIZE_MAX does not ask for
        // all that memory at once and a long input needs few resizes.
        const size_t wanted = std::min(left, std::max(kStreamBufferSize, bytes.size()));
        const size_t held = bytes.size();
        bytes.resize(held + wanted);
        const int64_t got = sread(bytes.data() + held, wanted, stream);
        if (got < 0) return false;
        bytes.resize(held + got);
        if (static_cast<size_t>(got) < wanted) break;
        left -= wanted;
    }
    // A memory stream knows no end but an error.
    return !stream.failed() || (stream.flags() & kStreamMemory);
}

std::string sgetstring(al_stream& stream, size_t max_length) {
    std::string text;
    // The rest of a string that is too long is read away, along with its zero byte, so that the
    // next call starts at the next string. With a limit of 3, "abcdef" gives "abc".
    if (!stream.read_until('\0', text, max_length) && text.size() == max_length) {
        while (sgetc(stream) > 0) continue;
    }
    return text;
}

bool sstatus(al_stream& stream) {
    if (stream.flags() & kStreamNoSeek) return false;
    // This comes before the text flag is looked at, because for a remote file the transport
    // decides.
    if (stream.flags() & kStreamRemote) return stream.transport().is_binary();
    return stream.flags() & (kStreamMemory | kStreamBlob) || !(stream.flags() & kStreamText);
}

int stream_lock(al_stream& stream, StreamLock type, int64_t offset, int64_t length) {
    return can_lock(stream, type, offset, length) ? stream.transport().lock(type, offset, length) : fail_with(EINVAL);
}

int stream_unlock(al_stream& stream, StreamLock type, int64_t offset, int64_t length) {
    if (!can_lock(stream, type, offset, length)) return fail_with(EINVAL);
    // What was written under the lock must be there for the next holder.
    const bool flushed = stream.pending() == 0 || sflush(stream) == 0;
    // The unlock is tried even after a failed flush, so the lock is not held on to; either failure
    // gives -1.
    return stream.transport().unlock(type, offset, length) == 0 && flushed ? 0 : -1;
}

int stream_testlock(al_stream& stream, StreamLock type, int64_t offset, int64_t length) {
    return can_lock(stream, type, offset, length) ? stream.transport().test_lock(type, offset, length)
                                                  : fail_with(EINVAL);
}

}  // namespace tarv
