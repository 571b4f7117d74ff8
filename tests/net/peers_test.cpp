// The peers that the network tests start, each in a network of the test's own, judged by curl.
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/network.h"
#include "support/programs.h"

namespace tarv::test {
namespace {

// Runs curl with the common options put before the caller's. Progress output is off but errors
// still show, and the limit of 20 seconds makes a peer that hangs fail its test instead of
// blocking the run.
ProgramResult curl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-s", "-S", "--max-time", "20"});
    return run_program({.program = "curl", .arguments = std::move(arguments)});
}

TEST(Peers, HttpAndHttpsAnswerInANetworkOfTheirOwn) {
    ASSERT_TRUE(isolate_network());
    TemporaryDirectory folder;
    folder.write("root/hello", "hello\n");
    Certificates certificates = make_certificates(folder.root());
    Peer plain(system_python(), {peer_script("http_peer.py"), folder.path("root"), folder.path("log")});
    // The same script serves HTTPS once it is given a certificate and its key. Both peers share
    // one root and one log.
    Peer secure(system_python(), {peer_script("http_peer.py"), folder.path("root"), folder.path("log"),
                                  certificates.certificate, certificates.key});
    ASSERT_NE(plain.port(), 0);
    ASSERT_NE(secure.port(), 0);
    EXPECT_EQ(curl({"http://" + plain.address() + "/files/hello"}).output, "hello\n");
    // curl checks the certificate against the authority made for this test, so the expected output
    // also proves that the chain and the address in the certificate fit.
    EXPECT_EQ(curl({"--cacert", certificates.authority, "https://" + secure.address() + "/files/hello"}).output,
              "hello\n");
    EXPECT_EQ(curl({"http://" + plain.address() + "/bytes/70000"}).output.size(), 70000u);
    // Only loopback is there: another address cannot be reached.
    EXPECT_NE(curl({"--connect-timeout", "2", "http://192.0.2.1/"}).status, 0);
    EXPECT_NE(folder.read("log").find("GET /files/hello HTTP/1.1"), std::string::npos);
}

TEST(Peers, FtpLogsEveryCommandLine) {
    ASSERT_TRUE(isolate_network());
    TemporaryDirectory folder;
    folder.write("home/a.txt", "abc");
    Peer ftp(system_python(),
             {peer_script("ftp_peer.py"), folder.path("home"), "tarv", "secret", folder.path("commands")});
    ASSERT_NE(ftp.port(), 0);
    EXPECT_EQ(curl({"ftp://tarv:secret@" + ftp.address() + "/a.txt"}).output, "abc");
    // The server is stopped before its log is read, so that the command is looked for in a
    // finished log.
    ftp.stop();
    EXPECT_NE(folder.read("commands").find("RETR a.txt\n"), std::string::npos);
}

}  // namespace
}  // namespace tarv::test
