#include "tax/bridge.h"

#include <cerrno>
#include <cstdio>

#include "env/system/version.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "util/strings.h"

namespace tarv::tax {
namespace {

constexpr int kExitNormally = 0, kExitRefused = 1, kExitGone = -1;
constexpr int kQueueNumber = 1;
constexpr int32_t kSendType = 1;
constexpr int kShortAttempts = 51;
constexpr int32_t kShortWaitMs = 100, kLongWaitMs = 1000;

constexpr int32_t kUnexpected = 0, kNoSubprovider = 3, kCannotLoad = 4, kNotSelected = 5, kOutsideAction = 8,
                  kQueuesFailed = 13, kWrongProvider = 14, kBadAction = 15;

constexpr const char* kProcessModule = "fiscor";
constexpr const char* kQueueModule = "fiscor_tarv";
constexpr const char* kInvalidInit = "FATAL ERROR - FISCOR process passed invalid init. message";
constexpr const char* kFatalForUser = "FATAL ERROR - FISCOR fatal error occurred for user ";

}  // namespace

Bridge::Bridge(LogSetting setting, MakeBackEnds make) : logs_(std::move(setting)) {
    back_ends_ = make(logs_.setting());
}

void Bridge::start_logs() {
    logs_.open();
    entry("FISCOR process started for user ");
}

void Bridge::entry(std::string_view text, std::source_location where) {
    logs_.entry(text, kProcessModule, static_cast<int>(where.line()));
}

void Bridge::queue_entry(std::string_view text, std::source_location where) {
    logs_.entry(text, kQueueModule, static_cast<int>(where.line()));
}

BackEnd* Bridge::back_end(int32_t subprovider) const {
    if (subprovider == kTaxware) return back_ends_.taxware.get();
    if (subprovider == kVertex) return back_ends_.vertex.get();
    return nullptr;
}

bool Bridge::is_ready(int32_t subprovider) const {
    return (subprovider == kTaxware || subprovider == kVertex) && ready_[static_cast<size_t>(subprovider - 1)];
}

InitResult Bridge::initialise(int32_t subprovider) {
    const InitResult result = back_end(subprovider)->initialise();
    ready_[static_cast<size_t>(subprovider - 1)] = result == kReady;
    return result;
}

void Bridge::select(int32_t subprovider) {
    parent_ = platform::parent_process_id();
    if (!platform::process_exists(parent_)) parent_ = -1;
    if (platform::catch_stop_signals()) static_cast<void>(platform::catch_abort_signal());
    if (subprovider == kTaxware || subprovider == kVertex) {
        selected_ = subprovider;
        provider_selected_ = true;
    }
}

bool Bridge::send(std::string_view text) {
    logs_.message_line('S', text);
    return MSltSend(output_key_, kSendType, text);
}

Bridge::Step Bridge::watch() {
    const char* reason = nullptr;
    if (platform::parent_process_id() != parent_) {
        reason = "Parent";
    } else if (!output_watch_->queue_is_there()) {
        logs_.message_line('I', formatted("\nq_in: %s\nq_out: %s\nmsq_in: %d\nmsq_out: %d", input_name_.c_str(),
                                          output_name_.c_str(), input_key_, -1));
        reason = "Message queue";
    }
    if (!reason) return Step::kGoOn;
    queue_entry(
        formatted("%s gone. Closing queues %s and %s and exiting.", reason, input_name_.c_str(), output_name_.c_str()));
    close_queues();
    return Step::kGone;
}

Bridge::Step Bridge::receive(Received& received) {
    received = {};
    for (int attempt = 1;; ++attempt) {
        std::string text;
        const int32_t type =
            MSltRecv(input_key_, kAnyMessageType, attempt <= kShortAttempts ? kShortWaitMs : kLongWaitMs, text);
        const int error = errno;
        if (platform::stop_requested()) {
            queue_entry("Signal caught. Closing queues and exiting.");
            close_queues();
            return Step::kEnd;
        }
        if (type == -1 && error != EINTR) return Step::kEnd;
        if (type != -1) {
            logs_.message_line('R', text);
            received.oversized = text.size() > kMaxMessageText;
            if (received.oversized) text.resize(kMaxMessageText);
            received.header = read_header(text);
            // Whoever may write to the queue may write anything: what has no message's form is never taken for a
            // request, whatever number it begins with, and is refused as a message of an unexpected type.
            if (!has_message_form(text)) {
                received.malformed = true;
                received.header.type = 0;
                refuse_malformed(text.size());
            }
            received.text = std::move(text);
        }
        if (watch() == Step::kGone) return Step::kGone;
        if (type != -1) {
            last_header_ = received.header;
            return Step::kGoOn;
        }
    }
}

void Bridge::refuse_malformed(size_t length) {
    const std::chrono::nanoseconds now = platform::monotonic_time();
    if (refusals_told_ == 0 || now - refusals_since_ >= kRefusalPeriod) {
        if (refusals_left_out_ > 0) {
            entry(formatted("FISCOR process refused %zu more malformed messages ", refusals_left_out_));
            refusals_left_out_ = 0;
        }
        refusals_since_ = now;
        refusals_told_ = 0;
    }
    if (refusals_told_ >= kRefusalsTold) {
        ++refusals_left_out_;
        return;
    }
    ++refusals_told_;
    entry(formatted("FISCOR process refused a malformed message of %zu bytes ", length));
}

Bridge::Step Bridge::handle(const Received& received) {
    const MessageHeader& header = received.header;
    switch (header.type) {
        case kInitRequest: return handle_init(header);
        case kEndRequest:
        case kEndRequestToo: return Step::kEnd;
        case kTerminateRequest: entry("FISCOR process received terminate message "); return Step::kEnd;
        case kActionRequest: return handle_action(header);
        case kActionData: return outcome_of_send(send_status(header.provider, header.subprovider, kOutsideAction));
        default: return outcome_of_send(send_status(header.provider, header.subprovider, kUnexpected));
    }
}

Bridge::Step Bridge::handle_init(const MessageHeader& header) {
    if (header.provider != kTaxProvider) {
        send_status(header.provider, header.subprovider, kWrongProvider);
        entry(kInvalidInit);
        return Step::kEnd;
    }
    select(header.subprovider);
    if (!provider_selected_) {
        send_status(kTaxProvider, header.subprovider, kUnexpected);
        send_status(kTaxProvider, header.subprovider, kNoSubprovider);
        entry(kInvalidInit);
        return Step::kEnd;
    }
    const InitResult result = initialise(selected_);
    if (result == kReady) return outcome_of_send(send(acknowledgement_message(kTaxProvider, header.subprovider)));
    send_status(kTaxProvider, header.subprovider, result);
    entry(kInvalidInit);
    return Step::kEnd;
}

Bridge::Step Bridge::handle_action(const MessageHeader& header) {
    if (header.provider != kTaxProvider) {
        entry("FISCOR process received bad action message ");
        return outcome_of_send(send_status(header.provider, header.subprovider, kUnexpected));
    }
    if (!provider_selected_) return outcome_of_send(send_status(kTaxProvider, kTaxware, kNotSelected));
    const int32_t subprovider = header.subprovider;
    // An unknown subprovider ends the bridge without a word to the parent.
    if (subprovider != kTaxware && subprovider != kVertex) return Step::kEnd;
    if (header.action != kTaxCalculation && header.action != kAddressLookup)
        return outcome_of_send(send_status(kTaxProvider, kTaxware, kBadAction));
    if (!send(acknowledgement_message(kTaxProvider, subprovider))) return Step::kEnd;
    return handle_action_data(subprovider, header);
}

Bridge::Step Bridge::handle_action_data(int32_t subprovider, const MessageHeader& request) {
    if (request.count <= 0) return outcome_of_send(send_status(kTaxProvider, subprovider, kBadAction));
    Received data;
    if (const Step received = receive(data); received != Step::kGoOn) return received;
    const MessageHeader& header = data.header;
    if (header.provider == 0 && header.subprovider == 0 && !data.malformed) return Step::kEnd;
    if (header.provider != kTaxProvider || header.subprovider != subprovider || header.type != kActionData)
        return outcome_of_send(send_status(kTaxProvider, subprovider, kBadAction));
    if (data.oversized || (header.action != kTaxCalculation && header.action != kAddressLookup))
        return outcome_of_send(send_status(kTaxProvider, subprovider, kBadAction));
    // A back end that was never initialised has nothing to call.
    if (!is_ready(subprovider)) return outcome_of_send(send_status(kTaxProvider, subprovider, kNotSelected));
    const Send to_caller = [this](std::string_view text) { return send(text); };
    BackEnd& product = *back_end(subprovider);
    const int sent = header.action == kTaxCalculation ? product.tax_calculation(data.text, to_caller)
                                                      : product.address_lookup(data.text, to_caller);
    return sent == 0 ? Step::kGoOn : Step::kEnd;
}

void Bridge::close_queues() {
    if (input_key_ != -1) MSltClose(input_key_);
    if (output_key_ != -1) MSltClose(output_key_);
    input_key_ = output_key_ = -1;
    output_watch_.reset();
}

int Bridge::exit_path() {
    if (provider_selected_) back_end(selected_)->close();
    const int32_t other = selected_ == kTaxware ? kVertex : kTaxware;
    if (is_ready(other)) back_end(other)->close();
    ready_ = {};
    entry("FISCOR process exited by user ");
    close_queues();
    logs_.close();
    return kExitNormally;
}

int Bridge::serve(std::span<const std::string> words) {
    start_logs();
    if (words.empty() || (words.size() == 1 && !words[0].starts_with('-'))) {
        std::printf("Illegal number of arguments passed to tax fiscor\n");
        std::fflush(stdout);
        entry(kInvalidInit);
        return kExitRefused;
    }
    input_name_ = words[0];
    output_name_ = words.size() > 1 ? words[1] : "";
    logs_.message_line('I', formatted("\npid: %d\nppid: %d\nin: %s\nout: %s", platform::process_id(),
                                      platform::parent_process_id(), input_name_.c_str(), output_name_.c_str()));

    const auto open = [](const std::string& name, bool create) {
        const int32_t key = MSltOpen(kQueueNumber, name, create);
        if (key < 0) std::fprintf(stderr, "MSltOpen() failed, errno: %d\n", errno);
        return key < 0 ? -1 : key;
    };
    input_key_ = open(input_name_, true);
    output_key_ = open(output_name_, false);
    const int32_t provider = words.size() > 2 ? leading_integer(words[2]) : 0;
    const int32_t subprovider = words.size() > 3 ? leading_integer(words[3]) : 0;
    if (input_key_ == -1 || output_key_ == -1) {
        send_status(provider, subprovider, kQueuesFailed);
        entry("FATAL ERROR - FISCOR process failed to open queues.");
        return kExitRefused;
    }
    output_watch_.emplace(output_key_);
    if (words.size() < 4) {
        send_status(0, 0, kWrongProvider);
        entry(kFatalForUser);
        return kExitRefused;
    }
    if (provider != kTaxProvider) {
        send_status(provider, subprovider, kWrongProvider);
        entry(kInvalidInit);
        return kExitRefused;
    }
    select(subprovider);
    if (!provider_selected_) {
        send_status(last_header_.provider, last_header_.subprovider, kUnexpected);
        entry(kFatalForUser);
        return exit_path();
    }
    if (const InitResult result = initialise(selected_); result != kReady) {
        send_status(kTaxProvider, subprovider, result == kCannotOpen ? kCannotLoad : kNoSubprovider);
        entry(kFatalForUser);
        return exit_path();
    }
    // The loop runs even when the acknowledgement could not be sent: the watch then finds the parent or its queue
    // gone, or the next request comes.
    static_cast<void>(send(acknowledgement_message(kTaxProvider, subprovider)));
    {
        for (Step step = Step::kGoOn; step == Step::kGoOn;) {
            Received received;
            step = receive(received);
            if (step == Step::kGone) return kExitGone;
            if (step == Step::kEnd) {
                entry("FATAL ERROR - FISCOR queue closed, send failed ");
                entry(kFatalForUser);
                break;
            }
            step = handle(received);
            if (step == Step::kGone) return kExitGone;
        }
    }
    return exit_path();
}

int Bridge::diagnose(int32_t subprovider) {
    logs_.setting().diagnostic = true;
    start_logs();
    select(subprovider);
    if (!provider_selected_) {
        std::printf("init_fiscors() failed: %s\n", "Wrong provider specified");
        return kExitRefused;
    }
    const InitResult result = initialise(selected_);
    if (result == kReady) return exit_path();
    std::printf("init_fiscors() failed: %s\n", result == kCannotOpen ? "FISCOR failed to open" : "Env Vars not set");
    return kExitRefused;
}

namespace {

void print_usage(std::string_view program) {
    const std::string name(program.substr(program.find_last_of("/\\") + 1));
    std::printf("\nUsage: %s [-u]|[-v]|[-dq]|[-dt]|[inq outq ptype stype]\n\n", name.c_str());
    for (const char* line :
         {"     -d: Run in diagnostic mode\n", "\tv: Vertex\n", "        t: Taxware\n",
          "     -u: Print usage information\n", "     -v: Print release information\n",
          "    inq: Path of input message queue file\n", "   outq: Path of output message queue file\n",
          "  ptype: Provider type (1-Tax)\n", "  stype: SubProvider type (1-Taxware; 2-Vertex)\n"})
        std::fputs(line, stdout);
}

}  // namespace

int fiscor_main(std::string_view program, std::span<const std::string> words, Bridge::MakeBackEnds make) {
    if (words.size() == 1 && words[0].starts_with('-')) {
        const std::string option = to_lower(words[0].substr(1));
        if (option == "v") {
            print_version();
            return kExitNormally;
        }
        if (option == "dt" || option == "dv") {
            Bridge bridge(LogSetting::from_environment(), make);
            return bridge.diagnose(option == "dt" ? kTaxware : kVertex);
        }
        // -u, and any other option, "--help" too.
        print_usage(program);
        return kExitRefused;
    }
    Bridge bridge(LogSetting::from_environment(), make);
    return bridge.serve(words);
}

}  // namespace tarv::tax
