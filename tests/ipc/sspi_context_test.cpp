// The token exchange of a logon without a password, both sides in this process, against a KDC of the test's own.
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

#include "ipc/fixture.h"
#include "ipc/sspi_context.h"
#include "support/kerberos_realm.h"
#include "support/mapped_files.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Holds a Kerberos realm of its own with the service `host/a`, whose keys the daemon side reads
// from a keytab, and two users: alice of this realm and bob of a foreign one. No ticket is fetched
// here; each case calls `kinit` itself if it needs one.
class SspiContext : public IpcTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        // Built after the isolation, so that the KDC listens in the network of the case.
        realm.emplace(environment);
        ASSERT_TRUE(realm->running());
        ::setenv("KRB5_KTNAME", ("FILE:" + realm->add_keys({"host/a"}, "daemon.keytab")).c_str(), 1);
        realm->add_user("alice", "wonder");
        realm->add_user(std::string("bob@") + test::KerberosRealm::kForeignRealm, "builder");
    }

    // A null `server` means that some step failed, and the messages tell on which side. A set one
    // does not prove that the client is done, which `client_done` tells.
    struct Outcome {
        std::unique_ptr<sspi_context> server;
        std::string client_message, server_message;
        bool client_done = false;
    };

    /// Trades tokens as client and daemon do, until both are done or one fails.
    Outcome exchange(std::string_view package = "negotiate") {
        Outcome outcome;
        std::optional<SspiFirstToken> first = sspi_client_first_token("host@a", package, outcome.client_message);
        if (!first) return outcome;
        // The daemon is given the package that the client's context really uses, together with the
        // first token.
        SspiStart start = SspiStartAuthentication(first->context->package, first->token, outcome.server_message);
        if (!start.context) return outcome;
        SspiToken to_client = std::move(start.token), to_server;
        bool server_done = start.done;
        // The bound ends an exchange in which neither side finishes. The client moves first in
        // each round, as the daemon has already answered the first token: if that answer completes
        // the daemon's side, round 0 lets the client consume it and the loop ends.
        for (int round = 0; round < 10; ++round) {
            if (!ProcessSecurityContext(*first->context, to_client, to_server, outcome.client_done,
                                        outcome.client_message))
                return outcome;
            if (outcome.client_done && server_done) break;
            if (!ProcessSecurityContext(*start.context, to_server, to_client, server_done, outcome.server_message))
                return outcome;
        }
        // Only the daemon's context is handed out; the client's is destroyed with `first` on
        // return.
        outcome.server = std::move(start.context);
        return outcome;
    }

    std::optional<test::KerberosRealm> realm;
};

TEST_F(SspiContext, ATicketOfTheRealmLogsOnAsItsAccount) {
    ASSERT_TRUE(realm->kinit("alice", "wonder"));
    // The second name is written with a capital, so the case also shows that package names are
    // accepted regardless of case.
    for (std::string_view package : {"negotiate", "Kerberos"}) {
        Outcome outcome = exchange(package);
        ASSERT_TRUE(outcome.server) << outcome.client_message << " / " << outcome.server_message;
        EXPECT_TRUE(outcome.client_done);
        EXPECT_EQ(sspi_local_account(*outcome.server), "alice");
        EXPECT_TRUE(sspi_impersonate(*outcome.server));
        EXPECT_EQ(sspi_client_name(*outcome.server), "alice@TARV.TEST");
    }
}

TEST_F(SspiContext, WithoutATicketTheClientCannotStart) {
    // No ticket is left in the cache, so even the first token cannot be made. The package is left
    // open with `nullopt`.
    realm->kdestroy();
    std::string message;
    EXPECT_FALSE(sspi_client_first_token("host@a", std::nullopt, message));
    EXPECT_THAT(message, StartsWith("client: "));
    EXPECT_THAT(environment.logs(), HasSubstr("client: "));
}

TEST_F(SspiContext, AServiceWithoutKeysIsNotReached) {
    ASSERT_TRUE(realm->kinit("alice", "wonder"));
    std::string message;
    // Only `host/a` was added to the realm. The KDC does not know `host/b`, and the client fails
    // before there is any token for a daemon.
    EXPECT_FALSE(sspi_client_first_token("host@b", "kerberos", message));
    EXPECT_THAT(message, HasSubstr("not found in Kerberos database"));
}

TEST_F(SspiContext, AForeignRealmsUserIsKnownButMapsToNoAccount) {
    ASSERT_TRUE(realm->kinit(std::string("bob@") + test::KerberosRealm::kForeignRealm, "builder"));
    Outcome outcome = exchange();
    ASSERT_TRUE(outcome.server) << outcome.client_message << " / " << outcome.server_message;
    // Authentication succeeds and the name is known, realm included. The mapping to a local
    // account is a separate step, and its empty result is what keeps bob from an account here.
    EXPECT_EQ(sspi_client_name(*outcome.server), "bob@OTHER.TEST");
    EXPECT_EQ(sspi_local_account(*outcome.server), std::nullopt);
}

TEST_F(SspiContext, TheDaemonProposesTheNextPackageWhenItsOwnFails) {
    // Forty equal bytes are a token for no package, so the daemon's attempt fails.
    const SspiToken garbage(40, 0x61);
    std::string message;
    SspiStart start = SspiStartAuthentication("negotiate", garbage, message);
    EXPECT_FALSE(start.context);
    // A failed `negotiate` names `kerberos` as the next package to use. `tried` tells this failure
    // from a request that was never attempted, such as an unknown package or an empty token.
    EXPECT_EQ(start.proposal, "kerberos");
    EXPECT_TRUE(start.tried);
    EXPECT_THAT(message, StartsWith("server: "));

    // The last package has nothing after it; an unknown one is not tried at all.
    start = SspiStartAuthentication("kerberos", garbage, message);
    EXPECT_FALSE(start.context);
    EXPECT_EQ(start.proposal, "");
    EXPECT_TRUE(start.tried);
    start = SspiStartAuthentication("digest", garbage, message);
    EXPECT_EQ(start.proposal, "");
    EXPECT_FALSE(start.tried);
    EXPECT_FALSE(SspiStartAuthentication("kerberos", {}, message).tried);
}

TEST_F(SspiContext, AnAlteredAnswerOfTheDaemonFailsTheClient) {
    ASSERT_TRUE(realm->kinit("alice", "wonder"));
    std::string message;
    std::optional<SspiFirstToken> first = sspi_client_first_token("host@a", "kerberos", message);
    ASSERT_TRUE(first);
    SspiStart start = SspiStartAuthentication("kerberos", first->token, message);
    ASSERT_TRUE(start.context) << message;
    ASSERT_FALSE(start.token.empty());
    // XOR with a value other than zero changes the byte whatever it was, so the token surely
    // differs from the one that the daemon made.
    start.token[start.token.size() - 3] ^= 0x55;
    SspiToken out;
    bool done = false;
    EXPECT_FALSE(ProcessSecurityContext(*first->context, start.token, out, done, message));
    EXPECT_THAT(message, StartsWith("client: "));
    // The failed step must also let go of the client's credentials.
    EXPECT_FALSE(first->context->credentials_held);
}

TEST_F(SspiContext, StatusTextsAndAccessors) {
    EXPECT_EQ(sspi_status_text(0x8009030C), "The logon failed.");
    EXPECT_EQ(sspi_status_text(0x80090316), sspi_status_text(0x80090305));
    EXPECT_EQ(sspi_status_text(0x12345678), "");
    EXPECT_EQ(sspi_package_name(nullptr), nullptr);
    EXPECT_TRUE(sspi_alloc_token(nullptr).empty());
    // The name is given in capitals, and the context reports it in lower case.
    std::unique_ptr<sspi_context> context = sspi_context_create(true, "NEGOTIATE");
    ASSERT_TRUE(context);
    EXPECT_STREQ(sspi_package_name(context.get()), "negotiate");
    EXPECT_EQ(sspi_alloc_token(context.get()).size(), kSspiLargestToken);
    // No exchange has taken place on this context, so there is no client to impersonate, name or
    // map.
    EXPECT_FALSE(sspi_impersonate(*context));
    EXPECT_EQ(sspi_client_name(*context), std::nullopt);
    EXPECT_EQ(sspi_local_account(*context), std::nullopt);
    EXPECT_FALSE(sspi_context_create(false, "digest"));
    // The first call empties the pointer that it is given, and the second reports with false that
    // nothing was left to destroy.
    EXPECT_TRUE(sspi_context_destroy(context));
    EXPECT_FALSE(sspi_context_destroy(context));
}

// Few programs make a logon without a password, and the library brings Kerberos with it: the first exchange loads it.
// The check runs in a process of its own, which has made no exchange before.
TEST(SspiLibrary, IsLoadedAtTheFirstExchangeAndNotBefore) {
    // The threadsafe style starts the test program afresh for the child. A plain fork would
    // inherit a library that earlier cases had already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit status 0 needs both halves: not mapped before the call, mapped after it. Whether the
    // token itself could be made does not matter.
    EXPECT_EXIT(
        {
            const bool before = test::maps_file("libgssapi_krb5");
            std::string message;
            sspi_client_first_token("host@a", "Kerberos", message);
            std::exit(!before && test::maps_file("libgssapi_krb5") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarv
