/*
 * Drives the pool allocator through its public calls and checks addresses, byte totals, report
 * texts and the ways in which it ends the process. The allocator's state belongs to the process,
 * so most cases run in a fixture that records which ids are in use and frees the new ones
 * afterwards. Expected totals are computed from the sizes of an area's head and a block's header.
 * Reports reach the cases through a hook that gathers text in one shared string. Checks that end
 * the process run in a child, which leaves the parent's blocks and limits as they were.
 */
#include "memory/allocator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <thread>

#include "memory/block.h"
#include "memory/compatibility.h"
#include "memory/host.h"
#include "memory/pool_resource.h"
#include "memory/report.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::Not;

// Picks the pool by id and asks for a header. kMalHeader alone picks no pool, and such a request
// is refused.
constexpr int kBlock = kMalById | kMalHeader;
// malloc_totals counts this head once for an area in use and kBlockHeader once for each block with
// a header.
constexpr int64_t kAreaHead = 16;
constexpr int64_t kBlockHeader = 24;

// The hook is a lambda without captures, so the pieces of a report have to meet in a variable
// outside it.
std::string report_text;

std::string report(int flags) {
    report_text.clear();
    const ReportHook collect = [](const char* text) { report_text += text; };
    m_help_hook(collect);
    m_help_hook_std(collect);
    m_help_ex(flags, "here", 1, "event %d", 7);
    return report_text;
}

/// Allocates, resizes and frees at random, with a copy of every block to compare it with.
void churn(unsigned seed, int steps) {
    struct Block {
        char* bytes;
        std::string expected;
    };
    std::mt19937 random(seed);
    // Seeds 0 to 3 give block sizes of 1024, 2048, 4096 and 8192, so runs side by side also differ
    // in how their areas fill.
    const Pool pool("churn", 1024 << seed % 4);
    std::vector<Block> blocks(200);
    for (int step = 0; step < steps; ++step) {
        auto& [bytes, expected] = blocks[random() % blocks.size()];
        // The check comes before the block is changed, so damage done by work on other blocks
        // shows here. An unused slot compares an empty view with an empty string.
        ASSERT_TRUE(std::string_view(bytes, expected.size()) == expected) << "step " << step;
        // About one size in eight is drawn from 0 to 8999, the others from 0 to 199. Zero is a
        // valid size here because the blocks have headers.
        const size_t size = random() % (random() % 8 == 0 ? 9000 : 200);
        if (bytes && random() % 2 == 0) {
            bytes = static_cast<char*>(mal_realloc(bytes, size));
            // resize fills a longer string with zero bytes, so the comparison also demands that a
            // grown block's new bytes are zero.
            expected.resize(size);
            continue;
        }
        mal_free(bytes);
        bytes = static_cast<char*>(mal_allocater(size, kBlock, pool.id()));
        // The low bit keeps the fill byte from being zero: step 256 gives 1. Lost contents thus
        // differ from the zeros that growing adds.
        expected.assign(size, static_cast<char>(step | 1));
        expected.copy(bytes, size);
    }
    for (const Block& block : blocks) mal_free(block.bytes);
    // The pool object still exists here, but an id counts as in use only while the pool holds
    // memory.
    EXPECT_FALSE(mal_id_is_in_use(pool.id()));
}

/// The allocator lives as long as the process: each test gives back the ids it reserved, so that the next finds
/// them free, and puts back the threshold it changed.
class Allocator : public testing::Test {
protected:
    static constexpr int kIdsLooked = 256;

    // The loop starts at 1 because id 0 is the default pool, which cannot be freed.
    Allocator() {
        for (int id = 1; id < kIdsLooked; ++id) held_before_[id] = mal_id_is_in_use(id);
    }
    // The ids are freed in the body, while environment_ still exists: members are destroyed after
    // it. Ids that were in use before the test are left alone.
    ~Allocator() override {
        for (int id = 1; id < kIdsLooked; ++id) {
            if (!held_before_[id] && mal_id_is_in_use(id)) mal_free_id(id);
        }
        low_memory_threshold() = threshold_;
    }

    test::Environment environment_;
    std::array<bool, kIdsLooked> held_before_{};
    // Read during construction, before a test body can change the threshold.
    uint64_t threshold_ = low_memory_threshold();
};

TEST_F(Allocator, BlocksKeepTheirContentsWhateverHappensAroundThem) {
    for (unsigned seed = 0; seed < 4; ++seed) churn(seed, 20000);
}

TEST_F(Allocator, ServesSeveralThreads) {
    // The threads join when the vector is destroyed, so all pools are done before the fixture
    // looks for ids to free.
    std::vector<std::jthread> threads;
    for (unsigned seed = 0; seed < 4; ++seed) threads.emplace_back(churn, seed, 10000);
}

TEST_F(Allocator, RefusesBadSizesAndUnknownPools) {
    EXPECT_EQ(mal_allocater(0, kMalDefault, 0), nullptr);
    EXPECT_EQ(mal_allocater(-1, kMalDefault | kMalHeader, 0), nullptr);
    // Cut to 32 bits, this size would be 0, and the one for mal_realloc below would be 100, so
    // both show that the whole value is checked.
    EXPECT_EQ(mal_allocater(int64_t{1} << 32, kMalDefault | kMalHeader, 0), nullptr);
    EXPECT_EQ(mal_allocater(8, kBlock, 77), nullptr);
    EXPECT_EQ(mal_allocater(8, kMalHeader, 0), nullptr);
    EXPECT_EQ(mal_allocater(8, kMalByPool, 0, static_cast<mal_pool*>(nullptr)), nullptr);
    // With a header, a block of size zero is allowed; without one, the first request above is
    // refused.
    EXPECT_NE(mal_allocater(0, kMalByPool | kMalHeader, 0, mal_find_pool(0)), nullptr);

    char* text = new_char_string("kept");
    // A refused resize returns null and leaves the old block and its contents in place.
    EXPECT_EQ(mal_realloc(text, (int64_t{1} << 32) + 100), nullptr);
    EXPECT_STREQ(text, "kept");
}

TEST_F(Allocator, FailsWhenToldToAsWhenMemoryRunsOut) {
    const int id = mal_reserve_id(0, 4096, nullptr, "failing");
    // Two more allocations succeed, then all fail, whichever pool they ask for.
    mal_fail_after(2);
    EXPECT_NE(mal_allocater(8, kMalDefault | kMalHeader, 0), nullptr);
    EXPECT_NE(mal_allocater(8, kBlock, id), nullptr);
    EXPECT_EQ(mal_allocater(8, kBlock, id), nullptr);
    EXPECT_EQ(mal_allocater(8, kMalDefault, 0), nullptr) << "every pool";
    EXPECT_EQ(mal_allocater(8, kBlock, id), nullptr) << "until told otherwise";
    // A negative count ends the failures. The setting is not tied to a pool, so left on it would
    // reach later tests.
    mal_fail_after(-1);
    EXPECT_NE(mal_allocater(8, kBlock, id), nullptr);
    mal_free_id(id);
}

TEST_F(Allocator, HandsOutIdsThatAreFree) {
    // Ids are handed out in turn from the last one given, so the case starts from where the process stands.
    const int last = mem_alloc_id("probe", 0);
    ASSERT_EQ(mal_free_id(last), 0);
    // If last is 5, id 7 is taken by hand. The next ids handed out are then 6 and, stepping over
    // 7, 8.
    const int taken = last + 2;
    EXPECT_EQ(mal_reserve_id(taken, 1500, nullptr, "pool %s", "two"), taken);
    EXPECT_EQ(mal_reserve_id(taken, 0, nullptr, nullptr), 0);
    // This call takes the name as it is, while mal_reserve_id treats its name as a format: "100%s"
    // must come back unchanged.
    EXPECT_EQ(mem_alloc_id("100%s", 0), last + 1);
    EXPECT_EQ(ridovuvo_mal_reserve_id("f", 1, 0, 2048, nullptr, nullptr), last + 3);
    // The report lists the pool reserved last first. It also shows block sizes as used: 1500
    // became 2048 and 0 became 1024.
    EXPECT_THAT(report(0), ContainsRegex(std::to_string(last + 3) + " \\[<none> +\\] Blocksize: +2048 .* " +
                                         std::to_string(last + 1) + " \\[100%s +\\] Blocksize: +1024 .* " +
                                         std::to_string(taken) + " \\[pool two +\\] Blocksize: +2048 "));
    EXPECT_EQ(mal_free_id(taken), 0);
    // A refused call returns -1, so the two add up to -2. Id 0 can be neither freed nor reset, and
    // taken has just been freed.
    for (const int id : {0, taken}) EXPECT_EQ(mal_free_id(id) + mal_reset_id(id), -2);
    EXPECT_EQ(malloc_totals(taken), -1);
}

TEST_F(Allocator, ReusesWhatWasFreed) {
    const int id = mem_alloc_id("reuse", 0);
    void* first = mem_alloc(40, id, 0);
    void* second = mem_alloc(40, id, 0);
    void* last = mem_alloc(40, id, 0);
    // Each block takes 40 + 24 = 64 bytes, so the total is 16 + 3 * 64 = 208.
    EXPECT_EQ(malloc_totals(id), kAreaHead + 3 * (40 + kBlockHeader));

    mal_free(first);
    mal_free(second);
    // The freed neighbours form one stretch of 128 bytes. Less one header that leaves 104, which
    // is exactly 80 + 24, so the request fits at the first address.
    EXPECT_EQ(mem_alloc(80 + kBlockHeader, id, 0), first);
    mal_free(last);
    mal_free(first);
    EXPECT_EQ(malloc_totals(id), 0);

    void* start = mal_allocater(8, kMalById, id);
    mal_allocater(100000, kMalById, id);
    // A reset drops all blocks at once but keeps the id reserved, and allocation starts again at
    // the first address. After mal_free_id the same memory serves the next pool.
    mal_reset_id(id);
    EXPECT_EQ(mal_allocater(8, kMalById, id), start);
    mal_free_id(id);
    EXPECT_EQ(mal_allocater(8, kMalById, mem_alloc_id("next", 0)), start);
}

TEST_F(Allocator, ResizesInPlaceUnlessTheBlockMustGrow) {
    const Pool pool("resize");
    auto* block = static_cast<char*>(mem_alloc(100, pool.id(), 5));
    std::memset(block, 'x', 100);
    // This block sits behind the first one, so that it can neither grow in place nor return its
    // end to the unused tail.
    mem_alloc(8, pool.id(), 0);
    const int64_t before = malloc_totals(pool.id());

    // Saving 40 bytes or less is not worth a free block: the block stays as it was.
    EXPECT_EQ(mal_realloc(block, 64), block);
    EXPECT_EQ(malloc_totals(pool.id()), before);
    EXPECT_EQ(std::string_view(block, 64), std::string(64, 'x'));
    // More than 40 bytes saved go to the free list, and the block keeps its place and contents.
    EXPECT_EQ(mal_realloc(block, 16), block);
    // The 100 bytes were rounded up to 104, or 128 with the header. 16 bytes need 40, which gives
    // back 88; the resize to 64 would have saved just 128 - 88 = 40.
    EXPECT_EQ(malloc_totals(pool.id()), before - 88);
    EXPECT_EQ(std::string_view(block, 16), std::string(16, 'x'));

    auto* larger = static_cast<char*>(mal_realloc(block, 4000));
    ASSERT_NE(larger, block);
    EXPECT_EQ(std::string_view(larger, 16), std::string(16, 'x'));
    // The bytes past the 16 that were kept must be zero, although the block once held 'x' there.
    EXPECT_EQ(std::string_view(larger + 16, 3984), std::string(3984, '\0'));
    // mal_realloc takes no color, so the moved block has to inherit the one given at its
    // allocation.
    EXPECT_EQ(mal_block_header::of(larger)->color, 5u);
}

TEST_F(Allocator, GivesFreedNeighboursAndEmptyAreasBack) {
    const Pool pool("neighbours");
    void* first = mem_alloc(40, pool.id(), 0);
    void* second = mem_alloc(40, pool.id(), 0);
    void* last = mem_alloc(40, pool.id(), 0);
    mal_free(first);
    mal_free(second);
    // The two merged into one block of both sizes, which a request of that size takes whole.
    EXPECT_EQ(mem_alloc(2 * (40 + kBlockHeader) - kBlockHeader, pool.id(), 0), first);
    // The last block returns to the unused tail, then the merged one, which empties the area.
    mal_free(last);
    // The last block's 64 bytes are gone, but the merged free block still counts: 16 + 128 = 144.
    EXPECT_EQ(malloc_totals(pool.id()), kAreaHead + 2 * (40 + kBlockHeader));
    mal_free(first);
    EXPECT_EQ(malloc_totals(pool.id()), 0);
    EXPECT_FALSE(mal_id_is_in_use(pool.id()));

    // A text of 256 characters and its end take a chunk of 512 bytes, without header.
    const std::string text(256, 't');
    mal_strsave(text.c_str(), kMalById, pool.id());
    EXPECT_EQ(malloc_totals(pool.id()), kAreaHead + 512);
}

TEST_F(Allocator, PacksTextsWithoutHeaders) {
    const Pool pool("texts");
    std::vector<std::pair<const char*, std::string>> texts;
    for (size_t length = 1; length < 600; length += 7) {
        const std::string text(length, static_cast<char>('a' + length % 26));
        texts.emplace_back(mal_strsave(text.c_str(), kMalById, pool.id()), text);
        // Filled blocks go between the texts, so that a write past the end of either would change
        // a text compared below.
        std::memset(mem_alloc(length % 90, pool.id(), 0), 1, length % 90);
    }
    for (const auto& [saved, text] : texts) EXPECT_EQ(saved, text);
    // The first text takes two bytes, 'b' and its end, and the second follows at once: no header
    // lies between them, nor does the block allocated in between.
    EXPECT_EQ(texts[1].first, texts[0].first + 2);

    // An empty text and one that finds no pool share the same pointer, so a caller gets no null
    // for either. The next line checks that mal_free accepts an empty text.
    EXPECT_EQ(mal_strsave("", kMalDefault, 0), mal_strsave("lost", kMalById, 77));
    mal_free(new_char_string(""));
}

TEST_F(Allocator, AColorAppliesToOneAllocation) {
    const int id = mal_reserve_id(
        0, 0, [](int color) { return color == 3 ? "three" : "other"; }, "colors");
    MAL_SET_COLOR(3);
    // This refused request uses up the color, so the next allocation counts as "other" and not as
    // "three".
    mal_allocater(8, kBlock, 77);
    mal_allocater(8, kMalById, id);
    // The old block takes 32 bytes and the new one 128. Both exist while the contents are copied,
    // hence the peak of 160 in the report.
    mal_realloc(mem_alloc(8, id, 3), 104);

    EXPECT_THAT(report(0),
                AllOf(HasSubstr("   other                |     0K (        8/        8) [     1/     0] |"),
                      HasSubstr("   three                |     0K (      128/      104) [     0/     1] |     0K "
                                "(      160) [     1]\n")));
}

TEST_F(Allocator, AReportHoldsWhatItsFlagsAskFor) {
    // The callbacks supply the 4 and the "main" that the report shows behind the name "xml:".
    mal_set_m_help_callbacks([] { return 4; }, [] { return "main"; });
    mem_alloc(8, mem_alloc_id("xml:", 0), 0);

    const std::string ranges = report(kReportTotals | kReportRanges);
    EXPECT_THAT(ranges,
                AllOf(HasSubstr("flags 0011"), HasSubstr("Event: event 7\n"), HasSubstr("\ntotal "),
                      HasSubstr("[xml:proc 4:loc main "), HasSubstr("nr of gaps:        0"), Not(HasSubstr("used ("))));
    // The hook and the log file must receive the same text, and no other log may have been written
    // by then.
    EXPECT_EQ(environment_.logs(), ranges);
    EXPECT_THAT(report(kReportUsedLists), AllOf(HasSubstr("\nused (0x"), Not(HasSubstr("Gap"))));
}

TEST_F(Allocator, AReportShowsOnlyTheColorsCountedSinceTheReset) {
    const int id = mal_reserve_id(
        0, 0, [](int color) { return color == 9 ? "ninth" : "other"; }, "reset colors");
    mem_alloc(8, id, 9);
    EXPECT_THAT(report(0), HasSubstr("   ninth "));
    // The reset clears the counts by color along with the blocks; otherwise "ninth" would still be
    // listed.
    mal_reset_id(id);
    mem_alloc(8, id, 0);
    EXPECT_THAT(report(0), AllOf(Not(HasSubstr("   ninth ")), HasSubstr("   other ")));
}

TEST_F(Allocator, ABadPointerEndsTheProcessWithAReport) {
    const int id = mem_alloc_id("bad", 0);
    auto* block = static_cast<char*>(mem_alloc(64, id, 0));
    // A second block keeps the first from being the last in its area, so that freeing it puts it
    // on the free list instead of back into the tail.
    mem_alloc(8, id, 0);
    EXPECT_EXIT(mal_free(block + 1), ExitedWithCode(1), "Memory error - more information is in file .*mlog");
    // The bad free above ended a child process, so the block is still intact here. The child's log
    // files, however, are there for the parent to read.
    mal_free(block);
    EXPECT_EXIT(mal_free(block), ExitedWithCode(1), "Memory error");
    EXPECT_THAT(environment_.logs(), AllOf(HasSubstr("ERROR:bad memory 0x"), HasSubstr("Used memory for group")));
}

TEST_F(Allocator, RunningOutOfMemoryIsFatal) {
    // The reserve setting is read when the address space is first reserved, so each case begins in a new process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mal_allocater(int64_t{1} << 60, kMalDefault, 0), ExitedWithCode(1), "Can't reserve virtual memory");
    ::setenv("TARV_ALLOC_RESERVE_MEM", "0", 1);
    // The child of the next check runs this line too, after the setting has changed, so its huge
    // request meets an allocator that has already served a small one.
    EXPECT_NE(mal_allocater(8, kMalDefault, 0), nullptr);
    EXPECT_EXIT(mal_allocater(int64_t{1} << 60, kMalDefault, 0), ExitedWithCode(1), "Can't commit virtual memory");
}

TEST_F(Allocator, LowMemoryCallsEachHookOnce) {
    static std::string calls;
    // The hook allocates memory itself while memory still counts as low, which must not call it
    // again.
    set_alloc_error_hook([] { calls += new_char_string("error "); });
    set_alloc_error_hook_xmlhand([] { calls += "xml "; });
    // With the highest threshold, memory counts as low whatever is left. The fixture restores the
    // old value.
    low_memory_threshold() = UINT64_MAX;
    for (int i = 0; i < 4; ++i) mal_allocater(1 << 20, kMalDefault, 0);
    EXPECT_EQ(calls, "xml error ");
}

TEST_F(Allocator, StandardContainersLiveInAPool) {
    struct alignas(64) Line {
        char bytes[64];
    };
    Pool pool("containers");
    {
        std::pmr::vector<Line> lines(&pool);
        // The vector moves to larger buffers as it grows, so the alignment of 64 is checked for
        // several allocations from the pool.
        for (int i = 0; i < 100; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(&lines.emplace_back()) % alignof(Line), 0u);
        EXPECT_TRUE(mal_id_is_in_use(pool.id()));
    }
    EXPECT_FALSE(mal_id_is_in_use(pool.id()));
    // The view has no end mark after "saved", so save must add one for the comparison to stop
    // there.
    EXPECT_STREQ(pool.save(std::string_view("saved text").substr(0, 5)).data(), "saved");
    // A memory resource reports failure by throwing, where mal_allocater returns null for the same
    // unknown id.
    EXPECT_THROW(PoolResource(77).make<int>(), std::bad_alloc);
}

// The sanitizer's allocator reports an allocation that finds no memory itself and calls no new handler.
#if !defined(__SANITIZE_ADDRESS__)
/// Ends with 3 when the program's new handler hears of the library's failed allocation, 4 when the allocation throws
/// without it, and 5 when memory was found after all.
[[noreturn]] void copy_a_root_larger_than_memory() {
    ::unsetenv("QRV_LOG");
    // The library copies the root into its own text, which is more than the address space left for it.
    constexpr size_t kRootLength = size_t{256} << 20;
    ::setenv("QRV", std::string(kRootLength, 'q').c_str(), 1);
    // The first field of statm is the size of the address space in pages. It is read after setenv,
    // so the long variable is already counted.
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The limit leaves 64 MiB beyond the present size, too little for a copy of the 256 MiB root.
    const rlim_t size = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
    const rlimit limit{size, size};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(6);
    // operator new calls its handler again and again until memory is found, so the handler must
    // not simply return. _Exit also skips destructors and exit handlers, which might allocate.
    std::set_new_handler([] { std::_Exit(3); });
    try {
        static_cast<void>(MemoryHost().report_directory());
    } catch (const std::bad_alloc&) {
        std::_Exit(4);
    }
    std::_Exit(5);
}

// The library may hold a C++ runtime of its own; the process still has one new handler, the program's.
TEST(AllocatorLibrary, AnAllocationOfItsOwnThatFindsNoMemoryGoesToTheProgramsNewHandler) {
    // The address space limit and the new handler take effect in the child alone.
    EXPECT_EXIT(copy_a_root_larger_than_memory(), ExitedWithCode(3), "");
}
#endif

#ifdef __SANITIZE_ADDRESS__
TEST_F(Allocator, TheSanitizerSeesIntoPools) {
    Pool pool("guarded");
    // volatile keeps the compiler from dropping the writes below, whose results are not read.
    auto* block = static_cast<volatile char*>(mem_alloc(5, pool.id(), 0));
    // Index 5 is the first byte past the five requested, so rounding the block up must not make it
    // writable.
    EXPECT_DEATH(block[5] = 1, "use-after-poison");
    pool.reset();
    // After the reset even the first byte of the old block is out of bounds.
    EXPECT_DEATH(block[0] = 1, "use-after-poison");
}
#endif

}  // namespace
}  // namespace tarv
