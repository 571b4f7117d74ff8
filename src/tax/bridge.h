#pragma once

// The bridge process: it serves the requests of a 4GL program over two queues, an input queue of its own and the
// output queue that the program made, and hands each to the back end of the product that the request names.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>

#include "ipc/mailslot.h"
#include "tax/back_end.h"
#include "tax/logs.h"
#include "tax/message.h"

namespace tarv::tax {

/// The back ends of subproviders 1 and 2.
struct BackEnds {
    std::unique_ptr<BackEnd> taxware, vertex;
};

class Bridge {
public:
    /// The back ends are made over the bridge's own log setting.
    using MakeBackEnds = BackEnds (*)(const LogSetting& setting);

    Bridge(LogSetting setting, MakeBackEnds make);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    /// Serves the queues that the words name (inq outq ptype stype), and returns the exit status: 0 after a normal
    /// end, 1 for a refused start, -1 when the parent or the output queue has gone.
    int serve(std::span<const std::string> words);
    /// Initialises and closes the back end of a subprovider, its log on standard error too; 0 when that worked.
    int diagnose(int32_t subprovider);

private:
    enum class Step { kGoOn, kEnd, kGone };

    struct Received {
        MessageHeader header;
        std::string text;
        bool oversized = false;
        bool malformed = false;
    };

    void start_logs();
    void entry(std::string_view text, std::source_location where = std::source_location::current());
    /// An entry of the queue side: the watch and the signals.
    void queue_entry(std::string_view text, std::source_location where = std::source_location::current());
    void select(int32_t subprovider);
    BackEnd* back_end(int32_t subprovider) const;
    bool is_ready(int32_t subprovider) const;
    InitResult initialise(int32_t subprovider);

    bool send(std::string_view text);
    bool send_status(int32_t provider, int32_t subprovider, double code) {
        return send(status_message(provider, subprovider, code));
    }
    Step receive(Received& received);
    Step watch();
    /// Logs a malformed message, at most kRefusalsTold times in each period; those left out are counted at the first
    /// refusal of a later period.
    void refuse_malformed(size_t length);
    Step handle(const Received& received);
    Step handle_init(const MessageHeader& header);
    Step handle_action(const MessageHeader& header);
    Step handle_action_data(int32_t subprovider, const MessageHeader& request);
    Step outcome_of_send(bool sent) const { return sent ? Step::kGoOn : Step::kEnd; }

    int exit_path();
    void close_queues();

    BridgeLogs logs_;
    BackEnds back_ends_;
    std::array<bool, 2> ready_{};
    std::string input_name_, output_name_;
    int32_t input_key_ = -1, output_key_ = -1;
    std::optional<MailslotWatch> output_watch_;
    int32_t selected_ = 0;
    bool provider_selected_ = false;
    int32_t parent_ = -1;
    MessageHeader last_header_;

    static constexpr size_t kRefusalsTold = 5;
    static constexpr std::chrono::seconds kRefusalPeriod{60};
    std::chrono::nanoseconds refusals_since_{};
    size_t refusals_told_ = 0, refusals_left_out_ = 0;
};

/// Runs the program with the words after its name.
int fiscor_main(std::string_view program, std::span<const std::string> words, Bridge::MakeBackEnds make);

}  // namespace tarv::tax
