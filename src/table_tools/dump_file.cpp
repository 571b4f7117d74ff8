/*
 * Reads and writes a dump as one sequence of records spread over numbered part files, moving to
 * the next part from inside the read and write calls. One object holds one stream, the number of
 * the current part and the byte position in it; two process-wide values keep a second dump from
 * opening and keep the reason of a failed open. A writer opens, writes records, then commits a
 * text dump or finishes a row-image dump before closing; a named text dump closed without a commit
 * loses its temporary files unless the caller keeps them. A reader compares the timestamp or the
 * completion byte of each further part before it takes records from it. Helpers leave the system's
 * reason in errno, from where the methods copy it into the object.
 */
#include "table_tools/dump_file.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <ctime>
#include <thread>

#include "env/files/local_files.h"
#include "platform/file.h"
#include "table_tools/tool_output.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr std::string_view kTimestampPattern = "0000-00-00 00:00:00.000";
// Bounds the read of a line that is wanted just for comparison with the 23-character timestamp, so
// a long first line of some other file is not read in full.
constexpr size_t kComparedTimestamp = 25;

// Set by the constructor and cleared by the destructor, and tested before a dump is opened or
// removed. An object that is closed but not yet destroyed still counts as open.
bool& a_dump_is_open() {
    static bool open = false;
    return open;
}

// Kept outside the object because a failed open destroys the DumpFile, and its own `error_` with
// it, before the caller can ask.
int& last_open_error() {
    static int error = 0;
    return error;
}

bool is_standard_stream(std::string_view name) {
    return name == kStandardOutputName || name == kStandardInputName;
}

// The directory whose entries must be synced: "dump" gives ".", "/dump" gives "/", and "a/b/dump"
// gives "a/b".
std::string directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// What was written to a local file reaches the disk; a remote one syncs on its own side.
bool sync_stream(al_stream& stream) {
    // The flush comes first: syncing the descriptor covers what the file has been given, not what
    // is still in the stream's buffer.
    if (sflush(stream) != 0) return false;
    const int descriptor = sfileno(stream);
    if (descriptor < 0) return true;
    const platform::Status synced = platform::sync_file(descriptor);
    if (!synced) errno = synced.error().number;
    return static_cast<bool>(synced);
}

// Syncing a file does not by itself make its name durable; a new or renamed entry needs its
// directory synced too. The reason of a failure goes to errno, where the callers look for it.
bool sync_directory(const std::string& path) {
    platform::Result<platform::Descriptor> directory = platform::open_directory(directory_of(path));
    if (!directory) {
        errno = directory.error().number;
        return false;
    }
    const platform::Status synced = platform::sync_file(directory->number());
    if (!synced) errno = synced.error().number;
    return static_cast<bool>(synced);
}

/// Whether the file exists, through the stream layer that reads dumps.
bool part_exists(const std::string& name) {
    StreamPtr stream = sopen(name, "rb");
    // Any failure but ENOENT counts as existing, so that a part which cannot be opened is reported
    // as a hole and not taken for the end of the dump.
    if (!stream) return errno != ENOENT;
    sclose(stream);
    return true;
}

/// A line of at most `longest` characters, CR LF accepted.
int read_line_from(al_stream& stream, std::string& line, size_t longest) {
    line.clear();
    if (stream.read_until('\n', line, longest + 1)) {
        if (line.ends_with('\r')) line.pop_back();
        return kDumpOk;
    }
    // The order of the tests matters: an overlong line is told apart first, then a read failure,
    // and only then does an empty rest mean the end and a rest without its line end a truncated
    // line.
    if (line.size() > longest) return kDumpLineTooLong;
    if (stream.failed()) return kDumpFailed;
    return line.empty() ? kDumpEnd : kDumpTruncated;
}

/// The first line of the dump that a file of the name holds now, or nothing.
std::string existing_timestamp(const std::string& name) {
    StreamPtr stream = sopen(name, "rb");
    // The empty result for a missing file equals no timestamp, so dump_open does not wait in that
    // case.
    if (!stream) return {};
    std::string line;
    if (read_line_from(*stream, line, kComparedTimestamp) != kDumpOk) line.clear();
    sclose(stream);
    return line;
}

}  // namespace

bool dump_timestamp_valid(std::string_view line) {
    if (line.size() != kTimestampPattern.size()) return false;
    for (size_t i = 0; i < line.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        // A '0' in the pattern stands for any digit and other characters must match exactly. The
        // form alone is checked: "9999-99-99 99:99:99.999" passes.
        if (kTimestampPattern[i] == '0' ? !digit : line[i] != kTimestampPattern[i]) return false;
    }
    return true;
}

std::string dump_make_timestamp() {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so that the two parts of the timestamp
    // belong to one moment.
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return formatted("%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(milliseconds));
}

std::string DumpFile::part_name(std::string_view base, int part) {
    std::string name(base);
    if (part > 0) name += '.' + std::to_string(part);
    return name;
}

// "64K" gives 64 * 1024 = 65536, and a bare "100" gives 100 bytes. "2G" is within its bound of 2,
// but 2147483648 exceeds kLargestDumpPart and is cut down to it. Zero, a negative number, or an
// unknown unit such as "g" gives kLargestDumpPart as well.
int64_t DumpFile::dump_parse_size(std::string_view text) {
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || number <= 0) return kLargestDumpPart;
    // Everything after the digits has to be the unit, so "1GB" matches none and falls back to the
    // largest size.
    const std::string_view unit(end, text.data() + text.size() - end);
    int64_t bound = kLargestDumpPart, factor = 1;
    if (unit == "G") {
        bound = 2, factor = int64_t{1} << 30;
    } else if (unit == "K" || unit == "k") {
        bound = 2097152, factor = int64_t{1} << 10;
    } else if (unit == "M") {
        bound = 2048, factor = int64_t{1} << 20;
    } else if (!unit.empty()) {
        return kLargestDumpPart;
    }
    // Tested before the multiplication, which therefore cannot overflow however large the parsed
    // number is.
    if (number > bound) return kLargestDumpPart;
    const int64_t size = number * factor;
    return size > kLargestDumpPart ? kLargestDumpPart : size;
}

int DumpFile::open_error() {
    return last_open_error();
}

DumpFile::DumpFile(std::string name, DumpAccess access, DumpForm form, int64_t part_limit)
    : base_name_(std::move(name)), access_(access), form_(form), part_limit_(part_limit) {
    multi_part_ = !is_standard_stream(base_name_);
    a_dump_is_open() = true;
}

DumpFile::~DumpFile() {
    // Closing removes the temporaries of an uncommitted text dump, so each early return of the
    // open functions that drops the object also cleans up after itself.
    dump_close();
    a_dump_is_open() = false;
}

std::unique_ptr<DumpFile> DumpFile::dump_open(std::string_view name, DumpAccess access, int64_t part_limit,
                                              UntimedDumps untimed) {
    last_open_error() = 0;
    if (name.size() > kLongestDumpName || part_limit < 0 || part_limit > kLargestDumpPart || a_dump_is_open())
        return nullptr;
    // A reader gets the limit 0, as does a writer that asks for it; dump_write splits only for a
    // limit above 0.
    std::unique_ptr<DumpFile> dump(
        new DumpFile(std::string(name), access, DumpForm::kText, access == DumpAccess::kRead ? 0 : part_limit));
    if (!dump->open_part(0)) {
        last_open_error() = dump->error_;
        return nullptr;
    }
    if (access == DumpAccess::kWrite) {
        // The timestamp is what tells a part of this dump from one of the dump it replaces, should a cut commit leave
        // both: a dump written within the millisecond of the last waits for the clock to move on.
        const std::string replaced = dump->multi_part_ ? existing_timestamp(dump->base_name_) : std::string();
        dump->timestamp_ = dump_make_timestamp();
        while (dump->timestamp_ == replaced) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            dump->timestamp_ = dump_make_timestamp();
        }
        if (!dump->write_raw(dump->timestamp_ + '\n')) {
            last_open_error() = dump->error_;
            return nullptr;
        }
        return dump;
    }
    // Here `open_error()` stays 0, because read_first_line has already printed the message.
    if (!dump->read_first_line(untimed)) return nullptr;
    return dump;
}

std::unique_ptr<DumpFile> DumpFile::dump_open_images(std::string_view name, DumpAccess access, int64_t part_limit) {
    last_open_error() = 0;
    if (name.size() > kLongestDumpName || part_limit < 0 || part_limit > kLargestDumpPart || a_dump_is_open())
        return nullptr;
    std::unique_ptr<DumpFile> dump(
        new DumpFile(std::string(name), access, DumpForm::kRowImages, access == DumpAccess::kRead ? 0 : part_limit));
    if (!dump->open_part(0)) {
        last_open_error() = dump->error_;
        return nullptr;
    }
    return dump;
}

std::string DumpFile::written_file(int part) const {
    // The suffix goes before the part number: part 2 of "dump" is written as "dump.tmp.2" and read
    // as "dump.2". The temporary files thus form a dump named "dump.tmp" that can be read by
    // itself.
    if (access_ == DumpAccess::kWrite && form_ == DumpForm::kText && multi_part_)
        return part_name(base_name_ + std::string(kTemporarySuffix), part);
    return part_name(base_name_, part);
}

std::string DumpFile::current_file() const {
    return multi_part_ ? written_file(part_) : base_name_;
}

std::string_view DumpFile::timestamp() const {
    return no_timestamp_ ? std::string_view() : std::string_view(timestamp_);
}

// Keeps the reason, closes the stream and returns kDumpFailed, so that callers can write `return
// fail(errno)`; the argument is evaluated before the close can change errno.
int DumpFile::fail(int error) {
    error_ = error;
    if (stream_) {
        stream_->clear_flags(kStreamError);
        sclose(stream_);
    }
    return kDumpFailed;
}

bool DumpFile::open_part(int part) {
    // Set even when the open then fails: open_next_part_for_reading relies on it to know which
    // part is missing, and remove_temporaries to know how far to go.
    part_ = part;
    position_ = 0;
    if (!multi_part_) {
        stream_ = access_ == DumpAccess::kWrite ? sdopen(platform::kStandardOutput, "wb")
                                                : sdopen(platform::kStandardInput, "rb");
    } else {
        stream_ = sopen(written_file(part), access_ == DumpAccess::kWrite ? "wb+" : "rb");
    }
    if (!stream_) {
        error_ = errno;
        return false;
    }
    if (form_ != DumpForm::kRowImages) return true;
    // The mark goes through write_raw and so counts as the first byte of the part against its
    // limit.
    if (access_ == DumpAccess::kWrite) return write_raw(std::string_view(&kPartBeingWritten, 1));
    // The base file's mark is for dump_check_complete to judge; a further part without it is no part of this dump.
    const int marker = sgetc(*stream_);
    if (part > 0 && marker != static_cast<uint8_t>(kPartComplete)) {
        // A read failure keeps its errno, while a wrong or absent mark gives 0. As 0 is not
        // ENOENT, open_next_part_for_reading reports a failure and not the end of the dump.
        fail(marker < 0 && stream_ && stream_->failed() ? errno : 0);
        return false;
    }
    return true;
}

bool DumpFile::read_first_line(UntimedDumps untimed) {
    std::string line;
    const int read = read_line_from(*stream_, line, kLongestDumpLine);
    if (read == kDumpOk && dump_timestamp_valid(line)) {
        timestamp_ = line;
        return true;
    }
    if (untimed == UntimedDumps::kRefuse || read != kDumpOk) {
        qdm_print_at(0, true, "Timestamp incorrect or failing for '%s' (dump ignored)", base_name_.c_str());
        return false;
    }
    no_timestamp_ = true;
    // The first line of an old dump is content and must reach the reader. A file is rewound to its
    // start; where that is impossible, as for standard input, the line is kept for dump_read_line
    // to hand out first.
    if (!multi_part_ || sseek(*stream_, 0, SEEK_SET) < 0) pushed_back_ = std::move(line);
    return true;
}

bool DumpFile::write_raw(std::string_view bytes) {
    // A short write counts as a failure and closes the stream; `position_` advances only by
    // records written whole.
    if (swrite(bytes.data(), bytes.size(), *stream_) != static_cast<int64_t>(bytes.size())) {
        fail(errno);
        return false;
    }
    position_ += static_cast<int64_t>(bytes.size());
    return true;
}

bool DumpFile::open_next_part_for_writing() {
    // Each part is on the disk before the next is begun, so that commit has only the last to sync.
    if (!sync_stream(*stream_) || sclose(stream_) != 0) {
        fail(errno);
        return false;
    }
    if (!open_part(part_ + 1)) return false;
    // A further text part repeats the timestamp of the first, by which a reader recognises it. A
    // row-image part already got its mark in open_part.
    return form_ == DumpForm::kRowImages || write_raw(timestamp_ + '\n');
}

int DumpFile::dump_write(std::string_view record) {
    if (!stream_ || access_ != DumpAccess::kWrite) return kDumpFailed;
    const auto length = static_cast<int64_t>(record.size());
    // With a limit of 100 and 24 bytes in the part, a record of 76 still fits (100 - 76 = 24, not
    // less than 24), while one of 77 begins the next part. A record larger than the limit gives a
    // negative difference, and is written whole into a new part that then exceeds the limit.
    if (multi_part_ && part_limit_ > 0 && part_limit_ - length < position_ && !open_next_part_for_writing())
        return kDumpFailed;
    if (!write_raw(record)) return kDumpFailed;
    last_written_ = part_;
    return kDumpOk;
}

int DumpFile::check_next_text_part() {
    // An old dump has no timestamp to compare, so its next part is accepted as it is and read from
    // its first line.
    if (no_timestamp_) return kDumpOk;
    std::string line;
    const int read = read_line_from(*stream_, line, kComparedTimestamp);
    if (read == kDumpOk && line == timestamp_) return kDumpOk;
    qdm_print_at(0, true, "Timestamp incorrect for '%s' (end of dump assumed)", current_file().c_str());
    sclose(stream_);
    return kDumpForeignPart;
}

// Returns kDumpOk with the next part open and its timestamp or mark consumed. When "dump.2" is
// missing, the part after it decides: with "dump.3" present the result is kDumpTruncated,
// otherwise kDumpEnd.
int DumpFile::open_next_part_for_reading() {
    if (!multi_part_) return kDumpEnd;
    sclose(stream_);
    if (!open_part(part_ + 1)) {
        if (error_ != ENOENT) return kDumpFailed;
        // A missing part is the normal way for a dump to end, so ENOENT must not remain as an
        // error.
        error_ = 0;
        if (const int moved = open_moved_part(); moved != kDumpEnd) return moved;
        // A part that is missing before one that exists leaves a hole in the dump.
        return part_exists(part_name(base_name_, part_ + 1)) ? kDumpTruncated : kDumpEnd;
    }
    return form_ == DumpForm::kText ? check_next_text_part() : kDumpOk;
}

int DumpFile::open_moved_part() {
    const std::string_view base = base_name_;
    if (form_ != DumpForm::kText || no_timestamp_ || !base.ends_with(kTemporarySuffix)) return kDumpEnd;
    // For a dump opened as "dump.tmp" whose "dump.tmp.2" is missing, this tries "dump.2", the name
    // that commit would have given it.
    stream_ = sopen(part_name(base.substr(0, base.size() - kTemporarySuffix.size()), part_), "rb");
    if (!stream_) return errno == ENOENT ? kDumpEnd : fail(errno);
    std::string line;
    // Another timestamp here means a part of the earlier dump of that name, so the result is a
    // plain end and not kDumpForeignPart.
    if (read_line_from(*stream_, line, kComparedTimestamp) == kDumpOk && line == timestamp_) return kDumpOk;
    sclose(stream_);
    return kDumpEnd;
}

int DumpFile::dump_read_line(std::string& line, size_t longest) {
    if (pushed_back_) {
        line = std::move(*pushed_back_);
        pushed_back_.reset();
        return line.size() > longest ? kDumpLineTooLong : kDumpOk;
    }
    // Repeats because a part may hold nothing after its timestamp; the search then goes on in the
    // part that follows.
    for (;;) {
        if (!stream_) return kDumpEnd;
        const int read = read_line_from(*stream_, line, longest);
        if (read == kDumpFailed) return fail(errno);
        if (read != kDumpEnd) return read;
        const int next = open_next_part_for_reading();
        if (next != kDumpOk) return next;
    }
}

int DumpFile::dump_read_block(std::string& bytes, size_t length) {
    bytes.clear();
    // An empty block is complete at once and must not cause a move to the next part.
    if (length == 0) return kDumpOk;
    if (length > static_cast<size_t>(kLargestDumpPart)) return kDumpFailed;
    for (;;) {
        if (!stream_) return kDumpEnd;
        if (!sread_append(*stream_, bytes, length)) return fail(errno);
        if (bytes.size() == length) return kDumpOk;
        // A record is never split: a part that ends inside one was cut short.
        if (!bytes.empty()) return kDumpTruncated;
        const int next = open_next_part_for_reading();
        if (next != kDumpOk) return next;
    }
}

int DumpFile::dump_skip_to_section(std::string& line) {
    for (;;) {
        const int read = dump_read_line(line, kLongestDumpLine - 1);
        if (read != kDumpOk) return read;
        if (line.starts_with("#$")) return kDumpOk;
    }
}

int DumpFile::dump_sync() {
    if (!stream_ || access_ != DumpAccess::kWrite) return kDumpFailed;
    // A standard stream is only flushed; it has no file names whose directory could be synced.
    if (!multi_part_) return sflush(*stream_) == 0 ? kDumpOk : fail(errno);
    return sync_stream(*stream_) && sync_directory(base_name_) ? kDumpOk : fail(errno);
}

void DumpFile::remove_temporaries() {
    // Results are ignored, since a part may not exist, for example when opening it was what
    // failed.
    for (int part = 0; part <= part_; ++part) (void)al_remove(written_file(part));
}

int DumpFile::commit() {
    if (!stream_ || access_ != DumpAccess::kWrite) return kDumpFailed;
    // Row images and standard output were not written under temporary names, so closing is all
    // there is to do.
    if (form_ != DumpForm::kText || !multi_part_) {
        committed_ = true;
        return sclose(stream_) == 0 ? kDumpOk : fail(errno);
    }
    if (!sync_stream(*stream_) || sclose(stream_) != 0) return fail(errno);
    // The stale parts of an earlier dump of the name go first, then the numbered parts take their names, and the base
    // file last: a reader that meets a part of another dump knows that the dump is not whole, and the temporary dump
    // reads on in the parts that have moved (open_moved_part), so that a cut commit leaves every record in one of the
    // two dumps.
    for (int stale = part_ + 1; al_remove(part_name(base_name_, stale)) == 0; ++stale) {
    }
    // With parts 0 to 2, "dump.tmp.2" becomes "dump.2", then "dump.tmp.1" becomes "dump.1"; part 0
    // is left for the step after the loop.
    for (int part = part_; part > 0; --part) {
        if (rename_file(written_file(part), part_name(base_name_, part)) != 0) return fail(errno);
    }
    // The directory is synced between the two steps so that the numbered names are on the disk
    // before the base name appears.
    if (!sync_directory(base_name_) || rename_file(written_file(0), base_name_) != 0) return fail(errno);
    // Set before the last sync: the base file has its name by now, and a failure of that sync must
    // not make dump_close remove files.
    committed_ = true;
    if (!sync_directory(base_name_)) return fail(errno);
    return kDumpOk;
}

int DumpFile::dump_close(bool keep_temporary) {
    // The first call decides: after a close with `keep_temporary`, the destructor's own call
    // returns here and leaves the files alone.
    if (closed_) return kDumpOk;
    closed_ = true;
    int result = kDumpOk;
    if (stream_ && sclose(stream_) != 0 && access_ == DumpAccess::kWrite) result = fail(errno);
    const bool temporary = access_ == DumpAccess::kWrite && form_ == DumpForm::kText && multi_part_;
    if (temporary && !committed_ && !keep_temporary) remove_temporaries();
    return result;
}

int DumpFile::dump_finish_images() {
    if (form_ != DumpForm::kRowImages || access_ != DumpAccess::kWrite || !stream_) return kDumpFailed;
    if (!multi_part_) return sclose(stream_) == 0 ? kDumpOk : fail(errno);
    // The records and names are made durable while the marks still read 0x00, so a mark of 0xFF is
    // not set ahead of the data it vouches for.
    if (!sync_stream(*stream_) || sclose(stream_) != 0 || !sync_directory(base_name_)) return fail(errno);
    // `last_written_` is -1 when no record was written; the maximum with 0 still marks the base
    // file, so an empty dump can be complete.
    for (int part = 0; part <= std::max(last_written_, 0); ++part) {
        platform::Result<platform::Descriptor> file =
            platform::open_file(part_name(base_name_, part), {.access = platform::Access::kWrite});
        if (!file) return fail(file.error().number);
        const platform::Status marked = platform::write_at(file->number(), std::string_view(&kPartComplete, 1), 0);
        if (!marked) return fail(marked.error().number);
        const platform::Status synced = platform::sync_file(file->number());
        if (!synced) return fail(synced.error().number);
    }
    committed_ = true;
    return kDumpOk;
}

int DumpFile::dump_check_complete() {
    if (form_ != DumpForm::kRowImages || access_ != DumpAccess::kRead || part_ != 0 || !multi_part_) return kDumpFailed;
    sclose(stream_);
    for (int part = 0;; ++part) {
        StreamPtr file = sopen(part_name(base_name_, part), "rb");
        if (!file) {
            // A missing part ends the check only after part 0; without the base file there is no
            // dump, and that is a failure.
            if (part > 0 && errno == ENOENT) break;
            return fail(errno);
        }
        const int marker = sgetc(*file);
        sclose(file);
        if (marker != static_cast<uint8_t>(kPartComplete)) return fail(0);
    }
    // Reopening reads past the mark again, which leaves the stream at the first record.
    return open_part(0) ? kDumpOk : kDumpFailed;
}

int DumpFile::dump_remove(std::string_view name) {
    if (a_dump_is_open() || name.size() > kLongestDumpName) return kDumpFailed;
    for (int part = 0;; ++part) {
        // A missing base file ends the loop at once with kDumpOk, without looking at numbered
        // parts. Any other failure stops the removal with the earlier parts already deleted.
        if (al_remove(part_name(name, part)) != 0) return errno == ENOENT ? kDumpOk : kDumpFailed;
    }
}

}  // namespace tarv
