// The records of the trail files, byte for byte, and the search for a sequence header in an info file.

#include <gmock/gmock.h>

#include <string>

#include "driver/audit/trail_files.h"
#include "driver/audit/trail_format.h"
#include "driver/common/errors.h"
#include "env/log/log.h"
#include "support/environment.h"
#include "util/bytes.h"

namespace tarv::driver {
namespace {

// Fixes the byte layout of the info, sequence and transaction headers by encoding known values,
// checking bytes at given offsets and decoding them again. The helpers build sequence headers and
// whole info files in memory, so no trail on disk is needed. The search tests then run
// find_seq_header over such images, both sound and damaged, and expect an offset or -1 with
// dbs_errno set.
SeqHeader header_with(int16_t seq, size_t columns) {
    SeqHeader header;
    header.seq = seq;
    header.start = date_time_of(0);
    header.end = date_time_of(86400);
    header.status = kSeqCreated;
    header.transactions = 7;
    header.primary = 1;
    for (size_t i = 0; i < columns; ++i) header.columns.push_back({"col" + std::to_string(i), 6, 1, 10});
    return header;
}

TEST(TrailFormat, HeadersHaveTheirFixedSizesAndReadBackAsWritten) {
    InfoHeader info;
    info.table = "tccom001";
    info.company = 100;
    info.max_seq_size = 2097152;
    info.security = 4;
    info.current_offset = 111;
    const std::string info_bytes = encode_info_header(info);
    ASSERT_EQ(info_bytes.size(), kInfoHeaderSize);
    EXPECT_EQ(info_bytes.substr(0, 12), std::string("2   tccom001"));
    EXPECT_EQ(load_big_endian<int16_t>(info_bytes.data() + 19), -1) << "the END of a new trail";
    EXPECT_EQ(info_bytes.substr(33, 8), "        ") << "no spec stamp and the reserved bytes";
    const InfoHeader back = *decode_info_header(info_bytes);
    EXPECT_EQ(encode_info_header(back), info_bytes);

    const SeqHeader seq = header_with(3, 3);
    const std::string seq_bytes = encode_seq_header(seq);
    // A sequence header has 65 fixed bytes and 12 for each column: 65 + 3 * 12 = 101. The length
    // stored in its first two bytes does not count those two, hence 99 in the next check.
    ASSERT_EQ(seq_bytes.size(), 101u) << "three columns";
    EXPECT_EQ(load_big_endian<uint16_t>(seq_bytes.data()), 99);
    EXPECT_EQ(seq_bytes.substr(57, 4), "5   ");
    // The decoder takes the fixed 65 bytes and the column entries as separate pieces, so the split
    // must fall exactly there.
    const SeqHeader seq_back =
        *decode_seq_header(std::string_view(seq_bytes).substr(0, 65), std::string_view(seq_bytes).substr(65));
    EXPECT_EQ(encode_seq_header(seq_back), seq_bytes);
    EXPECT_EQ(seq_back.columns[2].name, "col2");

    TranHeader tran;
    tran.session = "a session name that is long";
    tran.status = kTranWritten | kTranHasIdentifier;
    tran.rows = 2;
    tran.gati_first = 1700000000;
    // The value needs more than 16 bits, so a narrower field would lose its upper part on the way
    // back.
    tran.gati_second = 0x10005;
    tran.date_time = tran.commit_time = date_time_of(1700000000);
    tran.bytes = 300;
    const std::string tran_bytes = encode_tran_header(tran);
    ASSERT_EQ(tran_bytes.size(), kTranHeaderSize);
    EXPECT_EQ(tran_bytes.substr(4, 8), std::string("tarv\0\0\0\0", 8));
    // 1700000000 seconds after the epoch is 2023-11-14 22:13:20 in UTC, written as 14 digits
    // without separators.
    EXPECT_EQ(tran_bytes.substr(12, 14), "20231114221320");
    EXPECT_EQ(tran_bytes.substr(26, 15), "a session name ");
    EXPECT_EQ(tran_bytes.substr(66, 8), "        ");
    EXPECT_EQ(encode_tran_header(*decode_tran_header(tran_bytes)), tran_bytes);

    // The company follows the name as two bytes, high byte first: 100 is 0x0064. The explicit
    // length of 10 keeps its zero byte.
    EXPECT_EQ(encode_seq_id("tccom001", 100), std::string("tccom001\0\x64", 10));
}

TEST(TrailFormat, ATransactionHeaderWithoutTheIdentifierFlagHasItsBytesAtOffset44) {
    TranHeader old;
    old.status = kTranWritten;
    std::string bytes = encode_tran_header(old);
    // The flag kTranHasIdentifier is not set, so the decoder must take these four bytes as the
    // byte count and leave both identifier halves at 0.
    store_big_endian<int32_t>(bytes.data() + 44, 1234);
    const TranHeader read = *decode_tran_header(bytes);
    EXPECT_EQ(read.bytes, 1234);
    EXPECT_EQ(read.gati_first, 0);
    EXPECT_EQ(read.gati_second, 0);
}

TEST(TrailFormat, SequenceFilesAreNamedAfterTheInfoFile) {
    EXPECT_EQ(sequence_path("/a/atccom/acom001100.inf", 7), "/a/atccom/acom001100.007");
    EXPECT_EQ(sequence_path("x.inf", 999), "x.999");
}

// The image is one info header of 41 bytes followed directly by the sequence headers in the order
// given, which need not be ascending or without gaps.
std::string info_file_with(std::initializer_list<int16_t> numbers, size_t columns = 2) {
    std::string bytes = encode_info_header({});
    for (const int16_t number : numbers) bytes += encode_seq_header(header_with(number, columns));
    return bytes;
}

TEST(TrailFormat, TheSearchFindsAHeaderItsPlaceOrTheEnd) {
    const std::string info = info_file_with({1, 2, 3, 7});
    // With two columns a header takes 65 + 2 * 12 = 89 bytes, whatever its number. The header of 3
    // is therefore expected at 41 + 178 = 219, and the place for 4 at 41 + 267 = 308.
    const int64_t size = static_cast<int64_t>(encode_seq_header(header_with(0, 2)).size());
    EXPECT_EQ(find_seq_header(info, 1), 41);
    EXPECT_EQ(find_seq_header(info, 3), 41 + 2 * size);
    EXPECT_EQ(find_seq_header(info, 4), 41 + 3 * size) << "the header of 4 takes the place of 7";
    const std::string chain = info_file_with({0, 1, 2});
    EXPECT_EQ(find_seq_header(chain, 8), static_cast<int64_t>(chain.size())) << "a number never used: the end";
    // Cleared first, so that the code checked below can only come from this search.
    dbs_errno = 0;
    EXPECT_EQ(find_seq_header(info, 5), -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_CORRUPT);
}

TEST(TrailFormat, TheSearchRefusesHeadersWhoseLengthCannotBeTrusted) {
    const test::Environment environment;
    log_start_program("audit");
    const std::string sound = info_file_with({0, 1});
    const auto with_length = [&](uint16_t length) {
        std::string bytes = sound;
        // Offset 41 is the length field of the first sequence header, right behind the info
        // header. The correct value for two columns is 63 + 2 * 12 = 87.
        store_big_endian<uint16_t>(bytes.data() + 41, length);
        return bytes;
    };
    // The length 99 would fit three columns, not two, and 63 + 24 + 12000 = 12087 reaches far past
    // an image of 41 + 2 * 89 = 219 bytes.
    const struct {
        const char* fault;
        std::string info;
    } cases[] = {
        {"a zero length", with_length(0)},
        {"a length below 63", with_length(62)},
        {"a length other than the columns give", with_length(99)},
        {"a length past the end", with_length(63 + 12 * 2 + 12 * 1000)},
        {"a cut header", sound.substr(0, sound.size() - 5)},
        {"one byte behind the last header", sound + 'x'},
        {"a sequence number above 999",
         [&] {
             std::string bytes = sound;
             // The number stands behind the two-byte length, at 41 + 2 = 43.
             store_big_endian<int16_t>(bytes.data() + 43, 1000);
             return bytes;
         }()},
    };
    for (const auto& [fault, info] : cases) {
        dbs_errno = 0;
        // None of the images holds sequence 5, so no match can end the search before it meets the
        // damage.
        EXPECT_EQ(find_seq_header(info, 5), -1) << fault;
        EXPECT_EQ(dbs_errno, E_QDM_AUDIT_CORRUPT) << fault;
    }
}

}  // namespace
}  // namespace tarv::driver
