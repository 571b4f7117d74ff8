/*
 * Carries out the built-ins that work on an open stream through its handle, whether file, pipe,
 * socket or memory. Opening reserves a handle in the stream table and stores the stream there;
 * later calls look the slot up by handle and by the kinds they accept, and a lookup through
 * slot_arg that fails puts EBADF in e. Reading and positioning use the slot's primary stream,
 * writing uses its output stream. Writers also hold a GrowthWatch, because an in-memory stream may
 * move its bytes while program variables still point at them. One table binds the names of all
 * four families to these shared functions.
 */
#include "builtins/files/stream_builtins.h"

#include <algorithm>
#include <cstdio>

#include "builtins/files/lines.h"
#include "builtins/files/results.h"
#include "env/streams/memory_stream.h"
#include "env/system/errno_results.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/interpreter/moved_storage.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

// The names that begin with seq, pipe, sock and ims are mostly the same functions: the handle decides.

namespace tarv::builtins {
namespace {

// Sockets are accepted only where this set is used. Reading, writing and closing have their own
// sets, so a socket handle given to seq.read ends with EBADF.
constexpr uint32_t kEveryStream = kDataStreams | SIO_SOCK;
// Pipes are left out, so positioning one fails at the handle lookup, before any stream function is
// called.
constexpr uint32_t kSeekable = SIO_SEQ | SIO_IMS;
// This limit serves seq.open and seq.unlink; the built-ins on paths have a larger one of their
// own.
constexpr size_t kMaxPath = 511;
constexpr size_t kMaxMode = 127;

// Gives the primary stream, for reading, positioning and locking. Writers must use output_arg
// instead, since the slot's output may be another stream.
al_stream* stream_arg(BuiltinCall& call, int index, uint32_t kinds = kDataStreams) {
    const sio_entry* const entry = slot_arg(call, index, kinds);
    return entry ? entry->primary.get() : nullptr;
}

/// Null also when the process has failed, so that nothing is written on its behalf.
al_stream* output_arg(BuiltinCall& call, int index) {
    const sio_entry* const entry = slot_arg(call, index, kDataStreams);
    // Callers fetch their text or number before this where they can, so that a failure in fetching
    // it is caught here and nothing is written.
    return entry && !call.failed() ? &entry->output() : nullptr;
}

/// A stream in memory moves its bytes when it grows. The variables that ims.getproperties laid on them are taken along.
class GrowthWatch {
public:
    // Takes a view of the bytes before the write. A stream that is not in memory gets an empty
    // view, which turns the destructor into a no-op. An instance must therefore be made before the
    // first write it is to cover.
    GrowthWatch(BuiltinCall& call, const al_stream& stream)
        : process_(call.process()),
          stream_(stream),
          bytes_(stream.flags() & kStreamMemory ? *smem_contents(stream) : std::string_view()) {}
    GrowthWatch(const GrowthWatch&) = delete;
    GrowthWatch& operator=(const GrowthWatch&) = delete;

    // Runs when the writing function returns, on its failure paths too, so the variables are
    // redirected even after a write that moved the bytes and then failed.
    ~GrowthWatch() {
        if (bytes_.empty()) return;
        const char* const start = smem_contents(stream_)->data();
        // The old view may point at storage that is gone, so only its address and size are used
        // here. An unchanged start means the bytes stayed in place and the variables are still
        // right.
        if (start != bytes_.data()) follow_moved_storage(process_, lying_at(bytes_.data()), lying_at(start));
    }

private:
    // Describes a stretch of storage as a string symbol. The bytes belong to the stream, hence
    // kNeverFreed. Old and new place get the same size, the one from before the write, since no
    // variable could have been laid on later bytes.
    mir_symbol lying_at(const char* start) const {
        mir_symbol storage;
        storage.become_string({const_cast<char*>(start), bytes_.size()}, kNeverFreed);
        return storage;
    }

    mir_process& process_;
    const al_stream& stream_;
    const std::string_view bytes_;
};

size_t count_arg(BuiltinCall& call, int index) {
    // A negative count must not reach size_t, where -1 would become the largest number there is;
    // it counts as 0, as a missing one does.
    return std::max(call.long_arg_or(index, 0), 0);
}

BuiltinResult open_file(BuiltinCall& call) {
    const std::string path = call.stripped_arg(0, kMaxPath);
    const std::string mode = call.stripped_arg(1, kMaxMode);
    const int32_t handle = sio_table().sio_alloc();
    // The handle comes before the opening, so that a full table cannot lead to a file being
    // created or emptied by mode "w" and then left without a handle. The negative number from
    // sio_alloc is then the result.
    if (handle < 0 || call.failed()) return call.return_long(handle);

    // With errno cleared, a failure that sets no errno is reported as -EIO by last_error and not
    // as some older error.
    errno = 0;
    StreamPtr stream = sopen(path, mode);
    if (!stream) return call.return_long(-last_error());
    // Fetched right after sopen, since the name is that of the last opening and another one would
    // replace it.
    if (call.has_arg(2)) call.put_string(2, sopen_last_name());
    return call.return_long(
        sio_table().sio_set(handle, call.process(), {.kind = SIO_SEQ, .primary = std::move(stream)}));
}

BuiltinResult open_pipe(BuiltinCall& call) {
    // Reads no argument and leaves e alone, so the -1 comes without a reason.
    return call.return_long(-1);
}

// Shared end of both ims.open functions. The stream already exists when the handle is asked for,
// and the StreamPtr releases it if there is none. Because the handle is tested first, a full table
// wins over a bad mode when both apply.
BuiltinResult return_memory_stream(BuiltinCall& call, StreamPtr stream) {
    const int32_t handle = sio_table().sio_alloc();
    if (handle < 0) return call.return_long(handle);
    if (!stream) return call.return_long(-1);
    smem_end_quietly(*stream);
    return call.return_long(
        sio_table().sio_set(handle, call.process(), {.kind = SIO_IMS, .primary = std::move(stream)}));
}

BuiltinResult open_fixed_byte_array(BuiltinCall& call) {
    mir_symbol& variable = call.arg(0);
    // A variable without storage has no bytes to work on, and an array of strings is refused.
    // Other arrays and numbers are taken as their raw bytes.
    if (!variable.contents || variable.has_all(sym::STRING | sym::ARRAY)) return call.return_long(-1);
    const std::span<char> bytes = variable.has(sym::STRING) ? call.buffer_arg(0) : symbol_bytes(variable);
    // The cast to unsigned makes a negative size very large, so that the minimum picks the whole
    // variable: for 80 bytes, -1 gives 80, 100 gives 80 and 20 gives 20.
    const size_t size = std::min<size_t>(static_cast<uint32_t>(call.long_arg(1)), bytes.size());
    return return_memory_stream(call, smemopen_fixed(bytes.first(size), call.stripped_arg(2, kMaxMode)));
}

BuiltinResult open_variable_byte_array(BuiltinCall& call) {
    // A missing or negative size or growth step arrives as 0, which leaves the choice to smemopen.
    return return_memory_stream(call, smemopen(call.stripped_arg(0, kMaxMode), count_arg(call, 1), count_arg(call, 2)));
}

BuiltinResult get_byte_array(BuiltinCall& call) {
    const al_stream* const stream = stream_arg(call, 0, SIO_IMS);
    if (!stream) return call.return_long(-1);
    mir_symbol& variable = call.arg(1);
    // The variable's pointer is about to be replaced, so it has to be a BASED one and not a
    // number, an array or a DD_NAME. Anything else is a failure of the call, not a mere -1.
    if (!variable.has(sym::BASED) || variable.has(sym::kNumber | sym::ARRAY | sym::DD_NAME)) {
        return call.fail("Variable Byte Array Get Properties type violation of buffer argument");
    }

    const std::string_view bytes = *smem_contents(*stream);
    // Null contents mean a variable without storage elsewhere in these functions, so an empty
    // stream needs some address to show. GrowthWatch ignores streams that were empty, so after the
    // first write the program has to call this again to see the bytes.
    static char no_bytes[1];
    variable.contents = bytes.empty() ? no_bytes : const_cast<char*>(bytes.data());
    variable.length = static_cast<uint32_t>(bytes.size());
    variable.after = variable.contents + variable.length;
    // The stream keeps owning the bytes, and the variable must not free them. It stays usable
    // because GrowthWatch and close_slot redirect it when the bytes move or go.
    variable.malloc_id = kNeverFreed;
    variable.set_flags(sym::EXPR | sym::DIRTY_SYM, false);
    if (data_languages_active()) variable.set_flags(sym::TSS_STRING, false);
    if (call.has_arg(2)) call.put_long(2, static_cast<int32_t>(bytes.size()));
    return call.return_long(0);
}

BuiltinResult set_growth_step(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 0, kEveryStream);
    // Takes any kind of stream and leaves the refusal to smem_set_step, so a file handle gives its
    // result without EBADF in e. A negative step counts as 0.
    return call.return_long(stream ? smem_set_step(*stream, count_arg(call, 1)) : -1);
}

BuiltinResult flush(BuiltinCall& call) {
    const sio_entry* const entry = slot_arg(call, 0, kEveryStream);
    if (!entry) return call.return_long(-1);
    if (entry->kind == SIO_SOCK && debug_on(dbg::kSockets)) trace_print("sock.flush( %d )\n", call.long_arg(0));
    // It is the output side that holds unwritten bytes, so that is what gets flushed, not the
    // primary stream.
    return return_zero_or_failure(call, sflush(entry->output()));
}

BuiltinResult end_bit(BuiltinCall& call) {
    const al_stream* const stream = stream_arg(call, 0, kEveryStream);
    // Gives the flag's own bit and not 1. Only the primary stream is asked, since the end is met
    // in reading.
    return call.return_long(stream ? static_cast<int32_t>(stream->flags() & kStreamEnd) : -1);
}

BuiltinResult error_bit(BuiltinCall& call) {
    const sio_entry* const entry = slot_arg(call, 0, kEveryStream);
    if (!entry) return call.return_long(-1);
    // Reading and writing may use different streams, so an error on either side counts.
    return call.return_long(entry->primary->failed() || entry->output().failed() ? kStreamError : 0);
}

BuiltinResult clear_bits(BuiltinCall& call) {
    // The table is asked directly and not through slot_arg, so a refused handle gives -1 without
    // changing e. Sockets are not in kDataStreams and end here as well.
    const sio_entry* const entry = sio_table().find(call.long_arg(0), kDataStreams);
    if (!entry) return call.return_long(-1);
    entry->primary->clear_flags(kStreamEnd | kStreamError);
    // Both sides are cleared because error_bit looks at both; clearing one could leave the error
    // showing.
    entry->output().clear_flags(kStreamEnd | kStreamError);
    return call.return_long(0);
}

/// The part of the first argument that may be read into, by the count in the second.
std::span<char> room_arg(BuiltinCall& call) {
    const std::span<char> field = call.buffer_arg(0);
    // For a buffer of 80 bytes, a count of 100 gives room for 80 and a count of -5 gives none.
    // With no room the variable is not touched.
    const std::span<char> room = field.first(std::min(field.size(), count_arg(call, 1)));
    if (!room.empty()) mir_view_blank_prefix(call.arg(0));
    return room;
}

BuiltinResult read_bytes(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 2);
    if (!stream) return call.return_long(-1);
    const std::span<char> room = room_arg(call);
    // The same 0 as at the end of the stream, though nothing was read; a program that passes a
    // count of 0 has to ask seq.eof to tell them apart.
    if (room.empty()) return call.return_long(0);

    const int64_t count = sread(room.data(), room.size(), *stream);
    if (count < 0) return return_failure(call);
    // After a short read the rest of the variable is still old: with 30 bytes read, the fill
    // starts at byte 30. The propagation comes last so that it works on the finished value.
    mir_fill_after(call.arg(0), count);
    mlsym_propagate_write(call.arg(0));
    return call.return_long(static_cast<int32_t>(count));
}

BuiltinResult get_line(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 2);
    if (!stream) return call.return_long(-1);
    const std::span<char> room = room_arg(call);

    Line line;
    if (!room.empty() && !stream->at_end()) {
        // Any number is accepted as a mode. read_line tests for 1 and 2 only, so 7, for example,
        // behaves like 0.
        line = read_line(*stream, room, LineMode{call.long_arg_or(3, 0)});
        if (line.found) mir_fill_after(call.arg(0), line.length);
        // Done without a line as well, because mode 2 can fail after bytes have already gone into
        // the buffer.
        mlsym_propagate_write(call.arg(0));
    }
    // In mode 2 this separates the two failures: at the plain end it is 0, while a last line
    // without a newline gives 1 with the same result of -1.
    if (call.has_arg(4)) call.put_long(4, line.truncated);
    return call.return_long(line.found ? 0 : -1);
}

BuiltinResult write_bytes(BuiltinCall& call) {
    al_stream* const stream = output_arg(call, 2);
    if (!stream) return call.return_long(-1);
    mir_symbol& text = call.arg(0);
    // A variable without storage counts as an empty text: nothing is written, and it is no error.
    if (!text.contents) return call.return_long(0);

    mir_clean_dirty(text);
    // The count is cut to the text's length, so 10 for "abc" writes 3 bytes and returns 3. A
    // negative count writes nothing.
    const std::string_view bytes = get_sval(text).substr(0, count_arg(call, 1));
    const GrowthWatch watch(call, *stream);
    // A partly written text is a failure too: 2 of 3 bytes give -1, and the program does not learn
    // how many went out.
    if (sputs(bytes, *stream) < std::ssize(bytes)) return return_failure(call);
    return call.return_long(static_cast<int32_t>(bytes.size()));
}

/// Returns the stream's error bit.
int32_t write_line(BuiltinCall& call, al_stream& stream, std::string_view text) {
    const GrowthWatch watch(call, stream);
    // The newline follows only when the text went through, so a failed line is not ended as if it
    // were whole.
    const bool written = (text.empty() || sputs(text, stream) >= 0) && sputc('\n', stream) >= 0;
    // An error mark from an earlier write counts as well, so lines keep giving the error bit until
    // the marks are cleared.
    return written && !stream.failed() ? 0 : kStreamError;
}

BuiltinResult put_line(BuiltinCall& call) {
    // The text comes first, so that output_arg sees a failure in fetching it.
    const std::string_view text = call.string_arg(0);
    al_stream* const stream = output_arg(call, 1);
    return call.return_long(stream ? write_line(call, *stream, text) : -1);
}

BuiltinResult spool_line(BuiltinCall& call) {
    const std::span<char> field = call.buffer_arg(0);
    al_stream* const stream = output_arg(call, 1);
    if (!stream) return call.return_long(-1);

    const std::string_view text = up_to_nul({field.data(), field.size()});
    // The line has to be copied because the field is cleared before the writing. For "ab  "
    // followed by a NUL, the copy is "ab" while all 4 characters are cleared; bytes after the NUL
    // stay as they are.
    const std::span<char> line = call.process().cpu.strings.push(without_trailing_blanks(text));
    // Before writing, which may move the variable.
    std::fill_n(field.begin(), text.size(), '\0');
    mlsym_propagate_write(call.arg(0));
    // By now the buffer is empty, so a line that cannot be written is not kept there for another
    // try.
    return call.return_long(write_line(call, *stream, {line.data(), line.size()}));
}

BuiltinResult get_character(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 0);
    // A bad handle, the end and a read error all give an empty text. Of these, the bad handle is
    // the one for which this function's own lookup sets e.
    const int byte = stream ? sgetc(*stream) : -1;
    const char character = static_cast<char>(byte);
    // The length is given explicitly, so a NUL byte comes back as a text of one character and
    // differs from the empty text at the end.
    return call.return_string({&character, byte < 0 ? 0u : 1u});
}

BuiltinResult return_character_if(BuiltinCall& call, bool done, char character) {
    // e changes only on failure; a success leaves an older error in it.
    if (!done) call.set_error(last_error());
    return call.return_string({&character, done ? 1u : 0u});
}

BuiltinResult put_character(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    al_stream* const stream = output_arg(call, 1);
    if (!stream || text.empty()) return call.return_string("");
    // Copied out before the writing, since the text may lie in the very stream whose bytes the
    // write moves.
    const char character = text.front();
    const GrowthWatch watch(call, *stream);
    return return_character_if(call, sputc(character, *stream) >= 0, character);
}

BuiltinResult unget_character(BuiltinCall& call) {
    constexpr uint8_t kLooksLikeTheEnd = 0xFF;
    const std::string_view text = call.string_arg(0);
    al_stream* const stream = stream_arg(call, 1, SIO_SEQ | SIO_PIPE);
    // Exactly one character is required here, while put_character takes the first of a longer
    // text. In-memory streams are not among the accepted kinds, which is why there is no ims name
    // for this.
    if (!stream || text.size() != 1) return call.return_string("");
    const auto byte = static_cast<uint8_t>(text.front());
    // As a signed character 0xFF is -1, the number that stands for the end, so this byte is
    // refused before it gets to the stream.
    return return_character_if(call, byte != kLooksLikeTheEnd && sungetc(byte, *stream) >= 0, text.front());
}

template <class Number, Number (*Read)(al_stream&)>
BuiltinResult read_number(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 0);
    // The conditional has type int even for uint16_t, so -1 for a bad handle stays distinct from
    // 65535. For the 4-byte form, -1 may also be data, and seq.eof has to decide.
    return call.return_long(stream ? Read(*stream) : -1);
}

template <class Number, void (*Write)(al_stream&, Number)>
BuiltinResult write_number(BuiltinCall& call) {
    // Fetched before output_arg, whose test then covers a failure here. For uint16_t the cast
    // keeps the low 16 bits: 65537 is written as 1 and -1 as 65535.
    const auto number = static_cast<Number>(call.long_arg(0));
    al_stream* const stream = output_arg(call, 1);
    if (!stream) return call.return_long(-1);
    const GrowthWatch watch(call, *stream);
    Write(*stream, number);
    // Write returns nothing, so the stream's error mark is the only sign of failure. A mark left
    // by an earlier operation therefore makes this call fail too.
    return stream->failed() ? return_failure(call) : call.return_long(0);
}

BuiltinResult return_position(BuiltinCall& call, int64_t position) {
    // A position of 2147483648 no longer fits the program's long and becomes -1 with EOVERFLOW in
    // e. In move_position the stream has already been moved by then.
    if (position > INT32_MAX) position = fail_with(EOVERFLOW);
    return position < 0 ? return_failure(call) : call.return_long(static_cast<int32_t>(position));
}

BuiltinResult rewind_stream(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 0, kSeekable);
    if (stream) sseek(*stream, 0, SEEK_SET);
    return call.return_long(stream ? 0 : -1);
}

BuiltinResult tell(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 0, kSeekable);
    return stream ? return_position(call, stell(*stream)) : call.return_long(-1);
}

/// By the offset in the first argument.
BuiltinResult move_position(BuiltinCall& call, al_stream& stream, int whence) {
    // Guards against a move that makes an in-memory stream grow, in the same way as for a write.
    const GrowthWatch watch(call, stream);
    return return_position(call, sseek(stream, call.long_arg(0), whence));
}

BuiltinResult skip(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 1, kSeekable);
    return stream ? move_position(call, *stream, SEEK_CUR) : call.return_long(-1);
}

BuiltinResult seek(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 2, kSeekable);
    if (!stream) return call.return_long(-1);
    const int32_t whence = call.long_arg(1);
    const bool known = whence == SEEK_SET || whence == SEEK_CUR || whence == SEEK_END;
    // An unknown whence is refused with EINVAL before the stream is touched. The accepted numbers
    // are the platform's SEEK constants, passed on as they are.
    return known ? move_position(call, *stream, whence) : return_position(call, fail_with(EINVAL));
}

BuiltinResult unlink_file(BuiltinCall& call) {
    const std::string path = call.stripped_arg(0, kMaxPath);
    errno = 0;
    // Unlike file.rm, the reason is in the result itself and not in e. Clearing errno first makes
    // a failure without a reason come out as -EIO.
    return call.return_long(stream_unlink(path) < 0 ? -last_error() : 0);
}

template <int (*Operation)(al_stream&, StreamLock, int64_t, int64_t)>
BuiltinResult on_lock(BuiltinCall& call) {
    al_stream* const stream = stream_arg(call, 3, SIO_SEQ);
    if (!stream) return call.return_long(-1);
    // Any number can become a StreamLock, so refusing unknown types is up to the operation.
    const int result = Operation(*stream, StreamLock{call.long_arg(0)}, call.long_arg(1), call.long_arg(2));
    // Results that are not negative pass unchanged, because the 1 of seq.islocked is an answer and
    // must not be turned into 0.
    return call.return_long(result < 0 ? -last_error() : result);
}

BuiltinResult stream_status(BuiltinCall& call) {
    const sio_entry* const entry = sio_table().find(call.long_arg(0), SIO_SEQ | SIO_PIPE | SIO_SOCK);
    // A bad handle gives ENOENT as the result and leaves e alone. An in-memory handle is not among
    // the kinds looked up, so it ends here too and not with EINVAL.
    if (!entry) return call.return_long(ENOENT);
    // Only a file has a status of its own: a pipe or a socket is refused as an unsuitable argument.
    const bool is_file = !(entry->primary->flags() & (kStreamNoSeek | kStreamMemory | kStreamBlob));
    // The comma sets errno and yields no status, so an unsuitable stream takes the same path as a
    // failed sfstat.
    const std::optional<FileStatus> status = is_file ? sfstat(*entry->primary) : (errno = EINVAL, std::nullopt);
    if (status) {
        // Times are cut to 32 bits without the EINVAL that file.stat gives. With more arguments
        // than facts nothing is assigned, yet the result is still 0.
        put_file_status(call, *status);
        return call.return_long(0);
    }
    const int error = last_error();
    call.set_error(error);
    // The error goes both into e and into the result, unlike the status functions on paths, which
    // only return it.
    return call.return_long(error);
}

// These parameter lists are shared by many rows. The functions fetch arguments by number, so the
// handle must stay where they expect it: argument 2 for reading and writing with a count, 1 after
// a text or number, 3 for locks.
constexpr std::string_view kAsk = "long (long handle)";
constexpr std::string_view kAct = "[long] (long handle)";
constexpr std::string_view kRead = "[long] (ref string buffer(), long count, long handle)";
constexpr std::string_view kWrite = "[long] (const string bytes(), long count, long handle)";
constexpr std::string_view kGetLine =
    "[long] (ref string buffer(), long count, long handle, [long mode, ref long truncated])";
constexpr std::string_view kPutLine = "[long] (const string text(), long handle)";
constexpr std::string_view kSpoolLine = "[long] (ref string buffer(), long handle)";
constexpr std::string_view kGetCharacter = "[string] (long handle)";
constexpr std::string_view kPutCharacter = "[string] (const string character(), long handle)";
constexpr std::string_view kPutNumber = "[long] (long number, long handle)";
constexpr std::string_view kSkip = "[long] (long count, long handle)";
constexpr std::string_view kSeek = "[long] (long offset, long whence, long handle)";
constexpr std::string_view kLock = "[long] (long type, long offset, long count, long handle)";

// Rows of different families may name the same function, so a change to one function changes the
// seq, pipe, sock and ims names bound to it. Rows that repeat an earlier function mostly carry no
// help text of their own. What a name accepts is settled by the kinds in the function and not by
// its prefix: ims.read works on a file handle as well.
constexpr builtin_entry kStreamBuiltins[] = {
    {"seq.open", open_file, "long (const string path(), const string mode(), [ref string opened()])",
     "Opens a file and returns its handle (1-352). Modes: \"r\" read, \"w\" create or empty, \"x\" create a file that "
     "must not exist, \"a\" create or append, each with \"+\" for the other direction too and \"t\" (text) or \"b\" "
     "(binary) after the letter, as \"rt\", \"wb+\". The third argument receives the path as it was expanded. A "
     "failure gives the negated error number (-2 no such file), -11 when all handles are taken."},
    {"seq.close", close_slot, kAct,
     "Closes the stream of the handle (a file, pipe, socket, listing or in-memory stream); 0, or -1 with the reason in "
     "e."},
    {"seq.flush", flush, kAct, "Writes what the stream still holds; 0, or -1 with the reason in e."},
    {"seq.eof", end_bit, kAsk, "16 when the stream has come to its end, else 0; -1 for a bad handle."},
    {"seq.error", error_bit, kAsk, "32 when the stream is in error, else 0; -1 for a bad handle."},
    {"seq.clearerr", clear_bits, kAct, "Clears the stream's end and error marks; 0, or -1 for a bad handle."},
    {"seq.read", read_bytes, kRead,
     "seq.read(buffer, count, handle) reads up to count bytes (at most the buffer's length) into the buffer; the "
     "number read, 0 at the end, -1 when the stream cannot be read."},
    {"seq.write", write_bytes, kWrite,
     "seq.write(bytes, count, handle) writes count bytes of the text (at most its length); count, or -1 with the "
     "reason in e."},
    {"seq.gets", get_line, kGetLine,
     "seq.gets(buffer, count, handle, [mode, truncated]) reads one line into the buffer, without its newline and "
     "carriage returns, and pads the rest. 0 for a line, also for a last one without a newline; -1 at the end of the "
     "stream. Mode 0 throws away what does not fit, 1 leaves it for the next call, 2 also fails on a last line without "
     "a newline; truncated is set to 1 when the line did not fit."},
    {"seq.puts", put_line, kPutLine,
     "Writes the text and a newline; 0, or 32 when the stream is in error; -1 for a bad handle."},
    {"seq.spool.line", spool_line, kSpoolLine,
     "Writes the buffer's text without its trailing blanks and a newline, then empties the buffer; 0, or 32 when the "
     "stream is in error."},
    {"seq.getc$", get_character, kGetCharacter,
     "The next byte as a text of one character; empty at the end or on an error."},
    {"seq.putc$", put_character, kPutCharacter,
     "Writes the first byte of the text; the character, or an empty text when nothing could be written."},
    {"seq.ungetc$", unget_character, kPutCharacter,
     "Puts one byte back so that the next read gets it (only right after a read); the character, or an empty text when "
     "it cannot."},
    {"seq.r.long", read_number<int32_t, sgetlong>, kAsk,
     "Reads 4 bytes, most significant first, as a signed number; -1 at the end (see seq.eof) and for a bad handle."},
    {"seq.w.long", write_number<int32_t, sputlong>, kPutNumber,
     "Writes the number as 4 bytes, most significant first; 0, or -1."},
    {"seq.r.short", read_number<uint16_t, sgetshort>, kAsk,
     "Reads 2 bytes, most significant first, as a number 0-65535; 65535 at the end, -1 for a bad handle."},
    {"seq.w.short", write_number<uint16_t, sputshort>, kPutNumber,
     "Writes the low 16 bits of the number as 2 bytes, most significant first; 0, or -1."},
    {"seq.rewind", rewind_stream, kAct, "Goes back to the start of the file or in-memory stream; 0."},
    {"seq.tell", tell, kAsk, "The position in the file or in-memory stream, in bytes; -1 for one that cannot seek."},
    {"seq.skip", skip, kSkip, "Moves the position by count bytes, backwards too; the new position, or -1."},
    {"seq.seek", seek, kSeek,
     "seq.seek(offset, whence, handle) sets the position from the start (0), the current position (1) or the end (2); "
     "the new position, or -1."},
    {"seq.unlink", unlink_file, "[long] (const string path())",
     "Removes the file (a remote one through its file server); 0, or the negated error number."},
    {"seq.lock", on_lock<stream_lock>, kLock,
     "seq.lock(type, offset, count, handle) locks without waiting: type 1 a shared and 2 an exclusive lock of the "
     "region, 3 and 4 of the whole file; 0, or the negated error number (-22 for another type or a bad region)."},
    {"seq.unlock", on_lock<stream_unlock>, kLock,
     "Releases a lock of seq.lock, with the same types; 0, or the negated error number."},
    {"seq.islocked", on_lock<stream_testlock>, kLock,
     "1 when another holder's lock conflicts with the one described, 0 when none does; -22 on a local file, where the "
     "test is not possible."},
    {"fstat.info", stream_status, "[long] (long handle, ...)",
     "fstat.info(handle, size, mode, inode, device, user, group, links, changed, modified, accessed) fills the "
     "variables given with the file's status; 0, the error number when it fails, 2 for a bad handle. Pipes, sockets "
     "and in-memory streams are refused."},

    {"pipe.open", open_pipe, "long (...)", "Not available: always -1."},
    {"pipe.close", close_slot, kAct},
    {"pipe.flush", flush, kAct},
    {"pipe.eof", end_bit, kAsk},
    {"pipe.error", error_bit, kAsk},
    {"pipe.clearerr", clear_bits, kAct},
    {"pipe.read", read_bytes, kRead},
    {"pipe.write", write_bytes, kWrite},
    {"pipe.gets", get_line, kGetLine},
    {"pipe.puts", put_line, kPutLine},

    {"sock.flush", flush, kAct},
    {"sock.eof", end_bit, kAsk},
    {"sock.error", error_bit, kAsk},
    {"sock.clearerr", clear_bits, kAct, "Leaves a socket's marks alone: -1 for a socket handle, as for a bad one."},

    {"ims.openfba", open_fixed_byte_array, "long (ref void variable, long size, const string mode())",
     "ims.openfba(variable, size, mode) opens the variable's own bytes (at most size of them) as a stream that reads "
     "and changes them in place and never grows; the handle, or -1 for an unsuitable variable or an unknown mode, -11 "
     "when all handles are taken."},
    {"ims.openvba", open_variable_byte_array, "long (const string mode(), [long size, long growth])",
     "ims.openvba(mode, [size, growth]) opens a stream on a buffer of its own that grows as it is written (first to "
     "size, 4096 by default, then by the growth step or, without one, twice); the handle, or -1 for an unknown mode, "
     "-11 when all handles are taken."},
    {"ims.getproperties", get_byte_array, "[long] (long handle, ref void bytes, [ref long size])",
     "ims.getproperties(handle, bytes, [size]) makes the BASED variable show the stream's bytes, without copying, and "
     "puts their number into size; 0, or -1 for a handle that is not an in-memory stream."},
    {"ims.setvbaproperties", set_growth_step, "[long] (long handle, long growth)",
     "Sets the growth step of a stream of ims.openvba; 0, or -1 for any other stream."},
    {"ims.close", close_slot, kAct},
    {"ims.flush", flush, kAct},
    {"ims.eof", end_bit, kAsk},
    {"ims.error", error_bit, kAsk},
    {"ims.clearerr", clear_bits, kAct},
    {"ims.read", read_bytes, kRead},
    {"ims.write", write_bytes, kWrite},
    {"ims.gets", get_line, kGetLine},
    {"ims.puts", put_line, kPutLine},
    {"ims.spool.line", spool_line, kSpoolLine},
    {"ims.getc$", get_character, kGetCharacter},
    {"ims.putc$", put_character, kPutCharacter},
    {"ims.r.long", read_number<int32_t, sgetlong>, kAsk},
    {"ims.w.long", write_number<int32_t, sputlong>, kPutNumber},
    {"ims.r.short", read_number<uint16_t, sgetshort>, kAsk},
    {"ims.w.short", write_number<uint16_t, sputshort>, kPutNumber},
    {"ims.rewind", rewind_stream, kAct},
    {"ims.tell", tell, kAsk},
    {"ims.skip", skip, kSkip},
    {"ims.seek", seek, kSeek},
};

}  // namespace

// The table has static storage, so a family that refers to it stays valid for the whole run.
BuiltinFamily stream_builtins() {
    return {"streams", kStreamBuiltins};
}

}  // namespace tarv::builtins
