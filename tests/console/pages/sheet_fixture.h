#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/host.h"
#include "platform/library.h"
#include "support/console/recording_host.h"
#include "support/environment.h"

namespace tarv::console {

/// The module loaded as the console loads it, over the registered environment "test", with its tree expanded: the
/// computer, the environment and its services. Sheets open in the recording host.
class SheetTest : public testing::Test {
protected:
    SheetTest();
    ~SheetTest() override;

    /// The node of the item whose name is `name`; 0 when there is none.
    Cookie node(std::string_view name);
    /// Opens the node's sheet; null when it has no pages.
    test::RecordedSheet* open_sheet(std::string_view name);
    /// A value of the registry below SOFTWARE\Tarv as text, or nothing.
    std::optional<std::string> registry_text(std::string_view key, std::string_view name);

    test::Environment environment;
    platform::Library library;
    test::RecordingHost host;
    std::unique_ptr<SnapIn> snap_in;
};

}  // namespace tarv::console
