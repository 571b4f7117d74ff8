/*
 * Runs the fiscor bridge as a child process and talks to it through two message queues, with small
 * tax tables as its data. `start` opens the output queue before it launches the child; `send`
 * opens the input queue on first use. Messages are fields that each end in "~", and
 * `expect_answers` plays scripted exchanges against one running bridge. The fixture keeps the
 * output queue across restarts, while the child and the input key are renewed.
 */
#include "support/tax/bridge_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>

#include "ipc/mailslot.h"
#include "platform/file.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

// Zip 75001 has three rows with different geo codes and counties, so it is ambiguous, while 94101
// and 94102 share one geo code.
constexpr const char* kZipTable =
    "state,zip,city,geo,county,indicator\n"
    "CA,94101,San Francisco,01,075,1\n"
    "CA,94102,San Francisco,01,075,1\n"
    "NV,89501,Reno,02,031,2\n"
    "TX,75001,Addison,03,113,1\n"
    "TX,75001,Addison,04,085,1\n"
    "TX,75001,Addison,05,121,1\n";
constexpr const char* kCountyTable =
    "state,county,name\nCA,075,San Francisco\nNV,031,Washoe\nTX,113,Dallas\nTX,085,Collin\nTX,121,Denton\n";
// Geo codes 03 to 05 of the zip table have no rates here, and 02 has them for levels 1 and 2
// alone.
constexpr const char* kRateTable =
    "geo,level,rate\n01,0,0.01\n01,1,0.0625\n01,2,0.0125\n01,3,0.005\n01,4,0.0025\n01,5,0.001\n01,7,0.002\n"
    "02,1,0.046\n02,2,0.0135\n";
constexpr const char* kTaxFaults =
    "product,general,jurisdiction,order_origin,order_acceptance,ship_to,ship_from\n"
    "G18,18,0,0,0,0,0\nG5,5,0,0,0,0,0\nJ2,0,2,0,0,0,0\nJ99,0,99,2,0,0,2\nTO99,0,99,0,0,2,0\n";
constexpr const char* kZipFaults = "zip,code\n99914,14\n99943,43\n";

// The queue is opened without being created, so ENOENT means that nobody has it. Success or
// another error counts as taken.
bool queue_is_free(const std::string& name) {
    return MSltOpen(1, name, false) == -1 && errno == ENOENT;
}

}  // namespace

// The last field is closed too: "2" and "0" give "2~0~", and no fields give an empty text.
std::string message_of(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) text += field + "~";
    return text;
}

// `last` is the number of fields and must be at least 5, since the first five are always filled.
// Numbers in `fields` count from 1 and must not exceed `last`; fields not named stay empty. Action
// 1, subprovider 2, last 7 and field 6 "Reno" give "9~1~1~2~0~Reno~~".
std::string data_message(int action, int subprovider, int last,
                         const std::vector<std::pair<int, std::string>>& fields) {
    std::vector<std::string> all(static_cast<size_t>(last));
    all[0] = "9";
    all[1] = std::to_string(action);
    all[2] = "1";
    all[3] = std::to_string(subprovider);
    all[4] = "0";
    for (const auto& [number, value] : fields) all[static_cast<size_t>(number - 1)] = value;
    return message_of(all);
}

// `no_number` and `too_long` are whole data messages, supplied by the caller and sent as they
// stand after an announcement for `subprovider`. The other subprovider serves for the case of a
// back end never initialised.
std::vector<ProtocolCase> protocol_cases(int subprovider, const std::string& no_number, const std::string& too_long) {
    const int other = subprovider == 1 ? 2 : 1;
    const std::string own = std::to_string(subprovider), others = std::to_string(other);
    const std::string acknowledgement = "10~0~1~" + own + "~0~~", refused = "5~0~1~" + own + "~0~15.000000~";
    // Two inputs depend on exact numbers. The text with a NUL gives its length, 13, because a
    // plain literal would end at the NUL after 10 characters. 8589934593 is 2^33 + 1, which would
    // pass for 1 if it were cut to 32 bits.
    return {
        {"data outside an action", {"9~1~1~1~0~"}, {"5~0~1~1~0~8.000000~"}},
        {"a type the bridge sends", {"6~0~1~1~0~"}, {"5~0~1~1~0~0.000000~"}},
        {"an unknown action", {"8~3~1~2~1~"}, {"5~0~1~1~0~15.000000~"}},
        {"no data to come", {"8~1~1~2~0~"}, {"10~0~1~2~0~~", "5~0~1~2~0~15.000000~"}},
        {"data of another subprovider", {"8~1~1~1~1~", "9~2~1~2~0~"}, {"10~0~1~1~0~~", "5~0~1~1~0~15.000000~"}},
        {"an action of another provider", {"8~1~2~1~1~"}, {"5~0~2~1~0~0.000000~"}},
        {"a back end never initialised",
         {"8~2~1~" + others + "~1~", "9~2~1~" + others + "~0~Reno~NV~89501~"},
         {"10~0~1~" + others + "~0~~", "5~0~1~" + others + "~0~5.000000~"}},
        {"an empty message", {""}, {"5~0~0~0~0~0.000000~"}},
        {"words", {"hello tax"}, {"5~0~0~0~0~0.000000~"}},
        {"no fields", {"~~~~~"}, {"5~0~0~0~0~0.000000~"}},
        {"a NUL inside, which ends the text", {std::string("6~0~1~1~0~\0~8", 13)}, {"5~0~1~1~0~0.000000~"}},
        {"a number beyond 32 bits", {"8589934593~0~1~1~0~"}, {"5~0~0~0~0~0.000000~"}},
        {"data longer than a message",
         {"8~2~1~" + own + "~1~", "9~2~1~" + own + "~0~" + std::string(2000, 'x')},
         {acknowledgement, refused}},
        {"an amount that is no number", {"8~1~1~" + own + "~1~", no_number}, {acknowledgement, refused}},
        {"an amount too long to print", {"8~1~1~" + own + "~1~", too_long}, {acknowledgement, refused}},
    };
}

// The cases share one bridge and run in order, so one that upsets it shows in its own check or in
// those after it. The closing message must make the bridge exit with 0.
void BridgeTest::expect_answers(const std::vector<ProtocolCase>& cases) {
    for (const ProtocolCase& each : cases) {
        for (const std::string& text : each.in) ASSERT_TRUE(send(text)) << each.what;
        // `replies` listens on past the expected number, so a surplus answer fails the comparison
        // as well.
        EXPECT_THAT(replies(each.out.size()), testing::ElementsAreArray(each.out)) << each.what;
        ASSERT_TRUE(runs()) << each.what;
    }
    ASSERT_TRUE(send("2~0~1~1~0~"));
    EXPECT_EQ(exit_code(), 0);
}

BridgeTest::BridgeTest() : program(environment.path("bin/fiscor")) {
    input_name = free_queue_name("fiscor_in");
    output_name = free_queue_name("fiscor_out");
    errors_path = environment.path("tmp/fiscor.errors");
}

// A child that still runs is killed before the queue it writes to is closed.
BridgeTest::~BridgeTest() {
    if (bridge_ && runs()) bridge_->kill();
    if (output_key != -1) MSltClose(output_key);
}

// The directories named in the settings must match the paths written below: ZIPIN is avp/zip,
// which gets the zip and county tables, and AVPIN is avp/tax, which gets the rates.
void BridgeTest::install_taxware() const {
    const std::string data = environment.path("avp");
    environment.write("lib/AVPTAX.INI",
                      formatted("[AVPTAX]\nAVPAUDIT=%s/audit\nAVPIN=%s/tax\nAVPOUT=%s/out\nAVPTEMP=%s/temp\n",
                                data.c_str(), data.c_str(), data.c_str(), data.c_str()));
    environment.write("lib/avpzip.ini", formatted("[AVPZIP]\nZIPIN=%s/zip\nZIPOUT=%s/out\nZIPTEMP=%s/temp\n",
                                                  data.c_str(), data.c_str(), data.c_str()));
    environment.write("lib/AVPSTEP.INI", formatted("[AVPSTEP]\nSTEPIN=%s\nSTEPOUT=%s/out\nSTEPTEMP=%s/temp\n",
                                                   data.c_str(), data.c_str(), data.c_str()));
    environment.write("avp/zip/zip.csv", kZipTable);
    environment.write("avp/zip/county.csv", kCountyTable);
    environment.write("avp/zip/faults.csv", kZipFaults);
    environment.write("avp/tax/rates.csv", kRateTable);
    environment.write("avp/tax/faults.csv", kTaxFaults);
}

// Tries fiscor_in, then fiscor_in_2, fiscor_in_3 and so on. The name is not reserved, so another
// process can still take it before it is opened.
std::string BridgeTest::free_queue_name(std::string_view stem) const {
    for (int number = 1;; ++number) {
        const std::string name =
            environment.path("tmp/" + std::string(stem) + (number == 1 ? std::string() : formatted("_%d", number)));
        if (queue_is_free(name)) return name;
    }
}

bool BridgeTest::open_output_queue() {
    // EEXIST means that the name was taken since it was chosen, so another is picked. Any other
    // error ends the loop and gives false.
    while ((output_key = MSltOpen(1, output_name, true)) == -1 && errno == EEXIST) {
        output_name = free_queue_name("fiscor_out");
    }
    return output_key != -1;
}

// The earlier bridge is dropped first. A failed assertion leaves this function but not the calling
// test, and `bridge_` then stays empty.
void BridgeTest::start(std::vector<std::string> words, bool with_queues) {
    bridge_.reset();
    if (output_key == -1) {
        ASSERT_TRUE(open_output_queue());
    }
    if (with_queues) {
        // The output queue's name may have changed while it was opened, so the names are put
        // before the caller's words only now.
        if (!queue_is_free(input_name)) input_name = free_queue_name("fiscor_in");
        words.insert(words.begin(), {input_name, output_name});
    }
    // Truncated at each start, so the file holds the errors of the latest bridge alone.
    const platform::Result<platform::Descriptor> errors =
        platform::open_file(errors_path, {.access = platform::Access::kWrite, .create = true, .truncate = true});
    ASSERT_TRUE(errors);
    platform::Result<platform::ChildProcess> child = platform::ChildProcess::start(
        {.program = program, .arguments = words, .variables = variables, .errors = errors->number()});
    ASSERT_TRUE(child);
    bridge_.emplace(std::move(*child));
    // The old key belongs to the previous bridge's queue; -1 makes the next `send` open the new
    // one.
    input_key = -1;
}

std::optional<std::string> BridgeTest::reply(int seconds) {
    std::string text;
    if (MSltRecv(output_key, kAnyMessageType, seconds * 1000, text) == -1) return std::nullopt;
    return text;
}

// Each of the first `expected` replies may take 10 seconds; after them, 800 ms of silence end the
// list, and a surplus reply starts that wait anew. With 0 expected, the first wait is still the
// long one, so a late answer is not missed.
std::vector<std::string> BridgeTest::replies(size_t expected) {
    constexpr int32_t kAwaitedMs = 10000, kQuietMs = 800;
    const size_t awaited = std::max<size_t>(expected, 1);
    std::vector<std::string> all;
    std::string text;
    while (MSltRecv(output_key, kAnyMessageType, all.size() < awaited ? kAwaitedMs : kQuietMs, text) != -1)
        all.push_back(text);
    return all;
}

// A failed opening leaves the key at -1, so the next call tries again.
bool BridgeTest::send(const std::string& text) {
    // Opened once, as a program opens the bridge's box: each opening is a connection that the bridge must take.
    if (input_key == -1) input_key = MSltOpen(1, input_name, false);
    return input_key != -1 && MSltSend(input_key, 1, text);
}

std::optional<int> BridgeTest::exit_code(int seconds) {
    // A bridge that did not start has no exit: its start's failure is already reported.
    if (!bridge_) return std::nullopt;
    // A bridge still running when the time is up gives no value, so a comparison with an exit code
    // fails instead of hanging.
    const std::optional<platform::ExitStatus> status = bridge_->wait_for(std::chrono::seconds(seconds));
    if (!status) return std::nullopt;
    return status->code;
}

}  // namespace tarv::test
