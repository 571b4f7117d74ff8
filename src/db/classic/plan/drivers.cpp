#include "db/classic/plan/drivers.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "db/classic/sql_id.h"
#include "db/client/client.h"
#include "db/query/rds.h"
#include "db/query/value_set.h"
#include "util/process_state.h"

namespace tarv::classic {
namespace {

/// Keyed by the servers of one environment's table definitions: another environment starts with none.
const qp_driver* qp_driver_entry(tabledef_slot slot) {
    static auto& drivers = forgettable(*new std::deque<qp_driver>);
    const auto known = std::ranges::find(drivers, slot.front(), [](const qp_driver& d) { return d.slot.front(); });
    return known != drivers.end() ? &*known : &drivers.emplace_back(qp_driver{slot});
}

Compnr physical_company(const qp_table& table, int32_t compnr) {
    return c_map_compnr(table.dd.name, is_valid_compnr(compnr) ? static_cast<Compnr>(compnr) : kNoCompnr);
}

bool bind_to_company(qp_table& table, Compnr compnr) {
    if (table.driver && table.company == compnr) return true;
    table.driver = qp_driver_for_company(table, compnr);
    table.company = compnr;
    return table.driver != nullptr;
}

void bind_to_any(qp_table& table, TableFlag reason) {
    table.flags |= reason;
    table.company = kNoCompnr;
    table.driver = &qp_any_driver;
}

bool bind_to_common_driver(qp_table& table) {
    if (table.has(kTableCommonDriverTested)) return false;
    table.flags |= kTableCommonDriverTested;
    const tabledef_slot slot = qpd_common_read_driver(table.dd.name);
    if (slot.empty()) return false;
    table.driver = qp_driver_entry(slot);
    table.flags |= kTableDriverFixed;
    return true;
}

bool names_companies(const qp_value& value) {
    return value.kind == QpCode::kString || value.kind == QpCode::kLong || value.kind == QpCode::kSet;
}

qp_value value_of(const qpc_compnr_spec& spec) {
    const qp_operand& operand = *spec.value;
    return operand.type == QpCode::kHostvar ? operand.as<qpc_hostvar>().value.value() : operand.value;
}

/// The driver of one company of a specification; the one the table has for exactly that company is kept.
const qp_driver* driver_of_company(const qp_table& table, int32_t company, bool single) {
    if (single && table.driver && table.company == company) return table.driver;
    return qp_driver_for_company(table, company);
}

/// The operands are walked in the order of the table's list, and the companies of each in the order of its set,
/// until one has another driver than the first: from there on the rows tell.
bool bind_to_specification(qp_table& table) {
    table.flags &= ~uint32_t{kTableSpansDrivers};
    const bool constant = std::ranges::none_of(
        table.compnr_specs, [](const qpc_compnr_spec* spec) { return spec->value->type == QpCode::kHostvar; });
    const auto bound = [&](TableFlag reason) {
        bind_to_any(table, reason);
        if (constant && reason == kTableSpansDrivers) table.flags |= kTableDriverFixed;
        return true;
    };
    const qp_driver* common = nullptr;
    int32_t last = kNoCompnr;
    for (const qpc_compnr_spec* spec : table.compnr_specs) {
        const bool variable = spec->value->type == QpCode::kHostvar;
        const qp_value value = value_of(*spec);
        if (!names_companies(value)) {
            if (!variable) return bound(kTableCompanyUnknown);
            qp_illegal_condition("qc_driver");
            qp_error("Unexpected type %d for compnr_oper", to_int(value.kind));
            return false;
        }
        const auto companies = qp_compnr_values_to_list({&value, 1});
        if (!companies) return false;
        for (const int32_t company : *companies) {
            const qp_driver* driver = driver_of_company(table, company, value.kind == QpCode::kLong);
            if (!driver) return false;
            if (common && driver != common) return bound(kTableSpansDrivers);
            common = driver;
            last = company;
        }
    }
    if (!common) {
        bind_to_any(table, kTableSpansDrivers);
        return true;
    }
    table.driver = common;
    table.company = static_cast<Compnr>(last);
    if (constant) table.flags |= kTableDriverFixed;
    return true;
}

bool qp_table_driver(qp_table& table, Compnr compnr) {
    if (table.has(kTableDriverFixed) || table.has(kTableCompanyUnknown)) return true;
    if (!table.has(kTableCompnrSpec)) return bind_to_company(table, compnr);
    return bind_to_common_driver(table) || bind_to_specification(table);
}

/// All there can be, when only the rows will tell.
std::vector<int32_t> possible_companies(const qp_table& table) {
    if (!table.has(kTableCompnrSpec)) return {table.company};
    std::vector<qp_value> values;
    for (const qpc_compnr_spec* spec : table.compnr_specs) values.push_back(value_of(*spec));
    std::vector<int32_t> companies;
    if (std::ranges::all_of(values, names_companies)) return qp_compnr_values_to_list(values).value_or(companies);
    for (int32_t company = 0; is_valid_compnr(company); ++company) companies.push_back(company);
    return companies;
}

Drivers mirrors_in_company(const qp_table& table, int32_t compnr) {
    Drivers mirrors;
    const Compnr physical = physical_company(table, compnr);
    if (physical == kNoCompnr) return mirrors;
    for (const tabledef_slot slot : qpd_get_tabledef_servers(table.dd.name, physical).value_or(tabledef())) {
        if (!slot.front()->is_audit()) mirrors.insert(qp_driver_entry(slot));
    }
    mirrors.erase(table.driver);
    return mirrors;
}

}  // namespace

const qp_driver qp_any_driver;

const qp_driver* qp_driver_for_company(const qp_table& table, int32_t compnr) {
    const Compnr physical = physical_company(table, compnr);
    // No company given reads the definition of any company; a number that names no company has none.
    const bool named_none = physical == kNoCompnr && compnr >= 0;
    const tabledef_slot slot = named_none ? tabledef_slot() : qpd_get_read_slot(table.dd.name, physical);
    if (!slot.empty()) return qp_driver_entry(slot);
    qp_error("No database specified for '%s' (company %03d)", table.name.c_str(), compnr);
    return nullptr;
}

std::optional<std::vector<int32_t>> qp_compnr_values_to_list(std::span<const qp_value> values) {
    const auto set = rds_open_single(RdsType::kLong, kRdsLongColumn.size, kRdsSorted | kRdsInMemory);
    for (const qp_value& value : values) {
        if (!value.is_null() && !qp_add_compnrs(*set, value)) return std::nullopt;
    }
    std::vector<int32_t> companies;
    rds_rewind(*set);
    while (rds_fetch_next(*set) == QpResult::kYes) {
        companies.push_back(rds_get_long(set->columns.front(), rds_current_row(*set)));
    }
    return companies;
}

TableMirrors qp_table_mirrors(const qp_table& table) {
    TableMirrors mirrors;
    for (bool first = true; const int32_t company : possible_companies(table)) {
        const Drivers drivers = mirrors_in_company(table, company);
        mirrors.of_some_company.insert(drivers.begin(), drivers.end());
        if (std::exchange(first, false)) mirrors.of_all_companies = drivers;
        std::erase_if(mirrors.of_all_companies, [&](const qp_driver* driver) { return !drivers.contains(driver); });
    }
    return mirrors;
}

bool qp_choose_drivers(SqlId& query) {
    for (const qp_select* block : query.blocks) {
        for (qp_table* table : block->tables) {
            const qp_driver* const before = table->driver;
            const bool bound = qp_table_driver(*table, query.compnr);
            if (before && table->driver != before) query.plan.release();
            if (!bound) return false;
        }
    }
    return true;
}

}  // namespace tarv::classic
