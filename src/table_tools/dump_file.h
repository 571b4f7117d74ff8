// The dump files of the table tools, in two forms, both in parts of limited size: the text dump of the dump and load
// tools, and the row-image dump of the reconfiguration. The part files of a dump named "dump" are "dump", "dump.1",
// "dump.2" and so on; "standard output" and "standard input" name the process's streams and are never split.
//
// A text dump: every part begins with the same 24-byte timestamp line; then (first part only) the header line, the
// languages line and the table sections of dump_header.h, the rows and their BLOB blocks. There is no end marker: a
// part that does not exist ends the dump. So that a dump that was cut short never looks whole, a named text dump is
// written under temporary names (each part's name and ".tmp"), and `commit` syncs the parts, renames each numbered
// part, removes any stale part of an earlier dump of that name after them, and renames the base file last. Until then
// no file of the dump's own names has changed.
//
// A row-image dump: each part begins with a completion byte, 0x00 while it is written and 0xFF once `finish_images`
// has marked the whole dump; then the records as written: row buffers, and the lines of BLOB blocks.
//
// A record is never split: before one of n bytes, when the part would grow past its limit, the next part is begun. The
// operations return the DumpResult values; a failure to write closes the dump, and `error` keeps the system's reason.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env/streams/stream.h"

namespace tarv {

inline constexpr int64_t kLargestDumpPart = 2147479552;  // 0x7ffff000
inline constexpr size_t kLongestDumpName = 1024;
/// Of a line, without its line end; a longer one is corrupt.
inline constexpr size_t kLongestDumpLine = 131071;
inline constexpr size_t kTimestampLineLength = 24;
inline constexpr std::string_view kStandardOutputName = "standard output";
inline constexpr std::string_view kStandardInputName = "standard input";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

inline constexpr char kPartBeingWritten = 0x00;
inline constexpr char kPartComplete = static_cast<char>(0xff);

enum DumpResult : int {
    kDumpFailed = 0,
    kDumpOk = 1,
    kDumpOldText = 2,     // dump_open: a text dump without a timestamp, accepted by the legacy interface
    kDumpEnd = -1,        // no further part, or a part of another dump
    kDumpTruncated = -2,  // a last line without its line end, or a part missing before one that exists
    kDumpLineTooLong = -3,
    kDumpForeignPart = -4,  // a part with another timestamp: the dump ends there, and is not whole
};

enum class DumpAccess { kRead, kWrite };
enum class DumpForm { kText, kRowImages };

/// How a text dump without a valid timestamp line is taken: refused ("dump ignored"), or, in the legacy interface, read
/// as an old dump from its first line.
enum class UntimedDumps { kRefuse, kAccept };

class DumpFile {
public:
    /// Opens a text dump; for writing the timestamp line is written. Null after the message (reading) or with
    /// `open_error()` set. At most one dump is open in a process.
    static std::unique_ptr<DumpFile> dump_open(std::string_view name, DumpAccess access,
                                               int64_t part_limit = kLargestDumpPart,
                                               UntimedDumps untimed = UntimedDumps::kRefuse);
    static std::unique_ptr<DumpFile> dump_open_images(std::string_view name, DumpAccess access,
                                                      int64_t part_limit = kLargestDumpPart);
    /// The system's reason why the last open returned null; 0 when the arguments were refused.
    static int open_error();

    /// Deletes a dump's base file and its numbered parts up to the first one missing. Refused while a dump is open.
    static int dump_remove(std::string_view name);
    /// "%s.%d", or the base name for part 0.
    static std::string part_name(std::string_view base, int part);
    /// Parses a part size: a number and "G", "K", "k" or "M"; anything out of bounds is kLargestDumpPart.
    static int64_t dump_parse_size(std::string_view text);

    ~DumpFile();
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    /// One record, never split.
    int dump_write(std::string_view record);
    /// A line of at most `longest` characters, without its line end (CR LF accepted).
    int dump_read_line(std::string& line, size_t longest = kLongestDumpLine);
    /// Exactly `length` bytes: a row image, or a block of a text dump. A row-image dump reads the lines of its BLOB
    /// blocks with dump_read_line, and such a block may go on in the next part.
    int dump_read_block(std::string& bytes, size_t length);
    /// Reads lines until one begins with "#$", which it leaves in `line`.
    int dump_skip_to_section(std::string& line);

    /// Writing: hands what is buffered to the file and waits until it and the names of its files are on the disk, so
    /// that a named text dump's temporary dump holds every record written, whatever happens next. The dump stays open.
    int dump_sync();
    /// Writing a named text dump: syncs the parts, gives them their own names and removes stale parts after them.
    /// Closes the dump; kDumpOk, or kDumpFailed with `error`, and the temporary files stay.
    int commit();
    /// Closes the dump. A text dump written but not committed is removed, unless `keep_temporary` says that it holds
    /// rows that exist nowhere else (a dropped table's).
    int dump_close(bool keep_temporary = false);

    /// Row images: marks every part complete, after syncing them and their directory.
    int dump_finish_images();
    /// Row images, before the first read: whether every part carries the mark. Reads from the start afterwards.
    int dump_check_complete();

    const std::string& name() const { return base_name_; }
    /// The file that the current part is written to or read from.
    std::string current_file() const;
    /// Writing a named text dump: the name of the dump of its own that the files written before the commit make, whose
    /// parts are named after it as a dump's are; the dump's own name otherwise.
    std::string temporary_file() const { return written_file(0); }
    int part() const { return part_; }
    int error() const { return error_; }
    bool multi_part() const { return multi_part_; }
    /// The 23 characters of the timestamp; empty for an old dump.
    std::string_view timestamp() const;
    bool untimed() const { return no_timestamp_; }

private:
    DumpFile(std::string name, DumpAccess access, DumpForm form, int64_t part_limit);

    bool open_part(int part);
    bool open_next_part_for_writing();
    int open_next_part_for_reading();
    /// Reading a temporary dump whose commit was cut: the part that open_part missed under the dump's own name, if it
    /// is of this dump.
    int open_moved_part();
    bool read_first_line(UntimedDumps untimed);
    int check_next_text_part();
    bool write_raw(std::string_view bytes);
    int fail(int error);
    std::string written_file(int part) const;
    void remove_temporaries();

    std::string base_name_;
    DumpAccess access_;
    DumpForm form_;
    int64_t part_limit_;
    StreamPtr stream_;
    int64_t position_ = 0;
    int part_ = 0;
    int last_written_ = -1;
    bool multi_part_ = true;
    bool committed_ = false;
    bool closed_ = false;
    bool no_timestamp_ = false;
    std::string timestamp_;  // the line, without its line end
    std::optional<std::string> pushed_back_;
    int error_ = 0;
};

/// "0000-00-00 00:00:00.000" with digits for the zeros.
bool dump_timestamp_valid(std::string_view line);
/// The local time now in that form.
std::string dump_make_timestamp();

}  // namespace tarv
