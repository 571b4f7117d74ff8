/*
 * Checks the registry from its text form up to the hive files on disk. The first tests parse and
 * edit trees in memory; the later ones go through update_registry and read_registry, with
 * competing processes, damaged files, a kept copy of the hive and system calls that are made to
 * fail. The common thread is that a reader sees either the old hive or the new one, and that a
 * failed update leaves no draft behind.
 */
#include "platform/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <thread>

#include "platform/file.h"
#include "platform/kept_registry.h"
#include "support/environment.h"
#include "support/failing_system_calls.h"

namespace tarv::platform {
namespace {

using testing::ElementsAre;

TEST(Registry, ItsTextKeepsEveryValue) {
    // The names and texts use the characters that have a meaning in the text form, such as
    // brackets, the equals sign, the bar, the caret and line ends. The literal ^41 must come back
    // as three characters and not as A. The length of 15 is given because the string ends in a
    // zero byte, which a plain literal would lose.
    const std::vector<RegistryValue> values = {
        {"plain", "C:\\a = b"},
        {"[odd=#^41\n", std::string("two\r\nlines ^41\0", 15)},
        {"#", ExpandableText{"%QRV%/bin"}},
        {"dword", UINT32_MAX},
        {"qword", uint64_t{1}},
        {"list", std::vector<std::string>{"a|b", "", "]"}},
    };
    RegistryTree tree;
    for (const auto& [name, data] : values) tree.set("A\\B", name, data);

    const auto parsed = RegistryTree::parse(tree.to_text());
    ASSERT_TRUE(parsed);
    // The key was written as A\B and is looked up as a\b, so the comparison of keys ignores case.
    ASSERT_EQ(parsed->values("a\\b").size(), values.size());
    for (const auto& [name, data] : values) EXPECT_EQ(*parsed->find("a\\b", name), data) << name;
}

TEST(Registry, ACaretThatEscapesNothingStaysAsWritten) {
    // Only a caret with two hexadecimal digits is an escape. In the text, ^41 gives A, ^4x stays,
    // the first caret of ^^7e stays while ^7e gives a tilde, and the final ^4 is too short and
    // stays. In the list, ^7C is a bar inside an item, while a bare bar ends an item, so the last
    // one adds no empty third item.
    const auto parsed = RegistryTree::parse("[K]\nName=text:^41a^4x^^7e^4\nlist=list:^7C|b^|\n");
    ASSERT_TRUE(parsed);
    for (const char* name : {"Name", "NAME", "name"}) EXPECT_EQ(*parsed->find("k", name), RegistryData("Aa^4x^~^4"));
    EXPECT_EQ(*parsed->find("K", "LIST"), RegistryData(std::vector<std::string>{"|", "b^"}));
    EXPECT_EQ(parsed->find("k", "nam"), nullptr);
}

TEST(Registry, AKeyGoesWithWhatIsBelowItOnly) {
    RegistryTree tree;
    for (const char* key : {"Top\\One\\Deep", "TOP\\One More", "top\\Two"}) tree.create_key(key);
    EXPECT_THAT(tree.subkeys("top"), ElementsAre("One", "One More", "Two"));
    // One More begins with the same letters as the removed key, so removal must match whole key
    // names and not a prefix of the path.
    EXPECT_TRUE(tree.remove_key("top\\one"));
    EXPECT_THAT(tree.subkeys("top"), ElementsAre("One More", "Two"));
    EXPECT_FALSE(tree.has_key("Top\\One\\Deep"));
}

TEST(Registry, ConcurrentWritersLoseNothing) {
    const test::Environment environment;
    // A missing count is taken as 0, so it does not matter which writer comes first.
    const auto count_up = [](RegistryTree& tree) {
        const RegistryData* count = tree.find("key", "count");
        tree.set("key", "count", (count ? std::get<uint32_t>(*count) : 0) + 1);
        return Status();
    };
    // The writers are processes, not threads, so the exclusion must hold between processes. All
    // four are started before the first is waited for, which lets their updates overlap.
    std::list<test::ForkedProcess> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                if (!update_registry(Hive::kMachine, count_up)) return 1;
            }
            return 0;
        });
    }
    for (auto& writer : writers) EXPECT_EQ(writer.wait(), 0);
    // Four writers add 1 ten times each. An update that read the hive before another's change and
    // wrote it afterwards would leave less than 40.
    EXPECT_EQ(*read_registry(Hive::kMachine)->find("key", "count"), RegistryData(40u));
}

TEST(Registry, ADamagedHiveIsNotOverwritten) {
    const test::Environment environment;
    test::write_file(registry_path(Hive::kMachine), "[key]\ncount=dword:many\n");
    // The callback changes nothing and succeeds, so the error can only come from reading the old
    // text, where "many" is no number. The update must stop there, or it would replace the file
    // with what could be parsed.
    EXPECT_EQ(update_registry(Hive::kMachine, [](RegistryTree&) { return Status(); }).error().number, EILSEQ);
    EXPECT_EQ(test::read_file(registry_path(Hive::kMachine)), "[key]\ncount=dword:many\n");
}

Status set_count(uint32_t count) {
    return update_registry(Hive::kMachine, [&](RegistryTree& tree) {
        tree.set("key", "count", count);
        return Status();
    });
}

// Finds unfinished hive files by the ".new" in their names. A directory that cannot be listed
// counts as one without drafts.
std::vector<std::string> drafts_beside(const std::string& path) {
    std::vector<std::string> drafts;
    const std::string directory = path.substr(0, path.rfind('/'));
    for (const std::string& name : list_directory(directory).value_or({}))
        if (name.find(".new") != std::string::npos) drafts.push_back(name);
    return drafts;
}

int64_t seconds_now() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

// The tree must have been read and must hold the count as a dword; neither is checked here.
uint32_t count_in(const Result<RegistryTree>& tree) {
    return std::get<uint32_t>(*tree->find("key", "count"));
}

TEST(Registry, AHiveIsReadAgainOnlyWhenItsFileHasChanged) {
    const test::Environment environment;
    const std::string path = registry_path(Hive::kMachine);
    test::write_file(path, "[key]\ncount=dword:1\n");
    // A file changed in the second in which it is read is read anew each time; this one is to be kept.
    while (file_status(path)->changed >= seconds_now()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // This first read parses the file and fills the kept copy that the next read is to use.
    EXPECT_EQ(count_in(read_registry(Hive::kMachine)), 1u);
    {
        const test::FailingSystemCalls calls(0);
        EXPECT_EQ(count_in(read_registry(Hive::kMachine)), 1u);
        // The list of calls is the proof: a single stat, with no open or read, means that the
        // second answer came from the kept copy.
        EXPECT_THAT(calls.names(), ElementsAre("stat"));
    }

    // Rewritten in place, with the same size and perhaps in the same tick of the file system's clock.
    for (const uint32_t count : {2u, 3u, 4u}) {
        test::write_file(path, "[key]\ncount=dword:" + std::to_string(count) + "\n");
        EXPECT_EQ(count_in(read_registry(Hive::kMachine)), count);
    }
    ASSERT_TRUE(remove_file(path));
    // A hive without a file reads as an empty tree, not as an error, and the kept copy must not
    // outlive the file.
    EXPECT_EQ(read_registry(Hive::kMachine)->find("key", "count"), nullptr);
}

TEST(Registry, AKeptHiveIsSharedAndStaysAsItWasWhileItIsHeld) {
    const test::Environment environment;
    const std::string path = registry_path(Hive::kMachine);
    test::write_file(path, "[key]\ncount=dword:1\n");
    while (file_status(path)->changed >= seconds_now()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto held = read_registry_kept(Hive::kMachine);
    ASSERT_TRUE(held);
    // Equal addresses show that both callers share one tree instead of each getting a copy.
    EXPECT_EQ(read_registry_kept(Hive::kMachine)->get(), held->get());

    ASSERT_TRUE(set_count(2));
    // The update has to put a new tree in place of the kept one. Had it changed the shared tree,
    // the holder would now see 2.
    EXPECT_EQ(std::get<uint32_t>(*(*held)->find("key", "count")), 1u);
    EXPECT_EQ(std::get<uint32_t>(*(*read_registry_kept(Hive::kMachine))->find("key", "count")), 2u);
    EXPECT_EQ(count_in(read_registry(Hive::kMachine)), 2u);
}

TEST(Registry, AFailedCallOfAnUpdateLeavesTheHiveAsItWas) {
    const test::Environment environment;
    const std::string path = registry_path(Hive::kMachine);
    // The bytes of both possible outcomes are recorded first, and then the hive is put back to 1,
    // the state from which each round below starts.
    ASSERT_TRUE(set_count(1));
    const std::string before = test::read_file(path);
    ASSERT_TRUE(set_count(2));
    const std::string changed = test::read_file(path);
    ASSERT_TRUE(set_count(1));

    // Each round makes a later system call of the same update fail. The loop ends with the first
    // round whose number is greater than the count of calls made, since then nothing has failed
    // and the update must succeed.
    for (int failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        Status updated;
        bool replaced = false;
        std::string failed_call;
        {
            // The faults are confined to this block, because the checks after it read files and
            // directories themselves. What is needed from the object is copied out before it goes.
            const test::FailingSystemCalls faults(failing);
            updated = set_count(2);
            if (!faults.failed()) {
                EXPECT_TRUE(updated);
                break;
            }
            failed_call = faults.failed_call();
            replaced = faults.made_before("rename");
        }
        SCOPED_TRACE(failed_call);
        const std::string after = test::read_file(path);
        // An update may succeed although one of its calls failed; then the new contents must be
        // there in full.
        if (updated) {
            EXPECT_EQ(after, changed);
        } else {
            EXPECT_EQ(updated.error().number, EIO);
            // Once the new hive has its name, only its syncing to the disk can fail.
            EXPECT_EQ(after, replaced ? changed : before);
        }
        EXPECT_THAT(drafts_beside(path), testing::IsEmpty());
        // Restores the starting state, which a round that got past the rename has changed.
        ASSERT_TRUE(set_count(1));
    }
}

}  // namespace
}  // namespace tarv::platform
