#include "driver/framework/sql/from_clause.h"

#include <algorithm>
#include <memory>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/sql/conditions.h"
#include "driver/framework/sql/operands.h"
#include "env/texts/data_languages.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using Tables = std::vector<qps_table*>;

struct OuterReference {
    const qp_oper* condition;
    const qps_table* optional;
    const qps_table* required;  // null when the reference comes from variables
};

/// A table, the one-row table, or a left join of two trees.
struct JoinTree {
    const qps_table* table = nullptr;
    std::unique_ptr<JoinTree> left, right;
    std::vector<OuterReference> on;

    bool is_join() const { return left != nullptr; }

    template <class Matches>
    JoinTree* find(const Matches& matches) {
        if (matches(*this)) return this;
        if (!is_join()) return nullptr;
        JoinTree* found = left->find(matches);
        return found ? found : right->find(matches);
    }

    JoinTree* leaf_of(const qps_table* wanted) {
        return wanted ? find([&](const JoinTree& node) { return node.table == wanted; }) : nullptr;
    }
};

JoinTree left_join(JoinTree required, const OuterReference& reference) {
    return {nullptr,
            std::make_unique<JoinTree>(std::move(required)),
            std::make_unique<JoinTree>(JoinTree{reference.optional}),
            {reference}};
}

const qps_table* table_of(qp_operand* const& side) {
    const OperandList operands = qdb_operand_list(side);
    if (std::ranges::any_of(operands, [](const qp_operand* operand) { return qdb_variable_of(*operand); }))
        return nullptr;
    const qps_column* first = qdb_column_of(*operands.front());
    return first ? first->table : nullptr;
}

/// Gathers the outer references, the last one first.
DbStatus add_to_oj_list(qp_node* chain, std::vector<OuterReference>& references) {
    for (const qp_node& node : QpChain(chain)) {
        if (!node.is_leaf()) {
            if (DbStatus status = add_to_oj_list(node.chain, references); !status) return status;
        }
        if (!node.is_leaf() || !is_outer_reference(node.oper->op)) continue;
        references.insert(references.begin(), {node.oper, table_of(node.oper->first), table_of(node.oper->second)});
        if (!references.front().optional) {
            dbs_begin_internal_error(Condition::kUnexpected, {"Can't make tblname from OJ operands"});
            dbs_mesg_printf("\nInternal Tree transformation failed.");
            return dbs_status(dbs_mesg_flush());
        }
        dbs_log_trace("AOJ: add_to_oj_list() Expr %p added.\n", static_cast<void*>(node.oper));
    }
    return {};
}

/// False when the tree has neither of the reference's tables.
bool insert(JoinTree& tree, const OuterReference& reference) {
    const auto joins_same_tables = [&](const JoinTree& node) {
        return node.is_join() && node.on[0].optional == reference.optional && node.on[0].required == reference.required;
    };
    if (JoinTree* join = tree.find(joins_same_tables)) {
        join->on.push_back(reference);
    } else if (tree.leaf_of(reference.required)) {
        tree = left_join(std::move(tree), reference);
    } else if (JoinTree* leaf = tree.leaf_of(reference.optional)) {
        *leaf = left_join({reference.required}, reference);
    } else {
        return false;
    }
    return true;
}

std::vector<JoinTree> build_trees(std::vector<OuterReference> references) {
    std::vector<JoinTree> trees;
    while (!references.empty()) {
        dbs_log_trace("Tree #%zu\n", trees.size() + 1);
        JoinTree& tree = trees.emplace_back(left_join({references.front().required}, references.front()));
        references.erase(references.begin());
        while (std::erase_if(references, [&](const OuterReference& next) { return insert(tree, next); }) > 0) {
        }
    }
    return trees;
}

std::string describe(const JoinTree& tree) {
    if (!tree.is_join()) return tree.table ? tree.table->alias : "dual";
    return formatted("(%s -> %s)", describe(*tree.left).c_str(), describe(*tree.right).c_str());
}

void trace_trees(const std::vector<JoinTree>& trees) {
    if (!dbs_logging(kDbsLogDebug)) return;
    std::vector<std::string> texts;
    for (const JoinTree& tree : trees) texts.push_back(describe(tree));
    dbs_log_printf("AOJ: List of OJs = %s\n", texts.empty() ? "None" : join(texts, ", ").c_str());
    dbs_log_printf("AOJ: ANSI Clause made\nAOJ: Freeing OJ resources\n");
}

class JoinWriter {
public:
    JoinWriter(qdb_gen_context& context, const qdb_hints& hints) : context_(context), hints_(hints) {}

    DbStatus write(const JoinTree& tree) {
        if (tree.is_join()) return write_join(tree);
        if (tree.table) return write_table(*tree.table);
        context_ << " " << dbs_layer().single_row_table() << formatted(" CTab%d", dummies_++);
        return {};
    }

private:
    DbStatus write_table(const qps_table& table) {
        context_ << " " << table.dd->phys_name << (dbs_properties().sql_flags2 & kSql2AliasWithoutAs ? " " : " AS ");
        if (DbStatus status = qdb_gen_name(context_, table.alias); !status) return status;
        if (!hints_.tables.empty()) context_ << " " << hints_.of_table(table.number) << " ";
        return generate_ml_inner_join(context_, *table.dd, table.alias, table.languages);
    }

    DbStatus write_join(const JoinTree& join) {
        const int dummy = dummies_;
        context_ << "(";
        if (DbStatus status = write(*join.left); !status) return status;
        context_ << " LEFT " << hints_.join << " JOIN ";
        if (DbStatus status = write(*join.right); !status) return status;
        context_ << " ON ";
        if ((dbs_properties().sql_flags & kSqlBracketedJoins) && !join.left->is_join() && !join.left->table) {
            context_ << formatted(" CTab%d.X = CTab%d.X AND ", dummy, dummy);
        }
        context_.in_join = true;
        const DbStatus result = write_separated(context_, join.on, " AND ", [&](const OuterReference& reference) {
            return qdb_gen_condition(context_, *reference.condition);
        });
        context_.in_join = false;
        context_ << ")";
        return result;
    }

    qdb_gen_context& context_;
    const qdb_hints& hints_;
    int dummies_ = 0;
};

DbStatus write_with_ansi_joins(qdb_gen_context& context, Tables tables, qp_node* where, const qdb_hints& hints) {
    dbs_log_trace("\nAOJ: DBMS Supports ANSI OJ\n");
    std::vector<OuterReference> references;
    if (DbStatus status = add_to_oj_list(where, references); !status) return status;
    dbs_log_trace("AOJ: OJ List ready\n");
    std::vector<JoinTree> trees = build_trees(std::move(references));
    dbs_log_trace("AOJ: OJ tree ready\n");

    JoinWriter joins(context, hints);
    if (DbStatus status = write_separated(context, trees, ",", [&](const JoinTree& tree) { return joins.write(tree); });
        !status)
        return status;
    for (JoinTree& tree : trees) std::erase_if(tables, [&](const qps_table* table) { return tree.leaf_of(table); });
    if (!trees.empty() && !tables.empty()) context << ",";
    trace_trees(trees);
    return write_separated(context, tables, ",", [&](const qps_table* table) {
        if (DbStatus status = qdb_gen_name(context << table->dd->phys_name << " ", table->alias); !status)
            return status;
        context << " " << hints.of_table(table->number);
        return generate_ml_inner_join(context, *table->dd, table->alias, table->languages);
    });
}

std::vector<qp_operand*> join_constants(qp_node* where) {
    std::vector<qp_operand*> constants;
    for (const qp_node& node : QpChain(where)) {
        if (!node.is_leaf() || node.oper->op != QpCode::kRefClear) continue;
        for (qp_operand* operand : qdb_operand_list(node.oper->second)) {
            if (qdb_variable_of(*operand) && std::ranges::find(constants, operand) == constants.end()) {
                constants.insert(constants.begin(), operand);
            }
        }
    }
    return constants;
}

DbStatus write_plain_list(qdb_gen_context& context, const Tables& tables, qp_node* where) {
    const DbStatus listed = write_separated(context, tables, ",", [&](const qps_table* table) {
        return qdb_gen_name(context << table->dd->phys_name << " ", table->alias);
    });
    if (dbs_properties().sql_flags2 & kSql2CollectSubqueryConstants) context.join_constants = join_constants(where);
    if (!listed || context.join_constants.empty()) return listed;

    int position = 0;
    const DbStatus result =
        write_separated(context << ",( select ", context.join_constants, ",", [&](qp_operand* constant) {
            const DbStatus written = write_operand(context, *constant);
            context << formatted(" c%d", position++);
            return written;
        });
    context << " from dual ) CTab ";
    return result;
}

DbStatus write_language_join(qdb_gen_context& context, const dbs_dd& dd, std::string_view alias, int language) {
    constexpr const char* kJoinTypes[] = {"INNER", "LEFT", "RIGHT", "FULL"};
    const dbs_dd& shadow = *dd.shadow;
    context << " " << kJoinTypes[dbs_settings().mle_join_type] << " JOIN " << shadow.phys_name << " ";
    // The alias holds the language code, so checking the one checks the other.
    if (DbStatus status = qdb_gen_language_alias(context, alias, language); !status) return status;
    static_cast<void>(qdb_gen_column(context << " ON ", alias, *shadow.uuid, language));
    static_cast<void>(qdb_gen_column(context << " = ", alias, *dd.uuid, 0));
    static_cast<void>(qdb_gen_column(context << " AND ", alias, *shadow.lang, language));
    context << " = '" << without_trailing_blanks(al_lang_code(language)) << "'";
    return {};
}

/// Under the hint "ordered" the tables stand in the order that it gives, of which no place may be taken twice.
DbStatus order_tables(Tables& tables) {
    std::ranges::stable_sort(tables, {}, &qps_table::hint_order);
    const auto twice = std::ranges::adjacent_find(tables, {}, &qps_table::hint_order);
    if (twice == tables.end()) return {};
    return dbs_status(dbs_internal_error(Condition::kIllegal, {(*twice)->alias, int64_t{(*twice)->hint_order}}));
}

}  // namespace

DbStatus qdb_gen_from_clause(qdb_gen_context& context, const qps_select& select, const qdb_hints& hints) {
    Tables tables = select.tables;
    if (select.hints && select.hints->ordered) {
        if (DbStatus status = order_tables(tables); !status) return status;
    }
    context << " FROM ";
    if (!(dbs_properties().sql_flags2 & kSql2AnsiOuterJoins)) return write_plain_list(context, tables, select.where);
    return write_with_ansi_joins(context, std::move(tables), select.where, hints);
}

DbStatus generate_ml_inner_join(qdb_gen_context& context, const dbs_dd& dd, std::string_view alias,
                                uint64_t languages) {
    if (!dd.shadow || languages == 0) return {};
    dbs_log_trace("generate_ml_inner_join: table '%s' langs %lld\n", dd.phys_name.c_str(),
                  static_cast<long long>(languages));
    for (int language = 1; language < al_lang_count(); ++language) {
        if (!(languages >> language & 1)) continue;
        if (DbStatus status = write_language_join(context, dd, alias, language); !status) return status;
    }
    return {};
}

}  // namespace tarv::driver
