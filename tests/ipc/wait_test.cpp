#include "ipc/wait.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "env/users/user_record.h"
#include "ipc/connection.h"
#include "ipc/fixture.h"
#include "ipc/sync_object.h"
#include "ipc/timers.h"
#include "platform/brief_spin.h"
#include "platform/clock.h"
#include "platform/stop_signals.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr int64_t kLongWait = 60'000'000;

struct SocketPair {
    SocketPair() {
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
        near = platform::Descriptor(ends[0]);
        far = platform::Descriptor(ends[1]);
    }
    void send(std::string_view bytes) const { ASSERT_TRUE(platform::write_all(far.number(), bytes)); }

    platform::Descriptor near, far;
};

using Waiting = IpcTest;

/// The state letter that the system shows for a thread of this process: 'S' while it sleeps.
char thread_state(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(") ");
    return name_end == std::string::npos ? '?' : line[name_end + 2];
}

/// A thread that does `act` once `thread` sleeps, such as in the call of its wait.
std::jthread once_asleep(pid_t thread, std::function<void()> act) {
    return std::jthread([thread, act = std::move(act)] {
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (thread_state(thread) != 'S' && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        act();
    });
}

/// A stop signal to this thread once it sleeps, so that the signal interrupts its wait.
std::jthread stop_once_asleep() {
    const pid_t waiter = ::gettid();
    return once_asleep(waiter, [waiter] { ::tgkill(::getpid(), waiter, SIGTERM); });
}

/// Passes time without sleeping, as a client that works between its requests does.
void busy_for(std::chrono::microseconds span) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < span) {
    }
}

TEST_F(Waiting, ServesAStreamFromItsBufferFirstAndForgetsItWhenItCloses) {
    SocketPair sockets;
    StreamPair connection = ipc_fd_connection(kIpcSocket, std::move(sockets.near));
    std::string seen;
    IpcAddInputStream(*connection.input, [] { FAIL(); });
    IpcAddInputStream(*connection.input, [&] { seen += static_cast<char>(sgetc(*connection.input)); });
    EXPECT_EQ(IpcWaitForInput(1000), 0);

    sockets.send("abc");
    EXPECT_GT(IpcWaitForInput(kLongWait), 0);
    EXPECT_TRUE(IpcInputPending(*connection.input));
    EXPECT_GT(IpcWaitForInput(0), 0);
    EXPECT_EQ(seen, "ab");

    connection = {};
    EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
}

TEST_F(Waiting, AServerServesWhatItsClientLeftAndThenEnds) {
    test::ForkedProcess server([&] {
        SocketPair sockets;
        const StreamPair client = ipc_fd_connection(kIpcServer | kIpcPipe, std::move(sockets.near));
        IpcAddInputStream(*client.input, [&] { environment.append("served", sgetstring(*client.input, 10)); });
        sockets.send({"last", 5});
        sockets.far = {};
        for (int round = 0; round < 2; ++round) IpcWaitForInput(kWaitForever);
        return 7;
    });
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(environment.read("served"), "last");
}

TEST_F(Waiting, AServerTakesEachRequestAsItComesAndEndsWhenItsClientHangsUpDuringTheWait) {
    test::ForkedProcess server([&] {
        SocketPair sockets;
        const StreamPair client = ipc_fd_connection(kIpcServer | kIpcPipe, std::move(sockets.near));
        IpcAddInputStream(*client.input, [&] { environment.append("served", sgetstring(*client.input, 10) + "\n"); });
        // Each send comes a few microseconds after the last, within the brief spell of a wait, as a client's next
        // request does.
        const auto a_moment = [] { busy_for(10us); };
        std::jthread sender([&] {
            for (const std::string_view request : {std::string_view("first", 6), std::string_view("second", 7)}) {
                a_moment();
                sockets.send(request);
            }
            a_moment();
            sockets.far = {};
        });
        for (int round = 0; round < 3; ++round) IpcWaitForInput(kWaitForever);
        return 7;
    });
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(environment.read("served"), "first\nsecond\n");
}

/// A client's message, sent whole, and the answers that it then waits for before it sends the next.
struct ClientStep {
    std::string_view message;
    int answers;
};

/// The answers' texts, read off the socket as they come.
std::string read_answers(int socket, int count) {
    std::string answers;
    while (count > 0) {
        char byte;
        if (::read(socket, &byte, 1) != 1) return answers + "<lost>";
        answers += byte == 0 ? '\n' : byte;
        count -= byte == 0 ? 1 : 0;
    }
    return answers;
}

TEST_F(Waiting, AServerAnswersEveryRequestHoweverItsBytesArriveAroundItsWait) {
    // Requests come while the server waits, after a sleep or a few microseconds after its answer, within its spell;
    // two come in one message; one comes in pieces, its rest perhaps while the server reads the first. At the end the
    // client hangs up while the server waits.
    const std::vector<ClientStep> steps = {
        {{"one", 4}, 1}, {{"two\0three", 10}, 2}, {"fo", 0}, {{"ur", 3}, 1}, {{"", 1}, 1}, {{"five\0", 6}, 2},
    };
    const std::string answers_of_a_round = "one\ntwo\nthree\nfour\n\nfive\n\n";
    constexpr int kRounds = 300;
    // With a processor to spare the wait spells before it sleeps, and itself receives a request that comes meanwhile;
    // without one it sleeps at once. Neither road may depend on the load of the machine that runs the case.
    for (const bool spare : {true, false}) {
        SCOPED_TRACE(spare ? "spelling" : "sleeping at once");
        test::ForkedProcess server([&] {
            ipc_set_spare_processor(spare ? +[] { return true; } : +[] { return false; });
            SocketPair sockets;
            const StreamPair client = ipc_fd_connection(kIpcServer | kIpcPipe, std::move(sockets.near));
            IpcAddInputStream(*client.input, [&] {
                sputstring(*client.output, sgetstring(*client.input, 10));
                sflush(*client.output);
            });
            // An answer that never comes is lost, and then the client gives up.
            const timeval patience{.tv_sec = 5, .tv_usec = 0};
            ::setsockopt(sockets.far.number(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            std::jthread peer([&] {
                std::string expected;
                std::string answers;
                for (int round = 0; round < kRounds && answers == expected; ++round) {
                    if (round % 50 == 0) std::this_thread::sleep_for(2ms);
                    for (const ClientStep& step : steps) {
                        if (round % 2 == 1) busy_for(10us);
                        if (!platform::write_all(sockets.far.number(), step.message)) answers += "<unsent>";
                        answers += read_answers(sockets.far.number(), step.answers);
                    }
                    expected += answers_of_a_round;
                }
                environment.write("answers", answers == expected ? "all" : answers);
                sockets.far = {};
            });
            // The client's hang-up ends the process, through the connection's loss.
            while (IpcWaitForInput(kWaitForever) >= 0) continue;
            return 7;
        });
        EXPECT_EQ(server.wait(), 0);
        EXPECT_EQ(environment.read("answers"), "all");
    }
}

TEST_F(Waiting, IsWokenOnceByAnEventByACheckAndByAStopSignal) {
    std::optional<platform::Event> event = ipc_create_event();
    int calls = 0;
    IpcAddObject(*event, [&] { ++calls; });
    std::jthread([&] { ipc_signal_event(*event); }).join();
    EXPECT_GT(IpcWaitForInput(kLongWait), 0);
    EXPECT_EQ(IpcWaitForInput(0), 0);

    const SocketPair quiet;
    IpcAddObject(
        quiet.near.number(), [&] { ++calls; }, [&] { return calls == 1; });
    EXPECT_GT(IpcWaitForInput(kLongWait), 0);
    EXPECT_EQ(calls, 2);

    ASSERT_TRUE(platform::catch_stop_signals());
    std::raise(SIGTERM);
    EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
    EXPECT_TRUE(platform::stop_requested());
    event->signal();
    EXPECT_GT(IpcWaitForInput(kWaitForever), 0);

    // A stop that comes while the wait sleeps interrupts its call: it ends that wait, and not the next one as well.
    platform::clear_stop_request();
    std::jthread stopper = stop_once_asleep();
    EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
    stopper.join();
    EXPECT_TRUE(platform::stop_requested());
    platform::clear_stop_request();
    event->signal();
    EXPECT_GT(IpcWaitForInput(kWaitForever), 0) << "the stop ended the next wait too";

    // What the process waits for, and how it takes a stop, outlive the case unless it takes them back.
    ipc_remove_object(event->descriptor());
    ipc_remove_object(quiet.near.number());
    platform::clear_stop_request();
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, SIG_DFL);
}

TEST_F(Waiting, TheServerOfAPipeKeepsItsTimeOutsItsStopsAndTheOrderOfItsEntries) {
    ipc_set_spare_processor(+[] { return true; });  // each wait spells first, however loaded the machine
    SocketPair pipe;
    const StreamPair client = ipc_fd_connection(kIpcPipe, std::move(pipe.near));
    const SocketPair other;
    std::vector<std::string> calls;
    IpcAddObject(other.near.number(), [&] {
        char byte;
        EXPECT_EQ(::read(other.near.number(), &byte, 1), 1);
        calls.push_back("object");
    });
    IpcAddInputStream(*client.input, [&] { calls.emplace_back(1, static_cast<char>(sgetc(*client.input))); });
    EXPECT_EQ(IpcWaitForInput(1000), 0);

    pipe.send("ab");
    other.send("x");
    for (int round = 0; round < 3; ++round) EXPECT_GT(IpcWaitForInput(kLongWait), 0);
    EXPECT_THAT(calls, ElementsAre("object", "a", "b"));

    ASSERT_TRUE(platform::catch_stop_signals());
    pipe.send("c");
    std::raise(SIGTERM);
    EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
    EXPECT_TRUE(platform::stop_requested());
    EXPECT_GT(IpcWaitForInput(kWaitForever), 0);
    std::jthread stopper([] {
        std::this_thread::sleep_for(5ms);
        ::kill(::getpid(), SIGINT);
    });
    EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
    EXPECT_THAT(calls, ElementsAre("object", "a", "b", "c"));

    ipc_set_spare_processor(nullptr);
    ipc_remove_object(other.near.number());
    platform::clear_stop_request();
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, SIG_DFL);
}

// With the pipe first in the table the spell reads the pipe itself, and looks at the rest only now and then.
TEST_F(Waiting, WhileItsPipeIsQuietTheServerOfThePipeSeesItsOtherEntriesAndItsStops) {
    ipc_set_spare_processor(+[] { return true; });
    SocketPair pipe;
    const StreamPair client = ipc_fd_connection(kIpcPipe, std::move(pipe.near));
    const SocketPair other;
    std::vector<std::string> calls;
    IpcAddInputStream(*client.input, [&] { calls.emplace_back(1, static_cast<char>(sgetc(*client.input))); });
    IpcAddObject(other.near.number(), [&] {
        char byte;
        EXPECT_EQ(::read(other.near.number(), &byte, 1), 1);
        calls.emplace_back(1, byte);
    });
    EXPECT_EQ(IpcWaitForInput(1000), 0);

    pipe.send("a");
    other.send("x");
    for (int round = 0; round < 2; ++round) EXPECT_GT(IpcWaitForInput(kLongWait), 0);
    // A stop goes before the pipe's input, which waits for the next wait.
    ASSERT_TRUE(platform::catch_stop_signals());
    pipe.send("b");
    std::raise(SIGTERM);
    EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
    EXPECT_TRUE(platform::stop_requested());
    platform::clear_stop_request();
    EXPECT_GT(IpcWaitForInput(kLongWait), 0);
    EXPECT_EQ(calls.back(), "b");
    // Each comes after a spell or within one, while the pipe is quiet.
    for (const auto moment : {platform::BriefSpin::kSpell + 40us, 10us, 2us}) {
        std::jthread sender([&] {
            busy_for(moment);
            other.send("y");
        });
        EXPECT_GT(IpcWaitForInput(kLongWait), 0);
    }
    EXPECT_THAT(calls, ElementsAre("a", "x", "b", "y", "y", "y"));

    // One that comes while the pipe is quiet, within the spell.
    std::jthread stopper([] {
        busy_for(10us);
        ::kill(::getpid(), SIGINT);
    });
    EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
    EXPECT_TRUE(platform::stop_requested());
    EXPECT_EQ(calls.size(), 6);

    ipc_set_spare_processor(nullptr);
    ipc_remove_object(other.near.number());
    platform::clear_stop_request();
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, SIG_DFL);
}

TEST_F(Waiting, AFullTableEndsTheProcessAsAFailure) {
    test::ForkedProcess process([&] {
        for (int descriptor = 0; descriptor < 256; ++descriptor) IpcAddObject(descriptor, nullptr);
        IpcAddObject(0, nullptr);
        environment.write("reached", "256");
        IpcAddObject(256, nullptr);
        return 0;
    });
    EXPECT_EQ(process.wait(), 1);
    EXPECT_EQ(environment.read("reached"), "256");
    EXPECT_THAT(environment.logs(), HasSubstr("IpcAddObject() - IO table overflow, abort"));
}

TEST_F(Waiting, SelectModeServesAllReadySocketsBesideThoseOfAHost) {
    // The way of waiting is chosen once for the life of the process.
    test::in_own_process([&] {
        const SocketPair ours, hosts;
        IpcAddInputFd(ours.near.number(), [] { FAIL(); });
        EnableSelect();
        IpcAddObject(ours.near.number(), [] { FAIL(); });
        EXPECT_THAT(environment.logs(), HasSubstr("Invalid to use IpcAddInputFd() without calling EnableSelect()"));
        EXPECT_THAT(environment.logs(), HasSubstr("Invalid to use IpcAddObject() after calling EnableSelect()"));

        std::vector<std::string> calls;
        DescriptorSets sets;
        sets.read.add(hosts.near.number());
        ipc_set_select_hooks_provider([&](int64_t) -> DescriptorSets& { return sets; });
        ipc_set_select_hooks_notify([&](DescriptorSets& ready) {
            if (ready.read.is_ready(hosts.near.number())) calls.push_back("host");
        });
        IpcAddInputFd(ours.near.number(), [&] { calls.push_back("read"); });
        IpcAddInputHandle(ours.near.number(), [&] { calls.push_back("write"); });
        ours.send("x");
        hosts.send("y");
        EXPECT_EQ(IpcWaitForInput(kLongWait), 3);
        EXPECT_THAT(calls, ElementsAre("host", "read", "write"));
        EXPECT_TRUE(ipc_fd_is_readable(ours.near.number()));
        EXPECT_THAT(sets.read.registered(), ElementsAre(hosts.near.number()));
    });
}

TEST_F(Waiting, InSelectModeAStopThatInterruptsTheWaitEndsThatWaitAndNotTheNext) {
    test::in_own_process([&] {
        EnableSelect();
        const SocketPair input;
        int calls = 0;
        IpcAddInputFd(input.near.number(), [&] {
            char byte;
            EXPECT_EQ(::read(input.near.number(), &byte, 1), 1);
            ++calls;
        });
        ASSERT_TRUE(platform::catch_stop_signals());
        {
            const std::jthread stopper = stop_once_asleep();
            errno = 0;
            // The interrupted call, or the stop's event should the signal come just before it.
            const int result = IpcWaitForInput(kWaitForever);
            EXPECT_LE(result, 0);
            if (result < 0) {
                EXPECT_EQ(errno, EINTR);
            }
        }
        EXPECT_TRUE(platform::stop_requested());
        platform::clear_stop_request();

        const std::jthread sender = once_asleep(::gettid(), [&] { input.send("x"); });
        EXPECT_EQ(IpcWaitForInput(kWaitForever), 1) << "the stop ended the next wait too";
        EXPECT_EQ(calls, 1);
    });
}

TEST_F(Waiting, SelectKeepsItsRegistrationsAndReportsAClosedSocket) {
    const SocketPair first, second;
    DescriptorSets sets;
    sets.read.add(first.near.number());
    sets.read.add(second.near.number());
    sets.write.add(first.near.number());
    EXPECT_EQ(al_select(sets, 0), 1);
    EXPECT_TRUE(sets.write.is_ready(first.near.number()));
    EXPECT_FALSE(sets.read.is_ready(first.near.number()));

    second.send("x");
    sets.write.remove(first.near.number());
    EXPECT_EQ(al_select(sets, kLongWait), 1);
    EXPECT_TRUE(sets.read.is_ready(second.near.number()));
    EXPECT_FALSE(sets.write.is_ready(first.near.number()));
    sets.read.drop_ready(second.near.number());
    EXPECT_FALSE(sets.read.is_ready(second.near.number()));
    EXPECT_THAT(sets.read.registered(), ElementsAre(first.near.number(), second.near.number()));

    const int closed = ::dup(first.near.number());
    ::close(closed);
    sets.read.add(closed);
    EXPECT_EQ(al_select(sets, 0), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_THAT(environment.logs(), HasSubstr("The select() call returned with error. The error number is: 9"));
}

TEST_F(Waiting, EndsWithTheFirstTimer) {
    bool fired = false;
    al_timer_create(1, 5, TimerType::alarm_timer, [&](const al_timer&) { fired = true; });
    for (int round = 0; round < 2 && !fired; ++round) EXPECT_EQ(IpcWaitForInput(kWaitForever), 0);
    EXPECT_TRUE(fired);
}

TEST_F(Waiting, ALongerTimeOutIsCutToTheFirstTimer) {
    bool fired = false;
    al_timer_create(1, 100, TimerType::alarm_timer, [&](const al_timer&) { fired = true; });
    const int64_t start = al_timer_now();
    // A time-out far beyond the timer, so that a loaded machine's delays cannot pass for the whole wait.
    EXPECT_EQ(IpcWaitForInput(kLongWait), 0);
    EXPECT_TRUE(fired);
    EXPECT_LT(al_timer_now() - start, kLongWait / 1000);
}

TEST_F(Waiting, AServerWaitsOnAfterItsFirstTimerOrASignalAndStopsWithNothingLeftToWaitFor) {
    // An alarm ends a wait and is gone by the time the wait returns.
    bool fired = false;
    al_timer_create(1, 5, TimerType::alarm_timer, [&](const al_timer&) { fired = true; });
    for (int round = 0; round < 2 && !fired; ++round) EXPECT_TRUE(ipc_wait_to_serve()) << "the alarm ended the loop";
    EXPECT_TRUE(fired);
    ASSERT_FALSE(al_timer_pending());

    struct sigaction action {};
    action.sa_handler = [](int) {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, nullptr), 0);
    const SocketPair quiet;
    IpcAddObject(quiet.near.number(), [] {});
    {
        const pid_t waiter = ::gettid();
        const std::jthread signaller = once_asleep(waiter, [waiter] { ::tgkill(::getpid(), waiter, SIGUSR1); });
        EXPECT_TRUE(ipc_wait_to_serve()) << "the signal ended the loop";
        EXPECT_EQ(errno, EINTR);
    }
    std::signal(SIGUSR1, SIG_DFL);
    ipc_remove_object(quiet.near.number());

    // What an earlier call left in errno is not this wait's.
    errno = EINTR;
    EXPECT_FALSE(ipc_wait_to_serve());
    EXPECT_EQ(errno, 0);
}

/// The environment skips pauses, and the clock counts them all the same.
class Timers : public IpcTest {
protected:
    int32_t create(int32_t process, std::chrono::milliseconds interval, TimerType type) {
        return al_timer_create(process, interval.count(), type,
                               [this](const al_timer& timer) { fired.push_back(timer.id); });
    }

    std::vector<int32_t> fired_after(std::chrono::nanoseconds time) {
        platform::pause(time);
        al_timer_expire();
        return std::exchange(fired, {});
    }

    std::vector<int32_t> fired;
};

TEST_F(Timers, FireInTheOrderOfTheirExpiryEvenAfterMonths) {
    al_timer_init();
    platform::pause(60 * 24h);
    EXPECT_EQ(create(1, 3h, TimerType::alarm_timer), 11);
    create(1, 2h, TimerType::repeating_timer);
    create(1, 3h, TimerType::alarm_signal);
    EXPECT_THAT(fired_after(1h), ElementsAre());
    EXPECT_THAT(fired_after(3h + 1min), ElementsAre(12, 11, 13, 12));
    EXPECT_THAT(fired_after(2h), ElementsAre(12));
}

TEST_F(Timers, AreKilledByIdByProcessAndAsSignals) {
    al_timer_kill(create(1, 1h, TimerType::repeating_timer));
    create(2, 1h, TimerType::repeating_timer);
    create(3, 1h, TimerType::repeating_signal);
    const int32_t survivor = create(3, 1h, TimerType::alarm_timer);
    al_timer_kill_process(2);
    al_timer_kill_match(3);
    EXPECT_THAT(fired_after(5h), ElementsAre(survivor));
    EXPECT_FALSE(al_timer_pending());
}

TEST_F(Timers, ACallbackMayKillItsOwnTimerAndAnIntervalOfZeroDoesNotSpin) {
    al_timer_create(1, 1, TimerType::repeating_timer, [this](const al_timer& timer) {
        al_timer_kill(timer.id);
        al_timer_expire();
        fired.push_back(timer.id);
    });
    create(1, 0ms, TimerType::repeating_timer);
    EXPECT_THAT(fired_after(1h), testing::UnorderedElementsAre(11, 12));
    EXPECT_EQ(al_timer_count(), 1u);
}

TEST_F(Timers, AreTracedOnStandardErrorUnderTheirDebugBit) {
    // The clock runs on between two calls, by as much as a loaded machine lets it: the intervals are hours, so that
    // the repeating timer is due exactly once, and the time left that is traced is judged by the time that passed.
    constexpr int64_t kInterval = 3'600'000;
    testing::internal::CaptureStderr();
    create(1, 24h, TimerType::alarm_timer);
    user_record().debug_level = 0x80;
    const int64_t before = al_timer_now();
    create(2, 1h, TimerType::repeating_signal);
    const int64_t left = al_timer_next_alarm();
    const int64_t after = al_timer_now();
    fired_after(90min);
    al_timer_kill_process(2);
    user_record().debug_level = 0;
    al_timer_kill_process(1);
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_LE(left, kInterval);
    EXPECT_GE(left, kInterval - (after - before));
    const std::string timer = " (type: Repeating Signal, interval: 3600000, process 2)\n";
    EXPECT_EQ(traced, "Timer 12: created" + timer + "alarm_time - current_time " + std::to_string(left) + "\n" +
                          "Timer 12: expired, handle it" + timer + "Timer 12: executing callback" + timer +
                          "Timer 12: killed" + timer);
}

using SyncObject = IpcTest;

TEST_F(SyncObject, HandsOverBetweenThreads) {
    EXPECT_FALSE(al_so_create(kSyncSemaphore | kSyncMutex));
    EXPECT_THAT(environment.logs(), HasSubstr("Error in al_so_create(Wrong type) locked? 0 error 22"));
    const auto mutex = al_so_create(kSyncMutex | kSyncLocked);
    const auto semaphore = al_so_create(kSyncSemaphore | kSyncLocked);
    int shared = 0;
    const std::jthread other([&] {
        EXPECT_EQ(mutex->release(), -1);
        semaphore->release();
        mutex->wait();
        shared *= 10;
        semaphore->release();
    });
    semaphore->wait();
    mutex->wait();
    mutex->release();
    shared = 4;
    mutex->release();
    semaphore->wait();
    EXPECT_EQ(shared, 40);
}

}  // namespace
}  // namespace tarv
