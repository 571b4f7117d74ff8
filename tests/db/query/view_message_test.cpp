/*
 * Writes view requests and answers to memory streams, reads them back and compares the two. Small
 * builders assemble operands and conditions into requests, and two helpers turn a request into
 * bytes and bytes into a request. Most checks compare the bytes of a request with those of its
 * reread copy, so a few tests look at single fields or at fixed bytes as well. Tests of refused
 * input also look at the trace, which is shared by the whole process and grows until it is
 * cleared.
 */
#include "db/query/view_message.h"

#include <gmock/gmock.h>

#include "db/query/rds_sorted.h"
#include "db/query/view_sets.h"
#include "env/streams/memory_stream.h"
#include "recorded_query.h"
#include "support/environment.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv {
namespace {

using enum QpCode;

// The items are moved in one by one because a braced initializer list would copy them, which fails
// for a type that can only be moved. The first argument decides the element type.
template <class T, class... Items>
std::vector<T> list_of(T first, Items... rest) {
    std::vector<T> items;
    items.push_back(std::move(first));
    (items.push_back(std::move(rest)), ...);
    return items;
}

ViewOperand column(const char* name, uint8_t table = 0) {
    return {.code = kColumn, .table = table, .column = name};
}

// The code of the operand is the kind of the value, so a number and a text become operands with
// different codes.
ViewOperand constant(const qp_value& value) {
    return {.code = value.kind, .constant = {qp_variable(value)}};
}

// A comparison leaves the member list empty and fills both operands; joined() does the reverse.
ViewCondition is(QpCode op, ViewOperand first, ViewOperand second) {
    return {op, {}, std::move(first), std::move(second)};
}

ViewCondition equals(const char* name, int32_t number) {
    return is(kEqual, column(name), constant(qp_value::of(number)));
}

template <class... Members>
ViewCondition joined(QpCode connective, Members... members) {
    return {connective, list_of(std::move(members)...)};
}

// The smallest statement that the tests vary: one table and a condition, with everything else at
// its default.
ViewRequest select_where(ViewCondition where) {
    ViewRequest request;
    request.statement = std::make_unique<ViewStatement>();
    request.statement->tables = {{"tccom001", 1}};
    request.statement->block.where = std::move(where);
    return request;
}

// The expectation ties the result to the stream: a refused request must leave no bytes at all, and
// a written one must leave some. An empty string therefore means a refusal. The contents are
// copied out because the stream ends with this function.
std::string bytes_of(const ViewRequest& request) {
    const StreamPtr stream = smemopen("w");
    const bool written = write_view_request(*stream, request);
    EXPECT_EQ(written, !smem_contents(*stream)->empty());
    return std::string(*smem_contents(*stream));
}

// Each call fills a fresh request, and whatever a refused read had already put into it is dropped.
std::optional<ViewRequest> request_of(std::string bytes) {
    ViewRequest request;
    if (!read_view_request(*smemopen_fixed(bytes, "r"), request)) return std::nullopt;
    return request;
}

// As a base class, RecordedQuery is set up before the members and torn down after them, so it can
// still record what they report while they are being destroyed.
class ViewMessage : public testing::Test, public test::RecordedQuery {
protected:
    /// A request with every item that there is.
    ViewRequest full_request() {
        EXPECT_TRUE(rds_insert_sorted(*set_, std::string("xy")) && rds_insert_sorted(*set_, std::string("ab")));
        ViewOperand subquery{kSubquery, QpFunction::kMax, 1, 0, "cuno", {}, {}, std::make_unique<ViewBlock>()};
        subquery.subquery->tables = {1};
        subquery.subquery->where = is(kLess, column("cuno", 1), {.code = kInputColumn});
        // The third operand is a default one, so the round trip also covers an empty place between
        // filled ones.
        ViewOperand part{kIndexing};
        part.operands = list_of(column("nama"), ViewOperand{kHostvar}, ViewOperand{}, ViewOperand{kSubqueryView});
        ViewOperand key{.code = kCombined, .operands = list_of(column("a"), column("b"))};
        ViewOperand companies{.code = kCompnrOper, .operands = list_of(constant(qp_value::of("100,200")))};

        // ARequestIsReadAsItWasWritten finds the set through members[1].members[0].second, so the
        // order of these conditions matters.
        ViewRequest request =
            select_where(joined(kAnd, is(kEqual, std::move(key), std::move(subquery)),
                                joined(kOr, is(kIn, std::move(part), constant(qp_value::of(*set_))), equals("x", -1)),
                                is(kCompnr, {kCompnrTable}, std::move(companies))));
        ViewStatement& statement = *request.statement;
        statement.kind = ViewStatement::Kind::kUpdate;
        statement.tables.push_back({"tdsls040", 2});
        statement.outputs = {{QpFunction::kNone, 0, "nama", 0, {RdsType::kPackedText, 30}},
                             {QpFunction::kRowNumber, 0, "", 1, kRdsLongColumn}};
        statement.inputs = {{1, kRdsDoubleColumn}};
        statement.mappings = {{0, 1}};
        // The host variable and subquery view operands above carry number 0, which a count of 1
        // just covers.
        statement.hostvar_count = statement.subquery_result_count = 1;
        statement.assignments.push_back({"pric", constant(qp_value::of(qp_double{2.5, 2}))});
        statement.rds_full = 50;
        statement.block.group_by = {0};
        statement.block.having = is(kGreater, {kHaving, QpFunction::kCount, 0, 0, "nama"}, {kHostvar});
        statement.block.order_by = {{0, true}};
        ViewHints& hints = statement.block.hints.emplace();
        hints.has_index_hints = hints.ordered = hints.no_hints = true;
        hints.index_hints = {{1, {2, 3}, HintDirection::kDescending}};
        hints.buffer_size = 10;
        hints.array_fetching = false;
        hints.array_size = 20;
        hints.row_mode = HintRowMode::kAllRows;
        hints.text = "text";
        hints.table_order = {2, 1};
        request.breaks = {7};
        request.closes = {8, 9};
        request.prepared = true;
        request.row_limit = 10;
        request.compnr = 100;
        request.hostvars.push_back({0, {qp_variable(qp_value::of("value"))}});
        request.timeout = -1;
        request.subquery_results.emplace().push_back({0, {qp_variable(qp_value::null())}});
        request.input_rows = {1, "a packed row"};
        request.allowed_compnrs = {100, 200};
        request.command = ViewRequest::Command::kExecute;
        return request;
    }

    // Declared before set_, so it is built first and destroyed last.
    test::Environment environment_;
    std::unique_ptr<qp_rds> set_ = rds_open_single(RdsType::kText, 2, kRdsSorted);
};

// A round trip would still pass if writer and reader changed in the same way; the literal bytes
// here would not.
TEST_F(ViewMessage, HasTheBytesThatDriversExpect) {
    ViewRequest request =
        select_where(joined(kAnd, equals("a", 1), is(kEqual, column("b"), constant(qp_value::of("x")))));
    request.statement->compnr = 100;
    request.statement->qid = 5;
    request.command = ViewRequest::Command::kFetch;
    TT_SQL_TRACE = kQpTraceWire;
    // The trace below explains the start: C8 and AA are the tokens 200 and 170, 0064 is compnr
    // 100, 01 is the table count, and B7 is token 183 followed by qid 5 in four bytes.
    EXPECT_EQ(hex_encode(bytes_of(request)), "C8AA006401" + hex_encode("tccom001") + "01B700000005" +
                                                 "ADA1012800610022000000010128006200217800A6A4B2CBCE");
    EXPECT_THAT(trace, testing::StartsWith("\n(t200)DBV_SEND_SEL_STATEMENT \n(t170)DBV_TABLES (bu2)100 (bu1)1 "
                                           "(m8)tccom001 (bu1)1 \n(t183)DBV_QID (bu4)5 "));
}

TEST_F(ViewMessage, TheReaderKeepsTheRulesOfTheDescription) {
    ViewRequest request = select_where(joined(kAnd, equals("a", 1), equals("b", 2)));
    request.command = ViewRequest::Command::kFetch;
    const std::string written = hex_encode(bytes_of(request));
    // The constant 1 of the first member, and the operator and the column of the second.
    const std::string second = "000000010128006200";
    // If the digits were not found, the replace in changed() would start at npos and throw.
    ASSERT_NE(written.find(second), std::string::npos);
    struct Change {
        std::string from, to;
        const char* trace;  // of a refusal
    };
    // Replaces the first match only. The search runs over hex digits, so a pattern has to start on
    // a whole byte and leave an even number of digits.
    const auto changed = [&](const Change& change) {
        std::string digits = written;
        return hex_decode(digits.replace(digits.find(change.from), change.from.size(), change.to)).value();
    };
    // A member may follow the connective of its list, as the first one does.
    const auto read = request_of(changed({second, "00000001A10128006200", nullptr}));
    ASSERT_TRUE(read) << trace;
    // The extra A1 is accepted but not kept: writing the request again gives the original bytes,
    // not the changed ones.
    EXPECT_EQ(hex_encode(bytes_of(*read)), written);

    const Change refused[] = {
        {second, "00000001A1A10128006200", "not a condition"},
        {"A6A4B2", "A6A6B2", "Illegal condition at qs_parse:"},
        {"A6A4B2", "A6A4AEB2", "Query terminated with 174"},
        {"A6A4B2", "A6A4A4B2", "Query terminated with 164"},
        {"0022000000010128", "003F000000010128", "Illegal or Unimplemented Token 63"},
    };
    // The numbers in the expected texts are the tokens put in: AE is 174, A4 is 164 and 3F is 63.
    for (const Change& change : refused) {
        // Without this, the text of an earlier refusal could satisfy the check of a later one.
        trace.clear();
        EXPECT_FALSE(request_of(changed(change))) << change.to;
        EXPECT_THAT(trace, testing::HasSubstr(change.trace)) << change.to;
    }
}

TEST_F(ViewMessage, ARequestIsReadAsItWasWritten) {
    const ViewRequest request = full_request();
    const std::string bytes = bytes_of(request);
    const auto read = request_of(bytes);
    ASSERT_TRUE(read) << trace;
    EXPECT_EQ(hex_encode(bytes_of(*read)), hex_encode(bytes));
    // The only input is numbered 1, so its double type has to turn up in column 1 of the opened
    // set.
    EXPECT_EQ(rds_open_view_sets(*read->statement)->inputs->columns[1].type, RdsType::kDouble);
    EXPECT_EQ(read->statement->block.hints, request.statement->block.hints);
    EXPECT_EQ(read->statement->block.where->members[1].members[0].second.constant.owned_set->tot_entry, 2);

    // Input rows that are none still come, and empty the driver's input set.
    ViewRequest no_inputs = select_where(equals("a", 1));
    no_inputs.input_rows = rds_block{};
    EXPECT_EQ(request_of(bytes_of(no_inputs))->input_rows, rds_block{});
}

TEST_F(ViewMessage, ARequestReadIntoAnotherKeepsNothingOfIt) {
    ViewRequest next;
    next.breaks = {3};
    next.hostvars.push_back({1, {qp_variable(qp_value::of(7))}});
    next.command = ViewRequest::Command::kFetch;
    ViewRequest texts;  // in the bindings that the requests before left, a shorter text and a longer one
    texts.hostvars.push_back({0, {qp_variable(qp_value::of("v"))}});
    texts.hostvars.push_back({2, {qp_variable(qp_value::of("a text longer than any that came before it"))}});
    // Declared outside the loop on purpose: all five messages are read into this one object, and a
    // fresh one each time would have nothing to keep.
    ViewRequest request;
    // The first message fills the request and the last comes from a default one without a
    // statement, so anything left over shows up as a difference from the bytes just read.
    for (std::string bytes :
         {bytes_of(full_request()), bytes_of(texts), bytes_of(next), bytes_of(texts), bytes_of({})}) {
        ASSERT_TRUE(read_view_request(*smemopen_fixed(bytes, "r"), request)) << trace;
        EXPECT_EQ(hex_encode(bytes_of(request)), hex_encode(bytes));
    }
}

TEST_F(ViewMessage, ListsThatTheFormatCannotNestKeepTheirMeaning) {
    const auto flat = select_where(joined(kOr, equals("a", 1), equals("b", 2), equals("c", 3)));
    // The outer kAnd and the one around a = 1 have a single member each and add nothing, and a kOr
    // inside a kOr is one longer list. What remains is a = 1 or b = 2 or c = 3, as in flat.
    const auto nested = select_where(
        joined(kAnd, joined(kOr, joined(kAnd, equals("a", 1)), joined(kOr, equals("b", 2), equals("c", 3)))));
    EXPECT_EQ(bytes_of(nested), bytes_of(flat));
}

TEST_F(ViewMessage, ADamagedRequestIsRefusedOrStaysWithinItsLists) {
    const std::string bytes = bytes_of(full_request());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Every shorter beginning of the message is refused, the empty one included.
        EXPECT_FALSE(request_of(bytes.substr(0, i))) << i;
        std::string damaged = bytes;
        // Flips four bits, so the byte always changes. The result may still be readable, so no
        // refusal is expected; opening the sets then shows that the numbers in it stay within the
        // lists.
        damaged[i] ^= 0x55;
        if (const auto read = request_of(damaged); read && read->statement) rds_open_view_sets(*read->statement);
    }
    // The request has one table and no host variables, subquery results or inputs, so number 1
    // lies past the end.
    for (const QpCode code : {kColumn, kCompnrTable, kHostvar, kSubqueryView, kInputColumn}) {
        EXPECT_FALSE(request_of(bytes_of(select_where(is(kEqual, {.code = code, .table = 1}, {})))));
    }
    // The cut has to fall where an operand starts, so 21 depends on the layout of everything ahead
    // of it.
    const std::string head = bytes_of(select_where(equals("a", 1))).substr(0, 21);
    // Each kAdd opens another operand inside the one before. The reader has to stop at a depth
    // limit, as recursion over a million levels could exhaust the stack.
    EXPECT_FALSE(request_of(head + std::string(1000000, static_cast<char>(kAdd))));
    EXPECT_THAT(trace, testing::HasSubstr("nested too deeply"));
}

TEST_F(ViewMessage, ARequestThatDoesNotFitIsNotBegun) {
    ViewRequest request = select_where(equals("a", 1));
    // 256 is one more than a single byte can hold.
    request.statement->hostvar_count = 256;
    EXPECT_EQ(bytes_of(request), "");
}

TEST_F(ViewMessage, AnswersAreReadAsWrittenAndBounded) {
    using Kind = ViewAnswer::Kind;
    const auto rows = rds_open_single(RdsType::kText, 2, kRdsPacked);
    const auto received = rds_open_single(RdsType::kText, 2, kRdsPacked);
    ASSERT_TRUE(rds_put_row(*rows, std::string("ab")));
    // Returns what the reader made of the answer, or nothing if it was refused. Writing must
    // succeed even for answers that the reader then refuses.
    const auto travel = [&](const ViewAnswer& answer) {
        const StreamPtr stream = smemopen("w+");
        EXPECT_TRUE(write_view_answer(*stream, answer, rows.get()));
        // The stream stands at its end after writing, so reading has to go back to the start.
        sseek(*stream, 0, SEEK_SET);
        return qp_oper_receive_row(*stream, received.get());
    };
    for (const ViewAnswer& answer : {ViewAnswer{Kind::kDictionariesMissing, {{"tccom001", 100}}},
                                     {Kind::kLastRows},
                                     {Kind::kSuccess},
                                     {Kind::kError, {}, 503, "100% wrong"}}) {
        EXPECT_EQ(travel(answer), answer);
    }
    EXPECT_EQ(rds_to_block(*received), rds_to_block(*rows));
    // Receiving the kError answer passes its number and text on to the current query. The percent
    // sign must come through as plain text. These checks precede the next error answer because
    // add_error_text appends.
    EXPECT_EQ(error_number, 503);
    EXPECT_EQ(error_text, "100% wrong");
    const ViewAnswer beyond_the_writers_room{Kind::kError, {}, 504, std::string(1000, 'y')};
    EXPECT_EQ(travel(beyond_the_writers_room), beyond_the_writers_room);

    EXPECT_FALSE(travel({Kind::kDictionariesMissing, MissingDictionaries(kMaxMissingDictionaries + 1)}));
    // An overlong text is cut to 4095 characters rather than refused, while the 1000 characters
    // above arrive whole.
    EXPECT_EQ(travel({Kind::kError, {}, 1, std::string(100000, 'x')})->error_text.size(), 4095);
    EXPECT_FALSE(travel({static_cast<Kind>(99)}));
}

}  // namespace
}  // namespace tarv
