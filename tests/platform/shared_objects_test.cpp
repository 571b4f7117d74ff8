/*
 * Tests objects that processes share by name: a mutex, a shared object with its file, and a
 * mailslot. Forked children take the part of the other user and are often killed, so that cleaning
 * up cannot rely on destructors. Where the order between processes matters, the child signals an
 * event once it has reached its state and then hangs, and the test waits for that event before it
 * goes on. The mailslot tests crowd the receiver with senders that connect and stay silent, and
 * check that it still gets the real message.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/mailslot.h"
#include "platform/process.h"
#include "platform/shared_mutex.h"
#include "platform/wait.h"
#include "support/programs.h"

namespace tarv::platform {
namespace {

using namespace std::chrono_literals;

// The process id keeps test runs at the same time apart. Calls within one process give the same
// name, and a forked child would get another one, so the tests take the name before they fork.
SharedName unique_name() {
    return {"tarv-test-" + std::to_string(process_id()), ::getegid()};
}

/// Tells the test that a process has got this far, and waits to be killed.
int signal_and_hang(const Event& event) {
    event.signal();
    return ::pause();
}

TEST(SharedMutex, PassesOnWhenItsHolderIsKilled) {
    const SharedName name = unique_name();
    auto mutex = SharedMutex::provide(name);
    const auto held = Event::create();
    test::ForkedProcess holder([&] {
        auto theirs = SharedMutex::open(name);
        // The holder locks twice, which shows that a lock may be repeated by its owner, and dies
        // with both levels held. The value 1 ends the child early when a step fails, and the wait
        // below then times out.
        return theirs && theirs->lock() && theirs->lock() ? signal_and_hang(*held) : 1;
    });
    ASSERT_TRUE(wait_readable(held->descriptor(), 30s));
    // Only the holder may unlock, and that is still the child.
    EXPECT_EQ(mutex->unlock().error().number, EPERM);

    holder.kill();
    // The first round takes the mutex over from its dead holder; the second shows that it works
    // normally after that.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(mutex->lock());
        EXPECT_TRUE(mutex->unlock());
    }
}

TEST(SharedMutex, HasOneProviderAtATimeAndOutlivesIt) {
    const SharedName name = unique_name();
    EXPECT_EQ(SharedMutex::open(name).error().number, ENOENT);
    const auto provided = Event::create();
    test::ForkedProcess provider([&] {
        const auto mutex = SharedMutex::provide(name);
        return signal_and_hang(*provided);
    });
    ASSERT_TRUE(wait_readable(provided->descriptor(), 30s));
    // Opened while the provider lives, because opening fails once it is gone, even though this
    // handle stays usable.
    auto mutex = SharedMutex::open(name);
    ASSERT_TRUE(mutex);
    EXPECT_EQ(SharedMutex::provide(name).error().number, EBUSY);

    provider.kill();
    EXPECT_FALSE(mutex->is_provided());
    EXPECT_EQ(SharedMutex::open(name).error().number, ENOENT);
    auto successor = SharedMutex::provide(name);
    EXPECT_TRUE(mutex->lock());
    // The lock was taken through the older handle. If the successor had made a mutex of its own,
    // this unlock would fail, as nobody would hold that one.
    EXPECT_TRUE(successor->unlock()) << "both must stand for the same mutex";
}

TEST(SharedObject, GoesWithItsLastUserEvenAKilledOne) {
    const SharedName name = unique_name();
    {
        // The optional lets the creator go before the second user, so the name must stay taken by
        // a user who did not create it.
        std::optional<Result<SharedObject>> first = SharedObject::create(name);
        const auto second = SharedObject::open(name);
        first.reset();
        EXPECT_EQ(SharedObject::create(name).error().number, EEXIST);
    }
    EXPECT_FALSE(file_exists(shared_object_path(name)));

    // SIGKILL leaves no time for destructors, so the child's object leaves its file behind.
    test::ForkedProcess([&] {
        const auto object = SharedObject::create(name);
        return ::raise(SIGKILL);
    }).wait();
    // This has to be checked before the open below, which finds a file without users, removes it
    // and reports that there is no object.
    EXPECT_TRUE(file_exists(shared_object_path(name)));
    EXPECT_EQ(SharedObject::open(name).error().number, ENOENT);
    EXPECT_FALSE(file_exists(shared_object_path(name)));
}

TEST(SharedObject, IsNeverOpenToEverybody) {
    const SharedName name = unique_name();
    // With no mask, the permissions seen below are those that creation itself asked for, not what
    // a mask happened to leave.
    set_file_creation_mask(0);
    const auto object = SharedObject::create(name);
    EXPECT_EQ(file_status(object->descriptor())->mode & ACCESSPERMS, 0660u);

    // An object that others could have opened is refused, even to a user who has access to it.
    ASSERT_TRUE(set_permissions(object->descriptor(), 0666));
    EXPECT_EQ(SharedObject::open(name).error().number, EACCES);
}

TEST(Mailslot, QueuesManyMessagesAndIsNotHeldUpByASilentSender) {
    const std::string name = unique_name().name;
    auto mailslot = Mailslot::create(name, 16);
    // This sender connects before all others and says nothing, so a receiver that served
    // connections strictly in turn would be stuck on it.
    auto silent = open_mailslot(name);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(post_message(std::move(*open_mailslot(name)), std::to_string(i)));
    // No receiver ran during the posting, so all hundred messages were queued. A wait of zero
    // shows that they are there already, and in the order sent.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(mailslot->receive(0us).value_or(""), std::to_string(i));
    // Only the silent sender is left now. It must not count as a message, yet it stays connected
    // and can still post below.
    EXPECT_EQ(mailslot->receive(1ms).error().number, ETIMEDOUT);

    ASSERT_TRUE(post_message(std::move(*silent), "late"));
    EXPECT_EQ(mailslot->receive({}).value_or(""), "late");
}

// The listing has a descriptor of its own open while it counts. That one is in each result, so it
// cancels out in a difference.
size_t open_descriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

/// A crowd of senders that connect and say nothing, and then one with a message.
struct Crowd {
    // A sender that cannot connect is skipped, so the test must check the size of the crowd
    // itself. The vector keeps the connections open; they would end with their descriptors.
    Crowd(const std::string& name, int size) {
        for (int i = 0; i < size; ++i) {
            Result<Descriptor> sender = open_mailslot(name);
            if (sender) silent.push_back(std::move(*sender));
        }
        Result<Descriptor> last = open_mailslot(name);
        posted = last && post_message(std::move(*last), "after the crowd");
    }
    std::vector<Descriptor> silent;
    bool posted = false;
};

TEST(Mailslot, HoldsABoundedNumberOfSilentSenders) {
    const std::string name = unique_name().name;
    auto mailslot = Mailslot::create(name, 64);
    const size_t before = open_descriptors();
    // With three times as many silent senders as may be held, the message at the end is reached
    // only if the receiver lets some of them go.
    const Crowd crowd(name, 3 * Mailslot::kMostSenders);
    ASSERT_EQ(crowd.silent.size(), 3 * Mailslot::kMostSenders);
    ASSERT_TRUE(crowd.posted);
    EXPECT_EQ(mailslot->receive(30s).value_or(""), "after the crowd");
    // The crowd's own ends are counted too.
    EXPECT_LE(open_descriptors() - before - crowd.silent.size() - 1, Mailslot::kMostSenders);
    EXPECT_LE(mailslot->waiting_senders(), Mailslot::kMostSenders);
}

TEST(Mailslot, ServesOnAtTheDescriptorLimit) {
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour checks probe memory through a pipe of their own, which a reader without descriptors
    // cannot make.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    const std::string name = unique_name().name;
    auto mailslot = Mailslot::create(name, 64);
    const Crowd crowd(name, 300);
    ASSERT_TRUE(crowd.posted);
    // The reader may open only a few more descriptors than it has.
    test::ForkedProcess reader([&] {
        // The child has inherited the crowd's 300 ends, so the limit is set relative to what is
        // open. With about eight to spare, it cannot accept all the silent senders at once. The
        // limit applies to the child alone.
        const rlim_t few = open_descriptors() + 8;
        const rlimit limit{few, few};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
        const Result<std::string> message = mailslot->receive(60s);
        // The exit code tells the failures apart: 2 for the limit, 10 plus the error number for
        // the receiving, and 1 for a wrong message.
        if (!message) return 10 + message.error().number;
        return *message == "after the crowd" ? 0 : 1;
    });
    EXPECT_EQ(reader.wait(), 0);
}

TEST(Mailslot, LetsASilentSenderGoAfterItsTime) {
    // Its time passes in a pause that is skipped; the setting is given back as it was, for the cases after this one.
    const char* const skipping = std::getenv("TARV_SKIP_PAUSES");
    // The value is copied because the setenv below may invalidate the pointer that getenv gave.
    const std::optional<std::string> before = skipping ? std::optional<std::string>(skipping) : std::nullopt;
    ::setenv("TARV_SKIP_PAUSES", "1", 1);
    const std::string name = unique_name().name;
    auto mailslot = Mailslot::create(name, 64);
    Result<Descriptor> silent = open_mailslot(name);
    ASSERT_TRUE(silent);
    // This call finds no message, but it takes the connection in, which is why one sender is
    // waiting afterwards.
    EXPECT_EQ(mailslot->receive(0us).error().number, ETIMEDOUT);
    EXPECT_EQ(mailslot->waiting_senders(), 1u);
    platform::pause(Mailslot::kSenderTime);
    // The expired sender is dropped during a receive, so this second call is needed before the
    // count can fall to 0 and the late post can fail.
    EXPECT_EQ(mailslot->receive(0us).error().number, ETIMEDOUT);
    EXPECT_EQ(mailslot->waiting_senders(), 0u);
    EXPECT_FALSE(post_message(std::move(*silent), "too late"));
    if (before) {
        ::setenv("TARV_SKIP_PAUSES", before->c_str(), 1);
    } else {
        ::unsetenv("TARV_SKIP_PAUSES");
    }
}

}  // namespace
}  // namespace tarv::platform
