#include "platform/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>

#include "support/environment.h"

namespace tarv::platform {
namespace {

using testing::ElementsAre;

TEST(Registry, ItsTextKeepsEveryValue) {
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
    ASSERT_EQ(parsed->values("a\\b").size(), values.size());
    for (const auto& [name, data] : values) EXPECT_EQ(*parsed->find("a\\b", name), data) << name;
}

TEST(Registry, AKeyGoesWithWhatIsBelowItOnly) {
    RegistryTree tree;
    for (const char* key : {"Top\\One\\Deep", "TOP\\One More", "top\\Two"}) tree.create_key(key);
    EXPECT_THAT(tree.subkeys("top"), ElementsAre("One", "One More", "Two"));
    EXPECT_TRUE(tree.remove_key("top\\one"));
    EXPECT_THAT(tree.subkeys("top"), ElementsAre("One More", "Two"));
    EXPECT_FALSE(tree.has_key("Top\\One\\Deep"));
}

TEST(Registry, ConcurrentWritersLoseNothing) {
    const test::Environment environment;
    const auto count_up = [](RegistryTree& tree) {
        const RegistryData* count = tree.find("key", "count");
        tree.set("key", "count", (count ? std::get<uint32_t>(*count) : 0) + 1);
        return Status();
    };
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
    EXPECT_EQ(*read_registry(Hive::kMachine)->find("key", "count"), RegistryData(40u));
}

TEST(Registry, ADamagedHiveIsNotOverwritten) {
    const test::Environment environment;
    test::write_file(registry_path(Hive::kMachine), "[key]\ncount=dword:many\n");
    EXPECT_EQ(update_registry(Hive::kMachine, [](RegistryTree&) { return Status(); }).error().number, EILSEQ);
    EXPECT_EQ(test::read_file(registry_path(Hive::kMachine)), "[key]\ncount=dword:many\n");
}

}  // namespace
}  // namespace tarv::platform
