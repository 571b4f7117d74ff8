// The query description of a view request: its writer, and then its reader.

#include "db/query/view_statement.h"

#include <algorithm>

#include "db/query/view_codec.h"

namespace tarv {
namespace {

using enum QpCode;

constexpr size_t kMaxColumnName = 255;

/// The number of operands that follow an expression's token; 0 for any other token.
size_t operand_count(QpCode code) {
    // The count does not travel: the writer checks its operands against it and the reader takes
    // that many. kAdd to kRange is a range of the enumeration, so a code placed between them
    // becomes an operator with two operands.
    if (code == kIndexing) return 4;
    if (code == kCompnrOper) return 1;
    return code == kAlike || code == kNotAlike || (code >= kAdd && code <= kRange) ? 2 : 0;
}

// Decides whether a subquery's function is followed by a table and a column. Writer and reader
// both ask here, so that they agree on the layout.
bool names_a_column(QpFunction subquery_function) {
    return subquery_function != QpFunction::kCount && subquery_function != QpFunction::kExists;
}

/// Counts the depth of a recursion.
class Nesting {
public:
    // The increment yields the caller's counter itself, so depth_ refers to it and the destructor
    // can take the level back on every way out, early returns included.
    explicit Nesting(size_t& depth) : depth_(++depth) {}
    ~Nesting() { --depth_; }
    // A copy would count down a level that it never counted up.
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

    // The level just entered is already counted, so level 1000 passes and 1001 does not.
    bool too_deep() const { return depth_ > kMaxViewNesting; }

private:
    size_t& depth_;
};

// Writes the sections in the order in which StatementReader::read() looks for them. The reader
// only goes forward, so a section moved here must move there too. Errors are left in out_, and
// most of the writing goes on after one, so the result counts only if out_ has not failed at the
// end.
class StatementWriter {
public:
    StatementWriter(ItemWriter& out, const ViewStatement& statement) : out_(out), statement_(statement) {}

    void write() {
        write_tables();
        write_outputs();
        write_inputs();
        write_count(DBV_HOSTVAR, statement_.hostvar_count);
        write_count(DBV_SUBQ_VAR, statement_.subquery_result_count);
        write_assignments();
        // A reader's statement starts with 0, so leaving the section out says the same.
        if (statement_.rds_full != 0) {
            out_.token(DBV_RDS_FULL);
            out_.bu4(statement_.rds_full);
        }
        out_.token(DBV_QID);
        out_.bu4(statement_.qid);
        qp_dbv_put_query_tail(statement_.block);
    }

private:
    void write_tables() {
        out_.token(DBV_TABLES);
        out_.bu2(static_cast<uint16_t>(statement_.compnr));
        out_.bu1(statement_.tables.size());
        for (const ViewTable& table : statement_.tables) {
            write_table_name(out_, table.name);
            out_.bu1(table.step);
        }
    }

    // The reader takes the position by itself and the other three items in read_layout(), so the
    // position has to stay in front.
    void write_layout(uint16_t position, const rds_column& layout) {
        out_.bu2(position);
        out_.bu1(static_cast<size_t>(layout.type));
        out_.bu2(layout.size);
        out_.bu2(layout.dept);
    }

    void write_outputs() {
        // An absent section leaves the reader's list empty, so empty lists are not announced.
        if (statement_.outputs.empty()) return;
        out_.token(DBV_OUTCOLS);
        out_.bu2(statement_.outputs.size());
        for (const ViewOutput& output : statement_.outputs) {
            out_.bu1(static_cast<size_t>(output.function));
            out_.bu1(output.table);
            out_.string(output.column);
            write_layout(output.position, output.layout);
        }
    }

    void write_inputs() {
        // If either list has something, both sections are written: two inputs without a mapping
        // give the counts 2 and 0.
        if (statement_.inputs.empty() && statement_.mappings.empty()) return;
        out_.token(DBV_INCOLS);
        out_.bu2(statement_.inputs.size());
        for (const ViewInput& input : statement_.inputs) write_layout(input.position, input.layout);
        out_.token(DBV_MAP_IN_OUT);
        out_.bu2(statement_.mappings.size());
        for (const ViewMapping& mapping : statement_.mappings) {
            out_.bu2(mapping.input_position);
            out_.bu2(mapping.output);
        }
    }

    void write_count(QpCode section, std::optional<size_t> count) {
        // No count and a count of 0 differ: the first writes nothing, the second a section that
        // holds 0. The lists of a block pass their size, which is always a count, and therefore
        // test for emptiness first.
        if (!count) return;
        out_.token(section);
        out_.bu1(*count);
    }

    void write_assignments() {
        if (statement_.assignments.empty()) return;
        out_.token(DBV_UPDATE_SPEC);
        out_.bu2(statement_.assignments.size());
        for (const ViewAssignment& assignment : statement_.assignments) {
            out_.string(assignment.column);
            write_operand(assignment.value);
        }
    }

    // Serves the statement's own block and each subquery. Every section but the last is optional,
    // and their order is fixed by read_tail().
    void qp_dbv_put_query_tail(const ViewBlock& block) {
        if (!block.tables.empty()) {
            write_count(DBV_QUERY_TBL, block.tables.size());
            for (const uint8_t table : block.tables) out_.bu1(table);
        }
        write_clause(DBV_WHERE, block.where);
        if (!block.group_by.empty()) {
            write_count(DBV_GROUPBY, block.group_by.size());
            for (const uint16_t output : block.group_by) out_.bu2(output);
        }
        // The reader accepts this section only directly after DBV_GROUPBY, so a block with
        // `having` needs a group_by.
        write_clause(DBV_HAVING, block.having);
        if (!block.order_by.empty()) {
            write_count(DBV_ORDERBY, block.order_by.size());
            for (const ViewOrderItem& item : block.order_by) {
                out_.bu2(item.output);
                out_.bu1(item.descending ? 1 : 0);
            }
        }
        if (block.hints) {
            out_.token(DBV_HINTS);
            qp_dbv_put_hints(out_, *block.hints, statement_.tables.size());
        }
        // Needed even when no clause was written: it tells the reader that a subquery is over and
        // that the clause around it goes on.
        out_.token(DBV_END_QUERY);
    }

    void write_clause(QpCode section, const std::optional<ViewCondition>& condition) {
        // An empty list sets no condition, so the whole clause is dropped; write_condition() would
        // fail on it.
        if (!condition || (condition->is_list() && condition->members.empty())) return;
        out_.token(section);
        write_condition(*condition);
        out_.token(kEndExpr);
    }

    // Goes down through lists of one member to what they hold: an AND that holds only an OR that
    // holds only x gives x. An empty list is returned as it is. The result refers into the
    // caller's tree and lives as long as that.
    static const ViewCondition& unwrapped(const ViewCondition& condition) {
        const ViewCondition* inner = &condition;
        while (inner->is_list() && inner->members.size() == 1) inner = &inner->members.front();
        return *inner;
    }

    /// A list is known only by the connective before its members, so the format has no way to write a list of
    /// one member, or a list within a list of the same kind.
    static void gather_members(const ViewCondition& list, std::vector<const ViewCondition*>& members) {
        // Lists of the same kind are dissolved in place, which keeps the order. AND(a, AND(b,
        // OR(c)), OR(d, e)) gives a, b, c and OR(d, e). An empty list of the same kind leaves
        // nothing behind.
        for (const ViewCondition& written : list.members) {
            const ViewCondition& member = unwrapped(written);
            if (member.code == list.code) {
                gather_members(member, members);
            } else {
                members.push_back(&member);
            }
        }
    }

    void write_condition(const ViewCondition& written) {
        const Nesting nesting(depth_);
        if (nesting.too_deep()) return out_.fail();
        const ViewCondition& condition = unwrapped(written);
        if (!condition.is_list()) {
            out_.token(condition.code);
            write_operand(condition.first);
            write_operand(condition.second);
            return;
        }
        std::vector<const ViewCondition*> members;
        gather_members(condition, members);
        // Empty lists inside can leave fewer than two members, as in AND(a, AND()). The format
        // cannot express that, so the writer fails.
        if (members.size() < 2) return out_.fail();
        for (const ViewCondition* member : members) {
            // The connective stands before every member but the last: AND(a, b, c) travels as kAnd
            // a kAnd b c kEndList. Comparing addresses finds the last one even if two members are
            // alike, as each is a node of its own.
            if (member != members.back()) out_.token(condition.code);
            write_condition(*member);
        }
        out_.token(kEndList);
    }

    void write_column(const ViewOperand& operand) {
        out_.bu1(operand.table);
        out_.string(operand.column);
    }

    void qp_dbv_put_subquery(const ViewOperand& operand) {
        // The function goes first, since it decides whether a column follows.
        out_.bu1(static_cast<size_t>(operand.function));
        if (names_a_column(operand.function)) write_column(operand);
        qp_dbv_put_query_tail(*operand.subquery);
    }

    void write_operand(const ViewOperand& operand) {
        const Nesting nesting(depth_);
        if (nesting.too_deep()) return out_.fail();
        // write_value() writes the token itself, because that depends on the value: a text with a
        // zero byte gets another one than kString.
        if (operand.code >= kString && operand.code <= kSet)
            return write_value(out_, operand.constant.variable.value());
        out_.token(operand.code == kCombinedColumn ? kCombined : operand.code);
        switch (operand.code) {
            case kNop: break;
            case kColumn: write_column(operand); break;
            case kHaving:
                // The function comes after the column here, but before it in a subquery. The
                // reader keeps the same difference.
                write_column(operand);
                out_.bu1(static_cast<size_t>(operand.function));
                break;
            case kCompnrTable: out_.bu1(operand.table); break;
            case kHostvar:
            case kSubqueryView: out_.bu1(operand.number); break;
            case kInputColumn: out_.bu2(operand.number); break;
            case kSubquery: qp_dbv_put_subquery(operand); break;
            case kCombinedColumn:
            case kCombined: out_.bu1(operand.operands.size()); break;
            default:
                // What gets here must be an expression with its full number of operands. An
                // unknown code has a count of 0, which an empty list would match, hence the
                // separate test for emptiness.
                if (operand.operands.empty() || operand.operands.size() != operand_count(operand.code)) out_.fail();
        }
        // This runs for every code that gets here, so `operands` must be empty for a column, a
        // number or a subquery: the reader expects nothing after those.
        for (const ViewOperand& part : operand.operands) write_operand(part);
    }

    ItemWriter& out_;
    const ViewStatement& statement_;
    // One counter for conditions, operands and subqueries, since a subquery's clauses are written
    // from within write_operand(). A plain comparison in a WHERE is at level 1 and its operands at
    // level 2.
    size_t depth_ = 0;
};

// Reads in one pass, one token ahead: section_ holds the token of the section that comes next, and
// whoever reads a section ends by fetching the following one. Errors stay in in_ and reading goes
// on without exceptions, so loops and any use of a number as an index must ask in_.ok() first.
class StatementReader {
public:
    StatementReader(ItemReader& in, ViewStatement& statement) : in_(in), statement_(statement) {}

    void read() {
        next_section();
        // The tables must come first, as all table numbers are checked against their count.
        if (!at(DBV_TABLES)) return reject(in_, "no tables");
        read_tables();
        // The block's own tables may stand here or, as StatementWriter puts them, at the start of
        // the tail.
        read_block_tables(statement_.block);
        // The outputs must be known before the mappings, GROUP BY and ORDER BY, whose numbers are
        // checked against them.
        if (at(DBV_OUTCOLS)) read_list(statement_.outputs, in_.bu2(), [&] { return read_output(); });
        if (at(DBV_INCOLS)) read_list(statement_.inputs, in_.bu2(), [&] { return read_input(); });
        if (at(DBV_MAP_IN_OUT)) read_list(statement_.mappings, in_.bu2(), [&] { return read_mapping(); });
        check_input_positions();
        // The two counts are needed before the assignments and clauses, where they limit the
        // numbers of host variables and subquery results.
        if (at(DBV_HOSTVAR)) statement_.hostvar_count = end_section(in_.bu1());
        if (at(DBV_SUBQ_VAR)) statement_.subquery_result_count = end_section(in_.bu1());
        if (at(DBV_UPDATE_SPEC)) read_list(statement_.assignments, in_.bu2(), [&] { return read_assignment(); });
        if (at(DBV_RDS_FULL)) statement_.rds_full = end_section(in_.bu4());
        if (at(DBV_QID)) statement_.qid = end_section(in_.bu4());
        read_tail(statement_.block);
    }

private:
    bool at(QpCode section) const { return section_ == section; }
    void next_section() { section_ = in_.token(); }

    // The argument is read before the body runs, so the value is taken from the stream before the
    // next section's token.
    uint32_t end_section(uint32_t value) {
        next_section();
        return value;
    }

    /// The rest of a section that is a counted list.
    template <class Item, class Read>
    void read_list(std::vector<Item>& items, size_t count, Read read) {
        while (items.size() < count && in_.ok()) items.push_back(read());
        // Reached for a count of 0 as well, so section_ has moved on in every case. The list must
        // be empty at the start, as the loop compares its whole size with the count.
        next_section();
    }

    // Limits a position to a list of `limit` items: with three tables 2 passes and 3 is refused.
    // The number is returned even then, so nothing may be indexed with it before in_.ok() is
    // checked.
    template <class Number>
    Number below(Number number, size_t limit) {
        if (number >= limit) reject(in_, "number out of range");
        return number;
    }

    uint8_t read_table() { return below(in_.bu1(), statement_.tables.size()); }
    uint16_t read_output_number() { return below(in_.bu2(), statement_.outputs.size()); }

    QpFunction read_function() {
        // The limit is one past kExists, which must therefore stay the last function in the
        // enumeration.
        return static_cast<QpFunction>(below(in_.bu1(), static_cast<size_t>(QpFunction::kExists) + 1));
    }

    void read_tables() {
        statement_.compnr = static_cast<Compnr>(in_.bu2());
        read_list(statement_.tables, in_.bu1(), [&] { return ViewTable{read_table_name(in_), in_.bu1()}; });
        if (statement_.tables.empty()) reject(in_, "no tables");
        // One flag for each table, which read_block_tables() needs before any block names its
        // tables.
        in_a_block_.resize(statement_.tables.size());
    }

    void read_block_tables(ViewBlock& block) {
        if (!at(DBV_QUERY_TBL)) return;
        read_list(block.tables, in_.bu1(), [&] { return read_table(); });
        // After a failure the list may hold a number that was refused, which would index past the
        // flags.
        if (!in_.ok()) return;
        for (const uint8_t table : block.tables) {
            // The flags serve the whole statement, so this catches a table shared by two blocks as
            // well as one named twice in the same block.
            if (in_a_block_[table]) reject(in_, "table in two blocks");
            in_a_block_[table] = true;
        }
    }

    rds_column read_layout() {
        const rds_column layout{static_cast<RdsType>(in_.bu1()), in_.bu2(), in_.bu2()};
        if (!rds_column_is_valid(layout)) reject(in_, "impossible column");
        return layout;
    }

    // The members of a braced list are evaluated in order.
    ViewOutput read_output() {
        return {read_function(), read_table(), in_.string(kMaxColumnName), in_.bu2(), read_layout()};
    }
    ViewInput read_input() { return {in_.bu2(), read_layout()}; }
    ViewMapping read_mapping() { return {in_.bu2(), read_output_number()}; }
    ViewAssignment read_assignment() { return {in_.string(kMaxColumnName), qs_read_operand()}; }

    void check_input_positions() {
        // After a failure a mapping may name an output that does not exist.
        if (!in_.ok()) return;
        std::vector<size_t> positions;
        for (const ViewInput& input : statement_.inputs) positions.push_back(input.position);
        for (const ViewMapping& mapping : statement_.mappings) {
            positions.push_back(mapping.input_position);
            // The value of a mapping is handed on as it is, so the output column must be as long
            // as the long column that it comes from.
            if (statement_.outputs[mapping.output].layout.length() != kRdsLongColumn.size) {
                reject(in_, "row number in an impossible column");
            }
        }
        // Once sorted, the positions must equal their indexes, which finds duplicates and gaps in
        // one pass: 2, 0, 1 passes, while 0, 0, 2 and 0, 2 both fail at index 1.
        // rds_open_view_sets() relies on this when it indexes its columns.
        std::ranges::sort(positions);
        for (size_t i = 0; i < positions.size(); ++i) {
            if (positions[i] != i) reject(in_, "input columns overlap or leave gaps");
        }
    }

    // Expects section_ to be at the block's first section already. Each test passes over an absent
    // section; one that is out of order matches nothing further and is refused at the end.
    void read_tail(ViewBlock& block) {
        // The statement's own tables may have been read before the outputs. A second list is then
        // not accepted.
        if (block.tables.empty()) read_block_tables(block);
        if (at(DBV_WHERE)) block.where = read_clause();
        if (at(DBV_GROUPBY)) {
            read_list(block.group_by, in_.bu1(), [&] { return read_output_number(); });
            if (at(DBV_HAVING)) block.having = read_clause();
        }
        if (at(DBV_ORDERBY)) {
            read_list(block.order_by, in_.bu1(), [&] { return ViewOrderItem{read_output_number(), in_.bu1() != 0}; });
        }
        if (at(DBV_HINTS)) {
            block.hints = qs_read_hints(in_, statement_.tables.size());
            // Hints are not read by read_list(), so the next token must be fetched here.
            next_section();
        }
        // Nothing is read beyond the end token, as what follows a subquery belongs to the clause
        // around it.
        if (at(DBV_END_QUERY) || !in_.ok()) return;
        qp_log(0, "Query terminated with %d\n", to_int(section_));
        in_.fail();
    }

    ViewCondition read_clause() {
        ViewCondition condition = read_condition(in_.token());
        if (in_.token() != kEndExpr && in_.ok()) {
            qp_illegal_condition("qs_parse");
            in_.fail();
        }
        // This also replaces the end token that a subquery inside the condition has left in
        // section_.
        next_section();
        return condition;
    }

    // Takes a token that is already read, because read_members() has to look at it first to tell a
    // member from a connective or the end of the list.
    ViewCondition read_condition(QpCode code) {
        ViewCondition condition{code};
        const Nesting nesting(depth_);
        // The rejection also ends the recursion: the loop over members and the branch for operands
        // both stop when in_ has failed.
        if (nesting.too_deep()) reject(in_, "nested too deeply");
        if (condition.is_list()) {
            read_members(condition);
        } else if (in_.ok() && (qp_oper_flags(code) & kQpConditionOperator)) {
            condition.first = qs_read_operand();
            condition.second = qs_read_operand();
        } else {
            reject(in_, "not a condition");
        }
        return condition;
    }

    void read_members(ViewCondition& list) {
        for (QpCode token = in_.token(); token != kEndList && in_.ok(); token = in_.token()) {
            // Skips the connective in front of a member. After the opening kAnd, the tokens a kAnd
            // b c kEndList give the members a, b and c.
            if (token == list.code) token = in_.token();
            // A second connective of the same kind would open a list of the list's own kind, which
            // the format does not have.
            if (token == list.code) return reject(in_, "not a condition");
            list.members.push_back(read_condition(token));
        }
        if (list.members.empty()) reject(in_, "empty list of conditions");
    }

    void read_column(ViewOperand& operand) {
        operand.table = read_table();
        operand.column = in_.string(kMaxColumnName);
    }

    void read_subquery(ViewOperand& operand) {
        operand.function = read_function();
        if (names_a_column(operand.function)) read_column(operand);
        operand.subquery = std::make_unique<ViewBlock>();
        // Fetches the subquery's first section, as read_tail() expects. The section_ of the clause
        // around it is no longer needed, since read_clause() sets it anew.
        next_section();
        read_tail(*operand.subquery);
        // Without this, the tables that the subquery uses would count as the statement's own.
        if (operand.subquery->tables.empty()) reject(in_, "subquery without tables");
    }

    // Unlike read_list(), this fetches no section token, as operands stand in the middle of a
    // clause.
    void read_operands(ViewOperand& operand, size_t count) {
        while (operand.operands.size() < count && in_.ok()) operand.operands.push_back(qs_read_operand());
    }

    ViewOperand qs_read_operand() {
        const Nesting nesting(depth_);
        if (nesting.too_deep()) reject(in_, "nested too deeply");
        const QpCode token = in_.token();
        // Counted bytes are only another way to write a text, so the operand becomes a kString.
        // read_value() still gets the original token, which tells it the format.
        ViewOperand operand{token == kQpCountedBytes ? kString : token};
        switch (operand.code) {
            case kNop: break;
            case kString:
            case kLong:
            case kDouble:
            case kSet: operand.constant = read_value(in_, token); break;
            case kColumn: read_column(operand); break;
            case kHaving:
                read_column(operand);
                operand.function = read_function();
                break;
            case kCompnrTable: operand.table = read_table(); break;
            // Without a DBV_HOSTVAR section the limit is 0, so every host variable is refused.
            case kHostvar: operand.number = below(in_.bu1(), statement_.hostvar_count.value_or(0)); break;
            case kSubqueryView: operand.number = below(in_.bu1(), statement_.subquery_result_count.value_or(0)); break;
            // Only the inputs count here, not the mappings, although both share the columns of the
            // input rows.
            case kInputColumn: operand.number = below(in_.bu2(), statement_.inputs.size()); break;
            case kSubquery: read_subquery(operand); break;
            case kCombinedColumn:
            case kCombined:
                operand.code = kCombined;
                read_operands(operand, in_.bu1());
                break;
            default: read_expression(operand);
        }
        return operand;
    }

    void read_expression(ViewOperand& operand) {
        if (const size_t count = operand_count(operand.code); count != 0) return read_operands(operand, count);
        // A stream that has already failed yields no meaningful token, so nothing is logged for
        // it.
        if (in_.ok())
            qp_log(0, "%s:#%d: Illegal or Unimplemented Token %d\n", "qs_parse", __LINE__, to_int(operand.code));
        in_.fail();
    }

    ItemReader& in_;
    ViewStatement& statement_;
    QpCode section_ = kNone;
    // Set once a block has named the table.
    std::vector<bool> in_a_block_;  // by table
    size_t depth_ = 0;
};

}  // namespace

void qp_dbv_send_statement(ItemWriter& out, const ViewStatement& statement) {
    StatementWriter(out, statement).write();
}

// Returns whatever was read, so the result counts only if `in` is still ok. The kind of the
// statement is not part of the description and keeps its default.
ViewStatement read_statement(ItemReader& in) {
    ViewStatement statement;
    StatementReader(in, statement).read();
    return statement;
}

}  // namespace tarv
