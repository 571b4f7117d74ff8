#include <fcntl.h>
#include <gmock/gmock.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "env/system/startup.h"
#include "platform/process.h"
#include "service/message_box.h"
#include "util/process_state.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::string shown(const std::function<void()>& box) {
    testing::internal::CaptureStdout();
    box();
    return testing::internal::GetCapturedStdout();
}

std::string question(const char* title) {
    return shown([title] {
        EXPECT_EQ(svc_message_box_ex(title, 0x200223, MessageBoxAnswer::no, "%s?", "Go"), MessageBoxAnswer::no);
    });
}

TEST(MessageBox, IsTitledWithTheProgramsNameOnlyWhenATitleIsGivenAndTheNameIsKnown) {
    forget_process_state();
    const std::string path = platform::program_path();
    EXPECT_THAT(question("Shared Memory Service"), StartsWith(path + ": Go?"));
    EXPECT_THAT(question(nullptr), StartsWith(path + ": Go?"));

    al_init("/opt/tarv/bin/lumrin");
    EXPECT_THAT(question("Shared Memory Service"), StartsWith("lumrin: Go?\n\n[Yes] [No] [Cancel] Answered: No\n"));
    EXPECT_THAT(question("Shared Memory Service"), Not(HasSubstr("Shared Memory Service")));
    EXPECT_THAT(question(nullptr), StartsWith(path + ": Go?"));
    EXPECT_THAT(shown([] { svc_message_box("%d failed", 7); }), StartsWith(path + ": 7 failed\n"));
    forget_process_state();
}

TEST(MessageBox, CutsATellingAtItsLimitAndAQuestionAtItsOwn) {
    const std::string text(3000, 'x');
    EXPECT_EQ(shown([&] { svc_message_box("%s", text.c_str()); }),
              platform::program_path() + ": " + text.substr(0, 1023) + "\n");
    EXPECT_THAT(shown([&] { svc_message_box_ex(nullptr, 0x10030, MessageBoxAnswer::ok, "%s", text.c_str()); }),
                HasSubstr(text.substr(0, 2048) + "\n\n[OK] Answered: OK\n"));
}

// The operator sees a box on standard output: one that it did not take reached nobody, though the log has it.
TEST(MessageBox, AnswersOkWhenStandardOutputTookTheTextAndElseTellsThatNobodyWasReached) {
    int answer = 0;
    EXPECT_EQ(shown([&] { answer = svc_message_box("seen"); }), platform::program_path() + ": seen\n");
    EXPECT_EQ(answer, static_cast<int>(MessageBoxAnswer::ok));

    std::fflush(stdout);
    const int kept = ::dup(STDOUT_FILENO);
    for (const bool closed : {false, true}) {
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        ::dup2(full, STDOUT_FILENO);
        ::close(full);
        if (closed) ::close(STDOUT_FILENO);
        answer = svc_message_box("lost");
        __fpurge(stdout);
        ::dup2(kept, STDOUT_FILENO);
        EXPECT_EQ(answer, kNoSession) << (closed ? "closed" : "full");
    }
    ::close(kept);
    EXPECT_EQ(shown([&] { answer = svc_message_box("seen again"); }), platform::program_path() + ": seen again\n");
    EXPECT_EQ(answer, static_cast<int>(MessageBoxAnswer::ok));
}

}  // namespace
}  // namespace tarv
