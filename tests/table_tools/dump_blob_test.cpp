#include <gmock/gmock.h>

#include <algorithm>

#include "support/files.h"
#include "table_tools/dump_blob.h"
#include "util/base64.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// A BLOB that measures `measured` bytes and holds `held`: one that shrank between its size and its reads.
struct FakeBlob {
    std::string held;
    int32_t measured = 0;
    bool fail_reads = false;

    int operator()(BlobAction action, BlobTransfer& transfer) const {
        if (action == kBlobSize) {
            transfer.size = measured;
            return 0;
        }
        if (fail_reads) {
            qdm_errno = E_QDM_NO_RECORD;
            return -1;
        }
        const std::string_view rest =
            std::string_view(held).substr(std::min(held.size(), static_cast<size_t>(transfer.offset - 1)));
        transfer.size = static_cast<int32_t>(rest.copy(transfer.data.data(), transfer.data.size()));
        return 0;
    }
};

std::string bytes_of(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

/// The block's base64 line of the bytes.
std::string chunk_line(std::string_view bytes) {
    return " " + base64_encode_alloc(bytes) + "\n";
}

class DumpBlobs : public testing::Test {
protected:
    /// The block written, after the dump's timestamp line, and the writer's result and messages.
    struct Written {
        int result;
        std::string block, messages;
    };

    Written write(const FakeBlob& blob) {
        std::unique_ptr<DumpFile> dump = DumpFile::dump_open(directory.path("dump"), DumpAccess::kWrite);
        EXPECT_NE(dump, nullptr) << DumpFile::open_error();
        testing::internal::CaptureStderr();
        const int result = dump_write_blob(*dump, blob, BlobLocator(std::string(49, ' ')));
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dump->commit(), kDumpOk) << dump->error();
        dump.reset();
        return {result, directory.read("dump").substr(kTimestampLineLength), std::move(messages)};
    }

    test::TemporaryDirectory directory;
};

TEST_F(DumpBlobs, AWholeBlobIsWrittenInChunksAndAnEmptyOneAsItsTwoLines) {
    const std::string bytes = bytes_of(2 * kBlobChunk + 1);
    const Written whole = write({bytes, static_cast<int32_t>(bytes.size())});
    EXPECT_EQ(whole.result, 1) << whole.messages;
    EXPECT_EQ(whole.block, ":\n" + chunk_line(bytes.substr(0, kBlobChunk)) +
                               chunk_line(bytes.substr(kBlobChunk, kBlobChunk)) +
                               chunk_line(bytes.substr(2 * kBlobChunk)) + ";\n");

    const Written empty = write({});
    EXPECT_EQ(empty.result, 1) << empty.messages;
    EXPECT_EQ(empty.block, ":\n;\n");
}

TEST_F(DumpBlobs, AReadThatGivesLessThanTheSizeMeasuredFailsTheBlockWithoutItsEnd) {
    // The BLOB measured three chunks and gives up after the first: its block must not end as if it were whole, or
    // the load would give back a shorter BLOB than the table's.
    const std::string bytes = bytes_of(kBlobChunk);
    const Written shrunk = write({bytes, 3 * static_cast<int32_t>(kBlobChunk)});
    EXPECT_EQ(shrunk.result, -1);
    EXPECT_THAT(shrunk.messages, HasSubstr("Blob read error 0 qdm_errno"));
    EXPECT_TRUE(shrunk.block == ":\n" + chunk_line(bytes)) << "a block of " << shrunk.block.size() << " bytes";

    const Written failed = write({bytes, static_cast<int32_t>(bytes.size()), true});
    EXPECT_EQ(failed.result, -1);
    EXPECT_THAT(failed.messages, HasSubstr("Blob read error -1 qdm_errno 111"));
    EXPECT_EQ(failed.block, ":\n");
}

}  // namespace
}  // namespace tarv
