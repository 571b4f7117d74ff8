/*
 * Writes queries, conditions and plans as indented text to the log. A block dump shows tables,
 * columns and clauses, and hands its conditions to the plan walk, which prints node after node and
 * goes through operands into nested chains, views and subqueries; these functions therefore call
 * one another recursively. The level is the depth of indentation, and many operand printers
 * continue a line that their caller began with a label. Before a plan exists, a block shows its
 * WHERE chain as it was read; afterwards it shows the expression of its top view in the order of
 * evaluation.
 */
#include "driver/framework/query/dumps.h"

#include <cstdio>

#include "db/query/rds_dump.h"
#include "driver/common/log.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/permission_conditions.h"
#include "driver/framework/query/references.h"
#include "driver/framework/query/rounds.h"
#include "driver/framework/query/search.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/server/session.h"

namespace tarv::driver {
namespace {

using enum QpCode;

// Declared ahead because the printers of variables, parts and checks call it, and it calls them.
void qp_dump_node(const qp_operand* operand, int level);

// A use without a column is the company number or a function, and "*" stands for the function, as
// in a count of rows.
const char* name_of(const qps_select_item& item) {
    if (item.column) return item.column->name.c_str();
    return item.function == QpFunction::kCompnr ? kCompnrColumn.data() : "*";
}

void qp_dump_column(const qps_select_item& item, int level) {
    qp_log(level, "%s(%s).%s\n", item.table->name.c_str(), item.table->alias.c_str(), name_of(item));
}

// The number after "dep" is the table's step, and the flags are octal like the other flags here
// that begin with 0%o.
void dump_tables(const std::vector<qps_table*>& tables, int level) {
    for (const qps_table* table : tables) {
        qp_log(level, "%s (%s) dep %d flag 0%o\n", table->name.c_str(), table->alias.c_str(), table->step,
               table->flags);
        qp_log(level + 1, "Used columns\n");
        for (const qps_column* use : table->columns) qp_dump_column(*use, level + 1);
    }
}

// Positions count from 0 among the select items, so a descending third item followed by an
// ascending first one reads " 2(D) 0(A)".
void dump_order(const std::vector<qps_order_item>& order, int level) {
    qp_log(level, "Order By Ids:");
    for (const auto& [position, descending] : order) qp_log(0, " %zu(%c)", position, descending ? 'D' : 'A');
    qp_log(0, "\n");
}

// Prints the position of each grouping item among the outputs. An item that is not among them gets
// the number of outputs, so 3 among three outputs means that it was not found. It is a template
// because blocks compare pointers to uses, while database expressions compare the items
// themselves.
template <class Items, class Among>
void dump_grouping(const Items& items, const Among& among, int level) {
    qp_log(level, "Group By Ids:");
    for (const auto& item : items) qp_log(0, " %td", std::ranges::find(among, item) - among.begin());
    qp_log(0, "\n");
}

void qp_dump_hints(const qps_hints& hints, int level) {
    constexpr const char* kModes[] = {"Mode: default\n", "Mode: ascending\n", "Mode: descending\n"};
    // The heading is printed at the given level, and the increment puts all that follows one level
    // deeper.
    qp_log(level++, "Hints:\n");
    for (const auto& [table, indexes, direction] : hints.index_hints) {
        qp_log(level, "Index: ");
        for (const uint8_t index : indexes) qp_log(0, "%d ", index);
        qp_log(0, "Table: %s ", table->name.c_str());
        // The remainder keeps the index within the three texts whatever value the direction has.
        qp_log(0, "%s", kModes[static_cast<size_t>(direction) % std::size(kModes)]);
    }
    if (hints.buffer_size) qp_log(level, "buffer %u rows\n", *hints.buffer_size);
    // The hint has three states: a line appears for true and for false, while an absent hint
    // prints nothing.
    if (hints.array_fetching) {
        qp_log(level, *hints.array_fetching ? "enable array fetching\n" : "disable array fetching\n");
    }
    if (hints.array_size) qp_log(level, "array size %u\n", *hints.array_size);
    if (hints.row_mode) qp_log(level, "%s rows\n", hints.row_mode == HintRowMode::kFirstRows ? "first" : "all");
    if (hints.text) qp_log(level, "string hint: %s\n", hints.text->c_str());
    if (hints.ordered) qp_log(level, "ordered\n");
    if (hints.no_hints) qp_log(level, "hint: no hints\n");
}

// Shows the statement as it goes to the SQL generator. The order, the grouping and HAVING have a
// heading only when they are present, so a missing heading means that the clause is empty.
void qp_dump_db_expr(const qps_dbexpr& expression, int level) {
    qp_log(level++, "DbExpr:\n");
    qp_log(level, "Tables:\n");
    dump_tables(expression.tables, level + 1);
    qp_log(level, "Expression:\n");
    // The conditions inside a statement are a plain chain that the database evaluates, so the walk
    // follows next and not next_eval.
    qp_dump_plan(expression.where, nullptr, kDumpChain, level + 1);
    qp_log(level, "OutCols:\n");
    for (const qps_select_item& item : expression.items) qp_dump_column(item, level + 1);
    if (!expression.order_by.empty()) {
        qp_log(level, "OrderBy:\n");
        dump_order(expression.order_by, level + 1);
    }
    if (!expression.group_by.empty()) {
        qp_log(level, "GroupBy:\n");
        dump_grouping(expression.group_by, expression.items, level + 1);
    }
    if (expression.having) {
        qp_log(level, "Having:\n");
        qp_dump_plan(expression.having, nullptr, kDumpChain, level + 1);
    }
}

/// `mode` is that of the walk along the view's expression.
void qp_dump_view(const qp_table_view& view, QpDumpMode mode, int level) {
    // A view of several tables has no single table to name, and its table pointer is null.
    if (view.table) {
        qp_log(level, "Table View on '%s'\n", view.table->name.c_str());
    } else {
        qp_log(level, "Table(s) View\n");
    }
    qp_log(level + 1, "Expression:\n");
    qp_dump_plan(view.expression, nullptr, mode, level + 1);
}

/// A variable that meets no column has no type until its first value is adapted.
void dump_variable(const qps_bind_var& variable, int level) {
    // The source of a variable has to be something that yields a value, not another variable;
    // following such a link could go on without end, so the dump stops here.
    if (variable.source && variable.source->type == kBindVar) return qp_illegal_condition("qp_dump");
    if (variable.column) {
        qp_log(0, "Bind (Col %s) Value: ", variable.column->name.c_str());
    } else if (variable.free_type != ValueType::kNone) {
        qp_log(0, "Bind (type %d size %d) Value: ", static_cast<int>(variable.free_type), variable.free_size);
    } else {
        qp_log(0, "Bind (specs unknown) Value: ");
    }
    // With a source, the operand from which the value is worked out is printed; without one, the
    // value that the holder has at this moment.
    if (variable.source) {
        qp_dump_node(variable.source, level);
    } else {
        qp_dump_value(variable.holder->value(), level);
    }
}

void dump_subquery(const qps_block& block, int level) {
    // Once evaluated, a subquery is represented by its result, so the dump prints that value and
    // not the whole block again.
    if (block.evaluated) {
        qp_log(0, "SubQuery Already Evaluated: ");
        qp_dump_value(block.value.value(), level);
    } else {
        // The address is the one that qp_dump_query prints in its own heading, which links an
        // operand to its block.
        qp_log(0, "Sub Query: %p\n", static_cast<const void*>(&block));
        qp_dump_query(block, level + 1);
    }
}

void dump_parts(const char* title, std::span<qp_operand* const> parts, int level) {
    qp_log(0, "%s\n", title);
    for (const qp_operand* part : parts) {
        // Parts may be null, such as an omitted escape or index. They are skipped, so the printed
        // lines do not show the position of a part.
        if (!part) continue;
        // This prints the indentation alone, since qp_dump_node continues a line and does not
        // indent its first one.
        qp_log(level + 1, "%s", "");
        qp_dump_node(part, level + 1);
    }
}

// The second line shows the operand of the referencing side, whose value is checked for being
// filled.
void dump_fill_check(const qps_table& table, int level) {
    qp_log(0, "FillChk: %s(%s)\n", table.name.c_str(), table.alias.c_str());
    qp_log(level + 1, "ChkValue: ");
    qp_dump_node(qs_referencing_operand(table), level + 1);
}

/// The rows of the current company that the roles let through; an unrestricted table has no condition.
void dump_permission_check(const qps_permission& permission, int level) {
    if (permission.current && permission.current->condition) {
        qp_dump_plan(permission.current->condition, nullptr, kDumpChain, level);
    } else {
        qp_log(level, "No Expression\n");
    }
}

/// Goes on in the line that its label began.
void qp_dump_node(const qp_operand* operand, int level) {
    // A null operand is legitimate, for example the first one of EXISTS, and shows as " --".
    if (!operand) return qp_log(0, " --\n");
    switch (operand->type) {
        case kSubexpr: dump_parts(qp_oper_name(operand->subexpr->op), operand->subexpr->operands, level); break;
        case kCompnrOper: dump_parts("CompnrSpec:", operand->as<qps_compnr_spec>().specifications, level); break;
        case kString:
        case kLong:
        case kDouble:
        case kNull: qp_dump_value(operand->value, level); break;
        case kPermissionData: break;
        // The column goes on in the caller's line, hence level 0 and no indentation.
        case kServerColumn: qp_dump_column(operand->as<qps_column>(), 0); break;
        case kServerHaving: qp_dump_column(operand->as<qps_column>(), level); break;
        case kServerSubquery: dump_subquery(operand->as<qps_block>(), level); break;
        case kServerColumnList:
        case kServerCombined: dump_parts("Combined:", operand->parts, level); break;
        case kFixSet: dump_parts("FixSet:", operand->parts, level); break;
        case kTableView: qp_dump_view(operand->as<qp_table_view>(), kDumpEvaluation, level); break;
        // A search belongs to a kSearch condition, which qp_dump_condition prints itself. One that
        // arrives here as an ordinary operand is reported as illegal and still printed, to help in
        // finding out where it came from.
        case kDbSearch:
            qp_illegal_condition("qp_dump");
            qp_dump_db_expr(operand->as<qps_search>().statement.expression, level);
            break;
        case kBindVar: dump_variable(operand->as<qps_bind_var>(), level); break;
        case kServerCompnrTable: qp_log(0, "Compnr of %s\n", operand->as<qps_table>().name.c_str()); break;
        case kFillCheck: dump_fill_check(operand->as<qps_table>(), level); break;
        case kPermissionCheck: dump_permission_check(operand->as<qps_permission>(), level); break;
        default: std::fprintf(stderr, "Undefined operand type %d\n", to_int(operand->type));
    }
    // Marks get a line of their own below the operand, and only when at least one is set.
    if (operand->marks != 0) qp_log(level, "Flag: 0%o\n", operand->marks);
}

void dump_permission(const qp_oper& condition, int level) {
    const auto& permission = condition.first->as<qps_permission>();
    qp_log(level, "Operand1: QpsPermCheck\n");
    qp_dump_node(condition.first, level + 1);
    qp_log(level, "Operator: %s\n", qp_oper_name(kPermissionOper));
    qp_log(level, "Operand2: QpsPermData\n");
    // The dictionary for which the permission is current may be null, and both company numbers are
    // then shown as -1.
    const dbs_dd* dd = permission.current_for;
    qp_log(level + 1, "table  : %s (%s)\n", permission.table.name.c_str(), permission.table.alias.c_str());
    qp_log(level + 1, "pcompnr: %d, lcompnr: %d\n", dd ? dd->phys_compnr : -1, dd ? dd->log_compnr : -1);
}

/// The bits that support staff know from the block dumps.
enum BlockFlag : unsigned {
    kBlockNamesCompanies = 0x1,
    kBlockSubquery = 0x2,
    kBlockGroups = 0x8,
    kBlockSorts = 0x10,
    kBlockValue = 0x400,
    kBlockSet = 0x800,
    kBlockExistence = 0x1000,
    kBlockOfRowActions = 0x2000,
    kBlockSelect = 0x8000,
    kBlockDelete = 0x10000,
    kBlockUpdate = 0x20000,
};

// The result is printed in octal: a main SELECT that sorts has 0x8000 and 0x10, and shows as
// 0100020. A subquery for a set that groups has 0x2, 0x8 and 0x800, and shows as 04012.
unsigned block_flags(const qps_block& block) {
    unsigned flags = 0;
    if (block.names_companies) flags |= kBlockNamesCompanies | kBlockSet;
    if (!block.group_columns.empty() || std::ranges::any_of(block.outputs, &qps_column::is_aggregate)) {
        flags |= kBlockGroups;
    }
    if (!block.order_by.empty()) flags |= kBlockSorts;
    if (block.outer) {
        // The table is indexed by BlockResult and relies on its order, with value, set and
        // existence at 1, 2 and 3. A change to that enumeration has to be repeated here.
        constexpr unsigned kByResult[] = {0, kBlockValue, kBlockSet, kBlockExistence, 0};
        return flags | kBlockSubquery | kByResult[static_cast<size_t>(block.result)];
    }
    // Only the outermost block gets here, so the kind of statement is shown for it alone and not
    // for its subqueries.
    if (block.result == BlockResult::kExistence) flags |= kBlockExistence;
    if (block.query.has(kQueryOfRowActions)) flags |= kBlockOfRowActions;
    switch (block.query.description.kind) {
        case ViewStatement::Kind::kSelect: return flags | kBlockSelect;
        case ViewStatement::Kind::kDelete: return flags | kBlockDelete;
        default: return flags | kBlockUpdate;
    }
}

/// The limit that the client set; a block that hands over one value or whether it found a row stops after its first
/// row without being limited. The views within a block have no limit of their own.
int32_t client_row_limit(const qps_block& block) {
    // Zero stands for no limit, and the callers then leave out their line.
    return block.result == BlockResult::kRows ? block.row_limit : 0;
}

const char* connective_name(QpConnective connective) {
    if (connective == QpConnective::kAnd) return "AND";
    return connective == QpConnective::kOr ? "OR" : "UNION";
}

void dump_results(const qps_block& block, int level) {
    qp_log(level, "Output Columns (total %zu)\n", block.outputs.size());
    for (const qps_column* use : block.outputs) qp_dump_column(*use, level + 1);
    if (block.having) {
        // The columns of HAVING are collected from its conditions, because they need not be among
        // the outputs.
        ColumnUses uses;
        uses.add_chain(block.having);
        qp_log(level, "Having Columns\n");
        for (const qps_column* use : uses) qp_dump_column(*use, level + 1);
    }
    // The bindings are shown only once the block has a top view, that is, once it has been
    // planned.
    if (!block.top) return;
    qp_log(level, "View bind\n");
    for (const qps_column* use : block.outputs) qp_dump_binding(*use, level + 1);
}

void dump_inputs(qps_query& query) {
    const std::vector<ViewInput>& inputs = query.description.inputs;
    if (!inputs.empty()) qp_log(0, "Input Columns (total %zu)\n", inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const rds_column& layout = inputs[i].layout;
        qp_log(1, "[%2zu] idx %2d type %2d size %2d depth %2d\n", i, inputs[i].position, static_cast<int>(layout.type),
               layout.size, layout.dept);
    }
    // The layouts above come from the description; the set itself exists only when it has been
    // opened, so it is tested separately.
    if (!query.sets.inputs) return;
    qp_log(0, "Rds In:\n");
    rds_dump_info(*query.sets.inputs);
}

void dump_outputs(qps_query& query) {
    const std::vector<qps_column*>& outputs = query.main->outputs;
    qp_log(0, "Output Columns (total %zu)\n", outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        qp_log(1, "[%2zu] %s\n", i, outputs[i]->column || outputs[i]->is_company() ? name_of(*outputs[i]) : "??");
    }
    if (query.sets.outputs) {
        qp_log(0, "Rds Out:\n");
        rds_dump_info(*query.sets.outputs);
    }
    qp_log(0, "Rds Full: %d\n", qs_rows_per_reply(query));
    // A mapping connects an input position with the output that it supplies or receives; the list
    // is printed in the order sent.
    const std::vector<ViewMapping>& mappings = query.description.mappings;
    if (!mappings.empty()) qp_log(0, "IO Map (total %zu)\n", mappings.size());
    for (size_t i = 0; i < mappings.size(); ++i) {
        qp_log(1, "[%2zu] in %d out %d\n", i, mappings[i].input_position, mappings[i].output);
    }
}

// This is the short form for the evaluation plan: tables and the presence of clauses, without the
// conditions that the full dump shows.
void dump_statement(const qps_search& search) {
    const qps_dbexpr& expression = search.statement.expression;
    qp_log(1, "SQL SELECT expression on Tables:\n");
    for (const qps_table* table : expression.tables) {
        qp_log(2, "Table %s (alias %s)\n", table->name.c_str(), table->alias.c_str());
    }
    if (!expression.order_by.empty()) qp_log(1, "Includes ORDERBY Clause\n");
    if (!expression.group_by.empty()) qp_log(1, "Includes GROUPBY Clause\n");
}

// Declared ahead because a node can hold a view, and a view has nodes as its steps.
void dump_statements(const qp_table_view& view);

/// The members of a union are views, each of one branch. A condition that the driver tests can only hold more
/// statements when all its members must hold.
void dump_statements(const qp_node& step) {
    if (step.is_leaf()) {
        if (step.oper->op == kSearch) dump_statement(step.oper->first->as<qps_search>());
        if (step.oper->op == kDbView) dump_statements(step.oper->first->as<qp_table_view>());
        return;
    }
    // The connective of the first member is taken for the whole chain. Any other connective than
    // AND ends the descent.
    if (!step.chain || step.chain->connective != QpConnective::kAnd) return;
    for (const qp_node& member : QpChain(step.chain)) dump_statements(member);
}

void dump_statements(const qp_table_view& view) {
    for (const qp_node* step : view.steps) dump_statements(*step);
}

// Prints -1 for a missing successor, so the numbers in a dump can be followed from node to node.
int id_of(const qp_node* node) {
    return node ? node->id : -1;
}

/// Whether the evaluation of a list's members goes on at the node after the list, as it does in an AND chain.
bool leads_on(const qp_node& list) {
    const qp_node* last = list.chain;
    while (last) {
        while (last->next) last = last->next;
        if (last->is_leaf()) break;
        last = last->chain;
    }
    return last && list.next && last->next_eval == list.next;
}

/// The node's condition, view or chain, one level deeper. False when what comes after the node has been shown with
/// it, which ends the walk.
bool dump_payload(const qp_node& node, const qp_node* stop, QpDumpMode mode, int level) {
    // A request for a single node still shows everything inside that node, so nested chains are
    // walked in full.
    const QpDumpMode inner = mode == kDumpOneNode ? kDumpChain : mode;
    if (!node.is_leaf()) {
        qp_dump_plan(node.chain, stop, inner, level + 1);
        // For (a AND b) AND c, the inner walk goes from a to b and, along next_eval, on to c.
        // Returning false keeps the outer walk from printing c a second time.
        return mode != kDumpEvaluation || !leads_on(node);
    }
    const qp_oper& condition = *node.oper;
    if (condition.op != kDbView || !condition.first || condition.first->type != kTableView) {
        qp_dump_condition(condition, level + 1);
        return true;
    }
    qp_dump_view(condition.first->as<qp_table_view>(), inner, level + 1);
    // What is evaluated after a view is shown at the view's own level and in the order of
    // evaluation, whatever the mode of the walk.
    if (node.next_eval) {
        qp_log(level, "AND (0%o)\n", node.flags());
        qp_dump_plan(node.next_eval, stop, kDumpEvaluation, level);
    }
    return node.connective != QpConnective::kAnd;
}

}  // namespace

// Ends the line that the caller began. A set begins a heading there and lists its elements on
// lines below, each printed by this same function.
void qp_dump_value(const qp_value& value, int level) {
    switch (value.kind) {
        // The length is passed along because the text is a piece of memory with a size, not
        // necessarily one that ends in a zero byte.
        case kString: return qp_log(0, "'%.*s'\n", static_cast<int>(value.text.size()), value.text.data());
        case kLong: return qp_log(0, "'%d'\n", value.integer);
        case kDouble: return qp_log(0, "'%f' (diga %d rnd %d)\n", value.real.value, value.real.diga, value.real.rnd);
        case kSet: break;
        default: return qp_log(0, "NULL (unref)\n");
    }
    qp_rds& set = *value.set;
    qp_log(0, "FixSet: %d elts\n", set.tot_entry);
    // Reading moves the cursor of the set itself. The first rewind makes the list begin at the
    // first element, and the one after the loop leaves the set at its start, so that the next
    // reader does not find it at its end.
    rds_rewind(set);
    for (int number = 0; rds_fetch_next(set) == QpResult::kYes; ++number) {
        qp_log(level + 1, "[%2d] ", number);
        qp_dump_value(rds_first_column_value(set, rds_current_row(set)), level + 2);
    }
    rds_rewind(set);
}

void qp_dump_binding(const qps_column& use, int level) {
    // The row number is made by the driver and has neither a column nor a name to print.
    if (use.function == QpFunction::kRowNumber) return qp_log(level, "No Col (RowNr)\n");
    // A plain use has the type of its dictionary column. A function may have no column at all, so
    // its type is taken from the layout of its result.
    const int type =
        use.function == QpFunction::kNone ? static_cast<int>(use.column->type) : static_cast<int>(use.layout.type);
    qp_log(level, "%s : type %d size %zu flag %d\n", use.column || use.is_company() ? name_of(use) : "Func", type,
           use.value.size(), static_cast<int>(use.function));
}

void qp_dump_condition(const qp_oper& condition, int level) {
    // The test is made here as well, so that callers can dump a condition without asking first
    // whether the log is on.
    if (!dbs_logging(kDbsLogQps)) return;
    switch (condition.op) {
        case kSearch:
            // The operand is examined before it is used as a search, since a search condition with
            // another operand would be read as the wrong type.
            if (!condition.first || condition.first->type != kDbSearch) return qp_illegal_condition("qp_dump");
            return qp_dump_db_expr(condition.first->as<qps_search>().statement.expression, level + 1);
        case kPermissionOper: return dump_permission(condition, level);
        case kEndQuery: return qp_log(level, "[%d] End of Query\n", level);
        default:
            // The labels have no line end, because qp_dump_node completes the line.
            qp_log(level, "Operand1: ");
            qp_dump_node(condition.first, level + 1);
            qp_log(level, "Operator: %s\n", qp_oper_name(condition.op));
            qp_log(level, "Operand2: ");
            qp_dump_node(condition.second, level + 1);
    }
}

// Prints a node, then its content, then moves on. A chain walk follows next, an evaluation walk
// follows the order in which the driver evaluates, and the third mode stops after one node. The
// walk excludes the stop node, by which a caller limits it to a part of a longer chain.
void qp_dump_plan(const qp_node* chain, const qp_node* stop, QpDumpMode mode, int level) {
    for (const qp_node* node = chain; node;) {
        // The cost is octal like the flags, so a kCostLater of 8 appears as 10.
        qp_log(level, "[%d] %s flag 0%o cost %o next_eval %d next %d\n", node->id, node->hinted ? "(hinted)" : "",
               node->flags(), node->cost, id_of(node->next_eval), id_of(node->next));
        if (!dump_payload(*node, stop, mode, level)) return;
        const qp_node* followed = nullptr;
        switch (mode) {
            case kDumpChain: followed = node->next; break;
            // A leaf leads to whatever is evaluated after it. A list leads to its neighbour, as
            // its members have been printed with it.
            case kDumpEvaluation: followed = node->is_leaf() ? node->next_eval : node->next; break;
            case kDumpOneNode: return;
            default: return qp_illegal_condition("qp_dump", 196);
        }
        // The members of an OR, and those of a union, are alternatives.
        if (mode == kDumpEvaluation && node->connective != QpConnective::kAnd && followed != node->next) {
            qp_dump_plan(followed, stop, kDumpEvaluation, level + 1);
            for (const qp_node* other = node->next; other && other != stop; other = other->next) {
                qp_log(level, "%s (0%o)\n", connective_name(other->connective), other->flags());
                // Its own next node is the stop, so each call prints one alternative and leaves
                // the next to this loop.
                qp_dump_plan(other, other->next, kDumpEvaluation, level);
            }
            return;
        }
        if (!followed || followed == stop) return;
        qp_log(level, "%s (0%o)\n", connective_name(followed->connective), followed->flags());
        node = followed;
    }
}

// Shows how the conditions of a block were divided around its database statement: tested before
// it, part of it, or tested after it. The lists have to be joined into chains first, because the
// plan walk follows links between nodes, and that takes the arena.
void qp_dump_split(qp_arena& arena, const Conditions& before, const Conditions& inside, const Conditions& after) {
    for (const auto& [heading, conditions] :
         {std::pair("Before DB_EXPR\n", &before), {"In DB_EXPR\n", &inside}, {"After DB_EXPR\n", &after}}) {
        qp_log(0, "%s", heading);
        qp_dump_plan(qs_chain_of(arena, *conditions), nullptr, kDumpChain, 1);
    }
}

void qp_dump_outcols(const qps_search& search, size_t external_count) {
    const void* address = &search;
    const std::span bindings(search.bindings);
    qp_log(0, "Ext Outcols for %p\n", address);
    // The bindings have the external columns first. With five bindings and an external_count of 3,
    // the first three are external and the last two internal; the count must not exceed the number
    // of bindings.
    for (const qp_binding& binding : bindings.first(external_count)) qp_dump_column(*binding.use, 1);
    qp_log(0, "Int Outcols for %p\n", address);
    for (const qp_binding& binding : bindings.subspan(external_count)) qp_dump_column(*binding.use, 1);
    qp_log(0, "Cmp Outcols for %p\n", address);
    // Company numbers among the outputs are listed separately, and only for tables that are marked
    // with kTableInSet.
    for (const qps_column* use : search.block.outputs) {
        if (use->is_company() && use->table->has(kTableInSet)) qp_dump_column(*use, 1);
    }
}

void qp_dump_query(const qps_block& block, int level) {
    qp_log(level, "Query %p flag 0%o\n", static_cast<const void*>(&block), block_flags(block));
    // A block without tables is reported as illegal, but the dump goes on, since the remaining
    // clauses may show what happened.
    if (block.tables.empty()) {
        qp_illegal_condition("qp_dump");
    } else {
        qp_log(level, "Tables\n");
        dump_tables(block.tables, level + 1);
    }
    dump_results(block, level);
    // The heading tells the two states apart: "View expression" for a planned block and "Where
    // expression" for one that still has only its conditions. A planned block is shown even when
    // it has no WHERE clause.
    if (block.top || block.where) {
        qp_log(level, block.top ? "View expression\n" : "Where expression\n");
        if (const int32_t limit = client_row_limit(block)) qp_log(level + 1, "View returns at most %d rows\n", limit);
        if (block.top) {
            qp_dump_plan(block.top->expression, nullptr, kDumpEvaluation, level + 1);
        } else {
            qp_dump_plan(block.where, nullptr, kDumpChain, level + 1);
        }
    }
    // These two lines appear when the driver and not the database does the grouping or the
    // sorting.
    if (block.driver_groups) qp_log(level, "GROUP BY handled at top level view.\n");
    if (block.driver_sorts) qp_log(level, "ORDER BY handled at top level view.\n");
    if (!block.group_columns.empty()) dump_grouping(block.group_columns, block.outputs, level);
    if (block.having) {
        qp_log(level, "Having expression\n");
        qp_dump_plan(block.having, nullptr, kDumpChain, level + 1);
    }
    if (!block.order_by.empty()) dump_order(block.order_by, level);
    if (block.hints) qp_dump_hints(*block.hints, level);
}

// Prints what concerns the statement as a whole, its inputs, outputs and tables, and then the main
// block with everything nested in it. It needs the main block to exist, so it belongs after the
// description has been read.
void qp_dump_query_header(qps_query& query) {
    qp_log(0, "Sql id %d company %03d sid %d flag %u (QID : %u)\n", query.id, query.compnr, query.session_id,
           query.flags, query.description.qid);
    dump_inputs(query);
    dump_outputs(query);
    qp_log(0, "All tables\n");
    for (const qps_table* table : query.tables) qp_log(1, "%s flag %o\n", table->name.c_str(), table->flags);
    if (!query.pruned_conditions.empty()) qp_log(0, "Pruned company number expressions\n");
    // The conditions listed here have a table as their first operand, so they must not be printed
    // as if it were a column.
    for (const qp_oper* condition : query.pruned_conditions) {
        const auto& table = condition->first->as<qps_table>();
        qp_log(1, "Table = %s (alias %s)\n", table.name.c_str(), table.alias.c_str());
    }
    qp_dump_query(*query.main, 0);
}

// A summary of the database statements in the plan, found by walking the steps of the top view.
// Before planning there is no top view, and nothing is printed.
void qp_dump_eval_plan(const qps_query& query) {
    const qps_block& block = *query.main;
    if (!block.top) return;
    qp_log(0, "\nQuery Evaluation Plan (QID : %u)\n", query.description.qid);
    qp_log(0, "------------------------------------------------\n");
    dump_statements(*block.top);
    if (const int32_t limit = client_row_limit(block)) qp_log(1, "Table view will return at most %d rows\n", limit);
    if (block.total_set) qp_log(0, "Total Set will be prepared before returning any result\n");
    qp_log(0, "================================================\n");
}

}  // namespace tarv::driver
