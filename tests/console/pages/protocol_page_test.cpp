/*
 * Drives the login service's protocol and account pages through a recording host, with no real
 * console. A test opens the node's sheet, clicks and types in it, applies, and then looks at the
 * boxes shown, the registry and the posts. Apply asks for confirmation, writes or hands over the
 * values and posts a change; the restart or reinstall happens only when the host delivers that
 * post, so most tests stop at counting pending ones. The fixture fills a process-wide table of
 * service functions and clears it again afterwards. Tests that need a real daemon or logon run in
 * a process of their own.
 */
#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "console/pages/account_page.h"
#include "console/pages/page_makers.h"
#include "console/pages/protocol_page.h"
#include "console/pages/service_apply.h"
#include "console/service_library.h"
#include "console/snap_in.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/service_records.h"
#include "programs/kandel/kandel.h"
#include "programs/pindro/pindro.h"
#include "support/console/recording_host.h"
#include "support/environment.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "support/shared_memory_server.h"

namespace tarv::console {
namespace {

// The login service lives in the machine's own directory, which no test has: its node stands alone here, in a snap-in
// of this program's own over the service libraries.
class ProtocolSheet : public testing::Test {
protected:
    // Points the process-wide table at functions linked into this program, then registers the page
    // makers and initializes the snap-in over the host. Whatever is set here outlives the object
    // unless the destructor undoes it.
    ProtocolSheet() {
        ServiceLibrary& library = service_library();
        library.service_path = TarvSvcPathGetEx2;
        library.service_dir_on_host = GetTarvServiceDirOnHost;
        library.installed_path = GetServiceBinPath;
        library.binary_version = GetBinaryVersion;
        library.install = InstallServiceEx3;
        library.remove = RemoveService;
        library.start = StartServiceByName;
        library.stop = StopServiceByNameEx;
        library.dependents = GetDependentServices;
        library.write_environment_file = WriteFillEnvBatEx;
        library.start_name = GetServiceStartNameEx;
        library.startup_mode = GetStartupModeOfServiceEx;
        library.state = GetServiceState;
        library.change = ChangeService;
        library.check_domain_user = CheckDomainUser;
        library.check_administrator = CheckAdministrator;
        library.login_parameters = TarvLoginGetParameters;
        library.set_login_parameters = TarvLoginSetParameters;
        library.daemon_port = GetDaemonPortFromRegistry;
        install_page_makers();
        host.set_snap_in(&snap_in);
        EXPECT_EQ(snap_in.initialize(host.console()), Result::ok);
        host.boxes.clear();  // a computer without environments is told of; the login service is the computer's
    }
    // The sheet is closed first, while the host, the node and the snap-in it works with still
    // exist. The table is reset last, so that no function set here is left for the next test.
    ~ProtocolSheet() override {
        sheet.close();
        host.close();
        remove_page_makers();
        service_library() = ServiceLibrary();
    }

    // Throws instead of using ASSERT, because that macro returns without a value and this method
    // has to return a reference. The first page is shown before it is handed out; a test that
    // wants the account page shows page 1 itself.
    test::RecordedPage& open() {
        if (!succeeded(node.create_property_pages(sheet, host.make_notify_handle(true), snap_in))) {
            throw std::runtime_error("no sheet");
        }
        sheet.show(0);
        return sheet.page(0);
    }
    // Reads the registry afresh on each call, so it gives what is stored now and not what a page
    // holds. An unreadable registry, an absent value and a value that is not a 32-bit number all
    // give nullopt, which the tests take as "not written".
    std::optional<std::string> value(std::string_view name) {
        const auto registry = platform::read_registry(platform::Hive::kMachine);
        const platform::RegistryData* data =
            registry ? registry->find("SOFTWARE\\Tarv\\Services\\Protocols", name) : nullptr;
        if (!data) return std::nullopt;
        if (const auto* number = std::get_if<uint32_t>(data)) return std::to_string(*number);
        return std::nullopt;
    }
    std::optional<std::string> port() { return value("ListeningPort"); }

    // Members are built in this order and destroyed in reverse. The sheet is constructed from the
    // host, so the host has to stay above it.
    tarv::test::Environment environment;
    test::RecordingHost host;
    TarvManSnapIn snap_in;
    LoginServiceNode node{nullptr};
    test::RecordedSheet sheet{host, "Zelto Halden Logic Service"};
    // The same object as sheet, reached by pointer; it owns nothing.
    test::RecordedSheet* const sheet_ = &sheet;
};

TEST_F(ProtocolSheet, ShowsTheSettingsAndTheAccountPageBesideThem) {
    test::RecordedPage& page = open();
    ASSERT_EQ(sheet_->pages.size(), 2u);
    EXPECT_EQ(page.page().title(), "Protocol Configuration");
    EXPECT_EQ(sheet_->page(1).page().title(), "Account Configuration");
    // Nothing has been stored yet, so these are the values the page falls back on.
    EXPECT_TRUE(page.checked(ProtocolPage::kRexec));
    EXPECT_TRUE(page.checked(ProtocolPage::kTarvLogin));
    EXPECT_EQ(page.text(ProtocolPage::kPort), "512");
    EXPECT_FALSE(page.enabled(ProtocolPage::kPort)) << "rexec takes its own port";
    EXPECT_TRUE(page.enabled(ProtocolPage::kDesktopSize));
    // An Apply without a change succeeds without asking, so there is neither a box nor a post.
    EXPECT_TRUE(sheet_->apply()) << "nothing changed";
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.pending_posts(), 0u);
}

TEST_F(ProtocolSheet, RexecTakesPort512AndGivesTheDaemonsPortBackWhenItGoes) {
    test::RecordedPage& page = open();
    page.click(ProtocolPage::kRexec);
    EXPECT_FALSE(page.checked(ProtocolPage::kRexec));
    EXPECT_TRUE(page.enabled(ProtocolPage::kPort));
    // The field held 512, rexec's port, which means nothing to the daemon once rexec is off, so
    // the daemon's default takes its place.
    EXPECT_EQ(page.text(ProtocolPage::kPort), std::to_string(default_daemon_port()));
    page.type(ProtocolPage::kPort, "7000");
    page.click(ProtocolPage::kSspi);
    EXPECT_EQ(page.text(ProtocolPage::kPort), "7000") << "another port stays";
    // Rexec overrides even a port that was typed: 7000 becomes 512 and is not remembered.
    page.click(ProtocolPage::kRexec);
    EXPECT_EQ(page.text(ProtocolPage::kPort), "512");
    EXPECT_TRUE(page.is_changed());
}

// Only the rexec port and no port at all give way to the daemon's; the field then shows the number read.
TEST_F(ProtocolSheet, ALoginProtocolReplacesOnlyTheRexecPortOrNone) {
    test::RecordedPage& page = open();
    // Rexec goes off first, since it holds the port at 512 with the field disabled. The Tarv login
    // stays on, so a login protocol is active in each round below.
    page.click(ProtocolPage::kRexec);
    const std::string daemon = std::to_string(default_daemon_port());
    // The decision is made on the number read, not on the text. "0512" is octal, 5*64 + 1*8 + 2 =
    // 330, so it is kept, while "512" is rexec's port and gives way. "0x1F90" is 8080. "-5", the
    // empty text and "x" count as no port, as "0" does.
    const struct {
        std::string_view typed, shown;
    } kCases[] = {{"70000", "70000"}, {"7000", "7000"}, {"0x1F90", "8080"}, {"0512", "330"}, {"512", daemon},
                  {"0", daemon},      {"-5", daemon},   {"", daemon},       {"x", daemon}};
    for (const auto& [typed, shown] : kCases) {
        page.type(ProtocolPage::kPort, std::string(typed));
        // Each click toggles Sspi, and switching it either way makes the page read the fields
        // again and show the result.
        page.click(ProtocolPage::kSspi);
        EXPECT_EQ(page.text(ProtocolPage::kPort), shown) << "typed \"" << typed << '"';
    }
    page.type(ProtocolPage::kDesktopSize, "99999999999");
    // Two clicks bring Rexec back to off, and make the page read the size and show it again.
    // 99999999999 does not fit in 32 bits and ends at 2^32 - 1 instead of wrapping around.
    page.click(ProtocolPage::kRexec);
    page.click(ProtocolPage::kRexec);
    EXPECT_EQ(page.text(ProtocolPage::kDesktopSize), "4294967295") << "the largest that the size holds";
    // The loop has toggled Sspi once per case, so its state depends on how many cases there are.
    // Both boxes are therefore brought to a known state before the last protocol is switched off.
    if (page.checked(ProtocolPage::kSspi)) page.click(ProtocolPage::kSspi);
    if (!page.checked(ProtocolPage::kTarvLogin)) page.click(ProtocolPage::kTarvLogin);
    page.type(ProtocolPage::kPort, "7000");
    page.click(ProtocolPage::kTarvLogin);
    ASSERT_FALSE(page.checked(ProtocolPage::kRexec) || page.checked(ProtocolPage::kTarvLogin) ||
                 page.checked(ProtocolPage::kSspi));
    EXPECT_EQ(page.text(ProtocolPage::kPort), "7000") << "without any protocol the port stays as typed";
}

// The numbers are read as the C library reads them in any base, and written unchecked.
TEST_F(ProtocolSheet, ThePortAndTheDesktopSizeAreReadInAnyBaseAndWrittenAsRead) {
    test::RecordedPage& page = open();
    // With Rexec on, the port would be 512 whatever was typed.
    page.click(ProtocolPage::kRexec);
    // A leading 0 means octal and 0x hexadecimal: "017" is 15, "010" is 8, "0x400" is 1024.
    // Leading blanks and a sign are accepted, and reading stops at the first character that does
    // not fit, so " 81kb" is 81 and "junk" is 0. "-1" ends as 4294967295. A port of 70000 is
    // stored although it is above 65535. Each row has to differ from the one before it, or Apply
    // would find no change and show no box.
    const struct {
        std::string_view port, size, stored_port, stored_size;
    } kCases[] = {
        {"0512", "512", "330", "512"},
        {"017", "0x400", "15", "1024"},
        {"0x1F90", "010", "8080", "8"},
        {"+80", " 64", "80", "64"},
        {" 81kb", "-1", "81", "4294967295"},
        {"70000", "99999999999", "70000", "4294967295"},
        {"0", "junk", "0", "0"},
    };
    // The posts are never delivered here, so they add up by one for each row.
    size_t posts = 0;
    for (const auto& c : kCases) {
        page.type(ProtocolPage::kPort, std::string(c.port));
        page.type(ProtocolPage::kDesktopSize, std::string(c.size));
        // Leaves only this row's confirmation in boxes, so that index 0 is the right one.
        host.boxes.clear();
        EXPECT_TRUE(sheet_->apply()) << c.port;
        ASSERT_EQ(host.boxes.size(), 1u) << "only the confirmation, for " << c.port;
        EXPECT_EQ(host.boxes[0].text,
                  "(Re)start the 'Zelto Halden Logic Service' service in order for changes to take effect?");
        EXPECT_EQ(port(), c.stored_port) << c.port;
        EXPECT_EQ(value("NonInteractiveDesktopSize"), c.stored_size) << c.size;
        EXPECT_EQ(host.pending_posts(), ++posts) << c.port;
    }
    // Switched off once before the loop, it is written with the other settings and stays off.
    EXPECT_EQ(value("RexecEnabled"), "0");
}

// The login service is the machine's, whose directory this process gets in a mount of its own: there it is the
// environment's, with the build's daemon, which listens on the port of the settings. Switching Rexec on restarts it,
// and it listens on 512 instead.
TEST_F(ProtocolSheet, RexecRestartsTheLoginDaemonOnPort512) {
    // The changes to network and mounts below apply to a whole process, so they are made in one
    // that ends with this test.
    tarv::test::in_own_process([&] {
        ASSERT_TRUE(tarv::test::isolate_network());
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        // A new mount namespace may still share its mounts with the one it was copied from. Making
        // them private has to come before the tmpfs, which could otherwise appear over /opt
        // outside this process too.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        // The empty tmpfs hides whatever the machine has in /opt and gives a writable place for
        // the link to the test environment.
        ASSERT_EQ(::mount("tmpfs", "/opt", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755"), 0) << std::strerror(errno);
        ASSERT_EQ(::symlink(environment.root().c_str(), "/opt/tarvx64"), 0) << std::strerror(errno);
        // Shows that the node finds the daemon through the link before anything is installed.
        ASSERT_TRUE(node.executable()) << node.executable_path();

        // Rexec is off, so the daemon first listens on 7150. That differs from 512 and lets the
        // checks tell the old listener from the new one.
        const TarvLoginParameters settings{.RexecEnabled = 0,
                                           .TarvLoginEnabled = 1,
                                           .SSPIEnabled = 0,
                                           .NamedPipeEnabled = 0,
                                           .ListeningPort = 7150,
                                           .NonInteractiveDesktopSize = 512};
        // Stored before the start, because the daemon takes its port from the settings.
        ASSERT_EQ(TarvLoginSetParameters(&settings), 0);
        ASSERT_EQ(node.install(snap_in), 0);
        ASSERT_TRUE(host.boxes.empty()) << host.boxes.front().text;
        const std::string service = node.service_name();
        ASSERT_EQ(platform::start_service(service), platform::ServiceError::none);
        // The daemon is stopped however the checks end.
        [&] {
            // A failed ASSERT returns from this inner function only, so the stop, the wait and the
            // deletion after it still run.
            ASSERT_EQ(platform::settle_service(service, std::chrono::seconds(30)), platform::ServiceState::running);
            // The port is polled, because a service reported as running need not have opened its
            // socket yet.
            ASSERT_TRUE(tarv::test::eventually([] { return tarv::test::tcp_listening("127.0.0.1", 7150); }));
            // Kept to prove later that the process was replaced and did not merely change its
            // port.
            const int first = platform::service_status(service).process_id;

            test::RecordedPage& page = open();
            EXPECT_EQ(page.text(ProtocolPage::kPort), "7150");
            page.click(ProtocolPage::kRexec);
            EXPECT_EQ(page.text(ProtocolPage::kPort), "512");
            // Apply only asks, writes the settings and posts the change. The daemon keeps running
            // as it was until deliver_posts below.
            EXPECT_TRUE(sheet_->apply());
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text,
                      "(Re)start the 'Zelto Halden Logic Service' service in order for changes to take effect?");
            EXPECT_EQ(host.deliver_posts(), 1u);
            // Still the confirmation alone: a restart that failed would have added a box, whose
            // text is printed here.
            EXPECT_EQ(host.boxes.size(), 1u) << host.boxes.back().text;
            EXPECT_EQ(platform::settle_service(service, std::chrono::seconds(30)), platform::ServiceState::running);
            EXPECT_TRUE(tarv::test::eventually([] { return tarv::test::tcp_listening("127.0.0.1", 512); }));
            EXPECT_FALSE(tarv::test::tcp_listening("127.0.0.1", 7150));
            EXPECT_NE(platform::service_status(service).process_id, first) << "a new daemon";
        }();
        // The record is deleted only after the service has settled as stopped, so that no daemon
        // is left running without one.
        EXPECT_EQ(platform::stop_service(service), platform::ServiceError::none);
        EXPECT_EQ(platform::settle_service(service, std::chrono::seconds(30)), platform::ServiceState::stopped);
        EXPECT_EQ(platform::delete_service(service), platform::ServiceError::none);
    });
}

TEST_F(ProtocolSheet, ACancelledRestartWritesNothingAndAsksAgain) {
    test::RecordedPage& page = open();
    page.click(ProtocolPage::kRexec);
    // Only one answer is queued. The second Apply finds none, and the host then lets the
    // confirmation through.
    host.answers.push_back(BoxAnswer::cancel);
    EXPECT_FALSE(sheet_->apply());
    EXPECT_EQ(value("RexecEnabled"), std::nullopt);
    // The cancelled Apply left the change pending in the page, so this one asks a second time and
    // then writes.
    EXPECT_TRUE(sheet_->apply());
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(value("RexecEnabled"), "0");
}

// The result of the write is not looked at: the restart is posted all the same, and shows what the daemon took.
TEST_F(ProtocolSheet, SettingsThatCannotBeWrittenStillPostTheRestart) {
    test::RecordedPage& page = open();
    page.click(ProtocolPage::kRexec);
    // The registry is written by way of a draft file with this name, which ends in the process id.
    // A directory in its place makes the write fail, while the registry itself can still be read.
    const std::string draft = platform::registry_path(platform::Hive::kMachine) + ".new" + std::to_string(::getpid());
    ASSERT_TRUE(platform::make_directory(draft));
    // The result is kept and checked later, so that the directory is gone before any check can end
    // the test.
    const bool applied = sheet_->apply();
    ASSERT_TRUE(platform::remove_directory(draft));
    EXPECT_TRUE(applied);
    EXPECT_EQ(host.boxes.size(), 1u) << "the confirmation alone";
    EXPECT_EQ(value("RexecEnabled"), std::nullopt);
    EXPECT_EQ(host.pending_posts(), 1u);
}

/// A handle whose first post the console refuses, as when it is closing.
class RefusingOnce final : public Notifier {
public:
    // Shares ownership of the real handle, which gets everything that is not refused.
    explicit RefusingOnce(NotifyHandle handle) : handle_(std::move(handle)) {}
    // The count is compared before it is lowered: the first call sees 1 and refuses, the second
    // sees 0 and forwards, as do later ones.
    Result post(intptr_t param) override {
        if (refusals_-- > 0) return Result::failed;
        return handle_->post(param);
    }
    // Forwarded without touching the count, so that releasing the handle never uses up the
    // refusal.
    void free() override { handle_->free(); }

private:
    NotifyHandle handle_;
    int refusals_ = 1;
};

// The settings were written before the change was posted: a refused post left them written and the page's reference
// moved, so that no restart was ever made and a second Apply found nothing to do.
TEST_F(ProtocolSheet, ARefusedPostLeavesTheSettingsAsTheyWereAndASecondApplyAppliesThem) {
    const TarvLoginParameters settings{.RexecEnabled = 0,
                                       .TarvLoginEnabled = 1,
                                       .SSPIEnabled = 0,
                                       .NamedPipeEnabled = 0,
                                       .ListeningPort = 7150,
                                       .NonInteractiveDesktopSize = 512};
    // Stored before the sheet is made, since the page takes its values for comparison from here.
    ASSERT_EQ(TarvLoginSetParameters(&settings), 0);
    // The sheet is made by hand because open() passes the host's plain handle, which refuses
    // nothing.
    ASSERT_TRUE(succeeded(
        node.create_property_pages(sheet, std::make_shared<RefusingOnce>(host.make_notify_handle(true)), snap_in)));
    sheet.show(0);
    test::RecordedPage& page = sheet.page(0);
    page.type(ProtocolPage::kPort, "7001");
    EXPECT_FALSE(sheet_->apply());
    EXPECT_EQ(port(), "7150");
    EXPECT_EQ(host.pending_posts(), 0u);
    // The page's own copy must still hold the old port as well. If it had moved to 7001, the next
    // Apply would find no difference and do nothing.
    EXPECT_EQ(static_cast<ProtocolPage&>(page.page()).stored().ListeningPort, 7150);
    // The single refusal is used up, so the same change is now confirmed again, written and
    // posted.
    EXPECT_TRUE(sheet_->apply());
    EXPECT_EQ(host.boxes.size(), 2u) << "confirmed twice";
    EXPECT_EQ(port(), "7001");
    EXPECT_EQ(host.pending_posts(), 1u);
}

// The page takes an account of 259 characters; a record edited by hand may hold a longer one, which is reported
// instead of overrunning the page's buffer, and no sheet is made.
TEST_F(ProtocolSheet, AnAccountLongerThanThePageTakesIsReportedAndGivesNoSheet) {
    // 259 is the longest that fits, 260 the first that does not, and 5000 is far beyond any buffer
    // of about that size.
    for (const size_t length : {259, 260, 5000}) {
        const std::string account(length, 'a');
        // The record is created directly, without the install path and its checks on the account.
        // The command is never started.
        ASSERT_EQ(platform::create_service({.name = node.service_name(),
                                            .display_name = node.display_name(),
                                            .command_line = "/bin/true",
                                            .account = account}),
                  platform::ServiceError::none);
        // A new sheet for each length, so that the count of pages starts from zero.
        test::RecordedSheet shown{host, "Zelto Halden Logic Service"};
        const Result result = node.create_property_pages(shown, host.make_notify_handle(true), snap_in);
        if (length == 259) {
            ASSERT_EQ(result, Result::ok);
            ASSERT_EQ(shown.pages.size(), 2u);
            shown.show(1);
            EXPECT_EQ(shown.page(1).text(AccountPage::kUser), account);
            EXPECT_TRUE(host.boxes.empty());
        } else {
            EXPECT_EQ(result, Result::unexpected) << length;
            EXPECT_TRUE(shown.pages.empty()) << length;
            ASSERT_EQ(host.boxes.size(), 1u) << length;
            EXPECT_EQ(host.boxes[0].text,
                      "The account of the 'Zelto Halden Logic Service' service is longer than 259 characters and "
                      "cannot be shown.");
            EXPECT_EQ(host.boxes[0].caption, "Zelto Halden Service Manager");
        }
        shown.close();
        host.boxes.clear();
        // The name has to be free again before the next length can create its record.
        ASSERT_EQ(platform::delete_service(node.service_name()), platform::ServiceError::none);
    }
}

TEST_F(ProtocolSheet, TheLoginServicesAccountMustBeAnAdministrator) {
    open();
    test::RecordedPage& account = sheet_->page(1);
    sheet_->show(1);
    EXPECT_TRUE(account.checked(AccountPage::kSystemAccount));
    EXPECT_FALSE(account.enabled(AccountPage::kUser));
    account.click(AccountPage::kThisAccount);
    // A name without a domain part is refused for its form, before its rights are looked at.
    account.type(AccountPage::kUser, "nobody");
    EXPECT_TRUE(account.enabled(AccountPage::kPassword));
    EXPECT_FALSE(sheet_->apply());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "No domain, or invalid account specified. Please specify another account");
    EXPECT_EQ(account.focus, AccountPage::kUser);

    // The prefix ".\" names the local machine, so the form is now right and the check goes on to
    // the rights, which this account lacks.
    account.type(AccountPage::kUser, ".\\nobody");
    EXPECT_FALSE(sheet_->apply());
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text, "The account specified does not have Administrator rights on local system");
    EXPECT_EQ(host.pending_posts(), 0u);
}

// The confirmation keeps 64 characters, as the service keeps its password: a longer one never matches it, rather than
// being cut after it was checked.
TEST_F(ProtocolSheet, PasswordsThatDifferAreRefused) {
    // In the second pair both texts are the same 65 characters. The confirmation keeps 64 of them,
    // so the comparison fails as it does for "one" and "two".
    const std::string longest(64, 'p');
    const struct { std::string password, confirmation; } kCases[] = {{"one", "two"}, {longest + "q", longest + "q"}};
    for (const auto& [password, confirmation] : kCases) {
        open();
        test::RecordedPage& account = sheet_->page(1);
        sheet_->show(1);
        account.click(AccountPage::kThisAccount);
        // An administrator in the right form, so that only the passwords are left to object to.
        account.type(AccountPage::kUser, ".\\root");
        account.type(AccountPage::kPassword, password);
        account.type(AccountPage::kConfirmation, confirmation);
        EXPECT_FALSE(sheet_->apply());
        ASSERT_EQ(host.boxes.size(), 1u) << password;
        EXPECT_EQ(host.boxes[0].text, "Passwords are not identical");
        EXPECT_EQ(account.focus, AccountPage::kPassword);
        EXPECT_EQ(host.pending_posts(), 0u);
        // Closed here because the next round opens the same sheet again; the refused values go
        // with it.
        sheet_->close();
        host.boxes.clear();
    }
}

TEST_F(ProtocolSheet, AnAdministratorWithAWrongPasswordIsRefusedWithTheLogonsReason) {
    open();
    test::RecordedPage& account = sheet_->page(1);
    sheet_->show(1);
    account.click(AccountPage::kThisAccount);
    account.type(AccountPage::kUser, ".\\root");
    // Both fields get the same text, so the comparison passes and the refusal comes from the
    // logon. Only the start of the message is fixed; the reason after it is the logon's.
    account.type(AccountPage::kPassword, "not the password");
    account.type(AccountPage::kConfirmation, "not the password");
    EXPECT_FALSE(sheet_->apply());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_THAT(host.boxes[0].text, testing::StartsWith("Invalid account or bad password specified: "));
    EXPECT_EQ(host.boxes[0].caption, "Zelto Halden Service Manager");
    EXPECT_EQ(account.focus, AccountPage::kPassword);
    EXPECT_EQ(host.pending_posts(), 0u);
}

// The account is logged on through PAM, here pam_matrix's, which must be in the process when it starts: a wrong
// password is refused with the logon's reason and leaves the service as it was, the right one gives it the account.
TEST_F(ProtocolSheet, ARightPasswordChangesTheJobDaemonsAccountAndAWrongOneDoesNot) {
    // Filled by the second function below, which supplies the variables that the process starts
    // with. It is declared out here so that it outlasts both functions.
    std::optional<tarv::test::LoginWorld> world;
    tarv::test::in_own_process(
        [&] {
            tarv::test::register_environment(environment);
            JobDaemonNode job_daemon(nullptr, "test");
            ASSERT_EQ(job_daemon.install(snap_in), 0);
            const std::string service = job_daemon.service_name();
            ASSERT_EQ(platform::find_service(service)->account, platform::kSystemAccount);
            test::RecordedSheet daemon_sheet{host, "Zelto Halden Job Daemon test"};
            // The sheet gets the account page alone, without going through the node. The empty
            // initial account stands for the system account under which the service was just
            // installed.
            ASSERT_EQ(daemon_sheet.add_page(std::make_unique<JobDaemonAccountPage>(host.make_notify_handle(true), "",
                                                                                   job_daemon, snap_in)),
                      Result::ok);
            daemon_sheet.show(0);
            test::RecordedPage& page = daemon_sheet.page(0);
            page.click(AccountPage::kThisAccount);
            page.type(AccountPage::kUser, ".\\remote");
            // Equal in both fields, so that the page gets past its comparison and tries the logon.
            for (const int32_t field : {AccountPage::kPassword, AccountPage::kConfirmation}) page.type(field, "wrong");
            EXPECT_FALSE(daemon_sheet.apply());
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_THAT(host.boxes[0].text, testing::StartsWith("Invalid account or bad password specified: "));
            EXPECT_EQ(host.pending_posts(), 0u);

            for (const int32_t field : {AccountPage::kPassword, AccountPage::kConfirmation}) page.type(field, "secret");
            EXPECT_TRUE(daemon_sheet.apply());
            ASSERT_EQ(host.boxes.size(), 2u) << host.boxes.back().text;
            EXPECT_EQ(host.boxes[1].text,
                      "(Re)install the 'Zelto Halden Job Daemon test' service in order for changes to take effect?");
            // The service is changed only now; until here the record still has the system account.
            EXPECT_EQ(host.deliver_posts(), 1u);
            // The service is started again with its new account, which its shared memory, not installed here, stops.
            ASSERT_EQ(host.boxes.size(), 3u);
            EXPECT_EQ(host.boxes[2].caption, "Failed to start the Service");
            EXPECT_EQ(job_daemon.account, ".\\remote");
            EXPECT_EQ(job_daemon.password, "secret");
            EXPECT_EQ(platform::find_service(service)->account, ".\\remote");
            daemon_sheet.close();
            EXPECT_EQ(platform::delete_service(service), platform::ServiceError::none);
        },
        [&] {
            world.emplace(environment, std::vector{tarv::test::TestAccount()}, kLogonService);
            return world->variables();
        });
}

// The system account goes to the service as an empty account and password; the page then starts from it, so that a
// second Apply finds no change.
TEST_F(ProtocolSheet, TheSystemAccountIsHandedOnEmptyAndIsThenTheOneToCompareWith) {
    tarv::test::register_environment(environment);
    JobDaemonNode job_daemon(nullptr, "test");
    job_daemon.account = "nobody";
    job_daemon.password = "old";
    test::RecordedSheet daemon_sheet{host, "Zelto Halden Job Daemon test"};
    // The page is told its initial account by the second argument and compares with that on Apply.
    ASSERT_EQ(daemon_sheet.add_page(
                  std::make_unique<JobDaemonAccountPage>(host.make_notify_handle(true), "nobody", job_daemon, snap_in)),
              Result::ok);
    daemon_sheet.show(0);
    test::RecordedPage& page = daemon_sheet.page(0);
    EXPECT_TRUE(page.checked(AccountPage::kThisAccount));
    EXPECT_EQ(page.text(AccountPage::kUser), "nobody");
    // A fixed filler of six stars: the node's password "old" has three characters, so the field
    // gives away neither text nor length.
    EXPECT_EQ(page.text(AccountPage::kConfirmation), "******");
    EXPECT_TRUE(page.enabled(AccountPage::kUser));
    EXPECT_FALSE(page.enabled(AccountPage::kPassword));
    EXPECT_TRUE(daemon_sheet.apply()) << "nothing changed";
    EXPECT_TRUE(host.boxes.empty());

    page.click(AccountPage::kSystemAccount);
    EXPECT_FALSE(page.enabled(AccountPage::kUser));
    EXPECT_TRUE(daemon_sheet.apply());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "(Re)install the 'Zelto Halden Job Daemon test' service in order for changes to take effect?");
    EXPECT_EQ(host.boxes[0].caption, "Zelto Halden Service Manager");
    EXPECT_EQ(job_daemon.account, "");
    EXPECT_EQ(job_daemon.password, "");
    // Apply changes the node at once, before the post is delivered, and keeps the old pair beside
    // it so that a refused change can be taken back.
    EXPECT_EQ(job_daemon.previous_account, "nobody");
    EXPECT_EQ(job_daemon.previous_password, "old");
    EXPECT_EQ(host.pending_posts(), 1u);
    EXPECT_EQ(static_cast<AccountPage&>(page.page()).initial_account(), "");
    EXPECT_TRUE(daemon_sheet.apply());
    EXPECT_EQ(host.boxes.size(), 1u) << "no change the second time";
    EXPECT_EQ(host.pending_posts(), 1u);
    daemon_sheet.close();
}

// A change of account for a service that is not installed installs it with the account; once it is installed, the
// service is reconfigured, and a refused change gives the node its previous account back.
TEST_F(ProtocolSheet, AnAccountChangeInstallsOrReconfiguresTheService) {
    tarv::test::register_environment(environment);
    JobDaemonNode job_daemon(nullptr, "test");
    ASSERT_TRUE(job_daemon.executable()) << job_daemon.executable_path();
    job_daemon.account = "nobody";
    // The change is built and applied directly, without page or post. No record exists under this
    // name yet, so the account flag leads to an installation.
    ServicePropertyChange install(job_daemon, change_flag::kAccount, "nobody", "");
    install.apply(snap_in);
    EXPECT_EQ(install.result(), 0);
    std::optional<platform::ServiceRecord> record = platform::find_service(job_daemon.service_name());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->account, "nobody");

    // Set by hand, as the page's Apply would do; a refusal would restore the node from it.
    job_daemon.previous_account = "nobody";
    job_daemon.account = "root";
    ServicePropertyChange change(job_daemon, change_flag::kAccount, "root", "");
    change.apply(snap_in);
    EXPECT_EQ(change.result(), 0);
    record = platform::find_service(job_daemon.service_name());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->account, "root");
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front().text;

    job_daemon.previous_account = "root";
    job_daemon.account = "no such account";
    // The restart is asked for too, to show that a refused change of account ends the work before
    // it.
    ServicePropertyChange refused(job_daemon, change_flag::kAccount | change_flag::kRestart, "no such account", "");
    refused.apply(snap_in);
    EXPECT_EQ(refused.result(), 1);
    // Taken back from previous_account, so the node agrees again with the record, which was never
    // changed.
    EXPECT_EQ(job_daemon.account, "root");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Failed to change properties of the service");
    EXPECT_THAT(host.boxes[0].text, testing::StartsWith("Zelto Halden Job Daemon test: "));
    EXPECT_EQ(host.status_text, host.boxes[0].text);
    EXPECT_EQ(platform::find_service(job_daemon.service_name())->account, "root") << "and no restart";
    EXPECT_EQ(platform::delete_service(job_daemon.service_name()), platform::ServiceError::none);
}

}  // namespace
}  // namespace tarv::console
