#include <gtest/gtest.h>

#include "console/host.h"

namespace tarv::console {
namespace {

TEST(Guid, ReadsAndWritesTheRegistrysForm) {
    auto guid = parse_guid("{24d09955-D009-11D1-8105-00805FF98CCF}");
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->data1, 0x24D09955u);
    EXPECT_EQ(guid->data4[7], 0xCF);
    EXPECT_EQ(to_string(*guid), "{24D09955-D009-11D1-8105-00805FF98CCF}");
    EXPECT_EQ(parse_guid("24D09955-D009-11D1-8105-00805FF98CCF"), guid);
}

TEST(Guid, RefusesWhatIsNoGuid) {
    for (std::string_view text : {"", "{24D09955-D009-11D1-8105-00805FF98CC}", "24D09955+D009-11D1-8105-00805FF98CCF",
                                  "{24D09955-D009-11D1-8105-00805FF98CCG}", "{24D09955-D009-11D1-8105-00805FF98CCF"}) {
        EXPECT_FALSE(parse_guid(text)) << text;
    }
}

TEST(Results, KeepTheConsolesCodes) {
    EXPECT_EQ(static_cast<uint32_t>(Result::not_implemented), 0x80004001u);
    EXPECT_EQ(result_of_error(14), Result::out_of_memory);
    EXPECT_TRUE(succeeded(Result::no));
    EXPECT_FALSE(succeeded(Result::unexpected));
}

}  // namespace
}  // namespace tarv::console
