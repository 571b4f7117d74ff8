/*
 * Checks that the sequence file of a trail agrees with what the info file says about it, so that
 * new transactions are not put behind damaged ones. check_sequence_head compares the identifier
 * and the header at the start of the file, and check_current_sequence walks the transactions up to
 * the current offset. How far that walk came is kept in the AuditDd, so a later check reads just
 * what was added since. The functions that read need the sequence file open in the handler, and
 * the walk needs `info` and `seq` filled in. Contradictions end in E_QDM_AUDIT_CORRUPT, failed
 * reads in the error number of the read.
 */
#include "driver/audit/sequence_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "driver/audit/audit_log.h"
#include "driver/audit/trail_io.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "platform/file.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace trail_io;

constexpr std::string_view kImageActions = "IDUCLR";
// The subset of the actions above whose images consist of the header alone.
constexpr std::string_view kTableActions = "CLR";
// The most that one read takes of a sequence file; a larger transaction is read alone.
constexpr size_t kWindow = 1 << 20;

/// Reads a range of the sequence file through a window, so that many small transactions take few reads.
class SequenceBytes {
public:
    // The descriptor is borrowed and not closed here. No read goes past `end`, so bytes behind the
    // current offset are not looked at.
    SequenceBytes(int descriptor, int64_t end) : descriptor_(descriptor), end_(end) {}

    /// The `size` bytes at `offset`, which lie before the end; none after a failed read.
    std::optional<std::string_view> at(int64_t offset, size_t size) {
        // The view returned points into the window, so it holds only until the next call, which
        // may refill the window. A request that lies wholly inside is served without a read.
        if (offset < start_ || offset + static_cast<int64_t>(size) > start_ + static_cast<int64_t>(bytes_.size())) {
            // Takes the larger of the request and the window, cut off at the end. With an end of
            // 5000000, 40 bytes at offset 300 load 1048576 bytes, and the same request at 4999000
            // loads 1000. An offset beyond the end would make the difference negative, so callers
            // compare with the end first.
            const auto wanted = static_cast<size_t>(std::min<int64_t>(end_ - offset, std::max(size, kWindow)));
            bytes_.assign(wanted, '\0');
            const platform::Result<size_t> read = platform::read_at(descriptor_, bytes_, offset);
            if (!read) {
                error_ = read.error().number;
                return std::nullopt;
            }
            bytes_.resize(*read);
            start_ = offset;
            // A read may bring less than was wanted as long as it covers this request. If it does
            // not, the file is shorter than the current offset claims, which is reported as EIO.
            if (bytes_.size() < size) {
                error_ = EIO;
                return std::nullopt;
            }
        }
        return std::string_view(bytes_).substr(static_cast<size_t>(offset - start_), size);
    }

    int error() const { return error_; }

private:
    int descriptor_;
    int64_t end_;
    int64_t start_ = 0;
    std::string bytes_;
    int error_ = 0;
};

bool sound_status(uint8_t status) {
    // Written, or voided after a later table's write failed; the identifier is there in what this server writes, and
    // may be missing in what older ones wrote.
    const uint8_t state = status & static_cast<uint8_t>(~kTranHasIdentifier);
    // A status with neither bit set fails, and so does one with any further bit.
    return state == kTranWritten || state == kTranVoid || state == (kTranWritten | kTranVoid);
}

/// Why the images of one transaction cannot be read, or empty.
std::string images_fault(std::string_view bytes, uint16_t rows) {
    size_t images = 0;
    while (!bytes.empty()) {
        if (bytes.size() < kImageHeaderSize) return "an image is cut short";
        // The stored length leaves out its own two bytes: 30 stored means an image of 32, and the
        // message gives 30 again. The test below keeps the fixed fields and the step to the next
        // image inside the transaction.
        const size_t size = load_big_endian<uint16_t>(bytes.data()) + 2u;
        if (size < kImageHeaderSize || size > bytes.size()) return formatted("an image has the length %zu", size - 2);
        if (load_big_endian<int32_t>(bytes.data() + 6) != 0) return "an image's application bytes are not zero";
        const char action = bytes[10];
        if (kImageActions.find(action) == std::string_view::npos)
            return formatted("an image has the action %#o", static_cast<unsigned char>(action));
        const bool table_action = kTableActions.find(action) != std::string_view::npos;
        // The two conditions must agree: a table action is exactly as long as the header, and a
        // row image is longer.
        if (table_action != (size == kImageHeaderSize)) return "a table action has data, or a row image none";
        ++images;
        bytes.remove_prefix(size);
    }
    // A transaction without bytes passes if its header counts no rows.
    if (images != rows) return formatted("it holds %zu images and its header counts %u", images, rows);
    return {};
}

// The fault completes the sentence of the message. The result is that of fail(), so a caller can
// return it directly.
bool refuse(const AuditDd& dd, const std::string& fault) {
    log_mesg("CORRUPT_SEQUENCE", 1,
             "Sequence file %s of %s is corrupted: %s. Terminate sequence using Audit 4GL. Mapped to error %d !!!\n",
             cstr(seq_path(dd, dd.info.current_seq)), cstr(dd.name()), cstr(fault), E_QDM_AUDIT_CORRUPT);
    return fail(E_QDM_AUDIT_CORRUPT);
}

bool check_id(const AuditDd& dd) {
    const std::string id = encode_seq_id(dd.table, static_cast<uint16_t>(dd.company));
    std::string bytes(kSeqIdSize, '\0');
    const platform::Result<size_t> read = platform::read_at(dd.handler->seq.number(), bytes, 0);
    if (!read) {
        log_mesg("CORRUPT_SEQUENCE", 1, "read on seq. file failed\n");
        return fail(read.error().number);
    }
    // The length is compared as well, since a short read leaves zeros in the rest of the buffer.
    if (*read == kSeqIdSize && bytes == id) return true;
    return refuse(dd, "its id is not the one of this trail");
}

}  // namespace

// Expects the identifier and right behind it a header as long as the info file's copy. It changes
// nothing in `dd` but the error on failure is set, so it can run before the sequence is taken
// over.
bool check_sequence_head(AuditDd& dd, const SeqHeader& info_copy) {
    std::string bytes(kSeqIdSize + info_copy.size(), '\0');
    const platform::Result<size_t> read = platform::read_at(dd.handler->seq.number(), bytes, 0);
    if (!read) {
        log_mesg("CORRUPT_SEQUENCE", 1, "read on seq. file failed\n");
        return fail(read.error().number);
    }
    // Cut to what was read, so that a file that ends early is told apart from one with a wrong
    // header.
    bytes.resize(*read);
    if (bytes.size() < kSeqIdSize + info_copy.size()) return refuse(dd, "it ends before its header does");
    if (!bytes.starts_with(encode_seq_id(dd.table, static_cast<uint16_t>(dd.company))))
        return refuse(dd, "its id is not the one of this trail");
    const std::string_view copy = std::string_view(bytes).substr(std::min(bytes.size(), kSeqIdSize));
    const std::optional<SeqHeader> own =
        copy.size() == info_copy.size()
            ? decode_seq_header(copy.substr(0, kSeqHeaderFixedSize), copy.substr(kSeqHeaderFixedSize))
            : std::nullopt;
    // A header that cannot be decoded counts as a mismatch, just like one that differs in its
    // length or contents.
    if (own && own->length == info_copy.length && same_headers(*own, info_copy)) return true;
    log_mesg("CORRUPT_SEQUENCE", 1, "Seq header for %s.%03d mismatch in info and sequence file.\n", cstr(dd.name()),
             info_copy.seq);
    return fail(E_QDM_AUDIT_CORRUPT);
}

// An offset of -1 is enough to make the next check_current_sequence start again behind the header.
void forget_checked_sequence(AuditDd& dd) {
    dd.checked_seq = -1;
    dd.checked_offset = -1;
    dd.checked_transactions = 0;
}

// The offset must lie right behind the transaction with that number, as the next check takes it
// for the start of a transaction header. The start time is kept too, so that another sequence with
// the same number is not taken for this one.
void note_checked_sequence(AuditDd& dd, int32_t offset, uint32_t transactions) {
    dd.checked_seq = dd.seq.seq;
    dd.checked_start = dd.seq.start;
    dd.checked_offset = offset;
    dd.checked_transactions = transactions;
}

bool check_current_sequence(AuditDd& dd) {
    const SeqHeader& seq = dd.seq;
    // A terminated sequence is only closed: nothing is written behind its transactions.
    if (seq.status & kSeqTerminated) return true;
    const int32_t end = dd.info.current_offset;
    // Tells whether the last check can be continued. If it ended at offset 5000 after 12
    // transactions and the header now says 6200 and 14, only transactions 13 and 14 are read. If
    // the offset or the count has gone down, the walk starts from the beginning.
    const bool grown = dd.checked_seq == seq.seq && dd.checked_start == seq.start && dd.checked_offset >= 0 &&
                       dd.checked_offset <= end && dd.checked_transactions <= seq.transactions;
    if (grown && dd.checked_offset == end && dd.checked_transactions == seq.transactions) return true;
    if (!grown && !check_id(dd)) return false;
    int64_t at = grown ? dd.checked_offset : static_cast<int64_t>(kSeqIdSize + seq.size());
    uint32_t count = grown ? dd.checked_transactions : 0;
    audit_trace("Checking %s.%03d from offset %lld, transaction %u, up to %d\n", cstr(dd.name()), seq.seq,
                static_cast<long long>(at), count, end);
    SequenceBytes file(dd.handler->seq.number(), end);
    const auto read_failed = [&] {
        log_mesg("CORRUPT_SEQUENCE", 1, "read on seq. file failed\n");
        return fail(file.error());
    };
    while (count < seq.transactions) {
        // Tested before the read, which needs its range to lie before the end.
        if (at + static_cast<int64_t>(kTranHeaderSize) > end)
            return refuse(dd, formatted("the current offset %d lies before the end of transaction %u of the %u that "
                                        "its header counts",
                                        end, count + 1, seq.transactions));
        const std::optional<std::string_view> head = file.at(at, kTranHeaderSize);
        if (!head) return read_failed();
        // Decoded into a value of its own, because reading the images may replace the window that
        // `head` points into.
        const TranHeader header = *decode_tran_header(*head);
        if (!sound_status(header.status))
            return refuse(dd, formatted("transaction %u at offset %lld has the status %#o", count + 1,
                                        static_cast<long long>(at), header.status));
        const int64_t images_at = at + static_cast<int64_t>(kTranHeaderSize);
        // A negative size has to be caught here, as the conversion to size_t below would turn it
        // into a huge one.
        if (header.bytes < 0 || images_at + header.bytes > end)
            return refuse(dd, formatted("transaction %u at offset %lld has %d bytes, past the current offset %d",
                                        count + 1, static_cast<long long>(at), header.bytes, end));
        const std::optional<std::string_view> images = file.at(images_at, static_cast<size_t>(header.bytes));
        if (!images) return read_failed();
        if (const std::string fault = images_fault(*images, header.rows); !fault.empty())
            return refuse(
                dd, formatted("transaction %u at offset %lld: %s", count + 1, static_cast<long long>(at), cstr(fault)));
        // A voided transaction keeps its place in the file, so it is stepped over and counted like
        // a written one.
        at = images_at + header.bytes;
        ++count;
    }
    // The count and the offset have to agree both ways: the loop finds an offset that is too
    // small, this test one that is too large. A sequence without transactions must end right
    // behind its header.
    if (at != end)
        return refuse(dd, formatted("the current offset %d does not lie behind the last of its %u transactions, "
                                    "which ends at %lld",
                                    end, count, static_cast<long long>(at)));
    // Noted after the whole walk has succeeded; a refused check leaves the earlier mark as it was.
    note_checked_sequence(dd, end, count);
    return true;
}

}  // namespace tarv::driver
