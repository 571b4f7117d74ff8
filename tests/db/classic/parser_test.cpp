/*
 * Runs SQL texts through the scanner, the parser and the calls around them, against a small
 * dictionary copied into a test environment. The text_of() functions write a parsed condition back
 * in a compact notation, so that one string checks a whole tree. The fixture is also the binder
 * handed to the query: errors and used names reported during a parse land in its vectors. A block
 * returned by parse() comes from query_, which the next parse replaces, so a test must finish with
 * one block before it parses again.
 */
#include "db/classic/parser/parser.h"
#include "db/classic/interface.h"
#include "db/classic/parser/scanner.h"
#include "db/classic/plan/condition_walk.h"
#include "db/classic/update_delete.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "db/dictionary/dictionary.h"
#include "db/query/rds.h"
#include "env/log/log.h"
#include "env/time/time_zone.h"
#include "env/users/users.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

using testing::ElementsAre;
using Cases = std::initializer_list<std::pair<std::string, std::string>>;

// Declared ahead because the functions for operand lists and chains call it, while its own
// definition calls them for nested operands and subqueries.
std::string text_of(const qp_operand* operand);

std::string text_of(const qp_colref& use) {
    return std::string(use.column->name_proper());
}

// Doubles show three significant digits and keep their zeros, so .5 becomes 0.500 and 3000000000
// becomes 3.00e+09. Strings lose trailing blanks, so padding does not show in a comparison. A kind
// not tested for here is read as a set, through the first column of its rows.
std::string text_of(const qp_value& value) {
    if (value.kind == QpCode::kLong) return std::to_string(value.integer);
    if (value.kind == QpCode::kDouble) return formatted("%#.3g", value.real.value);
    if (value.kind == QpCode::kString) return "'" + std::string(without_trailing_blanks(value.text)) + "'";
    std::vector<std::string> members;
    while (rds_fetch_next(*value.set) == QpResult::kYes) {
        members.push_back(text_of(rds_first_column_value(*value.set, rds_current_row(*value.set))));
    }
    return "[" + join(members, " ") + "]";
}

template <class Operands>
std::string texts_of(const Operands& operands) {
    std::vector<std::string> texts;
    for (const qp_operand* operand : operands) {
        // A null entry is left out altogether, so an absent operand adds no extra blank.
        if (operand) texts.push_back(text_of(operand));
    }
    return join(texts, " ");
}

/// A chain in the order of its nodes, which is the reverse of the text's.
std::string text_of(qp_node* chain) {
    std::vector<std::string> members;
    for (const qp_node& node : QpChain(chain)) {
        // A node that is no leaf prints its own chain in brackets. The trim removes the blank left
        // by a missing operand: NOT EXISTS has nothing on its left and must not start with a
        // space.
        members.emplace_back(!node.is_leaf() ? "(" + text_of(node.chain) + ")"
                                             : trim(text_of(node.oper->first) + " " + qp_oper_name(node.oper->op) +
                                                    " " + text_of(node.oper->second)));
    }
    // The connective of the first node serves for the whole chain; a change between "and" and "or"
    // shows as a nested chain. A top-level "or" is therefore one bracketed member, as in "(quan =
    // 3 or pono = 2 or orno = 1)". A null chain, a query without conditions, gives an empty text.
    return chain ? join(members, chain->connective == QpConnective::kAnd ? " and " : " or ") : "";
}

std::string text_of(const qp_operand* operand) {
    using enum QpCode;
    // Null is treated as kNone, so callers may pass a missing operand. A type without a case of
    // its own is printed through its value, which suits constants.
    switch (operand ? operand->type : kNone) {
        case kNone: return "";
        case kColumn: return text_of(operand->as<qp_colref>());
        case kHaving: {
            // An entry without an aggregate is a grouping column and prints as GROUP(cuno),
            // whereas a real one prints its function, as in AVG(quan).
            const qp_aggr& entry = operand->as<qp_aggr>();
            return (entry.kind == Aggregate::kNone ? "GROUP" : qp_select_function_name(entry.kind)) +
                   ("(" + text_of(entry.column) + ")");
        }
        case kHostvar: return ":" + operand->as<qpc_hostvar>().name;
        case kSubexpr: return qp_oper_name(operand->subexpr->op) + ("<" + texts_of(operand->subexpr->operands) + ">");
        case kCombinedColumn: return "key{" + texts_of(operand->parts) + "}";
        case kCombined: return "{" + texts_of(operand->parts) + "}";
        // A subquery shows its condition and nothing else; a wrong select list inside it would go
        // unnoticed in these comparisons.
        case kSubquery: return "select(" + text_of(operand->as<qp_select>().where) + ")";
        case kCompnrTable: return operand->as<qp_table>().name;
        case kCompnrOper: return text_of(operand->as<qpc_compnr_spec>().value);
        default: return text_of(operand->value);
    }
}

class Parser : public testing::Test, public SqlBinder {
protected:
    // The dictionary files have to be in the environment before init_local_dd(). Looking up the
    // three tables here makes a broken dictionary show up as such, and not as odd parser errors
    // later.
    Parser() {
        std::filesystem::copy(test::source_path("tests/db/classic/dictionary"), environment_.path("application"),
                              std::filesystem::copy_options::recursive);
        log_start_program("test");
        al_init_user(0);
        init_local_dd();
        for (const char* table : {"tccom001", "tccom010", "tdsls040"}) EXPECT_TRUE(qpd_get_table(table));
    }

    void report_error(int line, std::string_view text) override {
        errors_.emplace_back(text);
        // Texts add up over a parse, but the line is overwritten, so it is that of the last error.
        error_line_ = line;
    }
    // Unlike errors_, this list is not cleared between parses, so a test that checks it should
    // parse once.
    void where_used(std::string_view name, UsedName) override { used_.emplace_back(name); }

    // Parses with a new query and returns the messages in the order they were reported; an empty
    // result means that nothing was reported.
    std::string errors_of(const std::string& text) {
        errors_.clear();
        query_ = std::make_unique<qp_query>(*this, 1, text);
        // Must be set before the parse, which is when names are reported and variables listed.
        query_->where_used_mode = true;
        qpc_parse(*query_, text);
        return join(errors_, " | ");
    }

    qp_select& parse(const std::string& text) {
        // A parse error fails the test but does not end it, so the block is returned in that case
        // too.
        EXPECT_EQ(errors_of(text), "") << text;
        return query_->top();
    }

    void expect_conditions(const std::string& start, Cases cases) {
        // The expected text is the condition as the parser rearranged it, with the members of a
        // chain in reverse order.
        for (const auto& [text, expected] : cases) EXPECT_EQ(text_of(parse(start + text).where), expected) << text;
    }

    void expect_errors(const std::string& start, Cases cases) {
        for (const auto& [text, expected] : cases) EXPECT_EQ(errors_of(start + text), expected) << text;
    }

    /// The parts that deliver something.
    std::string select_list(const std::string& text) {
        std::vector<std::string> names;
        for (const qp_selpart* part : parse(text).parts) {
            // A part with a column prints that column's name; one without stands for a whole table
            // and prints as "c.*".
            if (part->resolved) names.push_back(part->column ? text_of(*part->column) : part->name + ".*");
        }
        return join(names, " ");
    }

    const std::string kCustomers = "select cuno from tccom010 where ";
    const std::string kOrders = "select orno from tdsls040 where ";
    test::Environment environment_;
    // Declared after environment_ and so destroyed before it, which keeps the environment alive as
    // long as the query.
    std::unique_ptr<qp_query> query_;
    std::vector<std::string> errors_;
    std::vector<std::string> used_;
    int error_line_ = 0;
};

TEST_F(Parser, ASyntaxErrorGives302AndSaysWhere) {
    // The "from" behind '|' is comment, so the token refused is the FROM of the next row, which
    // follows the comma after "nama". It is quoted in small letters because the scanner lowers
    // names and keywords.
    EXPECT_EQ(errors_of("select cuno,\n^ nama, | from\nFROM tccom010 where where"),
              "Syntax error: 'from' not expected");
    EXPECT_EQ(query_->error_number, 302);
    EXPECT_EQ(error_line_, 2);
    expect_errors("", {{"", "End of Query not expected"}, {kCustomers, "End of Query not expected"}});
    // Scanner and parser report into the same list: the open string gives the scanner's message
    // first, then the parser's, which has met the end of the text. The 20000 brackets make sure
    // that deep nesting ends in an ordinary error.
    expect_errors(kCustomers, {
                                  {std::string(20000, '('), "Syntax error: '(' not expected"},
                                  {"nama = 'open", "Expected ' at end of string | End of Query not expected"},
                                  {"bala = 1e 1e123 1", "Digit(s) expected in exponent | Exponent too large"},
                                  {"cuno = : 1", "Host variable expected after ':'"},
                                  {"cuno ! = 1", "Syntax error: ' ' not expected"},
                              });
}

TEST_F(Parser, TheScannerCutsTokensAndCountsLines) {
    const auto tokens = [this](const std::string& text) {
        errors_.clear();
        query_ = std::make_unique<qp_query>(*this, 1, text);
        // The scanner runs here without qpc_parse() around it, so the test opens the error scope
        // itself, before the scanner can report anything.
        const QueryErrorScope scope(*query_);
        Scanner scanner(*query_, text);
        std::vector<std::string> found;
        // Code 0 marks the end of the text. The token's text is copied before the next call, so
        // nothing depends on a token staying valid after it.
        for (const qpc_token* token = &scanner.qpc_lex(); token->code != 0; token = &scanner.qpc_lex())
            found.push_back(formatted("%d:%s", token->code, token->text.c_str()));
        return join(found, " ") + (errors_.empty() ? "" : " | " + join(errors_, " | "));
    };
    // A doubled quote inside a string of the same quote stands for one. Numbers keep their
    // spelling, with 318 for 12 and 317 for .5, while a lone point comes out as 315, like a name.
    // A lone '#' vanishes, but "#<" is an operator. The number with too large an exponent gives an
    // error and no token, and scanning goes on with the 2.
    for (const auto& [text, expected] : Cases{
             {"SELECT Name FROM T", "273:select 315:name 276:from 315:t"},
             {":Cust_No :1 t.* date.to.num", "314::cust_no 314::1 319:t.* 311:date.to.num"},
             {"'it''s' \"it's\"", "316:it's 316:it's"},
             {"1.5e10 12 .5 . x", "317:1.5e10 318:12 317:.5 315:. 315:x"},
             {"a != b #< #>= # c", "315:a 285:<> 315:b 298:#< 296:#>= 315:c"},
             {"x | comment", "315:x"},
             {"1e1234 2", "318:2 | Exponent too large"},
         }) {
        EXPECT_EQ(tokens(text), expected) << text;
    }
    tokens("a\n^b\nc");
    EXPECT_EQ(query_->line, 2);
}

TEST_F(Parser, ConditionsNestAndNegationSinksToThePredicates) {
    // Negation is worked into the predicates. In "not (orno > 1 or not not pono #>= 2)" the "or"
    // becomes "and", > becomes <=, the two inner nots cancel out and #>= becomes #<. Sets come out
    // sorted and without duplicates: (2, 1, 2) gives [1 2]. The combined column cmba is shown by
    // its members orno and pono.
    expect_conditions(kOrders,
                      {
                          {"orno = 1 or pono = 2 and quan != 3", "((quan <> 3 and pono = 2) or orno = 1)"},
                          {"orno = 1 or pono = 2 or quan = 3", "(quan = 3 or pono = 2 or orno = 1)"},
                          {"not orno = 1 and pono #< 2", "pono #< 2 and orno <> 1"},
                          {"not (orno > 1 or not not pono #>= 2)", "pono #< 2 and orno <= 1"},
                          {"not orno not in (2, 1, 2)", "orno IN [1 2]"},
                          {"not exists (select * from tccom001 where ctry = 'a') and quan = 1",
                           "quan = 1 and NOT EXISTS select(ctry = 'a')"},
                          {"not (quan = (select max(bala) from tccom010 where bala > orno) and orno = 1)",
                           "(orno <> 1 or quan <> select(bala > orno))"},
                          {"orno inrange 1 and 5", "orno BETWEEN RNG<1 5>"},
                          {"cmba not inrange {1, 2} and {:a, :B}", "key{orno pono} NOT_INRANGE RNG<{1 2} {:a :b}>"},
                          {"{orno} = {quan}", "key{orno} = {quan}"},
                          {"100 = _compnr and orno = 1 or _compnr in (200)",
                           "(tdsls040 Compnr [200] or (orno = 1 and tdsls040 Compnr 100))"},
                      });
}

// Operators of equal rank group from the left, and * binds tighter: "cuno - 1 - -2 * .5" subtracts
// 1 first and then the product. A LIKE pattern is anchored at both ends unless it already is, so
// 'ab.*' turns into '^ab.*$' and '^a$' stays.
TEST_F(Parser, ExpressionsAndConstants) {
    // Fixes the zone so that timestamps do not depend on the machine. One hour east of UTC,
    // 1:00:05 on 2 January 1970 is 00:00:05 UTC, which is 86400 + 5 = 86405 seconds.
    tz_set_zone_name("CET-1");
    // Set members the column cannot match are dropped: for cuno 1.5 is not whole and 3000000000
    // exceeds 2147483647, which leaves [2]; 'DEUTSCH' goes from the set for ctry. A date is a day
    // number that starts with 1 at 1 January of year 1, and a call on constants is worked out
    // during the parse.
    expect_conditions(kCustomers,
                      {
                          {"cuno - 1 - -2 * .5 = disc(2) \\ 3", "-<-<cuno 1> *<-2 0.500>> = \\<(,,)<disc 2> 3>"},
                          {"nama(2; 3) & \"it's\" = 'it''s'", "&<(,,)<nama 2 3> 'it's'> = 'it's'"},
                          {":a & :b + :c * :d = cuno", "+<&<:a :b> *<:c :d>> = cuno"},
                          {"nama like 'ab.*' and nama not like '^a$'", "nama NOT LIKE '^a$' and nama LIKE '^ab.*$'"},
                          {"nama alike 'a!%' escape '!'", "nama LIKE LIKE<'a!%' '!'>"},
                          {"kind = tckind.trade and kind in (tckind.retail)", "kind IN [1] and kind = 2"},
                          {"cuno = tckind.trade and tckind.trade = disc", "2 = disc and cuno = 2"},
                          {"cuno between -2147483648 and 3000000000", "cuno BETWEEN RNG<-2147483648 3.00e+09>"},
                          {"date.to.num(1, 1, 1) = date '2000-2-29'", "1 = 730179"},
                          {"cuno = timestamp '1970-1-2 1:00:05'", "cuno = 86405"},
                          {"cuno in (1.5, 2.0, 3000000000)", "cuno IN [2]"},
                          {"ctry in ('NLD', 'DEUTSCH', 'B     ')", "ctry IN ['B' 'NLD']"},
                      });
}

TEST_F(Parser, WrongConditionsAreReported) {
    // Checking goes on after an error, so one text can give several messages, and their order
    // counts. A host variable takes its type from its first use: in "nama = :x and cuno = :x" it
    // is a string by the time it meets the number. The last case chains 600 additions to pass the
    // limit of 500 levels.
    expect_errors(
        kCustomers,
        {
            {"nope = 1 and tccom010.nope = 1",
             "Unknown column 'nope' | Table 'tccom010' has no column 'nope' | Unknown column 'tccom010.nope'"},
            {"'a' + 1 = :x",
             "Type incompatibility: [STRING] and [NUMBER] | "
             "Type incompatibility for numeric operation (type 2 expected [NUMBER]) | "
             "Type incompatibility: [NUMBER] and [STRING]"},
            {"nama = :x and cuno = :x", "Type incompatibility: [NUMBER] and [STRING]"},
            {"cuno = {1}", "Type mismatch: combined and non-combined"},
            {"kind = tcyesno.no", "Incompatible domains tcyesno and tckind (column tccom010.kind)\n"},
            {"kind in (tcyesno.no, nope, 'a')",
             "Invalid enum set elt: 'tcyesno.no' | Invalid set element: 'nope' | "
             "Type incompatibility for set (type 34 expected [STRING])"},
            {":x in (1)", "Illegal operand (type 43) in set predicate"},
            {"logo = ''", "Unsupported use of BLOB column 'tccom010.logo'"},
            {"nama(1, 2) = ''", "Subscript for non-array column (tccom010.nama) not allowed"},
            {"disc(1; 2) = 1", "Substring for non-string column (tccom010.disc) not allowed"},
            {"nama alike 'a' escape '!!'", "Invalid escape sequence '!!'"},
            {"cuno between 'a' and 'b'",
             "Type incompatibility: [NUMBER] and [STRING] | "
             "Type incompatibility: [NUMBER] and [STRING]"},
            {"1 + count(*) between 1 and 2", "Operand QpcHaving not allowed in WHERE"},
            {"cuno = (select * from tccom001)", "Subquery may return only one column for operator '='"},
            {"cuno = date '2008-02-30'", "Date string '2008-02-30' does not represent a valid date"},
            {"cuno = date '2008-2-3x'", "Invalid date string '2008-2-3x'"},
            {"cuno = date(1900, 2, 29)", "Illegal date format (Y:1900, M:2, D:29)"},
            {"cuno = timestamp '2010-1-1 24:0:0'",
             "Timestamp string '2010-1-1 24:0:0' does not represent a valid timestamp"},
            {"_compnr > 100", "Illegal operator > for companynr specification"},
            {"_compnr = {1, 2}", "Illegal operand 'combined' for companynr specification"},
            {"_compnr = 1 and _compnr = 2", "Multiple AND's for tccom010._compnr not allowed"},
            {"cuno in (select cuno from tdsls040 where _compnr = 1 or quan = 2)",
             "Incorrect usage of OR for tdsls040._compnr"},
            {"cuno = 1" + replace_all(std::string(600, '+'), "+", "+1"), "Expression has more than 500 levels"},
        });
}

/// What the query processor traced, for tests that set the writer themselves.
std::string function_trace;

TEST(FunctionCodes, SumsAndAveragesFollowTheColumnType) {
    std::string& trace = function_trace;
    trace.clear();
    // The lambda captures nothing and reaches the string by its global name. The string is cleared
    // first because another test in this file writes to it as well.
    qp_set_trace_writer([](std::string_view text) { function_trace += text; });
    const auto code = [](Aggregate aggregate, ColumnType type) {
        // The choice is made from the aggregate and the column's type, so a local column with
        // nothing else filled in will do.
        qpd_column column;
        column.type = type;
        return qp_select_function_code(aggregate, &column);
    };
    EXPECT_EQ(code(Aggregate::kSum, QDM_CHAR), QpFunction::kSumLong);
    EXPECT_EQ(code(Aggregate::kAvg, QDM_ENUM), QpFunction::kAvgLong);
    EXPECT_EQ(code(Aggregate::kSum, QDM_FLOAT), QpFunction::kSumDouble);
    EXPECT_EQ(code(Aggregate::kAvg, QDM_DOUBLE), QpFunction::kAvgDouble);
    EXPECT_EQ(code(Aggregate::kCount, QDM_STRING), QpFunction::kCount);
    // The valid combinations must leave no trace. Each of the three calls below, the one without a
    // column included, gives kNone and adds one line.
    EXPECT_EQ(trace, "");
    EXPECT_EQ(code(Aggregate::kSum, QDM_LONG_U), QpFunction::kNone);
    EXPECT_EQ(code(Aggregate::kAvg, QDM_BSET), QpFunction::kNone);
    EXPECT_EQ(qp_select_function_code(Aggregate::kSum, nullptr), QpFunction::kNone);
    EXPECT_EQ(trace,
              "Illegal condition at qc_type:12\nIllegal condition at qc_type:12\nIllegal condition at qc_type:12\n");
    // The writer stays set until it is replaced, so it is removed here to keep later tests from
    // writing into this string.
    qp_set_trace_writer(nullptr);
}

TEST_F(Parser, SelectListsAreExpanded) {
    // Tables come in reverse order of the FROM clause, but the columns of one table keep their own
    // order. The entries for the whole tables follow after all the columns.
    EXPECT_EQ(select_list("select * from tccom001, tdsls040"),
              "orno pono cuno quan _compnr ctry dsca _compnr tdsls040.* tccom001.*");
    EXPECT_EQ(select_list("select c, c.*, c.dsca from tccom001 c for update"), "dsca ctry dsca _compnr c.* _dlock");
    // There is no FROM clause here; the table is known from the qualified column. FOR UPDATE
    // brings in the remaining columns of the table and _dlock, and dsca, already selected, is not
    // added twice.
    EXPECT_EQ(select_list("select for update tccom001.dsca"), "dsca ctry _compnr tccom001.* _dlock");
    EXPECT_EQ(select_list("select cmba from tdsls040"), "orno pono");
    // One cause can give two messages: an ambiguous column is also reported as unknown, and an
    // unknown table leaves nothing for the * to expand to.
    expect_errors(
        "select ",
        {
            {"cuno from tccom010, tdsls040",
             "Column 'cuno' not uniquely defined ('tdsls040.cuno' and 'tccom010.cuno') | Unknown column 'cuno'"},
            {"* from ttttt000", "Unknown table 'ttttt000' | After expansion SELECT must contain at least one item"},
            {"tccom001.* :x", "'tccom001.*' can not be bound to external variable"},
            {"count(*)", "COUNT() requires argument or FROM clause"},
            {"sum(nama) from tccom010", "Type incompatibility for SUM (type 9 expected [NUMBER])"},
            {"max(disc) from tccom010", "Can not apply aggregate function to array column 'disc'"},
        });
}

TEST_F(Parser, GroupsAndOrders) {
    const qp_select& block =
        parse("select cuno, max(quan) from tdsls040 group by cuno having avg(quan) > cuno order by 2 desc, cuno");
    EXPECT_EQ(text_of(block.having), "AVG(quan) > GROUP(cuno)");
    // The text asks for no count. The average in HAVING brought it in, and it stands at the front
    // of the table's list.
    EXPECT_EQ(block.tables[0]->aggregates.front()->kind, Aggregate::kCount);
    // A number in ORDER BY is a place in the select list counted from 1, so 2 means max(quan).
    // Unlike the tables, the sort columns stay in the order of the text.
    EXPECT_EQ(block.order_by[0].part->aggregate, Aggregate::kMax);
    EXPECT_TRUE(block.order_by[0].descending);
    // The select list has two items, so places 0 and 3 both fall outside it, and orno is refused
    // because it is not selected. Without GROUP BY, cuno may not stand next to an aggregate.
    expect_errors(
        "select cuno, max(quan) from tdsls040 ",
        {
            {"", "Column 'cuno' is not used as group identifier"},
            {"group by cuno, cuno", "Duplicate entry 'cuno' in GROUP BY"},
            {"group by cuno, orno", "Illegal GROUP BY argument: orno"},
            {"group by cuno having min(orno) > 1", "Illegal column for HAVING: 'orno'"},
            {"group by cuno having min(nope) > 1", "Unknown column 'nope'"},
            {"group by cuno order by 0, 3, orno",
             "Illegal ORDER BY argument: 0\n | Illegal ORDER BY <nr> argument: 3 | Illegal ORDER BY argument: orno"},
            {"group by cuno order by 1 with retry", "Generating RetryPoint Condition not yet implemented for GROUP BY"},
            {"for update group by cuno", "FOR UPDATE (table tdsls040) not allowed in GROUP BY query."},
        });
    // These cases need a select list of their own, hence the shorter start. FOR UPDATE in front of
    // the list gives a message without the table's name, unlike the one behind the FROM clause
    // above.
    expect_errors(
        "select ",
        {
            {"for update cuno, max(quan) from tdsls040 group by cuno", "FOR UPDATE not allowed in GROUP BY query."},
            {"* from tdsls040 group by cuno",
             "Illegal GROUP BY argument: cuno | SELECT * prohibited in GROUP BY query"},
            {"tdsls040.*, max(quan) from tdsls040", "SELECT tdsls040.* prohibited in GROUP BY query"},
            {"tdsls040.*, cuno from tdsls040 order by 2", "Illegal type of ORDER BY argument: 2"},
            {"cuno from tdsls040 where _compnr = _compnr", "Illegal usage of companynr specification"},
        });
}

TEST_F(Parser, AnAverageBringsTheCountItNeedsOnce) {
    const auto counts = [this](const std::string& text) {
        // Aggregates are collected on the table, so the entries for the select list and for HAVING
        // are counted together.
        const auto& entries = parse(text).tables[0]->aggregates;
        return std::ranges::count(entries, Aggregate::kCount, &qp_aggr::kind);
    };
    EXPECT_EQ(counts("select max(quan) from tdsls040"), 0);
    EXPECT_EQ(counts("select avg(quan) from tdsls040"), 1);
    EXPECT_EQ(counts("select avg(quan), count(*) from tdsls040"), 1);
    // Two averages and an explicit count(*) share one entry.
    EXPECT_EQ(counts("select cuno, avg(quan) from tdsls040 group by cuno having avg(quan) > 1 and count(*) > 1"), 1);
}

TEST_F(Parser, ARetryConditionContinuesAfterTheSavedRow) {
    const qp_select& block =
        parse("select cmba, quan from tdsls040 where quan > 7 order by cmba, quan desc with retry repeat last row");
    ASSERT_TRUE(block.retry);
    // Plays the part of the saved row: orno gets 1, pono 2 and quan 3. The condition refers to
    // these same values, so they appear in its text without another parse.
    for (int32_t saved = 1; const auto& column : block.retry->columns) column.value->value.integer = saved++;
    // Rows after (1, 2, 3) have a greater orno, or the same orno and a greater pono, or both the
    // same and a quan further on. Since quan sorts descending, further on means smaller, and
    // "repeat last row" turns < into <= so that the saved row itself comes again.
    EXPECT_EQ(text_of(block.retry->condition),
              "(orno > 1 or (key{orno} = {1} and pono > 2) or (key{orno pono} = {1 2} and quan <= 3)) and quan > 7");
    // The retry condition includes the query's own condition, which must itself stay unchanged for
    // the first run.
    EXPECT_EQ(text_of(block.where), "quan > 7");
    const qp_select& either = parse("select orno from tdsls040 where quan > 7 or orno = 1 order by orno with retry");
    either.retry->columns.front().value->value.integer = 4;
    // The "or" stays in brackets of its own; otherwise the restart point would hold for just one
    // of its branches. Without "repeat last row" the comparison is a strict >.
    EXPECT_EQ(text_of(either.retry->condition), "orno > 4 and (orno = 1 or quan > 7)");
    EXPECT_EQ(text_of(either.where), "(orno = 1 or quan > 7)");
    const qp_select& at = parse("select orno from tdsls040 order by orno with retry repeat last row");
    at.retry->columns.front().value->value.integer = 4;
    EXPECT_EQ(text_of(at.retry->condition), "orno >= 4");
}

TEST_F(Parser, ReferencesFollowTheDictionaryOrAnIndex) {
    const std::string start = "select orno from tdsls040 o, tccom010 where ";
    // The word in brackets is the one given after "unref", or else clrunref or setunref. The last
    // case has no path of its own in the text: cuno leads from o to tccom010, and ctry from there
    // to tccom001, so one reference becomes two conditions.
    expect_conditions(start, {
                                 {"o.cuno refers to tccom010", "cuno REF (clrunref) cuno"},
                                 {"tccom010 referred by o", "cuno = cuno"},
                                 {":c from tdsls040.cuno refers to tccom010 unref skip", "cuno REF (skip) :c"},
                                 {"{1, 2} refers to o", "key{orno pono} REF (setunref) {1 2}"},
                                 {"quan refers to tccom010.cuno unref clear", "key{cuno} REF (clear) {quan}"},
                                 {"o.cuno refers to tccom001", "ctry REF (setunref) ctry and cuno REF (clrunref) cuno"},
                             });
    // query_ still holds the last case of the list above, so a case added behind it would change
    // what is checked here. The table put in for the step is called tccom010#0, which keeps it
    // apart from the tccom010 of the FROM clause.
    std::vector<std::string> order;
    for (const qp_depend& entry : query_->dependencies)
        order.push_back(entry.dependent->name + " after " + entry.on->name);
    EXPECT_THAT(order, ElementsAre("tccom001 after tccom010#0", "tccom010#0 after o"));
    // The last case repeats the column nine times, one more than a path may have.
    expect_errors(start,
                  {
                      {"1 refers to o.quan", "REFERENCE allowed for index only"},
                      {"'a' refers to tccom010", "Type incompatibility in REFERENCE"},
                      {"tccom010 refers to o", "Unknown reference from 'tccom010' to 'o'"},
                      {"o refers to tccom001 path tccom010.ctry", "Column required for PATH option"},
                      {"o.cuno refers to tccom001 path tccom010.nope", "Unknown column 'tccom010.nope' in PATH option"},
                      {"o.cuno refers to tccom001 path " + join(std::vector<std::string>(9, "tccom010.ctry"), ", "),
                       "PATH option has more than 8 columns"},
                  });
}

/// The environment of a case, made once more in this process.
class AnotherParser : public Parser {
public:
    using Parser::parse;
    using Parser::query_;

private:
    // testing::Test leaves this function abstract; the empty body lets a test create the fixture
    // as an ordinary object.
    void TestBody() override {}
};

TEST(Parsers, EachEnvironmentNumbersItsStepTablesFromZero) {
    for (int round = 1; round <= 2; ++round) {
        // Built inside the loop, so that the first environment is gone before the second is made.
        // A step number carried over from round 1 would show as #1 in round 2.
        AnotherParser parser;
        parser.parse("select orno from tdsls040 o, tccom010 where o.cuno refers to tccom001");
        ASSERT_FALSE(parser.query_->dependencies.empty());
        EXPECT_EQ(parser.query_->dependencies.front().on->name, "tccom010#0") << round;
    }
}

TEST_F(Parser, EveryWalkThatMeetsATableAsAValueSaysSo) {
    qp_select& block = parse("select orno from tdsls040 o where orno = 1");
    // Made by hand, to have a table standing where a value is expected. It comes from the query's
    // pool, so the test does not delete it.
    qp_operand* table = qp_new_operand(query_->pool, QpCode::kRefTable, *block.tables.front());
    function_trace.clear();
    qp_set_trace_writer([](std::string_view text) { function_trace += text; });
    int visits = 0;
    // The visitor counts and returns true each time. One visit means that the walk handles the
    // operand itself and does not descend into the table.
    do_on_operand(table, [&visits](const qp_operand&) { return ++visits > 0; });
    qp_set_trace_writer(nullptr);
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(function_trace, "********************* Found REF_TABLE ******************\n");
}

TEST_F(Parser, Hints) {
    const std::string start = "select orno from tdsls040 o as prepared set with 5 rows hint ";
    const qp_select& block = parse(start + "use index 2, 1 on o desc and buffer 9 rows and no array fetching and 'x'");
    EXPECT_EQ(text_of(block.rows), "5");
    EXPECT_THAT(block.hints->index_hints,
                ElementsAre(qp_index_hint<qp_table*>{block.tables[0], {2, 1}, HintDirection::kDescending}));
    // Starts from the defaults and sets what the text asks for, so the comparison of the whole
    // also finds a hint that was set without being asked for. The index hints are copied because
    // they were checked above.
    qp_hints<qp_table*> expected;
    expected.buffer_size = 9;
    expected.array_fetching = false;
    expected.text = "x";
    expected.index_hints = block.hints->index_hints;
    EXPECT_EQ(*block.hints, expected);
    // An index number keeps its low byte.
    EXPECT_THAT(parse(start + "use index 258 on o").hints->index_hints.front().indexes, ElementsAre(2));
    // Of five index numbers one is over the limit and 3 does not exist, and both are reported.
    // Array size 0 is refused and does not count as given, so 1 is accepted and 2 is the
    // repetition. A table with an alias is not found under its own name.
    expect_errors(
        start, {
                   {"use index 1, 2, 3, 1, 2 on o", "Only 4 index hints allowed per table | No index 3 on table 'o'"},
                   {"use index 1 on o and use index 2 on o", "Multiple index hints specified on table o"},
                   {"use index 1 on tdsls040", "Table 'tdsls040' not in query."},
                   {"array size 0 and array size 1 and array size 2",
                    "Array size must be at least 1 | Array size already specified"},
                   {"first rows and all rows", "Row mode already specified"},
                   {"no array fetching and array fetching", "Array fetch mode already specified"},
                   {"'" + std::string(1024, 'x') + "'", "String hint too long, max. 1024"},
               });
}

TEST_F(Parser, UpdatesAndDeletes) {
    const qp_select& block = parse("update tccom010 set nama = 'x', bala = :b where cuno = 1");
    ASSERT_TRUE(block.has(kUpdateStatement));
    // The set list is in reverse order too, so the last assignment, to bala, comes first.
    EXPECT_EQ(text_of(*block.set_list[0].column) + " " + text_of(block.set_list[0].value), "bala :b");
    // The variable takes the type of the column it is assigned to.
    EXPECT_EQ(query_->hostvars[0]->expected, QpType::kNumber);
    expect_errors("", {
                          {"update tccom010 set disc = 1", "Array columns are not supported in the SET clause"},
                          {"update tdsls040 set cmba = 1", "Combined columns are not supported in the SET clause"},
                          {"update tdsls040 set tccom010.cuno = 1", "Table 'tccom010' not in query."},
                          {"delete from tccom010 where nama like 'a'",
                           "Operator LIKE not supported in UPDATE/DELETE statements."},
                      });
}

TEST_F(Parser, ANumberBindsTheVariableOfThatNameOnly) {
    std::unique_ptr<SqlId> query =
        SqlParse("select cuno from tccom010 where bala = :02 or bala = :2 or bala = :1", 1, kParseSilent, *this);
    ASSERT_TRUE(query);
    // Binding a number that no variable carries, such as 3, 0 or -1, also returns 0. The match is
    // on the name as written, so 2 sets :2 and leaves :02 unbound.
    for (const int number : {2, 1, 3, 0, -1}) EXPECT_EQ(SqlBindAt(*query, number, number * 10), 0) << number;
    std::vector<std::string> bound;
    for (const qpc_hostvar* variable : query->hostvars) {
        if (variable->bound)
            bound.push_back(variable->name + "=" + std::to_string(get_bs4_value(variable->value.value())));
    }
    EXPECT_THAT(bound, ElementsAre("1=10", "2=20"));
    // Closing takes over ownership, so query is empty afterwards.
    EXPECT_EQ(SqlClose(std::move(query)), 0);
}

TEST_F(Parser, OneTableTwiceIsTwoReferencesAndForUpdateMarksEach) {
    const qp_select& block =
        parse("select for update a.cuno, b.cuno from tccom010 a, tccom010 b where a.cuno = b.cuno");
    ASSERT_EQ(block.tables.size(), 2);
    // The tables are listed in reverse, but their ids follow the text: a has 0 and b has 1.
    EXPECT_EQ(block.tables[0]->name + block.tables[1]->name, "ba");
    EXPECT_EQ(block.tables[0]->id, 1);
    EXPECT_EQ(block.tables[1]->id, 0);
    // Compares addresses: both references share one description from the dictionary.
    EXPECT_EQ(&block.tables[0]->dd, &block.tables[1]->dd);
    for (const qp_table* table : block.tables) EXPECT_TRUE(table->has(kTableForUpdate)) << table->name;
    // This parse replaces the query behind block, so block is not used from here on.
    EXPECT_FALSE(parse("select a.cuno from tccom010 a").tables[0]->has(kTableForUpdate));
    EXPECT_EQ(errors_of("update tccom010 set nope = 1"), "Unknown column 'nope'");
    EXPECT_EQ(errors_of("update tccom010 set ttttt000.nope = 1"), "Unknown column 'ttttt000.nope'");
}

// The parse fails on the check's answer, and names the restriction when the check said nothing.
TEST_F(Parser, TheRestrictionsOfUpdatesAndDeletesAnswer) {
    for (const auto& [text, expected] :
         Cases{{"update tccom010 set nama = 'x'", ""},
               {"update tccom010 set cuno = 1", "Updates on primary key are not allowed."},
               {"delete from tccom010", "Deletes on referenced tables are not supported yet."}}) {
        // The parse itself must pass without an error. It also empties errors_, so what is found
        // there below comes from the check.
        const qp_select& statement = parse(text);
        const QueryErrorScope scope(*query_);
        // Index 0 of an empty std::string is the null character, so a case without a message
        // expects 0 and the others -1.
        EXPECT_EQ(qpc_check_update_delete(statement), expected[0] == '\0' ? 0 : -1) << text;
        EXPECT_EQ(join(errors_, " | "), expected) << text;
    }
}

TEST_F(Parser, WhereUsedModeListsNamesAndVariables) {
    parse("select nama :n from tccom010 where cuno = :Key or cuno = :1");
    // A variable in the select list receives a value and one in a condition gives one. :Key is
    // listed in small letters, and the numbered :1 is not listed.
    EXPECT_THAT(query_->where_used_list, ElementsAre(SqlHostName{SqlHostName::Use::kReceives, "n"},
                                                     SqlHostName{SqlHostName::Use::kGives, "key"}));
    // Names are reported per use, so cuno appears once for each of its two conditions.
    EXPECT_THAT(used_, ElementsAre("tccom010", "tccom010.nama", "tccom010.cuno", "tccom010.cuno"));
}

}  // namespace
}  // namespace tarv::classic
