/*
 * Checks the memory behind delayed locks: entries laid out in blocks of ten under a header, and a
 * hash index that finds an entry by its key. A header is allocated, then reset with a pool, and
 * after that hands out entries by number; the index links entries that exist already. Both report
 * a lack of memory to their caller, which the tests provoke with `mal_fail_after`.
 */
#include "db/client/dlock_store.h"

#include "db/client/client.h"
#include "db/dictionary/fixture.h"
#include "memory/allocator.h"

namespace tarv {
namespace {

class DelayedLockStore : public DictionaryFixture {
protected:
    // Lifts the simulated shortage first, as a test may end with it still on. The header goes
    // before the pool its blocks were taken from, and it is null in tests that made none.
    ~DelayedLockStore() override {
        mal_fail_after(-1);
        dlock_header_free(header);
        mal_free_id(pool);
    }

    // Starts from the table's default row, so columns that are not given, the name included when
    // it is empty, hold their defaults.
    std::string row_with_key(std::string_view key, std::string_view name = "") const {
        std::string row(as_text(table.default_row));
        put_text(table.primary_key_column->place(row), key);
        if (!name.empty()) put_text(qpd_find_column(table, "name")->place(row), name);
        return row;
    }

    /// An entry of the store's size outside any header, with the row's image.
    dlock_entry& entry(uint32_t id, std::string_view key) {
        // The size is the row's length plus 24, rounded down to a multiple of 8, and must match
        // the `entry_size` the header computes: a row of 100 bytes gives 124, hence 120. The
        // memory is zeroed, so the fields not set below start at zero.
        auto* const made = static_cast<dlock_entry*>(
            mal_allocater((table.real_len + 24) & ~7U, kMalById | kMalHeader | kMalZero, pool));
        made->id = id;
        const std::string row = row_with_key(key);
        std::memcpy(made->image(), row.data(), table.real_len);
        return *made;
    }

    const qpd_table& table = *qpd_get_table("tccom001");
    int pool = mal_reserve_id(0, 4096, nullptr, "dlock:test:%s", "tccom001");
    dlock_header* header = nullptr;
};

TEST_F(DelayedLockStore, TheKeyHashIsTheCrcOfTheKeysBytesAndACombinedKeyHashesAsItsParts) {
    // This is the well-known check value of CRC-32 for these nine digits. Starting from 0 and
    // passing each result on as the next start gives the same value as one pass.
    EXPECT_EQ(dlock_key_crc(0, "123456789", 9), 0xCBF43926U);
    EXPECT_EQ(dlock_key_crc(dlock_key_crc(0, "1234", 4), "56789", 5), 0xCBF43926U) << "continued";

    const std::string row = row_with_key("c1", "a name");
    const qpd_column& key = *table.primary_key_column;
    const qpd_column& name = *qpd_find_column(table, "name");
    const std::array<const qpd_column*, 2> parts = {&key, &name};
    // Only the type and the children are set, so the hash has to be made from the children's
    // places in the row.
    qpd_column combined;
    combined.type = QDM_COMBINED;
    combined.children = parts;
    const std::array<const qpd_column*, 1> whole = {&combined};
    // The bytes are taken over the full width of each column, not just over the length of the text
    // put in it.
    const uint32_t expected =
        dlock_key_crc(dlock_key_crc(0, row.data() + key.offset, key.size), row.data() + name.offset, name.size);
    EXPECT_EQ(dlock_key_hash(0, row, parts), expected);
    EXPECT_EQ(dlock_key_hash(0, row, whole), expected);
}

TEST_F(DelayedLockStore, TheIndexGrowsAtLoadOneKeepsEachChainInIdOrderAndHoldsOneEntryAKey) {
    dlock_index* index = nullptr;
    ASSERT_EQ(dlock_index_create(index, pool, qpd_index_parts(table, kPrimaryIndex), table.real_len), 0);
    EXPECT_EQ(index->bucket_count(), 13U);
    dlock_entry* existing = nullptr;
    for (uint32_t id = 1; id <= 13; ++id) {
        ASSERT_EQ(dlock_index_insert(*index, entry(id, formatted("k%u", id)), existing), kDlockInserted);
    }
    EXPECT_EQ(index->bucket_count(), 13U);
    // Thirteen entries in thirteen buckets are load one, which is still allowed. One more would
    // exceed it, so the index grows before it links the entry.
    ASSERT_EQ(dlock_index_insert(*index, entry(14, "k14"), existing), kDlockInserted);
    EXPECT_EQ(index->bucket_count(), 23U) << "the 14th grows it first";
    for (uint32_t id = 15; id <= 60; ++id) {
        ASSERT_EQ(dlock_index_insert(*index, entry(id, formatted("k%u", id)), existing), kDlockInserted);
    }
    EXPECT_EQ(index->bucket_count(), 97U);

    // After the growth each node must sit in the bucket that its hash gives for the new count,
    // with ids rising along the chain. The total shows that no entry was lost or linked twice on
    // the way.
    size_t linked = 0;
    for (uint32_t b = 0; b < index->bucket_count(); ++b) {
        for (const dlock_index_node* node = index->buckets[b]; node; node = node->next) {
            ++linked;
            EXPECT_EQ(node->entry->hash % index->bucket_count(), b);
            if (node->next) {
                EXPECT_LT(node->entry->id, node->next->entry->id);
            }
        }
    }
    EXPECT_EQ(linked, 60U);

    // A new id with a key that is present: the insert links nothing and hands back the entry that
    // holds the key.
    dlock_entry& again = entry(61, "k7");
    EXPECT_EQ(dlock_index_insert(*index, again, existing), kDlockKeyExists);
    EXPECT_EQ(existing->id, 7U);
    EXPECT_EQ(index->count, 60);

    // Made before memory runs out, because `entry` allocates too.
    dlock_entry& last = entry(62, "k62");
    mal_fail_after(0);
    // With 61 entries for 97 buckets no growth is due, so even a plain insert needs memory. Its
    // failure leaves the count as it was.
    EXPECT_EQ(dlock_index_insert(*index, last, existing), kDlockNoMemory);
    dlock_index* other = nullptr;
    EXPECT_EQ(dlock_index_create(other, pool, index->key_columns, table.real_len), kDlockNoMemory);
    EXPECT_EQ(index->count, 60);
}

TEST_F(DelayedLockStore, BlocksOfTenComeWhenFirstNeededAndTheBlockArrayDoubles) {
    header = dlock_header_allocate(table);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->entry_size, static_cast<int32_t>((table.real_len + 24) & ~7U));
    // The reset has to come before the first entry is asked for.
    ASSERT_TRUE(dlock_header_reset(*header, pool, table));
    std::vector<dlock_entry*> slots;
    for (uint32_t i = 0; i < 80; ++i) {
        slots.push_back(dlock_block_get(*header, pool, i, row_with_key(formatted("k%u", i))));
        ASSERT_NE(slots.back(), nullptr);
    }
    // Here `nr_block` is the room in the block array: 80 entries in blocks of ten fill the eight
    // places built into the header.
    EXPECT_EQ(header->nr_block, 8);
    EXPECT_EQ(header->blocks, header->builtin_blocks.data());
    EXPECT_EQ(reinterpret_cast<std::byte*>(slots[1]) - reinterpret_cast<std::byte*>(slots[0]), header->entry_size);

    // Entry 80 belongs to block 8, the ninth, so the array doubles to 16 and leaves the header.
    dlock_entry* const eighty_first = dlock_block_get(*header, pool, 80, row_with_key("k80"));
    ASSERT_NE(eighty_first, nullptr);
    EXPECT_EQ(header->nr_block, 16);
    EXPECT_NE(header->blocks, header->builtin_blocks.data());
    // Only the array of block pointers is replaced, not the blocks, so pointers to entries handed
    // out earlier stay valid.
    for (uint32_t i = 0; i < 80; ++i) {
        ASSERT_EQ(header->entry_at(i), slots[i]) << "entries keep their places";
        EXPECT_EQ(as_text(header->row_of(*slots[i])), row_with_key(formatted("k%u", i)).substr(0, table.real_len));
    }

    // Entry 320 is in block 32. Doubling 16 gives blocks 0 to 31, so the call is refused without
    // growing the array; entry 319, in block 31, just fits.
    EXPECT_EQ(dlock_block_get(*header, pool, 320, row_with_key("far")), nullptr) << "beyond the doubled array";
    EXPECT_EQ(qdm_errno, E_QDM_DELAYED_LOCK);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("Illegal blocknr 32, nr_block 16."));
    EXPECT_NE(dlock_block_get(*header, pool, 319, row_with_key("far")), nullptr) << "within it: the array doubles";
    EXPECT_EQ(header->nr_block, 32);
}

struct FailureCase {
    const char* what;
    // Chooses which allocation fails: with 0 the header, with 10 the second block, with 80 the
    // larger block array.
    uint32_t entries_before;  // put before memory runs out
    std::string message;      // before the size that could not be had
};

class DelayedLockStoreFailure : public DelayedLockStore, public testing::WithParamInterface<FailureCase> {};

TEST_P(DelayedLockStoreFailure, IsLoggedAsAnErrorOfDelayedLocking) {
    const FailureCase& failure = GetParam();
    if (failure.entries_before > 0) {
        header = dlock_header_allocate(table);
        ASSERT_TRUE(header && dlock_header_reset(*header, pool, table));
        for (uint32_t i = 0; i < failure.entries_before; ++i) {
            ASSERT_NE(dlock_block_get(*header, pool, i, row_with_key("k")), nullptr);
        }
    }
    qdm_errno = 0;
    // Set after the preparation above, so that the very next allocation is the one to fail.
    mal_fail_after(0);
    if (failure.entries_before == 0) {
        EXPECT_EQ(dlock_header_allocate(table), nullptr);
    } else {
        EXPECT_EQ(dlock_block_get(*header, pool, failure.entries_before, row_with_key("k")), nullptr);
    }
    mal_fail_after(-1);
    EXPECT_EQ(qdm_errno, E_QDM_DELAYED_LOCK);
    // The size asked for in each case: the header, ten entries, or an array doubled from 8 to 16
    // pointers.
    const size_t size = failure.entries_before == 0    ? sizeof(dlock_header)
                        : failure.entries_before == 10 ? size_t{10} * static_cast<size_t>(header->entry_size)
                                                       : 16 * sizeof(std::byte*);
    EXPECT_THAT(environment.logs(), testing::HasSubstr(failure.message + std::to_string(size) + ")"));
}

INSTANTIATE_TEST_SUITE_P(Memory, DelayedLockStoreFailure,
                         testing::Values(FailureCase{"header", 0, "Allocating Dlock_hdr failed ("},
                                         FailureCase{"block", 10, "Allocating Dlock block failed ("},
                                         FailureCase{"array", 80, "Allocating Dlock array failed ("}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tarv
