#pragma once

// The bridge as a 4GL program meets it: the test makes the output queue, starts fiscor, and talks to it over the
// queues.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/environment.h"

namespace tarv::test {

/// A message of `fields`, each ended by '~'.
std::string message_of(const std::vector<std::string>& fields);

/// A data message with `fields` set by number (from 6), up to `last`.
std::string data_message(int action, int subprovider, int last, const std::vector<std::pair<int, std::string>>& fields);

/// Messages in, and the replies that they must get.
struct ProtocolCase {
    std::string what;
    std::vector<std::string> in, out;
};

/// What the protocol answers whichever product serves: for a bridge that runs with `subprovider`, whose tax requests
/// `no_number` and `too_long` carry an amount that is no number and one too long to print.
std::vector<ProtocolCase> protocol_cases(int subprovider, const std::string& no_number, const std::string& too_long);

class BridgeTest : public testing::Test {
protected:
    BridgeTest();
    ~BridgeTest() override;

    /// The Taxware set-up of the product's profile files and tables.
    void install_taxware() const;

    /// Starts the bridge with the words; the queue names come first unless `with_queues` is false, and the input
    /// queue's name then changes when another process holds its key.
    void start(std::vector<std::string> words, bool with_queues = true);
    /// Makes the output queue, under another name when another process holds the key of `output_name`.
    bool open_output_queue();
    /// The next message to the 4GL side, or nothing after the seconds.
    std::optional<std::string> reply(int seconds = 10);
    /// The replies that come: the first `expected` of them (one at least) each within ten seconds, however long the
    /// bridge takes between them, then more until none comes for 0.8 seconds.
    std::vector<std::string> replies(size_t expected = 0);
    bool send(const std::string& text);
    /// Sends each case's messages and expects its replies, with the bridge still running after each.
    void expect_answers(const std::vector<ProtocolCase>& cases);
    /// The exit code, or nothing while it runs after the seconds.
    std::optional<int> exit_code(int seconds = 10);
    bool runs() { return bridge_ && !bridge_->wait_for(std::chrono::milliseconds(0)); }

    /// A name below tmp/ whose queue key no process holds now, `stem` itself when it is free. Keys are machine-wide
    /// and few, so a test running beside this one may hold the first name's.
    std::string free_queue_name(std::string_view stem) const;

    Environment environment;
    std::string input_name, output_name;
    int32_t output_key = -1;
    int32_t input_key = -1;  // the bridge's box, once opened
    std::string program;     // the bridge to start
    std::vector<std::string> variables;
    std::optional<platform::ChildProcess> bridge_;
    std::string errors_path;
};

}  // namespace tarv::test
