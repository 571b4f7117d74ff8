/*
 * Checks which tasks the console offers for a service, an environment and a computer, how an
 * enumerator moves through them, and which language their texts are in. The tests drain a list
 * through delivered(), which turns what is left into one string to compare. Draining uses up the
 * list's position, so looking at it again takes reset() or a clone made earlier. The last test
 * changes the locale variable and the resource table in force, and puts both back at its end.
 */
#include "console/tasks.h"

#include <gmock/gmock.h>

#include <string>

#include "console/resources.h"
#include "env/system/language_resources.h"
#include "platform/library.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/paths.h"

namespace tarv::console {
namespace {

/// What an enumerator still delivers, as "command:text" each.
std::string delivered(TaskEnumerator& tasks) {
    std::string texts;
    // The loop ends at the first result other than ok, so the end of the list and a failure look
    // the same here.
    for (Task task; tasks.next(task) == Result::ok;) {
        texts += (texts.empty() ? "" : " ") + std::to_string(task.command) + ":" + task.text;
    }
    return texts;
}

// A service offers what its state allows: install when not installed, start when stopped, stop when running, and
// remove whenever it is installed.
TEST(Tasks, OfAServiceAreThoseItsStateAllows) {
    const struct {
        int32_t state;
        const char* tasks;
    } kCases[] = {
        {0, "0:Install this service"}, {1, "1:Start service 3:Remove the service"}, {2, "3:Remove the service"},
        {3, "3:Remove the service"},   {4, "2:Stop service 3:Remove the service"},  {7, "0:Install this service"},
    };
    // The number before the colon is the task's command, not its place in the list: state 4 starts
    // with 2 because start is not offered there.
    for (const auto& [state, tasks] : kCases) {
        TaskList list("shop", TaskKind::service, 0, state);
        EXPECT_EQ(delivered(list), tasks) << "state " << state;
    }
}

TEST(Tasks, OfAnEnvironmentNeedItsServicesAndOfTheComputerCountFromTen) {
    TaskList none("shop", TaskKind::environment, 0, 0);
    EXPECT_EQ(delivered(none), "") << "no service nodes, no tasks";
    TaskList some("shop", TaskKind::environment, 0, 1);
    EXPECT_EQ(delivered(some), "1:Start QRV 2:Stop QRV");

    TaskList computer("host", TaskKind::computer, 0, 0);
    // After skip(1) only command 2 is left, and delivered() then runs to the end, so reset() must
    // come before the next() below.
    ASSERT_EQ(computer.skip(1), Result::ok);
    EXPECT_EQ(delivered(computer), "2:Stop all services") << "skipped from the first computer task";
    ASSERT_EQ(computer.reset(), Result::ok);
    Task first;
    ASSERT_EQ(computer.next(first), Result::ok);
    EXPECT_EQ(first.text, "Start all services");
    EXPECT_EQ(first.help, "Start all installed services on this computer");
    EXPECT_EQ(first.display, TaskDisplay::bitmap);
    EXPECT_EQ(first.mouse_off_image, task_image_folder() + "start.gif");
    EXPECT_THAT(task_image_folder(), testing::StartsWith("file://"));
    EXPECT_THAT(task_image_folder(), testing::EndsWith("/html/"));
    std::unique_ptr<TaskEnumerator> rest;
    // The clone is made after one next(), so it too continues at the second task.
    ASSERT_EQ(computer.clone(rest), Result::ok);
    EXPECT_EQ(delivered(*rest), "2:Stop all services");
    EXPECT_EQ(delivered(computer), "2:Stop all services") << "the clone has a position of its own";
}

// The module takes the tasks' texts when it is loaded, before it loads its language library: they stay its own.
TEST(Tasks, KeepTheTextsTakenBeforeTheLanguageLibrary) {
    const tarv::test::Environment environment;
    const char* locale = platform::get_variable("LC_ALL");
    // An unset variable gives null, from which no std::string can be built, so it is kept as an
    // empty text.
    const std::string kept_locale = locale ? locale : "";
    LanguageSelection selection;
    selection.set_resource_dir(tarv::test::build_path("test/res"));
    selection.set_resource_version("TVN KWRQ37901");
    ASSERT_TRUE(platform::set_variable("LC_ALL", "de_DE.UTF-8"));
    const platform::Library* library = selection.load_resource_dll("TVN");
    ASSERT_TRUE(library) << platform::Library::last_failure();
    auto* table = reinterpret_cast<ResourceTableFunction*>(library->find(kResourceTableExport));
    ASSERT_TRUE(table);

    // Taken before use(), so the list still speaks English although resources() already answers in
    // German. The second call takes the texts again, now from the library.
    load_task_texts();
    resources().use(table());
    EXPECT_EQ(resources().text(res::kTaskStart), "Dienst starten");
    TaskList list("shop", TaskKind::service, 0, 1);
    EXPECT_EQ(delivered(list), "1:Start service 3:Remove the service");
    load_task_texts();
    TaskList again("shop", TaskKind::service, 0, 1);
    EXPECT_THAT(delivered(again), testing::StartsWith("1:Dienst starten 3:")) << "taken while the library was in force";

    // The table comes out of the library, so it is taken out of use before the library is freed.
    resources().use(nullptr);
    free_task_texts();
    selection.free_resource_dll();
    ASSERT_TRUE(platform::set_variable("LC_ALL", kept_locale));
}

}  // namespace
}  // namespace tarv::console
