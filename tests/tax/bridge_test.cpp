// The bridge's protocol over real queues, on the Taxware stand-ins.
#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>

#include "ipc/mailslot.h"
#include "support/tax/bridge_fixture.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// The answer to a successful start, to a request that announces an action and to a repeated init
// request.
constexpr const char* kAcknowledgeTaxware = "10~0~1~1~0~~";
constexpr int kTaxware = 1;

/// A text as the product's record holds it, blank-padded to its room.
std::string padded(std::string_view text, size_t width) {
    // The text must not be longer than width, because the difference is unsigned and would wrap
    // round to a huge count.
    return std::string(text) + std::string(width - text.size(), ' ');
}

/// A result row of a Taxware address lookup.
std::string address_row(int row, const char* city, const char* state, const char* zip, const char* geo,
                        const char* county, const char* name, const char* indicator) {
    // The city and the name are padded to 26 characters, so "Reno" is followed by 22 blanks before
    // its separator. The other values go in as they are.
    return formatted("7~2~1~1~%d~%s~%s~%s~%s~%s~%s~%s~", row, padded(city, 26).c_str(), state, zip, geo, county,
                     padded(name, 26).c_str(), indicator);
}

/// A standard Taxware tax request: ship-to name, state, ZIP and geo code, the line amount and the product.
std::string taxware_tax(const std::string& geo, const std::string& amount, const std::string& product = "P1") {
    // The last field is number 47, which keeps the request below the size at which the bridge
    // takes it as an enhanced one.
    return data_message(1, 1, 47,
                        {{6, "San Francisco"}, {7, "CA"}, {8, "94101"}, {9, geo}, {24, amount}, {29, product}});
}

std::string taxware_address(const std::string& city, const std::string& state, const std::string& zip) {
    return message_of({"9", "2", "1", "1", "0", city, state, zip});
}

class TaxwareBridge : public BridgeTest {
protected:
    void SetUp() override {
        install_taxware();
        start({"1", "1"});
        // Takes the acknowledgement of the start off the queue, so that the first reply a test
        // reads belongs to its own request.
        ASSERT_EQ(reply(), kAcknowledgeTaxware);
    }
};

TEST_F(TaxwareBridge, AnswersEachMessageAsTheProtocolSays) {
    std::vector<ProtocolCase> cases = protocol_cases(kTaxware, taxware_tax("01", "nan"), taxware_tax("01", "1e300"));
    // The city has 300 characters where a result row has room for 26. The announcement is still
    // acknowledged, and the error comes as the answer to the data.
    cases.push_back({"a city longer than its room",
                     {"8~2~1~1~1~", taxware_address(std::string(300, 'c'), "CA", "94101")},
                     {kAcknowledgeTaxware, "5~0~1~1~0~1118.000000~"}});
    expect_answers(cases);
}
TEST_F(TaxwareBridge, ResolvesAddresses) {
    // A lookup that finds something gives a 6 message and then its rows, whose number stands in
    // the fifth field: 3 for Addison, which lies in three counties. A lookup that fails gives a
    // single 5 message with the code.
    const struct {
        std::string data;
        std::vector<std::string> out;
    } cases[] = {
        {taxware_address("Reno", "NV", ""),
         {"6~2~1~1~1~0~", address_row(1, "Reno", "NV", "89501", "02", "031", "Washoe", "2")}},
        {taxware_address("Addison", "TX", "75001"),
         {"6~2~1~1~3~29~", address_row(1, "Addison", "TX", "75001", "03", "113", "Dallas", "1"),
          address_row(2, "Addison", "TX", "75001", "04", "085", "Collin", "1"),
          address_row(3, "Addison", "TX", "75001", "05", "121", "Denton", "1")}},
        {taxware_address("", "CA", "99914"), {"5~0~1~1~0~1114.000000~"}},
        {taxware_address("", "ZZ", "94101"), {"5~0~1~1~0~1112.000000~"}},
        {taxware_address("", "CA", ""), {"5~0~1~1~0~1113.000000~"}},
        {taxware_address("Oakland", "CA", ""), {"5~0~1~1~0~1115.000000~"}},
    };
    // One bridge serves all cases. An extra reply from one case would be read in place of the next
    // acknowledgement, so it would not pass unnoticed.
    for (const auto& each : cases) {
        ASSERT_TRUE(send("8~2~1~1~1~"));
        ASSERT_TRUE(send(each.data));
        EXPECT_EQ(reply(), kAcknowledgeTaxware);
        EXPECT_THAT(replies(each.out.size()), ElementsAreArray(each.out)) << each.data;
    }
}

TEST_F(TaxwareBridge, CalculatesTaxesAndReportsTheProductsCodes) {
    // The row for the amount of 200 holds five taxes and then their five rates: 12.5 / 200 =
    // 0.0625 and 2.5 / 200 = 0.0125. Product G18 still gets a row, with zero amounts and its 18 in
    // the 6 message, while G5 and J2 get just an error, 1205 and 1302.
    const struct {
        std::string data;
        std::vector<std::string> out;
    } cases[] = {
        {taxware_tax("01", "200"),
         {"6~1~1~1~1~0~",
          "7~1~1~1~1~12.500000~2.500000~1.000000~0.500000~0.200000~0.062500~0.012500~0.005000~"
          "0.002500~0.001000~1~" +
              padded("San Francisco", 25) + "~"}},
        {taxware_tax("01", "200", "G18"),
         {"6~1~1~1~1~18~",
          "7~1~1~1~1~0.000000~0.000000~0.000000~0.000000~0.000000~"
          "0.000000~0.000000~0.000000~0.000000~0.000000~ ~" +
              padded("", 25) + "~"}},
        {taxware_tax("01", "200", "G5"), {"5~0~1~1~0~1205.000000~"}},
        {taxware_tax("01", "200", "J2"), {"5~0~1~1~0~1302.000000~"}},
        {taxware_tax("01", "200", "J99"), {"5~0~1~1~0~1399.101000~"}},
        {taxware_tax("01", "200", "TO99"), {"5~0~1~1~0~1399.000100~"}},
        {taxware_tax("09", "200"), {"5~0~1~1~0~1399.000100~"}},
    };
    for (const auto& each : cases) {
        ASSERT_TRUE(send("8~1~1~1~1~"));
        ASSERT_TRUE(send(each.data));
        EXPECT_EQ(reply(), kAcknowledgeTaxware);
        EXPECT_THAT(replies(each.out.size()), ElementsAreArray(each.out)) << each.data;
    }
}

TEST_F(TaxwareBridge, AnEnhancedRequestCarriesAllLevelsAndItsOverrides) {
    // The amounts of levels 0, 1, 2, 3, 7, 6, 4, 5, then their rates; level 2's amount and level 7's rate are given.
    std::vector<std::pair<int, std::string>> fields = {{6, "San Francisco"}, {9, "01"},   {24, "100"},
                                                       {29, "P1"},           {40, "9.5"}, {50, "0.5"}};
    ASSERT_TRUE(send("8~1~1~1~1~"));
    // Field 40 sets level 2's amount to 9.5 in place of 100 * 0.0125 = 1.25, and that level's rate
    // is still reported as 0.0125. Field 50 sets level 7's rate to 0.5, which gives the amount 50.
    ASSERT_TRUE(send(data_message(1, 1, 57, fields)));
    EXPECT_EQ(reply(), kAcknowledgeTaxware);
    EXPECT_THAT(replies(2),
                ElementsAre("6~1~1~1~1~0~",
                            "7~1~1~1~1~1.000000~6.250000~9.500000~0.500000~50.000000~0.000000~0.250000~0.100000~"
                            "0.010000~0.062500~0.012500~0.005000~0.500000~0.000000~0.002500~0.001000~1~" +
                                padded("San Francisco", 25) + "~"));
}

TEST_F(TaxwareBridge, ARequestOfMoreThanFortyEightSeparatorsIsEnhanced) {
    // A standard row carries ten numbers and an enhanced one sixteen, each with the two texts after them.
    const struct {
        int last;
        size_t separators;
    } cases[] = {{48, 17}, {49, 23}};
    // The two cases lie on either side of the limit. Five values stand before the numbers and two
    // texts after them, so a standard row has 5 + 10 + 2 = 17 separators and an enhanced one 5 +
    // 16 + 2 = 23.
    for (const auto& each : cases) {
        ASSERT_TRUE(send("8~1~1~1~1~"));
        ASSERT_TRUE(send(data_message(1, 1, each.last, {{6, "San Francisco"}, {9, "01"}, {24, "200"}, {29, "P1"}})));
        // The replies are the acknowledgement, the 6 message and the row, so the row is at index
        // 2.
        const std::vector<std::string> out = replies(3);
        ASSERT_EQ(out.size(), 3u) << each.last;
        EXPECT_EQ(static_cast<size_t>(std::ranges::count(out[2], '~')), each.separators) << each.last;
    }
}

TEST_F(TaxwareBridge, EndsOnATerminateRequest) {
    ASSERT_TRUE(send("4~0~0~0~0~"));
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(BridgeTest, EndsWhereTheProtocolSays) {
    install_taxware();
    // The bridge is gone after each case, so the loop starts a new one every time. In the last
    // case the announcement is acknowledged and the data that follows ends the bridge without a
    // reply.
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"2~0~1~1~0~"}, {}},
        {{"3~0~1~1~0~"}, {}},
        {{"4~0~0~0~0~"}, {}},
        {{"8~1~1~7~1~"}, {}},
        {{"8~2~1~1~1~", "9~2~0~0~0~"}, {kAcknowledgeTaxware}},
    };
    for (const auto& each : cases) {
        start({"1", "1"});
        ASSERT_EQ(reply(), kAcknowledgeTaxware);
        for (const std::string& text : each.in) ASSERT_TRUE(send(text));
        EXPECT_EQ(exit_code(), 0) << each.in.front();
        // The process has ended, so no more replies can arrive. Emptying the queue shows
        // unexpected ones as well as missing ones.
        std::vector<std::string> out;
        while (const std::optional<std::string> text = reply(0)) out.push_back(*text);
        EXPECT_THAT(out, ElementsAreArray(each.out)) << each.in.front();
    }
}

TEST_F(BridgeTest, RefusesWhatHasNoMessagesFormAndGoesOnServing) {
    install_taxware();
    // Set before the start, since a process gets its environment when it is started.
    variables.push_back("FISCORLOG=1");
    start({"1", "1"});
    ASSERT_EQ(reply(), kAcknowledgeTaxware);
    // Bytes that begin with the number of an end or a terminate request, and junk.
    const std::string malformed[] = {"2\x8f\x03", "3x~0~1~1~0~", "4~0~1~1~0x", "2 end", "junk", "~~~", "1~0~1~1~a~"};
    // Ten rounds of seven messages make seventy refusals, far more than the log is expected to
    // take, and show that the bridge goes on answering.
    for (int round = 0; round < 10; ++round) {
        for (const std::string& text : malformed) {
            ASSERT_TRUE(send(text)) << text;
            EXPECT_THAT(reply(), testing::Optional(testing::MatchesRegex("5~0~[01]~[01]~0~0\\.000000~"))) << text;
        }
    }
    // Nor does one end an action: it is refused as data that does not match.
    ASSERT_TRUE(send("8~2~1~1~1~"));
    // Sent while the announced action waits for its data. The answer carries code 15 here, not the
    // 0 that malformed messages got outside an action.
    ASSERT_TRUE(send("2\x01"));
    EXPECT_THAT(replies(2), ElementsAre(kAcknowledgeTaxware, "5~0~1~1~0~15.000000~"));
    ASSERT_TRUE(send("9~1~1~1~0~"));
    EXPECT_EQ(reply(), "5~0~1~1~0~8.000000~");
    EXPECT_TRUE(runs());
    // Each is logged, up to a few in a while.
    const std::string log = environment.read("log/log.fiscor");
    EXPECT_THAT(log, testing::HasSubstr("FISCOR process refused a malformed message of 3 bytes"));
    size_t entries = 0;
    // Stepping one character past a match lets the next search find the following entry. The loop
    // ends when none is left.
    for (size_t at = 0; (at = log.find("refused a malformed message", at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(entries, 5u);
    ASSERT_TRUE(send("2~0~1~1~0~"));
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(TaxwareBridge, AnInitRequestOfAnotherProviderEndsIt) {
    // The reply names the provider that was asked for, 2, and the bridge then ends with status 0.
    // A start for that provider gets the same code but ends with status 1, as a later test shows.
    ASSERT_TRUE(send("1~0~2~1~0~"));
    EXPECT_EQ(reply(), "5~0~2~1~0~14.000000~");
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(TaxwareBridge, AnInitRequestInitialisesTheBackEndAgain) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(send("1~0~1~1~0~"));
        EXPECT_EQ(reply(), kAcknowledgeTaxware);
    }
    // After the repeated initialisation a lookup has to give the same rows as on a fresh bridge.
    ASSERT_TRUE(send("8~2~1~1~1~"));
    ASSERT_TRUE(send(taxware_address("Reno", "NV", "")));
    EXPECT_THAT(replies(3), ElementsAre(kAcknowledgeTaxware, "6~2~1~1~1~0~",
                                        address_row(1, "Reno", "NV", "89501", "02", "031", "Washoe", "2")));
}

TEST_F(BridgeTest, RefusesStartsThatItCannotServe) {
    install_taxware();
    // A refused start still sends one message that tells why. Missing words are reported with
    // provider 0 and code 14, as when both are absent. The pair 1 and 5 gives code 0 and, unlike
    // the others, exit status 0.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> out;
        int status;
    } cases[] = {
        {{"1", "5"}, {"5~0~0~0~0~0.000000~"}, 0},
        {{"2", "1"}, {"5~0~2~1~0~14.000000~"}, 1},
        {{}, {"5~0~0~0~0~14.000000~"}, 1},
        {{"1"}, {"5~0~0~0~0~14.000000~"}, 1},
    };
    for (const auto& each : cases) {
        start(each.words);
        EXPECT_THAT(replies(each.out.size()), ElementsAreArray(each.out)) << join(each.words, " ");
        EXPECT_EQ(exit_code(), each.status) << join(each.words, " ");
    }
}

TEST_F(BridgeTest, AnInputQueueThatCannotBeMadeIsReported) {
    install_taxware();
    // Holds the input queue's key before the bridge starts, so that its own attempt to create the
    // queue fails with EEXIST. The output queue is opened as well, since the error is reported
    // through it.
    const int32_t taken = MSltOpen(1, input_name, true);
    ASSERT_NE(taken, -1);
    ASSERT_TRUE(open_output_queue());
    // Named by the test itself, as the fixture would choose another input queue for a key that is held.
    start({input_name, output_name, "1", "1"}, false);
    EXPECT_THAT(replies(), ElementsAre("5~0~1~1~0~13.000000~"));
    EXPECT_EQ(exit_code(), 1);
    EXPECT_THAT(environment.read("tmp/fiscor.errors"),
                testing::HasSubstr(formatted("MSltOpen() failed, errno: %d\n", EEXIST)));
    // Closed last, as the key has to stay taken for as long as the bridge runs.
    MSltClose(taken);
}

TEST_F(BridgeTest, QueuesWhoseKeysAnotherProcessHoldsAreNamedAfresh) {
    // As a test running beside this one would hold them: the key is all that names a queue.
    install_taxware();
    // The names are copied first because start replaces them when their keys are held, and the
    // copies are what the new names are compared with.
    const std::string first_input = input_name, first_output = output_name;
    const int32_t inputs = MSltOpen(1, first_input, true), outputs = MSltOpen(1, first_output, true);
    ASSERT_NE(inputs, -1);
    ASSERT_NE(outputs, -1);
    start({"1", "1"});
    EXPECT_EQ(reply(), kAcknowledgeTaxware);
    EXPECT_NE(input_name, first_input);
    EXPECT_NE(output_name, first_output);
    ASSERT_TRUE(send("4~0~0~0~0~"));
    EXPECT_EQ(exit_code(), 0);
    MSltClose(inputs);
    MSltClose(outputs);
}

TEST_F(BridgeTest, TellsTheProgramWhatTheBackEndLacks) {
    // Here install_taxware is not called before the start. The bridge sends code 3 in place of the
    // acknowledgement and ends with status 0.
    start({"1", "1"});
    EXPECT_THAT(replies(), ElementsAre("5~0~1~1~0~3.000000~"));
    EXPECT_EQ(exit_code(), 0);
}

}  // namespace
}  // namespace tarv::test
