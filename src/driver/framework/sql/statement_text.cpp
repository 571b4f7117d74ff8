/*
 * Writes the SQL text of one statement by appending to the context, clause by clause in reading
 * order. The request's kind picks the writer; a SELECT is either simple, over one table and a list
 * of key values, or complex, with one node for each branch of a union. Those nodes and the
 * sub-queries share the part from FROM to HAVING, while the dialect supplies hints and may replace
 * the lock clause or a trimmed item. The index order has to be known before the first node is
 * written, because its hints depend on it. A failure is returned at once and leaves the text
 * unfinished.
 */
#include "driver/framework/sql/statement_text.h"

#include <ranges>
#include <set>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/sql/conditions.h"
#include "driver/framework/sql/from_clause.h"
#include "driver/framework/sql/index_choice.h"
#include "driver/framework/sql/operands.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint64_t kAllLanguages = ~uint64_t{0};

/// Adds what failed to the pending message.
DbStatus failure(DbStatus status, const char* message) {
    // The message goes through "%s", so a percent sign in it would be printed as it is.
    dbs_mesg_printf("%s", message);
    return status;
}

/// What a SELECT node and a sub-query say when a part of their table expression fails.
struct ClauseErrors {
    const char* from;  // null: the FROM clause reports its own faults
    const char* where;
    const char* having;
};

constexpr ClauseErrors kNodeErrors{nullptr, "\nError in making WHERE clause.", "\nError in making HAVING clause."};
// The null `having` hands the status on without adding a text. A failure in GROUP BY adds none in
// either table.
constexpr ClauseErrors kSubqueryErrors{"\nError in from/where clause of subquery.",
                                       "\nError in from/where clause of subquery.", nullptr};

void write_verb(qdb_gen_context& context, std::string_view verb, const qdb_hints& hints) {
    context << verb << " ";
    if (!hints.leading.empty()) context << hints.leading << " ";
}

void write_key_conditions(qdb_gen_context& context, std::string_view table) {
    const qdb_var_list* key = context.request.where;
    // Without key values there is no WHERE at all, and the statement applies to every row of the
    // table.
    if (!key || key->entries.empty()) return;
    static_cast<void>(write_separated(context << " WHERE ", key->entries, " AND ", [&](const qdb_var& part) {
        // Markers come in the order of the key entries. A negated part on column `k` of table `a`
        // becomes NOT(a.k=…), a plain one a.k=…, both with one marker, so negation does not shift
        // the values that follow.
        const bool negated = (part.flags & kBindNegated) != 0;
        qdb_gen_marker(context << (negated ? "NOT(" : "") << table << "." << part.column->db_name << "=");
        context << (negated ? ")" : "");
        return DbStatus();
    }));
}

DbStatus write_lock_clause(qdb_gen_context& context) {
    const uint32_t flags = context.request.select_flags;
    // kSelectSharedLock alone writes nothing; it only matters beside kSelectForUpdate, when the
    // dialect sees both flags. The server property drops the clause for every SELECT.
    if (!(flags & kSelectForUpdate) || (dbs_properties().sql_flags2 & kSql2NoForUpdate)) return {};
    // An empty answer means that the dialect has no clause of its own and the standard one
    // follows. Any other answer is its status, and nothing more is added.
    if (const auto written = context.dialect.for_update_clause(context, flags)) return dbs_status(*written);
    context << " FOR UPDATE";
    return {};
}

DbStatus write_simple_select(qdb_gen_context& context, const qdb_hints& hints) {
    const dbs_sql_request& request = context.request;
    const dbs_dd& dd = *request.dd;
    write_verb(context, "SELECT", hints);
    const DbStatus listed = write_separated(context, request.output->entries, ",", [&](const qdb_output& output) {
        // The items follow the order of the output entries, so that each result column meets its
        // own entry. A BLOB is selected as a locator, not as its contents.
        if (output.type() != ValueType::kBlob)
            return qdb_gen_column(context, kSimpleAlias, *output.column, output.language);
        qdb_gen_blob_locator(context, dd, kSimpleAlias, *output.column);
        return DbStatus();
    });
    if (!listed) return listed;
    if (request.output->entries.empty()) context.text.pop_back();
    context << " FROM " << dd.phys_name << " " << kSimpleAlias;
    if (!hints.tables.empty()) context << " " << hints.of_table(qdb_hints::kEveryTable) << " ";
    // A set of languages as bits: all of them or none.
    const uint64_t languages = request.select_flags & kSelectAllLanguages ? kAllLanguages : 0;
    if (DbStatus status = generate_ml_inner_join(context, dd, kSimpleAlias, languages); !status) return status;
    write_key_conditions(context, kSimpleAlias);
    return write_lock_clause(context);
}

/// A SELECT without hints of its own asks for its first rows soon, by the index that suits its order or its conditions.
qps_hints effective_hints(const qps_select& select, const KeyOrder& order) {
    // A copy, so the query's own hints stay as they are. If it has any hint, or asks for none,
    // nothing is added to it.
    qps_hints hints = select.hints.value_or(qps_hints());
    if (qp_hints_any(hints) || hints.no_hints) return hints;
    hints.row_mode = HintRowMode::kFirstRows;
    // An index that delivers the wanted order goes before one that suits the conditions. The
    // latter is looked for only with a single table; a join without an order index gets just the
    // first-rows mode.
    if (order.index) {
        const HintDirection direction = order.descending ? HintDirection::kDescending : HintDirection::kAscending;
        qp_hints_add_index(hints, {order.table, {order.index->number}, direction});
    } else if (select.tables.size() == 1) {
        qps_table* table = select.tables.front();
        const dbs_index* index = qdb_choose_index(*table->dd, select.where);
        if (index) qp_hints_add_index(hints, {table, {index->number}});
    }
    return hints;
}

DbStatus write_items(qdb_gen_context& context, const std::vector<qps_select_item>& items) {
    return write_separated(context, items, ",", [&](const auto& item) { return qdb_gen_select_item(context, item); });
}

/// From FROM to HAVING.
DbStatus write_table_expression(qdb_gen_context& context, const qps_select& select, const qdb_hints& hints,
                                const ClauseErrors& errors) {
    const auto failed = [](DbStatus status, const char* message) {
        return message ? failure(status, message) : status;
    };
    // The enclosing statement's constants are set aside, so that a sub-query met inside a
    // condition starts with an empty list and does not mix its own with them. They are put back
    // once HAVING is written.
    std::vector<qp_operand*> outer_constants = std::exchange(context.join_constants, {});
    if (DbStatus status = qdb_gen_from_clause(context, select, hints); !status) return failed(status, errors.from);
    if (DbStatus status = qdb_gen_conditions(context, " WHERE ", select.where); !status) {
        return failed(status, errors.where);
    }
    if (!select.group_by.empty()) {
        if (DbStatus status = write_items(context << " GROUP BY ", select.group_by); !status) return status;
    }
    if (DbStatus status = qdb_gen_conditions(context, " HAVING ", select.having); !status) {
        return failed(status, errors.having);
    }
    context.join_constants = std::move(outer_constants);
    return {};
}

DbStatus write_select_node(qdb_gen_context& context, const qps_select& select) {
    // Worked out once for each node, since the text has two places: the leading part behind the
    // verb, the rest in the FROM clause.
    const qdb_hints hints = context.dialect.hints_text(select, effective_hints(select, context.order));
    write_verb(context, "SELECT", hints);
    if (select.distinct) context << "DISTINCT ";
    if (DbStatus status = write_items(context, select.items); !status) return status;
    return write_table_expression(context, select, hints, kNodeErrors);
}

void write_order(qdb_gen_context& context, const qps_select& select) {
    std::set<size_t> written;
    for (const auto& [position, descending] : select.order_by) {
        // A position that comes again is dropped, even with another direction, as the first one
        // already decides the order. Positions count from 0 and SQL from 1, so 2, 0, 2 gives ORDER
        // BY 3,1.
        if (!written.insert(position).second) continue;
        context << (written.size() == 1 ? " ORDER BY " : ",") << std::to_string(position + 1);
        if (descending) context << " DESC";
    }
}

DbStatus write_complex_select(qdb_gen_context& context) {
    const qps_dbexpr& query = *context.request.query;
    dbs_log_trace("\nInit complex select.");
    // Must come before the iterative condition, which is chosen with this order, and before the
    // first node, whose hints read it. For a union the context's order is left alone.
    if (query.unions.empty()) context.order = qdb_order_index(query);
    context.iteration = {qdb_iterative_condition(query, context.order), context.request.step};
    dbs_log_trace("\nInit complex select done.");

    if (DbStatus status = write_select_node(context, query); !status) return status;
    for (const auto& [select, all] : query.unions) {
        if (DbStatus status = write_select_node(context << (all ? " UNION ALL " : " UNION  "), *select); !status) {
            return status;
        }
    }
    // Order, lock and limit stand once, behind the last branch, and apply to the whole union.
    // Ordering by position works there because it needs no column names.
    write_order(context, query);
    if (DbStatus status = write_lock_clause(context); !status) return status;
    const int32_t row_limit = context.request.output->row_limit;
    if (dbs_properties().limit_clause && row_limit > 0) context << formatted(" LIMIT 0,%d", row_limit);
    return {};
}

const dbs_dd& changed_table(const dbs_sql_request& request) {
    // The complex form may leave `dd` null; its query must then have at least one table, the first
    // being the one changed.
    return request.dd ? *request.dd : *request.query->tables.front()->dd;
}

void write_changed_table(qdb_gen_context& context) {
    context << changed_table(context.request).phys_name;
    if (dbs_properties().sql_flags & kSqlCorrelatedChanges) context << " " << kSimpleAlias;
}

struct ChangeTexts {
    const char* verb;
    const char* init_done;
    const char* where_error;
};

constexpr ChangeTexts kDeleteTexts{"DELETE", "\nInit complex delete done.",
                                   "\nError in making WHERE clause for DELETE."};
constexpr ChangeTexts kUpdateTexts{"UPDATE", "\nInit complex update done.",
                                   "\nError in making WHERE clause for UPDATE."};

DbStatus write_changed_rows(qdb_gen_context& context, const ChangeTexts& texts) {
    const dbs_sql_request& request = context.request;
    // The simple form needs `dd`, and names its columns by qdb_changed_table to match the table
    // name written before.
    if (!request.query) {
        write_key_conditions(context, qdb_changed_table(*request.dd));
        return {};
    }
    dbs_log_trace("%s", texts.init_done);
    const DbStatus status = qdb_gen_conditions(context, " WHERE ", request.query->where);
    return status ? status : failure(status, texts.where_error);
}

DbStatus write_delete(qdb_gen_context& context, const qdb_hints& hints) {
    write_verb(context, kDeleteTexts.verb, hints);
    write_changed_table(context << "FROM ");
    return write_changed_rows(context, kDeleteTexts);
}

DbStatus write_update(qdb_gen_context& context, const qdb_hints& hints) {
    write_verb(context, kUpdateTexts.verb, hints);
    write_changed_table(context);
    auto values = context.request.values->entries | std::views::filter(qdb_is_bound);
    static_cast<void>(write_separated(context << " SET ", values, ",", [&](const qdb_var& value) {
        const std::string_view name = value.column->db_name;
        context << name << "=";
        // An increment on column `n` becomes n=n+ and the marker. With a marker text configured, a
        // blank keeps it apart from the plus sign.
        if (value.flags & kBindIncrement) context << name << (dbs_properties().bind_marker.empty() ? "+" : "+ ");
        qdb_gen_marker(context);
        return DbStatus();
    }));
    // The values worked out from the row come behind the bound ones, so that their variables follow those markers.
    if (context.request.query != nullptr) {
        // A comma is due only behind something already written. With two bound values the first
        // assignment starts with one; with none it follows SET directly.
        bool first = std::ranges::empty(values);
        for (const qps_dbexpr::Assignment& assignment : context.request.query->assignments) {
            context << (first ? "" : ",") << assignment.column->db_name << "=";
            if (DbStatus status = write_operand(context, *assignment.value); !status) return status;
            first = false;
        }
    }
    return write_changed_rows(context, kUpdateTexts);
}

DbStatus write_insert(qdb_gen_context& context, const qdb_hints& hints) {
    const std::string& blob_text = dbs_properties().combined_insert_text;
    // The column list and the VALUES list both run over this one filter, so they keep the same
    // length and order. With a BLOB as the second of three columns and a configured text, VALUES
    // holds marker, text, marker; without the text, an unbound BLOB is missing from both lists.
    auto values = context.request.values->entries |
                  std::views::filter([&](const qdb_var& value) { return qdb_is_bound(value) || !blob_text.empty(); });
    write_verb(context, "INSERT", hints);
    static_cast<void>(write_separated(context << "INTO " << context.request.dd->phys_name << " (", values, ",",
                                      [&](const qdb_var& value) {
                                          context << value.column->db_name;
                                          return DbStatus();
                                      }));
    static_cast<void>(write_separated(context << ") VALUES (", values, ",", [&](const qdb_var& value) {
        qdb_is_bound(value) ? qdb_gen_marker(context) : void(context << blob_text);
        return DbStatus();
    }));
    context << ")";
    return {};
}

DbStatus write_statement(qdb_gen_context& context, const qdb_hints& hints) {
    switch (context.request.kind) {
        case StatementKind::kSelect:
            // The complex form does not take `hints`, because each of its nodes asks the dialect
            // for its own.
            return context.request.query ? write_complex_select(context) : write_simple_select(context, hints);
        case StatementKind::kInsert: return write_insert(context, hints);
        case StatementKind::kUpdate: return write_update(context, hints);
        case StatementKind::kDelete: return write_delete(context, hints);
    }
    return dbs_status(dbs_internal_error(Condition::kUnexpected, {static_cast<int64_t>(context.request.kind)}));
}

}  // namespace

DbStatus qdb_gen_statement(qdb_gen_context& context, const qdb_hints& hints) {
    if (DbStatus status = write_statement(context, hints); !status) return status;
    // Reached by every kind of statement, including the complex SELECT, whose nodes do not write
    // this part.
    if (!hints.trailing.empty()) context << " " << hints.trailing << " ";
    return {};
}

DbStatus qdb_gen_subquery(qdb_gen_context& context, const qps_select& select, bool trimmed) {
    const qdb_hints hints = context.dialect.gen_subquery_hints(select);
    write_verb(context << "(", "SELECT", hints);
    // Only the first item is written, so the list must not be empty.
    const auto write_item = [&] { return qdb_gen_select_item(context, select.items.front()); };
    // The dialect gets the writer as a callback, to put its own text around the item. If it
    // returns nothing, or the comparison is not a trimmed one, the item is written plainly by the
    // next line.
    const auto written =
        trimmed ? context.dialect.gen_trimmed_compare(context, [&] { return dbs_return(write_item()); }) : std::nullopt;
    if (DbStatus status = written ? dbs_status(*written) : write_item(); !status) return status;
    if (DbStatus status = write_table_expression(context, select, hints, kSubqueryErrors); !status) return status;
    write_order(context, select);
    context << ")";
    return {};
}

bool qdb_is_bound(const qdb_var& value) {
    // INSERT and UPDATE both choose their markers by this test, so whoever supplies the values
    // must skip the same entries.
    return value.type() != ValueType::kBlob || !(dbs_properties().sql_flags2 & kSql2BlobsNotInserted);
}

}  // namespace tarv::driver
