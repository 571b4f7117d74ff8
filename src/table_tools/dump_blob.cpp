/*
 * Carries BLOB values between a table and a text dump, chunk by chunk, so that no more than one
 * chunk is held in memory. Writing measures the BLOB first and then reads until that many bytes
 * are out, one base64 line for each read. Reading decodes line by line up to ";" and appends each
 * chunk behind the bytes already stored. The overloads that take a transaction or a dump only wrap
 * it in a callable for the overload that does the work.
 */
#include "table_tools/dump_blob.h"

#include "db/client/client.h"
#include "table_tools/tool_output.h"
#include "util/base64.h"

namespace tarv {
namespace {

constexpr int kBlobMessageColumn = 31;
constexpr int kWriteErrorColumn = 32;

// '=' is left out on purpose: decoded_chunk() strips the padding before it asks, so one in the
// middle is refused.
bool is_base64_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

/// The bytes of a line's base64 text; none for text that is not whole groups of the alphabet, padded only at its end.
std::optional<std::string> decoded_chunk(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two '=' are taken off. "QUI=" leaves three letters; "====" still has '=' among its
    // letters and is refused.
    size_t letters = text.size();
    while (letters > 0 && text.size() - letters < 2 && text[letters - 1] == '=') --letters;
    for (size_t i = 0; i < letters; ++i) {
        if (!is_base64_letter(text[i])) return std::nullopt;
    }
    // Room for the unpadded case, then cut to what was decoded: "QUI=" reserves 3 bytes and keeps
    // 2. The minimum keeps the result within the buffer.
    std::string bytes(text.size() / 4 * 3, '\0');
    bytes.resize(std::min(bytes.size(), base64_decode(text, bytes)));
    return bytes;
}

int write_failed(const DumpFile& dump) {
    qdm_print_at(kWriteErrorColumn, true, "Write dump error %d", dump.error());
    return -1;
}

}  // namespace

int dump_write_blob(DumpFile& dump, int32_t trans_id, const BlobLocator& locator) {
    return dump_write_blob(
        dump, [&](BlobAction action, BlobTransfer& transfer) { return c_open_cursor(trans_id, action, transfer); },
        locator);
}

int dump_write_blob(DumpFile& dump, BlobAccess access, const BlobLocator& locator) {
    if (dump.dump_write(":\n") != kDumpOk) return write_failed(dump);
    BlobTransfer measure{locator};
    if (access(kBlobSize, measure) != 0) {
        qdm_print_at(kBlobMessageColumn, true, "Blob read error %d qdm_errno %d", -1, qdm_errno);
        return -1;
    }
    std::string chunk(kBlobChunk, '\0');
    std::string line;
    for (int32_t done = 0; done < measure.size;) {
        // Positions count from 1. A BLOB of 70000 bytes is read at 1, 30001 and 60001.
        BlobTransfer read{locator, done + 1, Row(chunk.data(), chunk.size())};
        if (access(kBlobRead, read) != 0) {
            qdm_print_at(kBlobMessageColumn, true, "Blob read error %d qdm_errno %d", -1, qdm_errno);
            return -1;
        }
        // Nothing before the size measured: the block would load back as a shorter BLOB than the table holds.
        if (read.size <= 0) {
            qdm_print_at(kBlobMessageColumn, true, "Blob read error %d qdm_errno %d", read.size, qdm_errno);
            return -1;
        }
        line.assign(1, ' ');
        line += base64_encode_alloc(std::string_view(chunk.data(), static_cast<size_t>(read.size)));
        line += '\n';
        if (dump.dump_write(line) != kDumpOk) return write_failed(dump);
        // Advances by what came, not by the chunk size, so a short read is continued where it
        // stopped.
        done += read.size;
    }
    if (dump.dump_write(";\n") != kDumpOk) return write_failed(dump);
    return 1;
}

int dump_read_blob(DumpFile& dump, int32_t trans_id, const BlobLocator* locator, BlobRead mode) {
    return dump_read_blob([&](std::string& line, size_t longest) { return dump.dump_read_line(line, longest); },
                          trans_id, locator, mode);
}

int dump_read_blob(DumpLineReader read_line, int32_t trans_id, const BlobLocator* locator, BlobRead mode) {
    std::string line;
    if (read_line(line, kLongestBlobLine) != kDumpOk || line != ":") {
        qdm_print_at(kBlobMessageColumn, true, "Invalid format of the dump file. A blob value expected.");
        return 0;
    }
    int64_t size = 0;
    for (;;) {
        if (read_line(line, kLongestBlobLine) != kDumpOk) return 0;
        if (line.starts_with(';')) return 1;
        std::optional<std::string> bytes =
            line.starts_with(' ') ? decoded_chunk(std::string_view(line).substr(1)) : std::nullopt;
        if (!bytes) {
            qdm_print_at(kBlobMessageColumn, true, "Invalid format of the dump file. Corrupt blob value.");
            return 0;
        }
        // A skipped block is still read to its ";" and decoded, so corruption is reported there
        // too and the next row is found.
        if (mode != BlobRead::kAppend || locator == nullptr || bytes->empty()) continue;
        // `size` holds the bytes appended so far, so the next chunk begins one behind them.
        BlobTransfer append{*locator, static_cast<int32_t>(size + 1), Row(bytes->data(), bytes->size())};
        if (c_open_cursor(trans_id, kBlobAppend, append) != 0) {
            // This one error is taken as the size limit and answered with -1; other write errors
            // give 0.
            if (qdm_errno == E_QDM_BAD_ARGUMENT) {
                qdm_print_at(kBlobMessageColumn, false, "Blob size (%lld) is larger than maximum supported value",
                             static_cast<long long>(size + 1));
                return -1;
            }
            qdm_print_at(kBlobMessageColumn, true, "Blob write error qdm_errno %d", qdm_errno);
            return 0;
        }
        size += static_cast<int64_t>(bytes->size());
    }
}

}  // namespace tarv
