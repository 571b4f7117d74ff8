// The library as its callers load it, against the test environment's own registry.
#include <gmock/gmock.h>

#include "ipc/login_parameters.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

constexpr const char* kKey = "SOFTWARE\\Tarv\\Services\\Protocols";

class Pindro : public testing::Test {
protected:
    Pindro() {
        library = platform::Library::load(build_path("shlib/pindro.so"));
        get = reinterpret_cast<int (*)(const char*, TarvLoginParameters*)>(library.find("TarvLoginGetParametersEx"));
        set = reinterpret_cast<int (*)(const char*, const TarvLoginParameters*)>(
            library.find("TarvLoginSetParametersEx"));
        port = reinterpret_cast<int (*)()>(library.find("GetDaemonPortFromRegistry"));
    }

    static std::optional<uint32_t> stored(const std::string& name) {
        const platform::Result<platform::RegistryTree> tree = platform::read_registry(platform::Hive::kMachine);
        const platform::RegistryData* data = tree ? tree->find(kKey, name) : nullptr;
        if (!data || !std::holds_alternative<uint32_t>(*data)) return std::nullopt;
        return std::get<uint32_t>(*data);
    }

    static void store(const std::string& name, uint32_t value) {
        ASSERT_TRUE(platform::update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& tree) {
            tree.set(kKey, name, value);
            return platform::Status();
        }));
    }

    static std::vector<int32_t> fields(const TarvLoginParameters& p) {
        return {p.RexecEnabled,     p.TarvLoginEnabled, p.SSPIEnabled,
                p.NamedPipeEnabled, p.ListeningPort,    p.NonInteractiveDesktopSize};
    }

    Environment environment;
    platform::Library library;
    int (*get)(const char*, TarvLoginParameters*) = nullptr;
    int (*set)(const char*, const TarvLoginParameters*) = nullptr;
    int (*port)() = nullptr;
};

TEST_F(Pindro, AnEmptyRegistryGivesTheDefaultsAndStoresThePort) {
    ASSERT_TRUE(get && set && port);
    TarvLoginParameters parameters;
    EXPECT_EQ(get("Rexec", &parameters), 1);
    EXPECT_THAT(fields(parameters), testing::ElementsAre(1, 1, 1, 0, 512, 0));
    EXPECT_EQ(stored("ListeningPort"), 512u);
    EXPECT_FALSE(stored("RexecListeningPort"));
    EXPECT_EQ(port(), 512);
    // A caller without a record is refused, and nothing is stored.
    EXPECT_EQ(get("Rexec", nullptr), 0);
    EXPECT_EQ(set("Rexec", nullptr), EINVAL);
    EXPECT_FALSE(stored("RexecListeningPort"));
}

TEST_F(Pindro, WithoutRexecTheDefaultPortIs7150) {
    store("RexecEnabled", 0);
    TarvLoginParameters parameters;
    EXPECT_EQ(get(nullptr, &parameters), 1);
    EXPECT_EQ(parameters.ListeningPort, 7150);
    EXPECT_EQ(stored("ListeningPort"), 7150u);
}

TEST_F(Pindro, AServiceManagersNameKeepsItsOwnPort) {
    TarvLoginParameters parameters;
    EXPECT_EQ(get("MyAsm", &parameters), 1);
    EXPECT_EQ(parameters.ListeningPort, 7250);
    EXPECT_EQ(stored("MyAsmListeningPort"), 7250u);
    EXPECT_FALSE(stored("ListeningPort"));
    parameters.ListeningPort = 7300;
    EXPECT_EQ(set("MyAsm", &parameters), 0);
    EXPECT_EQ(stored("MyAsmListeningPort"), 7300u);
    EXPECT_FALSE(stored("ListeningPort"));
    EXPECT_FALSE(stored("RexecEnabled"));
}

TEST_F(Pindro, SettingForRexecStoresTheSwitchesAndThePortTwice) {
    const TarvLoginParameters parameters{0, 1, 0, 1, 7160, 256};
    EXPECT_EQ(set("Rexec", &parameters), 0);
    EXPECT_EQ(stored("RexecListeningPort"), 7160u);
    EXPECT_EQ(stored("ListeningPort"), 7160u);
    EXPECT_EQ(stored("RexecEnabled"), 0u);
    EXPECT_EQ(stored("SSPIEnabled"), 0u);
    EXPECT_EQ(stored("NonInteractiveDesktopSize"), 256u);
    EXPECT_FALSE(stored("NamedPipeEnabled"));  // never written here
    TarvLoginParameters read;
    EXPECT_EQ(get("Rexec", &read), 1);
    EXPECT_THAT(fields(read), testing::ElementsAre(0, 1, 0, 0, 7160, 256));

    // Without a name only the plain port is stored.
    const TarvLoginParameters other{1, 1, 1, 0, 7170, 0};
    EXPECT_EQ(set("", &other), 0);
    EXPECT_EQ(stored("ListeningPort"), 7170u);
    EXPECT_EQ(stored("RexecListeningPort"), 7160u);
    EXPECT_EQ(stored("RexecEnabled"), 0u);
}

}  // namespace
}  // namespace tarv::test
