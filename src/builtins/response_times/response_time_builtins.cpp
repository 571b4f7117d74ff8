/*
 * Checks and converts the arguments of the art built-ins and hands them to the ARM agent as fixed
 * binary buffers. art.init stores the enabled levels and a description; defining a class tests its
 * level against the first, and each metric buffer carries the second. Definitions and values are
 * laid out by the same MetricBuffer template, slot for slot, so both readers must number the
 * metrics alike. Errors travel as negative codes through refuse, and the agent is called only when
 * a reader has returned 0.
 */
#include "builtins/response_times/response_time_builtins.h"

#include <algorithm>
#include <array>

#include "builtins/response_times/arm_agent.h"
#include "util/bytes.h"
#include "vm/builtin.h"
#include "vm/diagnostics.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kDisabled = -1000;
constexpr int32_t kOutOfRange = -1001;
constexpr int32_t kTooManyMetrics = -1002;
constexpr int32_t kIncompleteMetric = -1003;

constexpr uint32_t kAllLevels = 3;
constexpr uint32_t kWorstStatus = 2;
constexpr size_t kMaxDescription = 31;

/// The kinds of metric as programs number them, and below that the agent's number for each.
enum MetricType : int32_t { kSkip, kCounter, kGauge, kNumericId, kShortText };
// Indexed by MetricType, so a type must be checked for its range first. A gauge, 2, becomes 4.
constexpr int32_t kArmTypes[] = {0, 1, 4, 7, 9};
constexpr int32_t kArmLongText = 10;

/// A program's own metrics are followed by two of the runtime.
constexpr int kProgramMetrics = 5;
// The slots are numbered from 0, so the program's metrics take 0 to 4 and these two come right
// behind them.
constexpr int kCompanyMetric = 5;
constexpr int kDescriptionMetric = 6;

/// What art.init was given.
struct Application {
    uint32_t enabled_levels = 0;
    std::string description;
};

Application& application() {
    static Application instance;
    return instance;
}

/// The user data of an ARM call: its format, a bit for each metric that it has, and then a slot for each.
template <int32_t format, size_t size, size_t slot_size>
class MetricBuffer {
public:
    // The rest of the buffer starts as zeros, so a metric that is never put has neither its bit
    // nor a value.
    MetricBuffer() { store_native(bytes_.data(), format); }

    void put_number(int metric, int32_t number) { store_native(slot(metric), number); }
    // The length is not checked here. Callers cut or pad the text so that it stays within its
    // slot, or within the buffer for the last metric.
    void put_text(int metric, std::string_view text, size_t offset = 0) {
        std::ranges::copy(text, slot(metric) + offset);
    }

    std::span<char> bytes() { return bytes_; }

private:
    static constexpr size_t kPresenceByte = 5;
    static constexpr size_t kFirstSlot = 8;

    // Asking for a slot also marks its metric as present, so it must be called only to fill it.
    // The highest bit is metric 0: three program metrics and the two of the runtime give 0xE6.
    char* slot(int metric) {
        bytes_[kPresenceByte] = static_cast<char>(bytes_[kPresenceByte] | 0x80 >> metric);
        return &bytes_[kFirstSlot + metric * slot_size];
    }

    // Definitions need 8 + 7 * 48 = 344 bytes. In Metrics the slots are 8 wide, and the 32
    // characters of the description start at 8 + 6 * 8 = 56 and end at 88, which only works
    // because it is the last metric.
    alignas(double) std::array<char, size> bytes_{};
};

using Definitions = MetricBuffer<101, 344, 48>;
using Metrics = MetricBuffer<1, 256, 8>;

// Returns the code it was given, so that a check can refuse and return in one statement. The text
// is only put together when there is a trace.
[[gnu::format(printf, 2, 3)]] int32_t refuse(int32_t code, const char* format, ...) {
    if (!art_is_traced()) return code;
    va_list arguments;
    va_start(arguments, format);
    // The finished text goes through %s, since it may contain a transaction name whose percent
    // signs must not be read as a format.
    trace_print("%s", vformatted(format, arguments).c_str());
    va_end(arguments);
    return code;
}

void define_metric(Definitions& definitions, int metric, int32_t arm_type, std::string_view name) {
    // With the 4 bytes of the type in front, 43 characters fill 47 of the slot's 48 bytes, and the
    // last one stays zero.
    constexpr size_t kMaxName = 43;
    definitions.put_number(metric, arm_type);
    definitions.put_text(metric, name.substr(0, kMaxName), sizeof arm_type);
}

/// From the pairs of type and name that begin at this argument. Returns 0 or the error.
int32_t read_definitions(BuiltinCall& call, int index, Definitions& definitions) {
    constexpr const char* kCaller = "art_define_transaction_class";
    // Metric 0 is read from arguments 3 and 4, metric 1 from 5 and 6. A sixth pair finds metric at
    // 5 and is refused before anything is stored for it.
    for (int metric = 0; call.has_arg(index); ++metric, index += 2) {
        const int32_t type = call.long_arg(index);
        if (metric == kProgramMetrics) {
            return refuse(kTooManyMetrics, "ART Error: %s() maximumof %d metrics exceeded\n", kCaller, kProgramMetrics);
        }
        if (type == kSkip) {
            return refuse(kOutOfRange, "ART Error: %s() ART.SKIP is no definition type for metric %d.\n", kCaller,
                          metric + 1);
        }
        if (!call.has_arg(index + 1)) {
            return refuse(kIncompleteMetric, "ART Error: %s() no name supplied for metric %d.\n", kCaller, metric + 1);
        }
        // Must come before the lookup in kArmTypes, which has an entry only for 0 to 4.
        if (type < kSkip || type > kShortText) {
            return refuse(kOutOfRange, "ART Error: %s() metric type %d out of range\n", kCaller, type);
        }
        define_metric(definitions, metric, kArmTypes[type], call.stripped_arg(index + 1));
    }
    // Defined for each class, because read_metrics fills these two slots in each call.
    define_metric(definitions, kCompanyMetric, kArmTypes[kShortText], "Company number");
    define_metric(definitions, kDescriptionMetric, kArmLongText, "QRV description");
    return 0;
}

/// From the pairs of type and value that begin at this argument. Returns 0 or the error.
int32_t read_metrics(BuiltinCall& call, int index, Metrics& metrics) {
    constexpr size_t kShortWidth = 8, kLongWidth = 32;
    // Several built-ins share this reader, so the name in the messages comes from the entry that
    // was called.
    const char* const caller = call.entry().name;
    for (int metric = 0; call.has_arg(index); ++index) {
        const int32_t type = call.long_arg(index);
        // A skip has no value behind it and takes no slot. The arguments 1, 10, 0, 2, 20 give a
        // counter of 10 as metric 0 and a gauge of 20 as metric 1. Since this precedes the limit,
        // skips after the fifth metric are accepted.
        if (type == kSkip) continue;
        if (metric == kProgramMetrics) {
            return refuse(kTooManyMetrics, "ART Error: %s() maximum of %d metrics exceeded\n", caller, kProgramMetrics);
        }
        // Steps from the type to its value; the loop's own increment then moves on to the next
        // type.
        if (!call.has_arg(++index)) {
            return refuse(kIncompleteMetric, "ART Error: %s() no value supplied for metric %d\n", caller, metric + 1);
        }
        if (type < kSkip || type > kShortText) {
            return refuse(kOutOfRange, "ART Error: %s() metric type %d out of range\n", caller, type);
        }
        type == kShortText ? metrics.put_text(metric, padded(call.string_arg(index), kShortWidth))
                           : metrics.put_number(metric, call.long_arg(index));
        ++metric;
    }
    // Three digits at least, so company 7 is sent as 007, padded to the slot's 8 characters.
    metrics.put_text(kCompanyMetric, padded(formatted("%.3d", call.process().company), kShortWidth));
    metrics.put_text(kDescriptionMetric, padded(application().description, kLongWidth));
    return 0;
}

BuiltinResult initialise(BuiltinCall& call) {
    if (!settings().art_enable) return call.return_long(0);
    arm_bind();
    const int32_t levels = call.long_arg(2);
    application().enabled_levels = levels;
    // The comparison is unsigned, so a negative argument is refused too: -1 becomes 4294967295.
    if (application().enabled_levels > kAllLevels) {
        return call.return_long(refuse(kOutOfRange, "ART Error: art.init()enabled.levels out of range (%d)\n", levels));
    }
    // Kept for later, as read_metrics sends it with each set of metrics. At 31 characters it fits
    // the 32 of that field.
    application().description = call.stripped_arg(1).substr(0, kMaxDescription);
    return call.return_bool(arm_init(call.stripped_arg(0), settings().art_user) >= 0);
}

int32_t define_class(BuiltinCall& call) {
    const std::string name = call.stripped_arg(0);
    const auto level = static_cast<uint32_t>(call.long_arg(2));
    if (level > kAllLevels) {
        return refuse(kOutOfRange, "ART Error: art_define_transaction_class()enabled.levels out of range (%d)\n",
                      level);
    }
    // Levels are bits, and one in common is enough. With 2 enabled, level 1 is ignored while 2 and
    // 3 are measured; level 0 never is.
    if (!(level & application().enabled_levels)) {
        return refuse(kDisabled,
                      "ART Warning: art_define_transaction_class() transaction '%s' ignored (Trans.level not active)\n",
                      name.c_str());
    }
    Definitions definitions;
    const int32_t error = read_definitions(call, 3, definitions);
    return error ? error : arm_getid(name, call.stripped_arg(1), definitions.bytes());
}

// The first argument goes to the agent call as it is: a class id for arm_start, a handle for
// arm_update. The metrics follow from argument 1.
template <int32_t (*arm_call)(int32_t, std::span<char>)>
int32_t report_metrics(BuiltinCall& call) {
    Metrics metrics;
    const int32_t error = read_metrics(call, 1, metrics);
    return error ? error : arm_call(call.long_arg(0), metrics.bytes());
}

int32_t end_transaction(BuiltinCall& call) {
    const int32_t status = call.long_arg(1);
    // As an unsigned number a negative status is also above 2, so one comparison covers both ends.
    if (static_cast<uint32_t>(status) > kWorstStatus) {
        return refuse(kOutOfRange, "ART Error: art.end.transaction()trans.status out of range (%d)\n", status);
    }
    Metrics metrics;
    const int32_t error = read_metrics(call, 2, metrics);
    return error ? error : arm_stop(call.long_arg(0), status, metrics.bytes());
}

// The setting is read at each call, so the built-ins stop reaching the agent as soon as arm_end
// has cleared it. art.init is not wrapped, because it answers 0 and not an error code when
// measurement is off.
template <int32_t (*work)(BuiltinCall&)>
BuiltinResult if_enabled(BuiltinCall& call) {
    return call.return_long(settings().art_enable ? work(call) : kDisabled);
}

constexpr builtin_entry kResponseTimeBuiltins[] = {
    {"art.init", initialise, "[long] (const string application(), const string description(), long levels)",
     "art.init(application, description, levels) registers the application for response-time measurement; 1, or 0 when "
     "it is off or refused."},
    {"art.define.transaction.class", if_enabled<define_class>,
     "long (const string name(), const string detail(), long level, ...)",
     "Defines a kind of transaction to measure, with up to 5 metrics; its id, or an error code."},
    {"art.begin.transaction", if_enabled<report_metrics<arm_start>>, "long (long transaction.class, ...)",
     "Starts measuring a transaction of the class, with metric values; its handle, or an error code."},
    {"art.update.transaction", if_enabled<report_metrics<arm_update>>, "[long] (long handle, ...)",
     "Reports metric values of the running transaction; the result, or an error code."},
    {"art.end.transaction", if_enabled<end_transaction>, "[long] (long handle, long outcome, ...)",
     "art.end.transaction(handle, status, ...) ends the measured transaction as good (0), aborted (1) or failed (2); "
     "the result, or an error code."},
};

}  // namespace

BuiltinFamily response_time_builtins() {
    return {"response times", kResponseTimeBuiltins};
}

}  // namespace tarv::builtins
