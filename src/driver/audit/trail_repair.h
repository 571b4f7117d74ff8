#pragma once

// Finishing or undoing what a process that was stopped in the middle of a commit, a close or a header move left in a
// trail. Each runs under the info header's lock, before anything else is read from the trail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/audit/audit_table.h"

namespace tarv::driver {

inline constexpr size_t kCommitRecordSize = 24;

/// What a commit is about to change in the headers, written behind its transaction and synced before the change.
struct CommitRecord {
    int32_t gati_first = 0;
    int32_t gati_second = 0;
    uint32_t old_transactions = 0;
    int32_t old_offset = 0;
    int32_t new_offset = 0;
};

/// The record that a commit writes behind its transaction, of the header values that it is about to change.
std::string encode_commit_record(const CommitRecord& record);

/// Finishes or undoes a commit that was cut between the sequence file's sync and the info file's: the two copies of
/// the sequence header then disagree on the count of transactions.
bool repair_cut_commit(AuditDd& dd, SeqHeader& info_copy, int64_t info_position);

/// Whether a sequence file holds no more than a creation that was cut: this trail's id and a header at most, or zeros
/// where they did not reach the disk, and no transaction, which the info file would count only once the header was
/// in it.
bool is_cut_creation(const AuditDd& dd, const std::string& path);

/// Cuts off the info file what lies behind the headers of the sequences that its header counts (0 to END): a header
/// that a new sequence was appending when it was cut, before the info header counted it. `whole` is the info file as
/// it is now, cut as the file is; none for one larger than any trail's, which the search refuses.
bool cut_torn_headers(AuditDd& dd, std::optional<std::string>& whole);

/// Finishes a header move that was cut, from its copy; a copy that is not whole was made before the info file was
/// touched, and is dropped.
bool finish_cut_move(AuditDd& dd);

/// Puts a header of another size in place of the old one in the middle of the info file, moving the later headers.
/// What is moved is first kept in a synced copy, from which the next open finishes a move that was cut.
bool write_diff_size_dd(AuditDd& dd, const std::string& header, int64_t position);

}  // namespace tarv::driver
