/*
 * Converts the headers of an audit trail between structs and their fixed byte layouts, and forms
 * the date-time texts and sequence file names that go with them. Each encode function appends its
 * fields one after another, and the matching decode function reads them in the same order, so a
 * change to one must be made in the other and in the size constants. The decoders return nothing
 * when the length is wrong, and do not judge the values themselves.
 */
#include "driver/audit/trail_format.h"

#include <cstdio>

#include "env/time/time_zone.h"
#include "util/bytes.h"

namespace tarv::driver {
namespace {

// Takes at most N characters; a shorter text leaves zero bytes at the end.
template <size_t N>
std::array<char, N> fixed_field(std::string_view bytes) {
    std::array<char, N> field{};
    bytes.copy(field.data(), N);
    return field;
}

std::string_view view_of(const DateTime& date_time) {
    return {date_time.data(), date_time.size()};
}

/// Exactly `size` bytes: the text, cut or filled with `fill`.
void put_text(ByteWriter& out, std::string_view text, size_t size, char fill) {
    // Cutting first keeps the subtraction below from wrapping around: "abcdef" in a field of 4
    // becomes "abcd" with no fill.
    text = text.substr(0, size);
    out.bytes(text);
    out.bytes(std::string(size - text.size(), fill));
}

std::string padded_text(ByteReader& in, size_t size) {
    return std::string(in.padded_string(size));
}

}  // namespace

// The widths add up to kInfoHeaderSize: 4 + 8 + 2 + 1 + 3 * 2 + 4 + 2 * 2 + 4 + 4 + 4 = 41. The
// transaction code rewrites this header in place at offset 0, so its length must not vary.
std::string encode_info_header(const InfoHeader& header) {
    std::string bytes;
    ByteWriter out(bytes);
    put_text(out, header.version, 4, ' ');
    put_text(out, header.table, 8, '\0');
    out.write<uint16_t>(header.company);
    out.write<uint8_t>(header.status);
    out.write<int16_t>(header.from_seq);
    out.write<int16_t>(header.to_seq);
    out.write<int16_t>(header.end_seq);
    out.write<int32_t>(header.max_seq_size);
    out.write<int16_t>(header.security);
    out.write<int16_t>(header.current_seq);
    out.write<int32_t>(header.current_offset);
    out.write<int32_t>(header.spec_stamp);
    put_text(out, header.reserved, 4, ' ');
    return bytes;
}

std::optional<InfoHeader> decode_info_header(std::string_view bytes) {
    if (bytes.size() != kInfoHeaderSize) return std::nullopt;
    ByteReader in(bytes);
    InfoHeader header;
    header.version = std::string(in.bytes(4));
    header.table = padded_text(in, 8);
    header.company = in.read<uint16_t>();
    header.status = in.read<uint8_t>();
    header.from_seq = in.read<int16_t>();
    header.to_seq = in.read<int16_t>();
    header.end_seq = in.read<int16_t>();
    header.max_seq_size = in.read<int32_t>();
    header.security = in.read<int16_t>();
    header.current_seq = in.read<int16_t>();
    header.current_offset = in.read<int32_t>();
    header.spec_stamp = in.read<int32_t>();
    header.reserved = std::string(in.bytes(4));
    return header;
}

std::string encode_seq_header(const SeqHeader& header) {
    std::string bytes;
    ByteWriter out(bytes);
    // Written from the number of columns, not from header.length, so a header that was read and
    // changed gets a length that fits it.
    out.write<int16_t>(header.proper_length());
    out.write<int16_t>(header.seq);
    out.bytes(view_of(header.start));
    out.bytes(view_of(header.end));
    out.write<uint16_t>(header.status);
    out.write<uint32_t>(header.transactions);
    out.bytes({header.appl.data(), header.appl.size()});
    out.write<uint16_t>(static_cast<uint16_t>(header.columns.size()));
    out.write<uint8_t>(header.primary);
    put_text(out, header.version, 4, ' ');
    out.write<int32_t>(header.config);
    // Each column takes 8 + 1 + 1 + 2 = 12 bytes, which is kSeqColumnSize.
    for (const SeqColumn& column : header.columns) {
        out.padded_string(column.name, 8);
        out.write<uint8_t>(column.type);
        out.write<uint8_t>(column.depth);
        out.write<uint16_t>(column.size);
    }
    return bytes;
}

// The caller passes the 65 fixed bytes and the column list apart, as the list's length is known
// only from the count inside the fixed part. The stored length is kept as read and not compared
// with that count.
std::optional<SeqHeader> decode_seq_header(std::string_view fixed, std::string_view columns) {
    if (fixed.size() != kSeqHeaderFixedSize) return std::nullopt;
    ByteReader in(fixed);
    SeqHeader header;
    header.length = in.read<int16_t>();
    header.seq = in.read<int16_t>();
    header.start = fixed_field<kDateTimeSize>(in.bytes(kDateTimeSize));
    header.end = fixed_field<kDateTimeSize>(in.bytes(kDateTimeSize));
    header.status = in.read<uint16_t>();
    header.transactions = in.read<uint32_t>();
    header.appl = fixed_field<16>(in.bytes(16));
    const auto count = in.read<uint16_t>();
    header.primary = in.read<uint8_t>();
    header.version = std::string(in.bytes(4));
    header.config = in.read<int32_t>();
    // A count of 3 needs exactly 36 bytes. Testing this before the resize keeps the loop within
    // the bytes given.
    if (columns.size() != count * kSeqColumnSize) return std::nullopt;
    ByteReader list(columns);
    header.columns.resize(count);
    for (SeqColumn& column : header.columns) {
        column.name = padded_text(list, 8);
        column.type = list.read<uint8_t>();
        column.depth = list.read<uint8_t>();
        column.size = list.read<uint16_t>();
    }
    return header;
}

std::string encode_seq_id(std::string_view table, uint16_t company) {
    std::string bytes;
    ByteWriter out(bytes);
    put_text(out, table, 8, '\0');
    out.write<uint16_t>(company);
    return bytes;
}

// Always writes the full 78-byte layout, so kTranHasIdentifier must be set in the status. Without
// it, decode_tran_header would take gati_first, at offset 44, for the byte count.
std::string encode_tran_header(const TranHeader& header) {
    std::string bytes;
    ByteWriter out(bytes);
    out.write<int32_t>(header.unix_id);
    out.padded_string(header.user, 8);
    out.bytes(view_of(header.date_time));
    out.padded_string(header.session, 15);
    out.write<uint8_t>(header.status);
    out.write<uint16_t>(header.rows);
    out.write<int32_t>(header.gati_first);
    out.write<int32_t>(header.gati_second);
    out.bytes(view_of(header.commit_time));
    put_text(out, header.reserved, 8, ' ');
    out.write<int32_t>(header.bytes);
    return bytes;
}

std::optional<TranHeader> decode_tran_header(std::string_view bytes) {
    if (bytes.size() != kTranHeaderSize) return std::nullopt;
    ByteReader in(bytes);
    TranHeader header;
    header.unix_id = in.read<int32_t>();
    header.user = padded_text(in, 8);
    header.date_time = fixed_field<kDateTimeSize>(in.bytes(kDateTimeSize));
    header.session = padded_text(in, 15);
    header.status = in.read<uint8_t>();
    header.rows = in.read<uint16_t>();
    // In the short layout the byte count follows the rows directly. The identifiers and commit
    // time keep their defaults, though the caller still has to pass 78 bytes.
    if (!(header.status & kTranHasIdentifier)) {
        header.bytes = in.read<int32_t>();
        return header;
    }
    header.gati_first = in.read<int32_t>();
    header.gati_second = in.read<int32_t>();
    header.commit_time = fixed_field<kDateTimeSize>(in.bytes(kDateTimeSize));
    header.reserved = std::string(in.bytes(8));
    header.bytes = in.read<int32_t>();
    return header;
}

// Second 86399 gives "19700101235959". std::tm counts years from 1900 and months from 0, hence the
// two additions.
DateTime date_time_of(int64_t seconds) {
    const std::tm time = tz_gmtime(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                  time.tm_hour, time.tm_min, time.tm_sec);
    return fixed_field<kDateTimeSize>(text);
}

// The view points into date_time, which must outlive it, and has no terminating zero.
std::string_view date_time_text(const DateTime& date_time) {
    return view_of(date_time);
}

// Sequence 7 of "x.inf" gives "x.007"; a path without that ending keeps its whole name and gets
// the suffix added. Numbers up to kMaxSequenceNumber keep the suffix at three digits.
std::string sequence_path(std::string_view info_path, int32_t sequence) {
    std::string path(info_path);
    if (path.ends_with(".inf")) path.resize(path.size() - 4);
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", sequence);
    return path + suffix;
}

}  // namespace tarv::driver
