#include "console/messages.h"

#include <gmock/gmock.h>

#include <string>

#include "recording_console.h"

namespace tarv::console {
namespace {

TEST(OperationFailures, AreShownWithTheCaptionOfTheirKindAndTheSystemsText) {
    test::RecordingConsole console;
    const std::pair<int32_t, const char*> kinds[] = {{1, "Failed to start the Service"},
                                                     {2, "Failed to stop the Service"},
                                                     {3, "Failed to install the service"},
                                                     {4, "Failed to remove the service"},
                                                     {6, "Failed to change properties of the service"}};
    for (const auto& [kind, caption] : kinds) {
        report_operation_failure(&console, kind, "shop", 1060);
        EXPECT_EQ(console.boxes.back().caption, caption);
        EXPECT_EQ(console.boxes.back().text, "shop: The service is not installed.");
        EXPECT_EQ(console.boxes.back().style.icon, BoxIcon::warning);
        EXPECT_EQ(console.status_texts.back(), "shop: The service is not installed.");
    }
    report_operation_failure(&console, 5, "shop", 5);
    EXPECT_EQ(console.boxes.back().caption, "QRV operation failed");
    EXPECT_EQ(console.boxes.back().text, "Rename of the QRV has failed");
    report_operation_failure(&console, static_cast<int32_t>(Result::out_of_memory), "", 0);
    EXPECT_EQ(console.boxes.back().caption, "An Internal Error has occured");
    EXPECT_EQ(console.boxes.back().text,
              "Unable to allocate memory in the system. Please close some applications and try again");
    EXPECT_EQ(console.boxes.back().style.icon, BoxIcon::error);
    report_operation_failure(&console, 9, " while listing", 5);
    EXPECT_EQ(console.boxes.back().text, "Access is denied. while listing");

    const std::string long_name(480, 'n');
    report_operation_failure(&console, 1, long_name, 1060);
    EXPECT_EQ(console.boxes.back().text, long_name) << "no room for the reason";
    EXPECT_EQ(failure_message(std::string(479, 'n'), 1060), std::string(479, 'n') + ": The service is not installed.");
}

TEST(OperationFailures, FillResourceTextsAndTellOfMissingOnes) {
    EXPECT_EQ(format_resource_string(32790, {"/opt/tarv/bin/lumrin"}),
              "The Service Executable Path is /opt/tarv/bin/lumrin");
    EXPECT_EQ(format_resource_string(4711, {}), "RC string id 4711 not found");
    test::RecordingConsole console;
    EXPECT_EQ(show_message(&console, static_cast<MessageKind>(7), "caption", "text"), BoxAnswer::none);
    EXPECT_TRUE(console.boxes.empty());
    console.answers = {BoxAnswer::no};
    EXPECT_EQ(show_message(&console, MessageKind::question, "caption", "text"), BoxAnswer::no);
}

}  // namespace
}  // namespace tarv::console
