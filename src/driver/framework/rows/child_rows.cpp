/*
 * Finds the rows that refer to a parent row by running a generated query on the child table.
 * `find_child_rows` takes the query from the parent's `reference_queries` or builds it, binds the
 * parent's key, executes it for one company, collects the primary keys and closes it for the next
 * call. A query that fails is taken off that list and freed, so the next call builds a new one.
 * `child_companies` is a separate step that works out which companies to ask about.
 */
#include "driver/framework/rows/child_rows.h"

#include <algorithm>
#include <ranges>

#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/query_messages.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

/// A query that has failed cannot be run again.
void discard_query(dbs_table& parent, int32_t id) {
    std::erase_if(parent.reference_queries, [&](const ReferenceQuery& query) { return query.id == id; });
    qs_free_query(id);
}

/// The id of the table's query for the reference.
DbResult<int32_t> query_for(dbs_table& parent, const dbs_reference& reference, int compnr, KeyOutput output) {
    // The company is not compared: it goes to `qs_exec` at each run, so one query serves them all.
    // References are compared by address, so they must not move while their queries are listed.
    for (const ReferenceQuery& query : parent.reference_queries) {
        if (query.reference == &reference && query.output == output) return query.id;
    }
    int32_t id = 0;
    const DbResult<dbs_dd*> child = dbs_dd_lookup(reference.from.table, compnr);
    if (!child) return DbFailure{child.error()};
    qps_query& query = *get_qps_top(id, parent.session.id);  // the id 0 always makes one
    DbStatus status = qs_build_table_query(query, **child, output);
    if (status) status = qs_add_key_condition(query, reference.from.parts);
    if (!status) {
        discard_query(parent, id);
        return DbFailure{status.error()};
    }
    // Listed only once it is complete, so that a half-built query is not found again.
    parent.reference_queries.push_back({&reference, output, id});
    return id;
}

DbStatus fetch_keys(int32_t id, const dbs_dd& child, KeyOutput output, std::vector<std::string>& keys) {
    std::string key;
    for (const dbs_column* part : primary_key_parts(child)) key.append(part->size, '\0');
    for (;;) {
        // Running out of rows is the normal way out and counts as success.
        if (DbStatus fetched = qs_fetch(id, key); !fetched) {
            return ignoring_error(E_QDM_END_OF_FILE, fetched);
        }
        keys.push_back(key);
        if (output == KeyOutput::kFirstColumn) return {};
    }
}

DbStatus run_query(int32_t id, const dbs_reference& reference, int compnr, ConstRow parent_row, KeyOutput output,
                   std::vector<std::string>& keys) {
    const std::string key = referenced_key(reference, parent_row);
    if (DbStatus status = qs_bind(id, key); !status) return status;
    if (DbStatus status = qs_exec(id, compnr); !status) return status;
    return fetch_keys(id, *reference.dd, output, keys);
}

}  // namespace

std::vector<Compnr> child_companies(const dbs_dd& parent, const dbs_reference& reference) {
    const compnr_map& parent_map = dbs_company_map(parent.name);
    const compnr_map& child_map = dbs_company_map(reference.from.table);
    const auto physical = static_cast<Compnr>(parent.phys_compnr);
    std::vector<Compnr> companies;
    const auto visit = [&](Compnr logical) {
        const Compnr compnr = compnr_log_to_phys(child_map, logical);
        // For such a reference `ParentLinks::parent_cursor` looks up the parent by the child's
        // physical company, so a child table that leads to another parent table is left out.
        if (reference.attr.physical_company() && compnr_log_to_phys(parent_map, compnr) != physical) return;
        if (std::ranges::find(companies, compnr) == companies.end()) companies.push_back(compnr);
    };
    // If parent table 100 holds the logical companies 100, 200 and 300, and the child map sends
    // 300 to 100 but keeps the others, the visits are 100, 300, 200, 100 and the result is 100,
    // 200.
    visit(physical);
    std::ranges::for_each(compnr_phys_to_log(parent_map, physical) | std::views::reverse, visit);
    return companies;
}

std::string referenced_key(const dbs_reference& reference, ConstRow parent_row) {
    return dbs_key_from_row(parent_row, dbs_expand_parts(reference.to.parts));
}

DbStatus find_child_rows(dbs_table& parent, const dbs_reference& reference, int compnr, ConstRow parent_row,
                         KeyOutput output, std::vector<std::string>& keys) {
    const DbResult<int32_t> id = query_for(parent, reference, compnr, output);
    DbStatus status = id.status();
    if (id) {
        status = run_query(*id, reference, compnr, parent_row, output, keys);
        if (status) return qs_close(*id);
        discard_query(parent, *id);
    }
    // The table may prove missing at the lookup or at the run; both come here.
    if (status.error() != E_QDM_NO_TABLE) return status;
    log_mesg("No table", 0, "Table %s%03d does not exist", reference.from.table.c_str(), compnr);
    return dbs_tolerated();
}

}  // namespace tarv::driver
