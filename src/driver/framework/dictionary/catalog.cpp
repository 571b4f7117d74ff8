/*
 * Keeps the process's table dictionaries, one for each table and company, and finds or makes them
 * on demand. A lookup tries the catalog, then the shared memory, then a copy of another company's
 * dictionary; dbs_handle_ddinfo makes one from a description instead. All these ways meet in
 * instantiate, which links a table with its shadow, lets the database layer prepare them and
 * enters the table under its name. Dictionaries and layouts stay at their addresses until
 * dbs_dd_free_all, so the pointers handed out hold until then and no longer.
 */
#include "driver/framework/dictionary/catalog.h"

#include <deque>
#include <map>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/framework/dictionary/layout_builder.h"
#include "driver/framework/dictionary/layout_copy.h"
#include "driver/framework/dictionary/pending.h"
#include "driver/framework/dictionary/shared_cache.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/server/server.h"
#include "memory/pool_resource.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kPoolAreaSize = 32768;

/// The dictionary that was found last, as a program mostly asks for one table again and again.
struct LastFound {
    TableName name;
    int compnr = 0;
    dbs_dd* dd = nullptr;
};

// `layouts` comes first so that it is destroyed last, after the dictionaries that point into it. A
// deque keeps its elements in place as it grows, which the pointers in `by_name` and the links
// between dictionaries need; a vector would move them.
struct Catalog {
    Pool layouts{"dbs_server", kPoolAreaSize, Pool::Kind::kArena};
    std::deque<dbs_dd> dictionaries;
    StringMap<std::map<int, dbs_dd*>> by_name;
    LastFound last;  // forgotten whenever `by_name` changes
};

std::unique_ptr<Catalog>& catalog_slot() {
    // Not destroyed at exit: a host may end without detaching, when the allocator is gone already.
    static auto& slot = *new std::unique_ptr<Catalog>;
    return slot;
}

// Makes the catalog at its first use, and again when it is used after dbs_dd_free_all.
Catalog& catalog() {
    if (!catalog_slot()) catalog_slot() = std::make_unique<Catalog>();
    return *catalog_slot();
}

// Copies the layout's plain part and keeps a pointer to the layout, which must therefore outlive
// the dictionary. Indexes and references get copies of their own, since options are set on them
// for each company.
dbs_dd& new_dictionary(const TableLayout& layout, int compnr) {
    dbs_dd& dd = catalog().dictionaries.emplace_back();
    static_cast<TableLayout&>(dd) = layout;
    dd.common_layout = &layout;
    dd.key = dbs_dd_key(layout.name, compnr);
    dd.log_compnr = compnr;
    const compnr_map& map = dbs_company_map(layout.name);
    const Compnr physical = compnr_log_to_phys(map, static_cast<Compnr>(compnr));
    // All logical companies that map to the same physical one, and so share this database table.
    const std::span<const Compnr> logicals = compnr_phys_to_log(map, physical);
    dd.phys_compnr = physical;
    dd.compnrs.assign(logicals.begin(), logicals.end());
    dd.indexes.assign(layout.index_definitions.begin(), layout.index_definitions.end());
    dd.refs_in.assign(layout.refs_in_definitions.begin(), layout.refs_in_definitions.end());
    dd.refs_out.assign(layout.refs_out_definitions.begin(), layout.refs_out_definitions.end());
    return dd;
}

void pass_options_to_shadow(const dbs_dd& dd) {
    dd.shadow->idxopt = dd.idxopt;
    for (dbs_index& index : dd.shadow->indexes) {
        // An index that the base table does not have keeps its own option.
        if (const dbs_index* base = dbs_dd_find_index(dd, index.number)) index.opt = base->opt;
    }
}

/// The layer's preparation of a new dictionary. Its failure travels as the result: `dbs_errno` stays as it was, for
/// whoever drops the failure, as a copy for another company does.
DbStatus prepare_in_layer(dbs_dd& dd) {
    const KeepErrno keep;
    // The options must be in the table's dictionary before they are handed to the shadow, and both
    // must have them before handle_ddinfo runs.
    if (DbStatus status = dbs_status(dbs_layer().table_params(dd)); !status) return status;
    if (dd.shadow) pass_options_to_shadow(dd);
    return dbs_status(dbs_layer().handle_ddinfo(dd));
}

/// Makes and enters the dictionary of one company.
DbResult<dbs_dd*> instantiate(const TableLayout& layout, int compnr) {
    dbs_dd& dd = new_dictionary(layout, compnr);
    if (layout.shadow_layout) {
        // Each points to the other through `shadow`. Only the table itself is entered by name; its
        // shadow is reached through it.
        dd.shadow = &new_dictionary(*layout.shadow_layout, compnr);
        dd.shadow->shadow = &dd;
    }
    // After a failure the dictionary stays in the deque but is not entered, so no lookup finds it.
    if (DbStatus status = prepare_in_layer(dd); !status) return DbFailure{status.error()};
    catalog().last = {};
    // Replaces an earlier entry for the same company. The earlier dictionary is not destroyed, so
    // pointers to it remain valid.
    return catalog().by_name[dd.name.str()][compnr] = &dd;
}

DbResult<dbs_dd*> renew(const TableLayout& layout, int compnr) {
    DbResult<dbs_dd*> dd = instantiate(layout, compnr);
    if (dd) {
        dbs_log_trace("\nDuplication done.");
    } else {
        dbs_log_trace("\nDuplication error %d.", dd.error());
    }
    return dd;
}

DbResult<dbs_dd*> dbs_dd_duplicate(const dbs_dd& source, int compnr) {
    dbs_log_trace("\nDuplicating '%s' to compnr %03d.", source.key.c_str(), compnr);
    // Starts from the common layout where there is one, and not from what the layer has prepared
    // for the source's company.
    return renew(source.common_layout ? *source.common_layout : source, compnr);
}

/// Gives every company that shares the database table its dictionary.
void dbs_dd_complete_compnrs(const dbs_dd& dd) {
    const auto complete = [&](int compnr) {
        // A copy that fails is not told, on purpose: the caller's own dictionary stands whatever becomes of the copies.
        if (!dbs_dd_find(dd.name, compnr)) static_cast<void>(dbs_dd_duplicate(dd, compnr));
    };
    // If companies 100 and 200 share physical company 100, 100 is completed first, then the list
    // is walked backwards. Whoever has a dictionary already is passed over, so none is made twice.
    complete(dd.phys_compnr);
    for (const Compnr compnr : dd.compnrs | std::views::reverse) complete(compnr);
}

/// Nothing when the shared memory has no layout that this process can take.
dbs_dd* from_shared_memory(std::string_view name, int compnr) {
    dbs_dd* dd = nullptr;
    dbs_shm_dd_get(name, compnr, [&](const TableLayout& layout) {
        // The new dictionary keeps a pointer to `layout`, which has to last beyond this call.
        // Returning false tells the shared memory that the layout was not taken.
        const DbResult<dbs_dd*> renewed = renew(layout, compnr);
        if (!renewed) return false;
        dd = *renewed;
        dbs_log_dict(*dd);
        return true;
    });
    if (dd) dbs_dd_complete_compnrs(*dd);
    return dd;
}

DbResult<dbs_dd*> from_other_company(std::string_view name, int compnr) {
    dbs_log_trace("\nSearching for DD with other compnr: ");
    const auto companies = catalog().by_name.find(name);
    if (companies == catalog().by_name.end()) {
        dbs_log_trace("not found");
        return DbFailure{E_QDM_NO_DD};
    }
    // The company with the lowest number serves as the source. The inner map is never empty,
    // because instantiate creates it together with its first entry.
    const dbs_dd& source = *companies->second.begin()->second;
    dbs_log_trace("found: '%s'", source.key.c_str());
    DbResult<dbs_dd*> dd = dbs_dd_duplicate(source, compnr);
    if (dd) {
        dbs_log_trace("\ndbs_dd '%s' created.", (*dd)->key.c_str());
    } else {
        dbs_log_trace("\nError during dd copy.");
    }
    return dd;
}

}  // namespace

dbs_dd* dbs_dd_find(std::string_view name, int compnr) {
    Catalog& known = catalog();
    if (known.last.dd && known.last.compnr == compnr && known.last.name == name) return known.last.dd;
    const auto companies = known.by_name.find(name);
    if (companies == known.by_name.end()) return nullptr;
    const auto found = companies->second.find(compnr);
    if (found == companies->second.end()) return nullptr;
    // Only a hit is remembered; a miss leaves the last one as it was.
    known.last = {TableName(name), compnr, found->second};
    return found->second;
}

DbResult<dbs_dd*> dbs_dd_lookup(std::string_view name, int compnr) {
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nSearching for DD '%.*s%03d'", static_cast<int>(name.size()), name.data(), compnr);
    }
    // An overlong name or an invalid company is refused before any search, as an illegal state and
    // not as a missing dictionary.
    if (name.size() > kTableNameLength || !is_valid_compnr(compnr)) {
        const KeepErrno keep;  // the report sets its number; the failure carries it
        dbs_internal_error(Condition::kIllegal, {name, int64_t{compnr}});
        return DbFailure{E_QDM_ILLEGAL_STATE};
    }
    if (dbs_dd* dd = dbs_dd_find(name, compnr)) return dd;
    if (dbs_dd* dd = from_shared_memory(name, compnr)) return dd;
    return from_other_company(name, compnr);
}

dbs_dd* dbs_dd_get(std::string_view name, int compnr) {
    return dbs_pointer(dbs_dd_lookup(name, compnr));
}

DbResult<dbs_dd*> dbs_handle_ddinfo(const TableDescription& description) {
    dbs_log_trace("\nHandle DD of '%s' compnr %03d.", description.table.c_str(), description.compnr);
    // The layout is built in the catalog's own memory, because the dictionaries made from it go on
    // pointing to it.
    Arena arena(catalog().layouts);
    const DbResult<const TableLayout*> layout = dbs_build_layout(description, arena);
    if (!layout) return DbFailure{layout.error()};
    DbResult<dbs_dd*> dd = instantiate(**layout, description.compnr);
    if (!dd) return dd;
    dbs_log_dict(**dd);
    dbs_log_trace("\ndbs_handle_ddinfo done.");
    dbs_dd_complete_compnrs(**dd);
    return dd;
}

std::span<dbs_column> dbs_dd_own_columns(dbs_dd& dd) {
    Arena arena(catalog().layouts);
    return dbs_own_layout(dd, arena);
}

// Every dictionary and layout pointer obtained earlier is invalid afterwards. The pending ones are
// cleaned up first, while the catalog still exists.
void dbs_dd_free_all() {
    cleanup_pending_dd();
    catalog_slot().reset();
}

// The first value belongs to the table and the others to its indexes in their order: indexes 1 and
// 2 need three values, with index 2 taking the third. Without values it returns -1 and changes
// nothing.
int qdb_default_table_params(dbs_dd& dd) {
    std::vector<int> numbers;
    for (const dbs_index& index : dd.indexes) numbers.push_back(index.number);
    const std::optional<std::vector<int32_t>> values = qdb_table_params(dd.name, dd.phys_compnr, numbers);
    if (!values) return -1;
    dd.idxopt = values->front();
    for (size_t i = 0; i < dd.indexes.size(); ++i) dd.indexes[i].opt = (*values)[i + 1];
    return 0;
}

}  // namespace tarv::driver
