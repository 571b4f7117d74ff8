#pragma once

// What the parts of the trail writer share: reading and writing the headers of a table's trail through its handler.
// Each function that fails logs why and sets `dbs_errno`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/audit/audit_table.h"
#include "platform/file.h"

namespace tarv::driver::trail_io {

/// The header of sequence `seq` in the info file, and where it is; none when it is not there.
struct FoundHeader {
    int64_t position = 0;
    std::optional<SeqHeader> header;
};

/// Sets `dbs_errno` and returns false.
bool fail(int32_t error);
const char* cstr(const std::string& text);

// A commit never asks a trail file's status: a stat marks the file's times as seen, so that the next write stamps a
// fine-grained time and dirties the inode, which the next sync then writes beside the data. These ask only the name,
// or the open file's end.

/// Whether `path` names a file.
bool still_exists(const std::string& path);
/// The size of an open file.
platform::Result<int64_t> size_of(int descriptor);
/// The whole info file, as it is now; EFBIG for one larger than any trail's can be.
platform::Result<std::string> read_whole(int descriptor);
/// `what` is the message logged, under `area`, when the write fails.
bool write_bytes(int descriptor, std::string_view bytes, int64_t offset, std::string_view what,
                 const char* area = "flush_to_file");
/// Returns when what was written is on the disk.
bool sync(int descriptor);
/// The same for the names in the directory of `path`.
bool sync_directory_of(const std::string& path);

/// The file of sequence `seq` of the table's trail.
std::string seq_path(const AuditDd& dd, int32_t seq);

/// Between the table's info file and its memory form. `whole`, when given, gets the whole file as it was read, so that
/// the commit reads it once; none for a file larger than any trail's can be, of which the header alone is read.
bool read_info_header(AuditDd& dd, std::optional<std::string>* whole = nullptr);
bool write_info_header(AuditDd& dd);

/// Searches the info file, or `whole` when it holds the file as it is now; none after logging a broken chain (252) or
/// a failed read.
std::optional<FoundHeader> find_in_info(AuditDd& dd, int32_t seq, const std::optional<std::string>* whole = nullptr);
/// The copy in the sequence file; none when it cannot be read whole or its length is wrong. A header of
/// `likely_columns` columns takes one read.
std::optional<SeqHeader> read_seq_file_header(int descriptor, size_t likely_columns);
/// Writes both copies of a sequence header, the sequence file's first.
bool write_seq_header_both(AuditDd& dd, const SeqHeader& header, int64_t info_position);

/// Whether two copies agree on what must not differ: all but the version and the config.
bool same_headers(const SeqHeader& a, const SeqHeader& b);
/// Whether two copies of a header differ in no more than what closing a sequence changes.
bool differ_only_by_closing(SeqHeader a, SeqHeader b);

}  // namespace tarv::driver::trail_io
