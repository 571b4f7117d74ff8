/*
 * Loads the shared library dorvel.so at run time and calls its C functions through looked-up
 * symbols. Messages cross in both directions between those functions and the ones linked into the
 * test, which shows that both sides share the same slots. A second test passes null pointers and
 * expects a refusal.
 */
#include "programs/dorvel/dorvel.h"

#include <gtest/gtest.h>

#include "ipc/mailslot.h"
#include "platform/library.h"
#include "support/environment.h"

namespace {

// Takes the type from the declaration in the header, so a call is checked by the compiler. It
// expects a local variable named library.
#define DORVEL(function) reinterpret_cast<decltype(&::function)>(library.find(#function))

TEST(Dorvel, ExchangesMessagesWithTheRuntime) {
    const tarv::test::Environment environment;
    const auto library = tarv::platform::Library::load(environment.path("shlib/dorvel.so"));
    ASSERT_TRUE(library);
    EXPECT_STREQ(DORVEL(get_dorvel_version)(100), "8.6a.03");

    // Keys are machine-wide and few, so another test may have the first.
    int ours = -1, theirs = -1;
    for (int number = 1; ours < 0; ++number) ours = tarv::MSltOpen(number, environment.root(), true);
    for (int number = 1; theirs < 0; ++number) theirs = DORVEL(MSltOpen)(number, environment.root().c_str(), 1);

    std::string text;
    // The length of 4 decides, not the end of the text: only "ques" arrives.
    EXPECT_EQ(DORVEL(MSltSend)(ours, 5, "question", 4), 1);
    EXPECT_EQ(tarv::MSltRecv(ours, 0, 0, text), 5);
    EXPECT_EQ(text, "ques");

    char buffer[4];
    int size = sizeof buffer;
    EXPECT_TRUE(tarv::MSltSend(theirs, 6, "answer"));
    EXPECT_EQ(DORVEL(MSltRecv)(theirs, 6, 0, buffer, &size), 6);
    // A buffer of 4 holds three characters and the closing zero. The size comes back as 3, so size
    // + 1 compares the zero too.
    EXPECT_EQ(std::string(buffer, size + 1), std::string("ans", 4));
    EXPECT_EQ(DORVEL(MSltClose)(theirs), 1);
}

TEST(Dorvel, RefusesMissingTextsAndBuffers) {
    const tarv::test::Environment environment;
    const auto library = tarv::platform::Library::load(environment.path("shlib/dorvel.so"));
    ASSERT_TRUE(library);
    char buffer[4];
    int size = sizeof buffer;
    // Each call lacks exactly one pointer: the path, the text, the buffer or the size.
    for (const int result : {DORVEL(MSltOpen)(1, nullptr, 1), DORVEL(MSltSend)(1, 1, nullptr, 4),
                             DORVEL(MSltRecv)(1, 0, 0, nullptr, &size), DORVEL(MSltRecv)(1, 0, 0, buffer, nullptr)}) {
        EXPECT_LE(result, 0);
        EXPECT_EQ(errno, EINVAL);
    }
}

}  // namespace
