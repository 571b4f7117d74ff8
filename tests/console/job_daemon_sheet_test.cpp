// Which job daemons get the service manager's own account page.
#include <gmock/gmock.h>

#include "console/environment_node.h"
#include "console/service_library.h"
#include "console/sheets.h"
#include "console/snap_in.h"
#include "programs/kandel/kandel.h"
#include "recording_console.h"
#include "support/shared_memory_server.h"

namespace tarv::console {
namespace {

class Sink final : public PageSink {
public:
    Result add_page(std::unique_ptr<Page>) override { return Result::ok; }
};

TEST(JobDaemonSheet, IsTheAccountPageFromVersion7Point6AndTheClientsBeforeIt) {
    const tarv::test::Environment environment;
    tarv::test::register_environment(environment);
    ServiceLibrary& library = service_library();
    library.service_path = TarvSvcPathGetEx2;
    library.binary_version = GetBinaryVersion;
    int made = 0;
    sheet_makers().service = [&](PageSink&, NotifyHandle, ServiceNode& node, TarvManSnapIn&) {
        made += node.service_class().kind == 4;
        return Result::ok;
    };
    test::RecordingConsole console;
    TarvManSnapIn snap_in;
    console.snap_in = &snap_in;
    ASSERT_EQ(snap_in.initialize(console), Result::ok);
    const EnvironmentNode node(nullptr, "test", 2, 0);
    ASSERT_TRUE(node.job_daemon());
    Sink sink;
    for (const auto& [version, pages] : {std::pair{"8.6.3.1", true}, {"7.6.0.0", true}, {"7.5.9.9", false}}) {
        environment.replace_program("tavrun", std::string("#!/bin/sh\n# @(#)FileVersion ") + version + "\n");
        console.boxes.clear();
        made = 0;
        EXPECT_EQ(node.job_daemon()->create_property_pages(sink, nullptr, snap_in),
                  pages ? Result::ok : Result::unexpected)
            << version;
        EXPECT_EQ(made, pages ? 1 : 0) << version;
        EXPECT_EQ(console.boxes.size(), pages ? 0u : 1u) << version;
    }
    EXPECT_EQ(console.boxes.back().text, "Failed to Connect to Tarv. This property can not be viewed at this time.");
    EXPECT_EQ(console.boxes.back().caption, "Zelto Halden Service Manager");
    sheet_makers() = {};
    library = {};
    EXPECT_EQ(snap_in.destroy(), Result::ok);
}

TEST(ServiceVersions, AreReadAsFourNumbers) {
    EXPECT_EQ(version_numbers("8.6.1.3"), (std::array{8, 6, 1, 3}));
    EXPECT_EQ(version_numbers("7.6"), (std::array{7, 6, 0, 0}));
    EXPECT_EQ(version_numbers(""), (std::array{0, 0, 0, 0}));
}

}  // namespace
}  // namespace tarv::console
