#include "programs/tarvmsg/tarvmsg.h"

#include <gmock/gmock.h>

#include "platform/event_log.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::HasSubstr;

#define TARVMSG(function) reinterpret_cast<decltype(&::function)>(library->find(#function))

struct Tarvmsg : testing::Test {
    test::Environment environment;
    const std::optional<platform::Library> library = platform::Library::load(environment.path("shlib/tarvmsg.so"));
};

TEST_F(Tarvmsg, FindsCategoriesByNameInAnyCase) {
    ASSERT_TRUE(library);
    const uint16_t runtime = TARVMSG(TarvMsgFindCategory)("ntvekta");
    EXPECT_GE(runtime, 1);
    EXPECT_LE(runtime, 123);
    EXPECT_EQ(TARVMSG(TarvMsgFindCategory)("NTVEKTA"), runtime);
    for (const char* unknown : {"", "nosuchprogram", "ntvekt"}) EXPECT_EQ(TARVMSG(TarvMsgFindCategory)(unknown), 124);
}

TEST_F(Tarvmsg, EndsEveryLineWithCarriageReturnAndLineFeed) {
    ASSERT_TRUE(library);
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "abc\r\n"}, {"abc\n", "abc\r\n\r\n"}, {"a\nb", "a\r\nb\r\n"}, {"", "\r\n"}};
    for (const auto& [text, expected] : cases) {
        char* converted = TARVMSG(Lf2CrLfConvert)(text);
        EXPECT_STREQ(converted, expected);
        TARVMSG(CrLfFreeBuffer)(&converted);
        EXPECT_EQ(converted, nullptr);
    }
}

TEST_F(Tarvmsg, ReportsWithAHeaderAndRegistersItsSourceOnce) {
    ASSERT_TRUE(library);
    platform::unset_variable("QRV_NAME");
    platform::unset_variable("QRV");
    EXPECT_NE(TARVMSG(TarvMsgReportEventExtra)("prog", "file.cpp", 12, 124, platform::EventType::kWarning, "n=%d", 5),
              0);
    const std::string events = platform::read_file(platform::event_log_path()).value_or("");
    EXPECT_THAT(events, HasSubstr("Env\t  ()"));
    EXPECT_THAT(events, HasSubstr("Prog\t prog file file.cpp # 12"));
    EXPECT_THAT(events, HasSubstr("Message\tn=5"));

    for (int time = 0; time < 2; ++time) EXPECT_EQ(TARVMSG(TarvMsgFillRegistry)(), 0);
    const auto registry = platform::read_registry(platform::Hive::kMachine);
    ASSERT_TRUE(registry);
    const std::string key = R"(SYSTEM\CurrentControlSet\Services\EventLog\Application\Zelto Halden)";
    EXPECT_EQ(registry->values(key).size(), 4u);
    EXPECT_EQ(*std::get_if<uint32_t>(registry->find(key, "CategoryCount")), 124u);

    EXPECT_EQ(TARVMSG(DllUnregisterServer)(), 0);
    EXPECT_FALSE(platform::read_registry(platform::Hive::kMachine)->has_key(key));
}

}  // namespace
}  // namespace tarv
