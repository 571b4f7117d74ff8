#pragma once

// The files of a sort: its temporary files, its buffered output and the line readers of its merge and check.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace tarv {

inline constexpr size_t kSortBlockSize = 10240;

/// The temporary files of one process ("srt", its id in ten digits, "." and the index in three), in QRV_SORT or the
/// environment's temporary directory.
class SortTemporaries {
public:
    /// Indices count from `first`. From now on an interrupt or termination removes the files and the output's
    /// draft, says "The process is aborted." and ends the process with status 3.
    explicit SortTemporaries(size_t first = 0);

    /// The file that an interrupt removes with the temporaries; empty for none.
    static void set_draft(const std::string& path);

    /// The name of index k: three lower-case letters after the process id.
    std::string name(size_t index) const;
    /// Creates a new file for writing, for the owner only; it must not exist yet.
    std::optional<platform::Descriptor> create(size_t index);
    void remove(size_t index);
    /// Every file created so far and still there.
    void remove_all();

private:
    std::string pattern_;  // up to the dot
    std::vector<size_t> created_;
};

/// Writes through a block of its own. Any failed write or close makes `failed` true.
class SortOutput {
public:
    explicit SortOutput(int descriptor) : descriptor_(descriptor) { block_.reserve(kSortBlockSize); }

    void write(std::string_view line);
    /// Writes what is left; false when something failed.
    bool flush();
    /// Flushes and closes a file (not standard output).
    bool close();
    bool failed() const { return failed_; }

private:
    int descriptor_;
    std::string block_;
    bool failed_ = false;
};

/// The lines of one input, read in blocks; each line ends with its newline, also the last one of a file that lacks
/// it. A failed read ends the file and is remembered.
class LineReader {
public:
    LineReader(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
    LineReader(LineReader&& other) noexcept;
    LineReader(const LineReader&) = delete;
    ~LineReader() { close(); }

    /// The next line into `line`; false at the end.
    bool next();
    std::string line;
    bool read_failed() const { return read_failed_; }
    void close();

private:
    int descriptor_;
    bool owned_;
    std::string block_;
    size_t position_ = 0;
    bool ended_ = false;
    bool read_failed_ = false;
};

}  // namespace tarv
