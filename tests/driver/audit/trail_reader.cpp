/*
 * Parses an audit trail from disk into plain structs and reports the first departure from the
 * layout as text. read_trail walks the sequence headers of the info file; for each, read_sequence
 * opens that sequence's own file, compares its start with what the info file says, and cuts the
 * rest into transactions, whose images read_images takes apart. An empty string means sound at
 * each level, and the first other one becomes the trail's fault and ends the walk. Transactions
 * completed before the fault stay in the result.
 */
#include "trail_reader.h"

#include <fstream>
#include <sstream>

#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;

std::optional<std::string> contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string read_images(std::string_view bytes, std::vector<ReadImage>& images) {
    while (!bytes.empty()) {
        if (bytes.size() < kImageHeaderSize) return "an image is cut short";
        // The stored length leaves out its own two bytes: a stored 20 means 22 bytes in all. The
        // lower bound below keeps the data length from wrapping under zero and makes sure that
        // each round moves forward.
        const size_t size = load_big_endian<uint16_t>(bytes.data()) + 2u;
        if (size < kImageHeaderSize || size > bytes.size()) return "an image's length runs past its transaction";
        ReadImage image;
        image.number = load_big_endian<int32_t>(bytes.data() + 2);
        if (load_big_endian<int32_t>(bytes.data() + 6) != 0) return "an image's application bytes are not zero";
        image.action = bytes[10];
        if (std::string_view("IDUCLR").find(image.action) == std::string_view::npos) return "an unknown image action";
        // The two conditions must agree: C, L and R come as a bare header, I, D and U with at
        // least one byte of data.
        const bool table_action = std::string_view("CLR").find(image.action) != std::string_view::npos;
        if (table_action != (size == kImageHeaderSize)) return "a table action with data, or a row without";
        image.data = std::string(bytes.substr(kImageHeaderSize, size - kImageHeaderSize));
        images.push_back(std::move(image));
        bytes.remove_prefix(size);
    }
    return {};
}

std::string read_sequence(const std::string& path, const InfoHeader& info, ReadSequence& sequence, bool current) {
    const std::optional<std::string> file = contents(path);
    sequence.file_present = file.has_value();
    // A sequence marked kSeqRemoved may lack its file; it then counts as sound, with no
    // transactions, whatever number its header gives.
    if (!file) return sequence.header.status & kSeqRemoved ? "" : "the file of sequence " + path + " is missing";
    if (file->size() < kSeqIdSize + sequence.header.size()) return "sequence file " + path + " is cut short";
    // The expected id and header are encoded again and compared as bytes, so the file must agree
    // with the info file in the stored form.
    if (std::string_view(*file).substr(0, kSeqIdSize) != encode_seq_id(info.table, info.company))
        return "sequence file " + path + " has another id";
    if (std::string_view(*file).substr(kSeqIdSize, sequence.header.size()) != encode_seq_header(sequence.header))
        return "sequence file " + path + " has another header";
    // The current sequence ends where the info header says, not where its file ends, so bytes
    // behind that offset are not read as transactions.
    const size_t end = current ? static_cast<size_t>(info.current_offset) : file->size();
    if (end > file->size()) return "the current offset lies past the sequence file";
    size_t at = kSeqIdSize + sequence.header.size();
    while (sequence.transactions.size() < sequence.header.transactions) {
        if (at + kTranHeaderSize > end) return "sequence " + path + " holds fewer transactions than its header counts";
        ReadTransaction transaction;
        transaction.offset = static_cast<int32_t>(at);
        transaction.header = *decode_tran_header(std::string_view(*file).substr(at, kTranHeaderSize));
        at += kTranHeaderSize;
        const TranHeader& header = transaction.header;
        // The status must match one of the two combinations exactly; a further bit, or a missing
        // identifier bit, is a fault.
        const bool sound =
            header.status == (kTranWritten | kTranHasIdentifier) || header.status == (kTranVoid | kTranHasIdentifier);
        if (!sound) return formatted("a transaction at %zu has the status %#o", at - kTranHeaderSize, header.status);
        // The sign is tested before the cast, because a negative count would turn into a huge
        // size_t and the sum could wrap round.
        if (header.bytes < 0 || at + static_cast<size_t>(header.bytes) > end)
            return "a transaction runs past the end of its sequence";
        if (const std::string fault =
                read_images(std::string_view(*file).substr(at, static_cast<size_t>(header.bytes)), transaction.images);
            !fault.empty())
            return fault;
        if (transaction.images.size() != header.rows) return "a transaction's rows differ from its images";
        at += static_cast<size_t>(header.bytes);
        sequence.transactions.push_back(std::move(transaction));
    }
    if (current && at != end) return "the current offset is not behind the last transaction";
    return {};
}

}  // namespace

std::vector<ReadTransaction> ReadTrail::committed() const {
    std::vector<ReadTransaction> all;
    for (const ReadSequence& sequence : sequences) {
        for (const ReadTransaction& transaction : sequence.transactions) {
            if (!(transaction.header.status & kTranVoid)) all.push_back(transaction);
        }
    }
    return all;
}

ReadTrail read_trail(const std::string& info_path) {
    ReadTrail trail;
    const std::optional<std::string> info = contents(info_path);
    if (!info || info->size() < kInfoHeaderSize) {
        trail.fault = "no info file " + info_path;
        return trail;
    }
    trail.info = *decode_info_header(std::string_view(*info).substr(0, kInfoHeaderSize));
    if (trail.info.version != kInfoVersion) trail.fault = "the info file has the version " + trail.info.version;
    size_t at = kInfoHeaderSize;
    while (trail.fault.empty() && at < info->size()) {
        if (at + kSeqHeaderFixedSize > info->size()) {
            trail.fault = "a sequence header of the info file is cut short";
            break;
        }
        const size_t length = load_big_endian<uint16_t>(info->data() + at) + 2u;
        // The column count is read straight from its place in the fixed part, since the length can
        // only be checked with it: 3 columns need kSeqHeaderFixedSize + 3 * kSeqColumnSize bytes.
        const size_t columns = load_big_endian<uint16_t>(info->data() + at + 54);
        if (length != kSeqHeaderFixedSize + kSeqColumnSize * columns || at + length > info->size()) {
            trail.fault = "a sequence header of the info file has a wrong length";
            break;
        }
        ReadSequence sequence;
        sequence.header =
            *decode_seq_header(std::string_view(*info).substr(at, kSeqHeaderFixedSize),
                               std::string_view(*info).substr(at + kSeqHeaderFixedSize, length - kSeqHeaderFixedSize));
        at += length;
        const bool current = sequence.header.seq == trail.info.current_seq;
        trail.fault = read_sequence(sequence_path(info_path, sequence.header.seq), trail.info, sequence, current);
        // The sequence is kept even when it has a fault, so the last element is then the one that
        // the fault speaks of.
        trail.sequences.push_back(std::move(sequence));
    }
    return trail;
}

}  // namespace tarv::test
