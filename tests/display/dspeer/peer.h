// The display server's side of one runtime: it starts the runtime, plays the client's part of the link, logs every
// request and answers as told, and waits for what the script expects.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display/dspeer/codec.h"
#include "platform/descriptor.h"
#include "platform/process.h"

namespace dspeer {

/// How a request is answered: a reply, a request error, or nothing.
struct Rule {
    enum class Kind { kReply, kError, kSilent } kind = Kind::kReply;
    std::vector<Attribute> attributes;  // replace or extend those asked for
};

/// What a request must look like. Attributes in `absent` must not be there; with `exact` the listed attributes are
/// all that it has, in order.
struct Pattern {
    int type = 0;
    std::optional<uint32_t> process;
    std::optional<uint32_t> object;
    std::vector<Attribute> attributes;
    std::vector<int> absent;
    bool exact = false;
};

class Peer {
public:
    Peer();

    /// The pipe form: the runtime is started with the connection arguments in front of `arguments`.
    void start(const std::vector<std::string>& arguments);
    /// The manual form of `kind` ("ka" or "kx") over two FIFOs in $QRV/tmp.
    void start_manual(const std::string& kind, const std::vector<std::string>& arguments);

    void set_variable(std::string assignment) { variables_.push_back(std::move(assignment)); }
    void set_timeout(std::chrono::seconds timeout) { timeout_ = timeout; }
    void set_mode(TextMode mode) { mode_ = mode; }
    TextMode mode() const { return mode_; }
    void answer_synchronisation(bool on) { answer_sync_ = on; }

    /// Waits for the runtime's acknowledgement; "O.K." unless `refusal` names the text of a refusal.
    void acknowledgement(const std::optional<std::string>& refusal, const std::string& answer);
    /// Waits for InitServer, checks its session description, and answers it by the rule.
    void init_server(const Rule& rule);
    /// Items of the last session description that must have these values.
    void check_session(const std::vector<std::pair<std::string, std::string>>& items);

    void set_rule(int type, Rule rule, bool once);

    /// Waits for a request that matches; with `next` the first one not yet taken must.
    void expect(const Pattern& pattern, bool next);
    /// Waits for a synchronisation not yet taken.
    void expect_synchronisation();
    /// No request of the type has come among those not yet taken.
    void expect_none(int type);
    void expect_exit(int code);
    void expect_log(const std::string& text, bool present);

    void send(const std::string& bytes, const std::string& what);
    /// Closes the client's end.
    void disconnect();

    /// Ends the runtime, if it still runs, and says whether it did.
    bool finish();

    [[noreturn]] void fail(const std::string& why);
    void note(const std::string& line);
    void set_line(int line) { line_ = line; }

private:
    void wait_for(const std::function<bool()>& done, const std::string& what);
    /// Reads and handles what has come, waiting at most `limit`. False when there is nothing more to come.
    bool pump(std::chrono::milliseconds limit);
    void handle_input();
    void handle_request(Message request);
    /// The rule that answers a request of the type: a rule for the next one only is moved into `once`.
    const Rule* rule_for(int type, std::optional<Rule>& once);
    void answer(const Message& request, const Rule& rule);
    /// Sends the answer that the rule gives; the line that tells of it, and `fault` when it could not be sent.
    std::string reply_to(const Message& request, const Rule& rule, std::string& fault);
    /// 0, or why the bytes could not be sent.
    int transmit(const std::string& bytes);
    static std::string transmit_fault(int error, const std::string& what);
    bool child_running();
    std::string runtime_log() const;
    std::vector<std::string> runtime_arguments(const std::vector<std::string>& arguments);
    void start_child(const std::vector<std::string>& arguments, const std::string& name);

    std::vector<std::string> variables_;
    std::chrono::seconds timeout_{60};
    TextMode mode_ = TextMode::kPlain;
    bool answer_sync_ = true;
    int line_ = 0;
    int starts_ = 0;
    std::string log_path_;

    std::optional<tarv::platform::ChildProcess> child_;
    std::optional<tarv::platform::ExitStatus> exit_;
    tarv::platform::Descriptor input_;
    tarv::platform::Descriptor output_;  // empty when the input's socket serves both ways
    bool ended_ = false;                 // no more input
    bool framed_ = false;                // past the acknowledgements
    std::string buffer_;
    std::deque<std::string> acknowledgements_;
    std::deque<Message> requests_;
    int synchronisations_ = 0;  // not yet taken
    std::vector<std::pair<std::string, std::string>> session_;

    std::map<int, Rule> rules_;
    std::map<int, std::deque<Rule>> once_;
};

}  // namespace dspeer
