/*
 * Turns one parsed REFERS TO or REFERRED BY condition into comparison leaves. qc_reference chooses
 * between two ways: a single leaf on an index of the target, or a chain of leaves that follows the
 * dictionary's references from the target back to the value. The second way settles the start,
 * then the route, then the steps, and adds any tables in between to the block while it builds.
 * Failures are reported with qp_error and passed up as null or an empty optional. What was already
 * added to the block or the query by then stays there.
 */
#include "db/classic/parser/references.h"

#include "db/classic/parser/name_resolution.h"
#include "db/classic/parser/type_checks.h"
#include "db/classic/query.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/reference_chain.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

constexpr size_t kMaxPathNames = 8;

/// The most references between one named stop of a path and the next.
constexpr int kMaxReferenceDepth = 6;

/// The use that a kColumn or a kCombinedColumn stands for.
qp_colref* use_of(const qp_operand& operand) {
    const bool is_column = operand.type == QpCode::kColumn || operand.type == QpCode::kCombinedColumn;
    return is_column ? &operand.as<qp_colref>() : nullptr;
}

/// The table that a value comes from: of a list, that of its first column.
qp_table* table_of(const qp_operand& value) {
    // Depth first: a list of a constant followed by a column gives the column's table. A value
    // with no table or column in it gives null, which callers must expect unless they have checked
    // the value's type.
    if (value.type == QpCode::kRefTable) return &value.as<qp_table>();
    if (const qp_colref* use = use_of(value)) return &use->table;
    for (const qp_operand* part : value.parts) {
        if (qp_table* table = table_of(*part)) return table;
    }
    return nullptr;
}

// A value that is a list already comes back as it is, so both sides of a comparison can be passed
// through without a test. A single operand becomes a list of one.
qp_operand* as_list(qp_arena& pool, qp_operand* operand) {
    if (is_combined(operand->type)) return operand;
    return qc_combined_index_operand(qp_new_combined(pool, QpCode::kCombined, {operand}));
}

// For REFERRED BY the two ends change places, so the dependency runs the opposite way from that of
// REFERS TO.
void add_dependency(qp_table& referenced, qp_table& referencing, ReferenceForm form) {
    qp_depend dependency{&referenced, &referencing, Dependency::kReference};
    if (form == ReferenceForm::kReferredBy) std::swap(dependency.dependent, dependency.on);
    if (qp_tracing(kQpTraceMatrix)) {
        qp_log(0, "Table '%s' depends on '%s' val %d\n", dependency.dependent->name.c_str(),
               dependency.on->name.c_str(), static_cast<int>(dependency.strength));
    }
    referenced.block.query.dependencies.push_back(dependency);
}

// A table can be the target of several conditions as long as they all arrive through the same
// column. With a different column the error is counted and the first column stays.
void qc_set_refcol(qp_table& table, const qpd_column& column) {
    if (table.reference_column) {
        if (table.reference_column != &column)
            qp_error("Multiple reference not allowed (table '%s')", table.name.c_str());
        return;
    }
    table.reference_column = &column;
    if (qp_tracing(kQpTracePlanner)) qp_log(0, "Refcol for '%s': '%s'\n", table.name.c_str(), column.name.c_str());
}

// A table used as the value is refused before the types are compared. It is recognised only as the
// first part of a list, so callers must put a table value through as_list first.
bool check_key_types(qp_operand& key, qp_operand& value) {
    const bool is_table = !value.parts.empty() && value.parts.front()->type == QpCode::kRefTable;
    if (!is_table && qp_check_types(key, value, false)) return true;
    qp_error("Type incompatibility in REFERENCE");
    return false;
}

/// The column of the target that the value is looked for in.
const qpd_column* index_column(const qp_table& target, const std::string& target_name) {
    // "orders.status" looks for column "status", while plain "orders" stands for "_index1". Only a
    // column that was named needs the check that an index can serve it.
    const size_t point = target_name.find('.');
    const bool named = point != std::string::npos;
    const std::string name = named ? target_name.substr(point + 1) : "_index1";
    const qpd_column* column = qpd_find_column(target.dd, name);
    if (!column) {
        qp_error("Table '%s' has no column '%s'", target.name.c_str(),
                 (named ? name : target.dd.name.str() + "." + name).c_str());
    } else if (named && qpd_index_column_list(target.dd, qpd_flatten_column(*column)).mode == IndexMatch::kNone) {
        qp_error("REFERENCE allowed for index only");
        return nullptr;
    }
    return column;
}

// Makes one leaf and follows no dictionary references. The part of the target before the point
// must already be known as a table in the block, because nothing is added here.
qp_node* qc_reference_index(qp_select& block, const qp_refspec& spec) {
    qp_arena& pool = block.query.pool;
    const std::string table_name = spec.target.substr(0, spec.target.find('.'));
    qp_table* target = qc_find_table(block, table_name);
    if (!target) {
        qp_error("Unknown table '%s'", table_name.c_str());
        return nullptr;
    }
    const qpd_column* column = index_column(*target, spec.target);
    if (!column) return nullptr;

    qp_operand* key = as_list(pool, qc_column_operand(qc_colref_get(*target, *column)));
    qp_operand* value = as_list(pool, spec.value);
    // A value without a column, such as a constant, depends on no table, so no dependency is
    // recorded for it.
    if (qp_table* source = table_of(*value)) add_dependency(*target, *source, spec.form);
    if (!check_key_types(*key, *value)) return nullptr;
    return qp_new_leaf(pool, {key, value, spec.unref_mode != QpCode::kNone ? spec.unref_mode : QpCode::kRefSetUnref});
}

/// Where the dictionary's references are followed from.
struct Start {
    // The name serves messages and traces only; the search itself works with the dictionary
    // entries below.
    std::string name;
    const qpd_table* dd = nullptr;
    // Null when the start is a whole table. Then no PATH is allowed and there is no fallback to an
    // index.
    const qpd_column* column = nullptr;
    qp_table* table = nullptr;  // none with FROM
};

// Without FROM the value must be a table or a column use that has its dictionary column.
// qc_reference sees to that before it comes here, which is why the result of table_of is used
// without a null test.
std::optional<Start> find_start(const qp_select& block, const qp_refspec& spec) {
    if (spec.from.empty()) {
        qp_table* table = table_of(*spec.value);
        const qp_colref* use = use_of(*spec.value);
        // The table must belong to this very block; one from another block is reported as unknown.
        if (&table->block == &block) return Start{table->name, &table->dd, use ? use->column : nullptr, table};
        qp_error("Unknown table '%s'", table->name.c_str());
    } else if (spec.from.find('.') != std::string::npos) {
        if (const qpd_column* column = qpd_get_field(spec.from))
            return Start{spec.from, qpd_table_by_name(spec.from), column};
        qp_error("Unknown column '%s'", spec.from.c_str());
    } else {
        if (const qpd_table* dd = qpd_get_table(spec.from)) return Start{spec.from, dd};
        qp_error("Unknown table '%s'", spec.from.c_str());
    }
    return std::nullopt;
}

// The route is the start column followed by the PATH columns: start a.x with PATH b.y gives {a.x,
// b.y}. A start that is a whole table gives an empty route, which is a valid result and differs
// from the empty optional of an error.
std::optional<ColumnVector> find_route(const Start& start, const std::vector<std::string>& path) {
    if (!start.column) {
        if (path.empty()) return ColumnVector();
        qp_error("Column required for PATH option");
        return std::nullopt;
    }
    ColumnVector route = {start.column};
    for (const std::string& name : path) {
        if (route.emplace_back(qpd_get_field(name))) continue;
        qp_error("Unknown column '%s' in PATH option", name.c_str());
        return std::nullopt;
    }
    return route;
}

// The chain runs from the target back to the start, so its last step must belong to the start's
// table. An empty chain, or a target without a primary key, counts as no reference found.
std::optional<ReferenceChain> find_steps(const Start& start, const ColumnVector& route, const qp_table& target) {
    const qpd_column* key = target.dd.primary_key_column;
    auto steps = key ? qpd_resolve_column(*start.dd, *key, route, false, kMaxReferenceDepth) : std::nullopt;
    return steps && !steps->empty() && steps->back()->table == start.dd ? steps : std::nullopt;
}

// Besides tracing, this records the start column and the column of each step as used by the query,
// so it has to run even when tracing is off.
void report_steps(qp_query& query, const Start& start, const qp_table& target, const ReferenceChain& steps) {
    if (qp_tracing(kQpTracePlanner)) {
        qp_log(0, "Found reference from %s to %s in %zu step(s)\n", start.name.c_str(), target.name.c_str(),
               steps.size());
        // Numbers count down because the chain begins at the target: of three steps the first is
        // printed as [3], and [1] is the one that leaves the start.
        for (size_t number = steps.size(); const qpd_ref_from* step : steps) {
            qp_log(0, "[%zu] %s -> %s\n", number--, step->from.c_str(), step->to.c_str());
        }
    }
    if (start.column) query.qp_where_used(start.column->name, UsedName::kColumn);
    for (const qpd_ref_from* step : steps) query.qp_where_used(step->column->name, UsedName::kColumn);
}

// An operator written in the query wins over everything. Next, REFERRED BY compares with plain
// equality, and only REFERS TO without an operator takes the mode that the dictionary gives for
// the reference.
QpCode step_operator(const qp_refspec& spec, const qpd_ref_from& step) {
    if (spec.unref_mode != QpCode::kNone) return spec.unref_mode;
    if (spec.form == ReferenceForm::kReferredBy) return QpCode::kEqual;
    switch (step.flag.kind()) {
        case ReferenceMode::kChecked: return QpCode::kRefSetUnref;
        case ReferenceMode::kCheckedWhenFilled: return QpCode::kRefClearUnref;
        case ReferenceMode::kNotChecked: return QpCode::kRefClear;
    }
    // Reached only for a mode outside the cases above. build_steps takes kNone as a failure and
    // gives up the chain.
    qp_error("Unknown refmode %d for reference from '%s' to '%s'", step.flag.kind(), step.from.c_str(),
             step.to.c_str());
    return QpCode::kNone;
}

qp_table* add_step_table(qp_select& block, const qpd_ref_from& step) {
    // Numbered from 0 in each environment that the process is pointed at, as in a process of its own.
    static unsigned& counter = forgettable(*new unsigned());
    const TableName& name = step.table->name;
    // The second name is made unique, such as "items#0" and then "items#1", so that two steps
    // through the same table stay apart. The scanner accepts no '#' inside a name, so the query
    // text can't refer to such a table.
    return qc_find_or_add_table(block, name.str(), formatted("%s#%u", name.c_str(), counter++));
}

// Example: a key of two parts whose primary_key_column is a plain column flattens to one column,
// and 1 >= 2 fails, so "_index1" is used. If that column is a combined one of both parts, 2 >= 2
// holds and it is used itself.
qp_operand* primary_key_operand(qp_table& table) {
    qp_colref& use = qc_colref_get(table, *table.dd.primary_key_column);
    const ColumnVector parts = qpd_primary_key_columns(table.dd);
    // A key of several parts that has no combined column of its own is known only as the index.
    const bool whole_key = qpd_flatten_column(*use.column).size() >= parts.size();
    qp_colref& key = whole_key ? use : qc_colref_get(table, *qpd_find_column(table.dd, "_index1"));
    // The match is known here without a search: the whole primary key is given, so it is unique
    // over all parts of that index.
    key.search = IndexMatch{IndexMatch::kUnique, parts.size(), qpd_find_index(table.dd, kPrimaryIndex)};
    return qc_column_operand(key);
}

/// The condition that the key of the referenced table is the value.
qp_node* qc_reference_operands(qp_table& referenced, qp_operand* value, QpCode op) {
    qp_arena& pool = referenced.block.query.pool;
    qp_operand* key = primary_key_operand(referenced);
    // Both sides must have the same form, so if either is a list the other becomes one too. A
    // table value is wrapped as well, which lets check_key_types find and refuse it.
    if (is_combined(key->type) || is_combined(value->type) || value->type == QpCode::kRefTable) {
        key = as_list(pool, key);
        value = as_list(pool, value);
    }
    return check_key_types(*key, *value) ? qp_new_leaf(pool, {key, value, op}) : nullptr;
}

// For a start a that reaches target c through b, the first leaf compares the key of c with a
// column of b#0, and the second the key of b#0 with a column of a. Each step's referencing table
// becomes the referenced one of the next.
qp_node* build_steps(const qp_refspec& spec, const Start& start, qp_table& target, const ReferenceChain& steps) {
    qp_select& block = target.block;
    qp_node* chain = nullptr;
    qp_table* referenced = &target;
    // The step is taken by reference because the last one is recognised by its address in the
    // chain; a copy would never match.
    for (const qpd_ref_from* const& step : steps) {
        const bool last = &step == &steps.back();
        const QpCode op = step_operator(spec, *step);
        qp_table* referencing = last ? start.table : add_step_table(block, *step);
        // A missing table is an error only between the ends. At the last step null means that FROM
        // was given, and then the value itself is compared with the key.
        if (op == QpCode::kNone || (!last && !referencing)) return nullptr;

        qp_operand* value = referencing ? qc_column_operand(qc_colref_get(*referencing, *step->column)) : spec.value;
        qp_node* leaf = qc_reference_operands(*referenced, value, op);
        if (!leaf) return nullptr;
        // The link to the start's own table is recorded in the REFERS TO direction whatever the
        // form.
        if (referencing) add_dependency(*referenced, *referencing, last ? ReferenceForm::kRefersTo : spec.form);
        chain = chain ? qc_connect(block.query.pool, leaf, chain, QpConnective::kAnd) : leaf;
        referenced = referencing;
    }
    return chain;
}

qp_node* qc_reference_path(qp_select& block, const qp_refspec& spec) {
    qp_table* target = qc_find_or_add_table(block, spec.target, spec.target);
    if (!target) return nullptr;
    target->flags |= kTableReferenceTarget;
    const auto start = find_start(block, spec);
    const auto route = start ? find_route(*start, spec.path) : std::nullopt;
    if (!route) return nullptr;

    const auto steps = find_steps(*start, *route, *target);
    if (!steps) {
        const char* from = start->column ? start->column->name.c_str() : start->name.c_str();
        if (start->column && qp_tracing(kQpTracePlanner)) {
            qp_log(0, "No DD reference from '%s' to '%s'\n", from, spec.target.c_str());
        }
        if (start->column && spec.from.empty()) return qc_reference_index(block, spec);
        qp_error("Unknown reference from '%s' to '%s'", from, spec.target.c_str());
        return nullptr;
    }
    report_steps(block.query, *start, *target, *steps);
    // This is the column in the start's table, since the chain ends there.
    qc_set_refcol(*target, *steps->back()->column);
    return build_steps(spec, *start, *target, *steps);
}

}  // namespace

qp_node* qc_reference(qp_select& block, const qp_refspec& spec) {
    if (spec.path.size() > kMaxPathNames) {
        qp_error("PATH option has more than %zu columns", kMaxPathNames);
        return nullptr;
    }
    const qp_colref* use = use_of(*spec.value);
    // "o.item REFERS TO items" follows the dictionary, whereas "o.item REFERS TO items.code" and
    // ":1 REFERS TO items" go to an index. FROM always follows the dictionary.
    const bool from_dictionary_name = spec.value->type == QpCode::kRefTable || (use && use->column);
    const bool along_references =
        !spec.from.empty() || (from_dictionary_name && spec.target.find('.') == std::string::npos);
    return along_references ? qc_reference_path(block, spec) : qc_reference_index(block, spec);
}

}  // namespace tarv::classic
