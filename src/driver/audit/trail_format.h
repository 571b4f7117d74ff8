// The records of an audit trail, byte for byte as the programs that read trails know them. Every integer is
// big-endian; texts are fixed-width and not terminated; date-times are 14 digits in UTC.
//
// A trail is an info file (x.inf: the info header, then one sequence header per sequence number ever used) and its
// sequence files (x.000, x.001, ...: the sequence id, a copy of the sequence's header, then its transactions, each a
// transaction header and the images of the rows and table actions that it changed).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::driver {

inline constexpr size_t kInfoHeaderSize = 41;
inline constexpr size_t kSeqIdSize = 10;
inline constexpr size_t kSeqHeaderFixedSize = 65;
inline constexpr size_t kSeqColumnSize = 12;
inline constexpr size_t kTranHeaderSize = 78;
inline constexpr size_t kImageHeaderSize = 11;
inline constexpr size_t kDateTimeSize = 14;

/// Four spaces as a number: an empty stamp.
inline constexpr int32_t kNoStamp = 0x20202020;
inline constexpr std::string_view kInfoVersion = "2   ";
inline constexpr std::string_view kVersionPlain = "5   ";
inline constexpr std::string_view kVersionMultiLanguage = "7   ";
inline constexpr std::string_view kBlankDateTime = "              ";
inline constexpr std::string_view kTrailUser = "tarv";

/// The highest sequence number that a file name can hold.
inline constexpr int32_t kMaxSequenceNumber = 999;
/// The largest info file there can be: a header of the longest length for each sequence number.
inline constexpr int64_t kMaxInfoFileSize = kInfoHeaderSize + (kMaxSequenceNumber + 1) * (2 + 65535);

using DateTime = std::array<char, kDateTimeSize>;

/// The settings and the position of a trail.
struct InfoHeader {
    std::string version = std::string(kInfoVersion);  // 4 characters
    std::string table;                                // up to 8
    uint16_t company = 0;
    uint8_t status = 0;
    int16_t from_seq = 0;
    int16_t to_seq = kMaxSequenceNumber;
    int16_t end_seq = -1;
    int32_t max_seq_size = 0;
    int16_t security = 0;
    int16_t current_seq = 0;
    int32_t current_offset = 0;
    int32_t spec_stamp = kNoStamp;
    std::string reserved = "    ";
};

enum SequenceStatus : uint16_t {
    kSeqClosedBySize = 0x01,
    kSeqClosedByDictionary = 0x02,
    kSeqTerminated = 0x04,
    kSeqRemoved = 0x10,
    kSeqClosedByVersion = 0x20,
    kSeqCreated = 0x40,
};

struct SeqColumn {
    std::string name;  // up to 8
    uint8_t type = 0;
    uint8_t depth = 1;
    uint16_t size = 0;  // database size times depth
};

struct SeqHeader {
    int16_t length = 0;  // of the header less 2: 63 + 12 per column
    int16_t seq = 0;
    DateTime start{};
    DateTime end{};
    uint16_t status = 0;
    uint32_t transactions = 0;
    std::array<char, 16> appl{};  // four application words, zero
    uint8_t primary = 0;
    std::string version = std::string(kVersionPlain);
    int32_t config = kNoStamp;
    std::vector<SeqColumn> columns;

    /// The length that the header's columns give it.
    int16_t proper_length() const { return static_cast<int16_t>(63 + kSeqColumnSize * columns.size()); }
    size_t size() const { return kSeqHeaderFixedSize + kSeqColumnSize * columns.size(); }
};

enum TranStatus : uint8_t {
    kTranWritten = 0x01,
    kTranVoid = 0x02,
    kTranHasIdentifier = 0x08,
};

struct TranHeader {
    int32_t unix_id = 0;
    std::string user = std::string(kTrailUser);
    DateTime date_time{};
    std::string session;  // up to 15
    uint8_t status = 0;
    uint16_t rows = 0;
    int32_t gati_first = 0;
    int32_t gati_second = 0;
    DateTime commit_time{};
    std::string reserved = "        ";
    int32_t bytes = 0;
};

/// What a header is read for: the info file, or a sequence file ("info." and "sequence" in messages).
enum class TrailFile { kInfo = 1, kSequence = 2 };

std::string encode_info_header(const InfoHeader& header);
/// None unless `bytes` holds the 41 bytes.
std::optional<InfoHeader> decode_info_header(std::string_view bytes);

std::string encode_seq_header(const SeqHeader& header);
/// Reads the fixed part; the columns come from `columns` when given, which must hold 12 bytes for each.
std::optional<SeqHeader> decode_seq_header(std::string_view fixed, std::string_view columns);

std::string encode_seq_id(std::string_view table, uint16_t company);

std::string encode_tran_header(const TranHeader& header);
/// A header without kTranHasIdentifier has its bytes at offset 44, and no identifier or commit time.
std::optional<TranHeader> decode_tran_header(std::string_view bytes);

/// The date-time of a second count since 1970, in UTC: "%04d%02d%02d%02d%02d%02d".
DateTime date_time_of(int64_t seconds);
std::string_view date_time_text(const DateTime& date_time);

/// Sequence n of the trail whose info file is `info_path`: x.inf gives x.00n.
std::string sequence_path(std::string_view info_path, int32_t sequence);

}  // namespace tarv::driver
