// The Vertex back end over its stand-ins, with the databases in schemas of the environment's server.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "support/tax/vertex_fixture.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kAcknowledgeVertex = "10~0~1~2~0~~";
constexpr int kVertex = 2;

class VertexBridge : public VertexBridgeTest {
protected:
    // Each test begins with a bridge that has already acknowledged its start. If it has not, the
    // failure shows what the bridge wrote to its error file.
    void SetUp() override {
        install_vertex();
        start({"1", "2"});
        ASSERT_EQ(reply(), kAcknowledgeVertex) << environment.read("tmp/fiscor.errors");
    }

    // Sends one request, its header and one data message, and takes the acknowledgement off. Only
    // the replies with the result are returned, so element 0 is the result's header and element 1
    // its first row.
    std::vector<std::string> ask(int action, const std::string& data) {
        EXPECT_TRUE(send(formatted("8~%d~1~2~1~", action)));
        EXPECT_TRUE(send(data));
        EXPECT_EQ(reply(), kAcknowledgeVertex);
        return replies();
    }
};

TEST_F(VertexBridge, AnswersEachMessageAsTheProtocolSays) {
    expect_answers(protocol_cases(kVertex, vertex_tax({{22, "nan"}}), vertex_tax({{22, "1e300"}})));
}

TEST_F(VertexBridge, ResolvesAddressesInBatches) {
    std::vector<std::string> five = {"6~2~1~2~5~0~"};
    // The rows count from 1 while the codes and counties count from 75: for i = 75 the row is
    // number 1, with code 050000075 and County 75.
    for (int i = 75; i < 80; ++i)
        five.push_back(formatted("7~2~1~2~%d~Springfield~CA~~05%07d~County %d~", i - 74, i, i));
    EXPECT_THAT(ask(2, "9~2~1~2~0~Springfield~CA~~"), ElementsAreArray(five));
    // The town is sent in small letters and comes back as the table spells it. A missing state and
    // an unknown town below both give 1402.
    EXPECT_THAT(ask(2, "9~2~1~2~0~reno~NV~89501~"),
                ElementsAre("6~2~1~2~1~0~", "7~2~1~2~1~Reno~NV~89501~290310000~Washoe~"));
    EXPECT_THAT(ask(2, "9~2~1~2~0~Reno~~89501~"), ElementsAre("5~0~1~2~0~1402.000000~"));
    EXPECT_THAT(ask(2, "9~2~1~2~0~Nowhere~NV~~"), ElementsAre("5~0~1~2~0~1402.000000~"));
}

TEST_F(VertexBridge, CalculatesTheTaxOfALine) {
    EXPECT_THAT(ask(1, vertex_tax({})), ElementsAre("6~1~1~2~1~0~", expected_vertex_row(false)));
    EXPECT_THAT(ask(1, vertex_tax({}, true)), ElementsAre("6~1~1~2~1~0~", expected_vertex_row(true)));
}

TEST_F(VertexBridge, AnswersEachFailureWithItsStatus) {
    // Each pair is a field number and the value put there in place of the usual one. In the 1600
    // cases the decimals say which level stopped: field 9 adds 0.0001, field 14 adds 0.001 and
    // field 19 adds 0.01. The case with all three gives 1600.0111.
    const struct {
        std::vector<std::pair<int, std::string>> fields;
        const char* status;
    } cases[] = {
        {{{27, "F_PRODUCT"}}, "1525.000000"},
        {{{27, "F_INVOICE"}}, "1521.000000"},
        {{{27, "F_CUSTOMER"}}, "1535.000000"},
        {{{27, "F_REGISTER"}}, "1523.000000"},
        {{{27, "F_COMPANY"}}, "1527.000000"},
        {{{27, "F_AREA"}}, "1524.000000"},
        {{{27, "F_CALC"}}, "1526.000000"},
        {{{27, "F_INV"}}, "1520.000000"},
        {{{27, "F_STATE"}}, "1528.000000"},
        {{{27, "F_CITY"}}, "1529.000000"},
        {{{27, "F_COUNTY"}}, "1530.000000"},
        {{{27, "F_DIST"}}, "1531.000000"},
        {{{27, "F_XCOUNTY"}}, "1532.000000"},
        {{{27, "F_XCITY"}}, "1533.000000"},
        {{{27, "F_RESET"}}, "1536.000000"},
        {{{9, "440320000"}}, "1600.000100"},
        {{{9, "450010000"}, {14, "440320000"}}, "1600.001000"},
        {{{9, "460010000"}, {19, "440320000"}}, "1600.010000"},
        {{{9, "440320000"}, {34, "1"}, {22, "0"}}, "1600.011100"},
        {{{22, "nan"}}, "15.000000"},
    };
    // One bridge answers all the cases in turn, so a failure must leave it ready for the next
    // request.
    for (const auto& each : cases) {
        EXPECT_THAT(ask(1, vertex_tax(each.fields)), ElementsAre(formatted("5~0~1~2~0~%s~", each.status)))
            << vertex_tax(each.fields);
    }
}

TEST_F(VertexBridge, AGeoCodeOfSeventySevenStopsNoLevel) {
    const std::vector<std::string> answer = ask(1, vertex_tax({{9, "770310000"}}));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], "6~1~1~2~1~0~");
}

TEST_F(VertexBridge, AStoppedLineThatWritesTheRegisterIsSubmittedAgain) {
    // Field 34 turns on writing to the register and field 30 is the invoice. Its leading blanks
    // are dropped on the way, which is why the query below looks for INV7 without them.
    EXPECT_THAT(ask(1, vertex_tax({{9, "440320000"}, {34, "1"}, {30, "  INV7"}})),
                ElementsAre("5~0~1~2~0~1600.000100~"));
    // The stopped line is submitted twice and each time leaves a row, hence two.
    EXPECT_EQ(server_value("SELECT count(*)::text FROM vx_reg.register WHERE invoice = 'INV7'"), "2");
    EXPECT_THAT(ask(1, vertex_tax({{34, "1"}, {30, "INV8"}})), ElementsAre("6~1~1~2~1~0~", expected_vertex_row(false)));
    EXPECT_EQ(server_value("SELECT amount::text || ' ' || tax::text FROM vx_reg.register WHERE invoice = 'INV8'"),
              "200 15.7");
}

TEST_F(VertexBridge, OverridesGoToTheProductWhenTheSwitchSaysSo) {
    // The state's rate and amount are given; a standard request sends them only when field 37 is 1.
    const std::vector<std::pair<int, std::string>> given = {{38, "0.1"}, {43, "20"}};
    auto with = [&](const char* switch_value) {
        std::vector<std::pair<int, std::string>> fields = given;
        fields.emplace_back(37, switch_value);
        return ask(1, vertex_tax(fields));
    };
    // With 1 the row shows the given rate of 0.1, with 2 the product's own of 0.06. Using at()
    // makes an answer without a row fail the test instead of reading past its end.
    EXPECT_THAT(with("1").at(1), HasSubstr("7~1~1~2~1~0.100000~"));
    EXPECT_THAT(with("2").at(1), HasSubstr("7~1~1~2~1~0.060000~"));
}

TEST_F(VertexBridge, ARequestOfMoreThanFortyEightSeparatorsIsEnhanced) {
    // A standard row carries twelve numbers and two letters, an enhanced one sixteen numbers.
    const struct {
        std::string data;
        size_t separators;
        std::string begins;
    } cases[] = {
        {vertex_tax({}) + "~", 19, "7~1~1~2~1~"},
        {vertex_tax({}) + "~~", 21, "7~1~1~2~1~"},
        {vertex_tax({{38, "0.1"}, {45, "20"}, {37, "2"}}, true), 21, "7~1~1~2~1~0.100000~"},
        {vertex_tax({{38, "0.1"}, {45, "20"}, {37, "0"}}, true), 21, "7~1~1~2~1~0.060000~"},
        {vertex_tax({{27, "F_NOTES"}}), 19, "7~1~1~2~1~"},
    };
    for (const auto& each : cases) {
        const std::vector<std::string> answer = ask(1, each.data);
        ASSERT_EQ(answer.size(), 2u) << each.data;
        EXPECT_EQ(answer[0], "6~1~1~2~1~0~") << each.data;
        EXPECT_EQ(static_cast<size_t>(std::ranges::count(answer[1], '~')), each.separators) << each.data;
        EXPECT_TRUE(answer[1].starts_with(each.begins)) << answer[1];
    }
}

// Uses the base fixture, which leaves the start to the test, because the variables have to be in
// place before the bridge runs.
TEST_F(VertexBridgeTest, AMissingSchemaIsLoggedAndTheTaxFails) {
    install_vertex();
    variables.push_back("VERTEXDEBUG=1");
    variables.push_back("VERTEXRATE=vx_missing");
    start({"1", "2"});
    // The start is acknowledged although the rate database did not open; the caller sees that only
    // when a tax is asked for, as status 1526.
    ASSERT_EQ(reply(), kAcknowledgeVertex);
    ASSERT_TRUE(send("8~1~1~2~1~"));
    ASSERT_TRUE(send(vertex_tax({})));
    EXPECT_THAT(replies(2), ElementsAre(kAcknowledgeVertex, "5~0~1~2~0~1526.000000~"));
    ASSERT_TRUE(send("2~0~0~0~0~"));
    EXPECT_EQ(exit_code(), 0);
    const std::string log = environment.read("log/vertex.log");
    EXPECT_THAT(log, HasSubstr("VstOpenDb(eVstDbTypeRate) failed, returned eVstDbRetCdInvalidDataSource."));
    EXPECT_THAT(log, HasSubstr("VstCalcTax failed, returned eVstCalcRetCdRateDbConnError."));
    EXPECT_THAT(log, HasSubstr("VERTEXPWD - <********>"));
    EXPECT_THAT(log, Not(HasSubstr("not.a.secret.x7")));
}

TEST_F(VertexBridge, AnInitRequestClosesWhatTheLastOneOpened) {
    // Counts the entries of the bridge's descriptor directory in /proc, one for each file or
    // connection it holds open.
    const auto descriptors = [&] {
        return std::distance(std::filesystem::directory_iterator(formatted("/proc/%d/fd", bridge_->id())),
                             std::filesystem::directory_iterator());
    };
    ASSERT_TRUE(send("1~0~1~2~0~"));
    ASSERT_EQ(reply(), kAcknowledgeVertex);
    // The count is taken after one init request, so that it already includes whatever such a
    // request leaves open. Further rounds must not raise it.
    const auto opened = descriptors();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(send("1~0~1~2~0~"));
        ASSERT_EQ(reply(), kAcknowledgeVertex);
    }
    // The bridge may still hold the connection of its last answer for a moment; each round leaked five before.
    EXPECT_TRUE(eventually([&] { return descriptors() <= opened; })) << descriptors() << " " << opened;
    EXPECT_THAT(ask(1, vertex_tax({})), ElementsAre("6~1~1~2~1~0~", expected_vertex_row(false)));
}

TEST_F(VertexBridge, AnInitRequestForTaxwareLeavesVertexReady) {
    // Taxware is set up while the bridge is running, and the bridge looks for it only when the
    // init request for it arrives.
    install_taxware();
    ASSERT_TRUE(send("1~0~1~1~0~"));
    ASSERT_EQ(reply(), "10~0~1~1~0~~");
    EXPECT_THAT(ask(1, vertex_tax({})), ElementsAre("6~1~1~2~1~0~", expected_vertex_row(false)));
    // Both products must now answer in the same process, each picked by the provider and
    // subprovider in the header.
    ASSERT_TRUE(send("8~2~1~1~1~"));
    ASSERT_TRUE(send("9~2~1~1~0~Reno~NV~~"));
    const std::vector<std::string> taxware = replies(3);
    ASSERT_EQ(taxware.size(), 3u);
    EXPECT_EQ(taxware[1], "6~2~1~1~1~0~");
}

TEST_F(VertexBridge, AnInitRequestThatFailsEndsTheBridge) {
    // Taxware has no set-up here.
    ASSERT_TRUE(send("1~0~1~1~0~"));
    EXPECT_THAT(replies(), ElementsAre("5~0~1~1~0~2.000000~"));
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(VertexBridge, ATextLongerThanItsRoomIsCutAndLogged) {
    // The bridge that SetUp started runs without the debug variable, so it is ended and another
    // one started with it.
    ASSERT_TRUE(send("2~0~1~2~0~"));
    ASSERT_EQ(exit_code(), 0);
    variables.push_back("VERTEXDEBUG=1");
    start({"1", "2"});
    ASSERT_EQ(reply(), kAcknowledgeVertex);
    // The ZIP field is 25 characters long and is cut to 7, which leaves 8950199. No place has that
    // code, so the answer is 1402 and not the row for Reno.
    EXPECT_THAT(ask(2, "9~2~1~2~0~Reno~NV~89501" + std::string(20, '9') + "~"), ElementsAre("5~0~1~2~0~1402.000000~"));
    EXPECT_THAT(environment.read("log/vertex.log"), HasSubstr("Log mesg: Data field 8 cut to 7 characters.\n"));
}

}  // namespace
}  // namespace tarv::test
