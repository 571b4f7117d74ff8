#include "ipc/combo_channel.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarv {
namespace {

/// A block of rows whose reader holds a token, so that a test sees whether the channel still holds the reader.
struct Block {
    std::string bytes;
    std::shared_ptr<int> token = std::make_shared<int>(0);

    BlockReader reader() const {
        return [this, held = token](size_t offset, void* destination, size_t length) {
            bytes.copy(static_cast<char*>(destination), length, offset);
        };
    }
    bool held() const { return token.use_count() > 1; }
};

std::string read_all(ComboChannel& channel) {
    std::string read(100, '\0');
    read.resize(channel.read(read.data(), read.size()));
    return read;
}

std::string lent(ComboChannel& channel, std::string& loan) {
    const std::span<char> bytes = channel.lend(loan);
    return {bytes.data(), bytes.size()};
}

// The written bytes are lent, the block after them still waits for a read, and the reader goes once it is read.
TEST(ComboChannel, ALendLeavesADeferredBlockForTheReadThatFollows) {
    ComboChannel channel;
    const Block block{"block"};
    std::string loan = "old";
    EXPECT_EQ(lent(channel, loan), "");
    EXPECT_EQ(loan, "old") << "nothing written: the loan is left alone";

    ASSERT_TRUE(channel.write("head"));
    channel.defer(block.bytes.size(), block.reader());
    EXPECT_EQ(lent(channel, loan), "head");
    EXPECT_TRUE(channel.has_deferred_block() && block.held());
    EXPECT_EQ(lent(channel, loan), "") << "a block is only read";
    EXPECT_EQ(read_all(channel), "block");
    EXPECT_FALSE(channel.has_deferred_block() || block.held());

    // A lend of bytes read in part gives the rest.
    ASSERT_TRUE(channel.write("next"));
    char first = 0;
    ASSERT_EQ(channel.read(&first, 1), 1u);
    EXPECT_EQ(lent(channel, loan), "ext");
    EXPECT_EQ(read_all(channel), "");
}

// A write behind a deferred block takes the block in first; the lend of it all then lets the reader go.
TEST(ComboChannel, ABlockTakenInByAWriteIsLentWithItAndItsReaderLetGo) {
    ComboChannel channel;
    const Block block{"block"};
    ASSERT_TRUE(channel.write("head"));
    channel.defer(block.bytes.size(), block.reader());
    ASSERT_TRUE(channel.write("tail"));
    EXPECT_FALSE(channel.has_deferred_block());
    EXPECT_TRUE(block.held());
    std::string loan;
    EXPECT_EQ(lent(channel, loan), "headblocktail");
    EXPECT_FALSE(block.held());
    EXPECT_EQ(read_all(channel), "");
}

TEST(ComboChannel, AClearDropsWhatWaitsWithOrWithoutABlock) {
    ComboChannel channel;
    ASSERT_TRUE(channel.write("head"));
    channel.clear();
    EXPECT_EQ(read_all(channel), "");

    const Block block{"block"};
    ASSERT_TRUE(channel.write("head"));
    channel.defer(block.bytes.size(), block.reader());
    channel.clear();
    EXPECT_FALSE(channel.has_deferred_block() || block.held());
    EXPECT_EQ(read_all(channel), "");
    ASSERT_TRUE(channel.write("again"));
    EXPECT_EQ(read_all(channel), "again");
}

}  // namespace
}  // namespace tarv
