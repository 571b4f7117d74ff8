/*
 * Turns the statement description that a client sends into the driver's query tree of tables,
 * blocks, columns and conditions. Accepting comes first: it moves the description into the query
 * and sizes the holders for inputs, host variables and subquery results, to which operands are
 * bound later. Between accepting and reading, the caller can ask which dictionaries are still
 * lacking. Reading takes two passes: the first gives tables and subqueries their blocks, the
 * second reads outputs, assignments and clauses against those blocks. The second pass carries the
 * current block, a HAVING flag and a success flag from method to method.
 */
#include "driver/framework/query/description_reader.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/posix_patterns.h"
#include "driver/framework/query/row_descriptors.h"
#include "driver/framework/query/type_mapping.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

using enum QpCode;

// These operators take a kRange operand with two bounds. kInRange and kNotInRange belong here
// despite their names, while kIn and kNotIn take a set and go through read_membership.
bool is_range(QpCode op) {
    return op == kBetween || op == kNotBetween || op == kInRange || op == kNotInRange;
}

// The kinds must match as well: 5 as kLong and 5 as kDouble stay apart, and so do equal reals with
// a different diga or rnd. Two sets never count as the same, since their contents are not compared
// here.
bool is_same_constant(const qp_value& a, const qp_value& b) {
    return a.kind == b.kind && a.kind != kSet && a.integer == b.integer && a.text == b.text &&
           a.real.value == b.real.value && a.real.diga == b.real.diga && a.real.rnd == b.real.rnd;
}

/// The kind of a value matters to the plan, which is made before the first input row is taken. Raw bytes are no value
/// of a condition: an input column of them is an internal error.
bool qs_prepare_input_values(qps_query& query) {
    for (const ViewInput& input : query.description.inputs) {
        if (input.layout.type == RdsType::kRaw || input.layout.type == RdsType::kPackedRaw) {
            dbs_internal_error(Condition::kIllegal, {"qs_parse", int64_t{static_cast<uint8_t>(input.layout.type)}});
            qp_set_errno(E_QDM_ILLEGAL_STATE);
            qp_error("Illegal query description: an input column of type %d", static_cast<int>(input.layout.type));
            return false;
        }
        // Only the kind is meaningful yet; the number and the text are empty. The holders are
        // appended in the order of the sent inputs, because a kInputColumn operand finds its
        // holder by that number.
        query.inputs.emplace_back().assign(qp_value{.kind = rds_value_kind(input.layout.type), .real = {}, .text = ""});
    }
    return true;
}

/// After a fault it goes on with stand-ins, so that only the end has to ask whether all was well.
class QueryReader {
public:
    explicit QueryReader(qps_query& query) : query_(query), arena_(query.arena), description_(query.description) {}

    // The order matters. Tables need their dictionaries first, and must know their blocks before a
    // column is read, because use_column and the condition readers compare a table's block with
    // the current one. A fault found before the main block is read ends the work at once; later
    // ones let it run on.
    bool read() {
        if (!qs_resolve_dictionaries()) return false;
        assign_tables(*query_.main, description_.block);
        for (qps_table* table : query_.tables) {
            if (!table->block) assign_table(*query_.main, *table);
        }
        if (query_.main->tables.empty()) reject("no table outside the subqueries");
        if (!ok_) return false;

        block_ = query_.main;
        read_outputs();
        read_assignments();
        read_clauses(description_.block);
        // This comes after the clauses, when the company conditions of the WHERE clauses have been
        // registered with their tables.
        if (query_.allowed_compnrs) qs_restrict_to_allowed_compnrs(query_);
        return ok_;
    }

private:
    // Reports the first fault only. Once ok_ is false, further faults, which may merely follow
    // from the first, add no message.
    void reject(const char* fault) {
        if (ok_) qp_error("Illegal query description: %s", fault);
        ok_ = false;
    }

    // The result is a variable on a new, empty holder and not null, so that callers can
    // dereference it and read on.
    qp_operand* rejected(const char* fault) {
        reject(fault);
        return qs_bind_operand(arena_, *arena_.make<qps_holder>());
    }

    // Makes one table for each sent one and in the same order, because operands, blocks and hints
    // name a table by its number in that list. The first dictionary that is not found ends the
    // reading, since no column could be resolved without it.
    bool qs_resolve_dictionaries() {
        for (const ViewTable& sent : description_.tables) {
            const DbResult<dbs_dd*> dd = dbs_dd_lookup(sent.name, query_.compnr);
            if (!dd) {
                log_mesg("alias", 0, "DD for '%s%03d' not found\n", sent.name.c_str(), query_.compnr);
                qp_set_errno(E_QDM_DD_CORRUPT);
                return false;
            }
            qs_new_table(query_, **dd).step = sent.step;
        }
        return true;
    }

    // Sets both directions of the link together: the table knows its block, and the block lists
    // the table.
    static void assign_table(qps_block& block, qps_table& table) {
        table.block = &block;
        block.tables.push_back(&table);
    }

    /// Makes the blocks of the subqueries too, since a table is the main block's only when none of them has it.
    void assign_tables(qps_block& block, const ViewBlock& sent) {
        // The address of the sent block is the key by which read_subquery finds the made block
        // again, so the description must not move or be copied between the two passes.
        blocks_.emplace_back(&sent, &block);
        for (const uint8_t table : sent.tables) assign_table(block, *query_.tables[table]);
        if (sent.where) find_subqueries(block, *sent.where);
        if (sent.having) find_subqueries(block, *sent.having);
    }

    // Walks a condition in full, its members and both operands, so that a subquery is found
    // however deeply the lists are nested.
    void find_subqueries(qps_block& block, const ViewCondition& condition) {
        for (const ViewCondition& member : condition.members) find_subqueries(block, member);
        find_subqueries(block, condition.first);
        find_subqueries(block, condition.second);
    }

    // The new block gets the current one as its outer block, and assign_tables then searches the
    // subquery's own WHERE and HAVING. The operand's parts are searched too, since a subquery may
    // stand inside an expression, as in a + (SELECT ...).
    void find_subqueries(qps_block& block, const ViewOperand& operand) {
        if (operand.subquery) assign_tables(qs_new_block(query_, &block), *operand.subquery);
        for (const ViewOperand& part : operand.operands) find_subqueries(block, part);
    }

    /// What needs no column belongs to the block's first table.
    qps_column& use_column(uint8_t table_number, std::string_view name, QpFunction function) {
        // The test relies on the order of QpFunction: the count, and whatever is numbered from
        // kRowNumber on, ignores the table number that was sent. A function added behind
        // kRowNumber is treated in the same way.
        const bool of_block = function == QpFunction::kCount || function >= QpFunction::kRowNumber;
        qps_table& table = of_block ? *block_->tables.front() : *query_.tables[table_number];
        qps_column* use = qs_table_use_column(arena_, table, name, function);
        if (!use) ok_ = false;
        // An aggregate is computed over the rows of one block, so its table must belong to the
        // block that is being read. Plain columns of an outer block are allowed, which is what
        // makes a correlated subquery possible.
        if (use && use->is_aggregate() && table.block != block_) reject("a function of another block's column");
        // The company column stands in for a column that could not be used. Callers get a
        // reference in either case, and ok_ already records the fault.
        return use ? *use : *table.company;
    }

    void read_outputs() {
        for (const ViewOutput& output : description_.outputs) {
            qps_column& use = use_column(output.table, output.column, output.function);
            block_->outputs.push_back(&use);
            if (use.table->block != block_) reject("an output of a subquery's table");
            if (ok_ && !qs_value_fits(use, output.layout)) {
                qp_set_errno(E_QDM_DD_CORRUPT);
                reject("an output differs from its column");
            }
            // A main block with an existence output only has to tell whether a row was found,
            // which replaces its result kind for the whole block.
            if (use.function == QpFunction::kExists) block_->result = BlockResult::kExistence;
        }
    }

    // New values belong to table 0, the one table of an UPDATE. They are read while in_having_ is
    // still false, so an aggregate in a value is rejected by read_column.
    void read_assignments() {
        for (ViewAssignment& assignment : description_.assignments) {
            const qps_column& use = use_column(0, assignment.column, QpFunction::kNone);
            if (use.is_company()) reject("the company number is assigned to");
            query_.assignments.push_back({use.column, read_scalar(assignment.value)});
        }
    }

    // The HAVING flag is saved and restored because this method is entered again for subqueries. A
    // subquery inside HAVING starts with the flag false, so its own WHERE may not use aggregates,
    // and the outer HAVING finds the flag true again afterwards.
    void read_clauses(ViewBlock& sent) {
        const bool outer_in_having = std::exchange(in_having_, false);
        if (sent.where) block_->where = qs_read_condition(*sent.where);
        in_having_ = true;
        if (sent.having) block_->having = qs_read_condition(*sent.having);
        in_having_ = outer_in_having;

        // Grouping is sent as positions in the statement's outputs: position 1 groups by the
        // second output. Reading the same table, column and function again gives the use that is
        // stored here.
        for (const uint16_t position : sent.group_by) {
            const ViewOutput& output = description_.outputs[position];
            block_->group_columns.push_back(&use_column(output.table, output.column, output.function));
            block_->group_by.push_back(*block_->group_columns.back());
            if (block_->group_columns.back()->is_aggregate()) reject("grouping by a function");
        }
        // Only the outermost block takes an order; the order of a subquery's rows has no influence
        // on a value, a set or an existence test.
        if (!block_->outer) {
            for (const ViewOrderItem& item : sent.order_by) block_->order_by.push_back({item.output, item.descending});
        }
        if (sent.hints) read_hints(*sent.hints);
    }

    void read_hints(const ViewHints& sent) {
        qps_hints& hints = block_->hints.emplace();
        // The general part is copied as it is. Index hints need a translation, because the client
        // names tables by number and the driver by pointer.
        static_cast<qp_general_hints&>(hints) = sent;
        for (const auto& hint : sent.index_hints) {
            hints.index_hints.push_back({query_.tables[hint.table], hint.indexes, hint.direction});
        }
        // Entry i belongs to table i of the whole statement, not of this block: with {2, 1}, table
        // 0 gets order 2 and table 1 gets order 1.
        for (size_t i = 0; i < sent.table_order.size(); ++i) query_.tables[i]->hint_order = sent.table_order[i];
    }

    qp_node* qs_read_condition(ViewCondition& sent) {
        qp_node* chain = sent.is_list() ? qs_read_condition_list(sent) : qs_read_comparison(sent);
        if (ok_ && qp_tracing(kQpTraceDriverTree)) {
            qp_log(0, "Dump Tree\n");
            qp_dump_plan(chain, nullptr, kDumpChain, 0);
        }
        return chain;
    }

    // Each member carries the connective of its own list, the first one included. For a AND (b OR
    // c), the outer chain has a and a wrapping node, both marked AND, and the wrapped chain has b
    // and c, both marked OR. An empty list gives null.
    qp_node* qs_read_condition_list(ViewCondition& list) {
        qp_node* first = nullptr;
        qp_node** link = &first;
        for (ViewCondition& member : list.members) {
            qp_node* node =
                member.is_list() ? qp_wrap_node(arena_, qs_read_condition_list(member)) : qs_read_comparison(member);
            node->connective = list.code == kOr ? QpConnective::kOr : QpConnective::kAnd;
            *link = node;
            link = &node->next;
        }
        return first;
    }

    // The leaf is made first with the sent operator, and the branches fill in its operands. Some
    // branches replace the operator afterwards, so later code has to look at the leaf and not at
    // the sent code.
    qp_node* qs_read_comparison(ViewCondition& sent) {
        qp_node* leaf = qp_new_leaf(arena_, {nullptr, nullptr, sent.code});
        qp_oper& condition = *leaf->oper;
        // The company case is recognised by its second operand and must be tested before the
        // operators, or a company list would be read as an ordinary value.
        if (sent.second.code == kCompnrOper) {
            read_company_condition(sent, condition);
        } else if (is_comparison(sent.code) || is_reference_operator(sent.code)) {
            condition.first = read_value(sent.first);
            condition.second = read_value(sent.second);
            make_alike({&condition.first, &condition.second});
            qs_derive_operand(arena_, condition.first, condition.second);
            if (sent.code >= kRefClear) qs_add_reference_condition(condition);
        } else if (is_range(sent.code)) {
            read_range(sent, condition);
        } else if (sent.code == kIn || sent.code == kNotIn) {
            read_membership(sent, condition);
        } else if (sent.code == kExists || sent.code == kNotExists) {
            // The first operand stays null, which is how EXISTS is represented in the tree.
            condition.second = read_subquery(sent.second, BlockResult::kExistence);
        } else if (sent.code == kLike || sent.code == kNotLike || sent.code == kAlike || sent.code == kNotAlike) {
            condition.first = read_scalar(sent.first);
            condition.second = read_pattern(sent.second);
            // Only a literal pattern is looked at here. Its code is kString, so read_pattern has
            // returned a variable whose holder already has the text; a pattern from a host
            // variable or a column is left unmarked.
            if ((sent.code == kLike || sent.code == kNotLike) && sent.second.code == kString) {
                qp_mark_posix_pattern(*condition.second, condition.second->as<qps_bind_var>().holder->value().text,
                                      PatternAnchors::kWithin);
            }
        } else {
            reject("an unknown operator");
        }
        return leaf;
    }

    /// Only the WHERE clause of a table's own block can select its company; elsewhere the company is checked.
    void read_company_condition(ViewCondition& sent, qp_oper& condition) {
        ViewOperand& companies = sent.second.operands.front();
        auto& specification = *arena_.make<qps_compnr_spec>();
        specification.specifications = {companies.subquery ? read_subquery(companies, BlockResult::kSet)
                                                           : read_scalar(companies)};
        const qp_operand& read = *specification.specifications.front();
        // The mark tells later steps that the rows of this subquery are company numbers and not
        // ordinary values.
        if (read.type == kServerSubquery) read.as<qps_block>().names_companies = true;
        condition.second = qp_new_operand(arena_, kCompnrOper, specification);

        qps_table* table = sent.first.code == kCompnrTable ? query_.tables[sent.first.table] : nullptr;
        // All three conditions are needed: the operator selects a company, the table belongs to
        // the current block, and the clause is not HAVING. The condition then keeps its operator
        // and is registered with the table, where it can decide which companies are read.
        if (sent.code == kCompnr && table && table->block == block_ && !in_having_) {
            condition.first = qs_column_operand(arena_, *table->company);
            qs_add_company_condition(*table, condition);
        } else {
            // Otherwise the first operand is read as a value, a table's company number becoming a
            // variable, and the operator becomes a check of that value against the listed
            // companies.
            condition.first = read_scalar(sent.first);
            condition.op = kCompnrCheck;
        }
    }

    // A reference can steer the reading of its target only from the WHERE clause of the target's
    // own block. In HAVING, or when the first operand has no table or one of another block, what
    // remains is a plain comparison of the two operands.
    void qs_add_reference_condition(qp_oper& condition) {
        qps_table* target = qs_operand_table(condition.first);
        if (!target || target->block != block_ || in_having_) {
            condition.op = kEqual;
            return;
        }
        target->references.push_back(&condition);
        // The mode is kept per table, not per condition, so a reference that is read later
        // replaces the mode of an earlier one.
        target->reference_mode = condition.op;
    }

    // Both bounds go into one kRange expression as the second operand, so a BETWEEN 5 AND 9 has a
    // as its first operand and {5, 9} as its second. The three values are made alike beforehand,
    // because a list such as (a, b) needs lists as bounds.
    void read_range(ViewCondition& sent, qp_oper& condition) {
        if (sent.second.code != kRange) return reject("a range without bounds");
        condition.first = read_value(sent.first);
        qp_operand* lower = read_value(sent.second.operands[0]);
        qp_operand* upper = read_value(sent.second.operands[1]);
        make_alike({&condition.first, &lower, &upper});
        condition.second = qp_new_subexpr(arena_, kRange, {lower, upper}, QpType::kUnknown);
        qs_derive_operand(arena_, condition.first, condition.second);
    }

    // A set arrives as a subquery of this statement, a constant set, a host variable or the result
    // of an earlier subquery. The first is read as a block, and the other three become variables.
    void read_membership(ViewCondition& sent, qp_oper& condition) {
        const QpCode kind = sent.second.code;
        if (kind != kSubquery && kind != kSet && kind != kHostvar && kind != kSubqueryView) {
            return reject("IN without a set");
        }
        condition.first = read_scalar(sent.first);
        condition.second = kind == kSubquery ? read_subquery(sent.second, BlockResult::kSet) : read_scalar(sent.second);
        qs_derive_operand(arena_, condition.first, condition.second);
        // The mark is set after the derivation and tells users of the variable to expect many
        // values in its holder, not one.
        if (condition.second->type == kBindVar) condition.second->as<qps_bind_var>().is_set = true;
    }

    /// An expression in the place of a pattern is taken for the pattern and its escape.
    qp_operand* read_pattern(ViewOperand& sent) {
        // An explicit pattern yields two parts, the text and the escape, of which the escape may
        // be null. A computed pattern without an escape yields a single part, so readers of the
        // parts must check their number.
        if (sent.code == kAlike || sent.code == kNotAlike) {
            return qp_new_subexpr(arena_, sent.code, {read_scalar(sent.operands[0]), read_optional(sent.operands[1])},
                                  QpType::kString);
        }
        qp_operand* pattern = read_scalar(sent);
        return pattern->type == kSubexpr ? qp_new_subexpr(arena_, kAlike, {pattern}, QpType::kString) : pattern;
    }

    // The list becomes a kServerColumnList when qs_operand_table finds one table for it; otherwise
    // it stays a kServerCombined.
    qp_operand* combined(std::vector<qp_operand*> parts) {
        qp_operand* list = qp_new_combined(arena_, kServerCombined, std::move(parts));
        if (qs_operand_table(list)) list->type = kServerColumnList;
        return list;
    }

    /// When one of the operands is a list, the others become lists too.
    void make_alike(std::initializer_list<qp_operand**> operands) {
        if (std::ranges::none_of(operands, [](qp_operand** operand) { return is_combined((*operand)->type); })) return;
        for (qp_operand** operand : operands) {
            if (!is_combined((*operand)->type)) *operand = combined({*operand});
        }
    }

    // Flattens nested lists, so ((a, b), c) gives a, b, c. An empty list is passed to read_scalar,
    // which rejects it.
    void read_parts(ViewOperand& sent, std::vector<qp_operand*>& parts) {
        if (sent.code != kCombined || sent.operands.empty()) return parts.push_back(read_scalar(sent));
        for (ViewOperand& part : sent.operands) read_parts(part, parts);
    }

    // An operand that is not a list gives exactly one part, so front() is valid; a one-element
    // list remains a list here.
    qp_operand* read_value(ViewOperand& sent) {
        std::vector<qp_operand*> parts;
        read_parts(sent, parts);
        return sent.code == kCombined ? combined(std::move(parts)) : parts.front();
    }

    qp_operand* read_optional(ViewOperand& sent) { return sent.code == kNop ? nullptr : read_scalar(sent); }

    // Reads one operand and recurses for the parts of expressions. Constants, host variables,
    // input columns and earlier subquery results become variables on holders, so the tree stays
    // the same while their values change.
    qp_operand* read_scalar(ViewOperand& sent) {
        switch (sent.code) {
            case kString:
            case kLong:
            case kDouble:
            case kSet: return qs_bind_operand(arena_, qs_merge_constants(sent.constant));
            case kHostvar: return qs_bind_operand(arena_, query_.hostvars[sent.number]);
            case kSubqueryView: return qs_bind_operand(arena_, query_.subquery_results[sent.number]);
            case kInputColumn: return qs_bind_operand(arena_, query_.inputs[sent.number]);
            case kColumn:
            case kHaving: return read_column(use_column(sent.table, sent.column, sent.function));
            case kCompnrTable: return read_column(*query_.tables[sent.table]->company);
            case kSubquery: return read_subquery(sent, BlockResult::kValue);
            case kCombined:
                // Parentheses around a single value mean nothing: (x) is read as x, while (x, y)
                // has no single value.
                return sent.operands.size() == 1 ? read_scalar(sent.operands.front()) : rejected("a list for a value");
            case kIndexing: return read_indexing(sent.operands);
            default:
                if (!is_arithmetic(sent.code) && sent.code != kConcatenate) return rejected("a missing operand");
                return qp_new_subexpr(arena_, sent.code, {read_scalar(sent.operands[0]), read_scalar(sent.operands[1])},
                                      sent.code == kConcatenate ? QpType::kString : QpType::kNumber);
        }
    }

    /// An index picks an element of an array, or a part of a text; a single number has neither.
    qp_operand* read_indexing(std::vector<ViewOperand>& sent) {
        qp_operand* base = read_scalar(sent[0]);
        // Only a direct column with a first index is checked, as the type of an expression is not
        // known here. An array, a text or raw bytes pass; a plain number is refused.
        if (base->type == kServerColumn && sent[1].code != kNop) {
            const dbs_column* column = base->as<qps_column>().column;
            const ValueType type = column ? dbs_col_value_type(*column) : ValueType::kNone;
            if (column && !column->has(kColArray) && !is_text(type) && type != ValueType::kRaw) {
                if (ok_) qp_error("Indexing not allowed for '%s' (arrays only)\n", column->name.c_str());
                ok_ = false;
            }
        }
        // Omitted indexes stay null in their places, so the position of a part still tells which
        // index it is.
        return qp_new_subexpr(arena_, kIndexing,
                              {base, read_optional(sent[1]), read_optional(sent[2]), read_optional(sent[3])},
                              QpType::kUnknown);
    }

    /// The database has no column for the company number, which therefore reaches it as a variable.
    qp_operand* read_column(qps_column& use) {
        // An aggregate has a value only once the rows are grouped, hence the test of in_having_.
        // Constant functions are refused as operands in any clause.
        if (use.is_constant() || (use.is_aggregate() && !in_having_)) return rejected("a function outside HAVING");
        qp_operand* operand = qs_column_operand(arena_, use);
        if (use.is_company()) qs_make_bind_operand(arena_, *operand);
        return operand;
    }

    /// Equal constants share a holder, by which the generator knows a range whose bounds are the same.
    qps_holder& qs_merge_constants(ViewValue& sent) {
        // The holder is filled before the search, as the comparison needs the converted value. For
        // BETWEEN 5 AND 5, the second 5 finds the first one's holder, and its own is left unused
        // in the arena.
        qps_holder& holder = *arena_.make<qps_holder>();
        if (!qs_take_value(holder, sent)) ok_ = false;
        const auto earlier = std::ranges::find_if(
            constants_, [&](const qps_holder* other) { return is_same_constant(other->value(), holder.value()); });
        return earlier != constants_.end() ? **earlier : *constants_.emplace_back(&holder);
    }

    // Switches block_ to the subquery while its output and clauses are read, and back to the outer
    // block at the end. Columns without a table of their own and the tests for the own block
    // depend on that switch.
    qp_operand* read_subquery(ViewOperand& sent, BlockResult result) {
        // The first pass searched WHERE and HAVING only. A subquery elsewhere, such as in an
        // assigned value, has no block and is rejected, as is an operand that came without its
        // subquery.
        const auto made = std::ranges::find(blocks_, sent.subquery.get(), &BlockOf::first);
        if (made == blocks_.end()) return rejected("a subquery is missing or out of place");
        qps_block& block = *made->second;
        block_ = &block;
        block.result = result;
        qps_column& output = use_column(sent.table, sent.column, sent.function);
        block.outputs = {&output};
        // A constant output, as of an EXISTS subquery, names no column, so a key column of its
        // table is selected in its place.
        block.items = {output.is_constant() ? qs_table_key_column(arena_, *output.table) : output};
        read_clauses(*sent.subquery);
        block_ = block.outer;
        return qp_new_operand(arena_, kServerSubquery, block);
    }

    using BlockOf = std::pair<const ViewBlock*, qps_block*>;

    qps_query& query_;
    qp_arena& arena_;
    ViewStatement& description_;
    std::vector<BlockOf> blocks_;
    // One list serves the whole statement, so equal constants in different blocks share a holder
    // too.
    std::vector<qps_holder*> constants_;
    // The block whose clauses are being read; it is null until the first pass is over.
    qps_block* block_ = nullptr;
    bool in_having_ = false;
    // It goes from true to false and never back.
    bool ok_ = true;
};

}  // namespace

// The caller must do this before anything else with the query, since the other functions work on
// the stored description. The holders get their number here, before any operand is bound to one of
// them.
bool qs_accept_description(qps_query& query, ViewStatement description) {
    query.description = std::move(description);
    const ViewStatement& accepted = query.description;
    query.compnr = accepted.compnr;
    query.hostvars.resize(accepted.hostvar_count.value_or(0));
    query.subquery_results.resize(accepted.subquery_result_count.value_or(0));
    if (!qs_prepare_input_values(query)) return false;
    // A buffer size in the hints wins over the client's own number: with rds_full 200 and a hint
    // of 50, a reply has 50 rows; without the hint it has 200.
    const auto& hints = accepted.block.hints;
    query.rows_per_reply =
        static_cast<int32_t>(hints ? hints->buffer_size.value_or(accepted.rds_full) : accepted.rds_full);
    // Statements that change rows return no rows of outputs, so they need neither the sets nor the
    // output row.
    if (query.changes_rows()) return true;

    // No outputs and sets that cannot be opened both end as an empty optional, and so in the same
    // error.
    auto sets = accepted.outputs.empty() ? std::nullopt : rds_open_view_sets(accepted);
    if (!sets) {
        qp_error("Illegal query description: no outputs, or too long a row");
        return false;
    }
    query.sets = std::move(*sets);
    query.packs_straight.reset();
    query.output_row.resize(query.sets.outputs->row_size);
    return true;
}

MissingDictionaries qs_missing_dictionaries(const qps_query& query) {
    MissingDictionaries missing;
    for (const ViewTable& table : query.description.tables) {
        const dd_missing_entry entry{table.name, static_cast<Compnr>(query.compnr)};
        // The list is searched before the catalog, so a table that occurs twice in the statement
        // is asked for once.
        if (std::ranges::count(missing, entry) == 0 && !dbs_dd_lookup(table.name, query.compnr)) {
            missing.push_back(entry);
        }
    }
    return missing;
}

bool qs_read_query(qps_query& query) {
    return QueryReader(query).read();
}

// The value is converted in place before it is stored, and a set is moved out of it. The sent
// value is thus used up, which is why the reader works on a description that it may change.
bool qs_take_value(qps_holder& holder, ViewValue& value) {
    if (!qs_convert_from_client(value)) return false;
    if (!value.owned_set) {
        holder.assign(value.variable.value());
        return true;
    }
    qp_value made;
    if (!qs_make_fix_set(made, *value.owned_set)) return false;
    return holder.assign(std::move(value.owned_set));
}

}  // namespace tarv::driver
