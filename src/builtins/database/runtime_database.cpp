/*
 * Answers questions about domains, fields, enumerations and open tables by looking them up in the
 * dictionary or the process and turning the records found into the plain values of DatabasePort.
 * The queries that give a DomainInfo end in describe, which turns a null lookup into nullopt, so
 * they can pass on a result without checking it. Names and keywords are copied into strings, so an
 * answer does not point into the dictionary's own storage.
 */
#include "builtins/database/runtime_database.h"

#include "builtins/database/session.h"
#include "builtins/database/tables.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/dump.h"
#include "db/dictionary/enumerations.h"

namespace tarv::builtins {
namespace {

DomainInfo::Type type_of(const qpd_domain& domain) {
    using enum DomainInfo::Type;
    switch (domain.type) {
        // A char domain is a boolean when its adjust is 1, and a byte with any other adjust.
        case QDM_CHAR: return domain.adjust == 1 ? kBoolean : kByte;
        case QDM_SHORT: return kShort;
        case QDM_LONG:
        case QDM_LONG_U: return kLong;
        case QDM_FLOAT: return kFloat;
        case QDM_DOUBLE: return kDouble;
        case QDM_DATE: return kDate;
        case QDM_TIME: return kTime;
        case QDM_ENUM:
        case QDM_BSET: return kEnumerated;
        case QDM_STRING: return kString;
        case QDM_MBSTRING: return kMultibyteString;
        default: return kOther;
    }
}

std::optional<DomainInfo> describe(const qpd_domain* domain) {
    if (!domain) return std::nullopt;
    DomainInfo info{type_of(*domain), domain->clen, domain->digv, domain->diga, domain->convert, domain->range};
    // Only an enumerated domain has a range of constants; for the others both bounds stay as
    // DomainInfo initialises them.
    if (is_enumerated_type(domain->type))
        std::tie(info.lowest_constant, info.highest_constant) = qpd_enum_range(*domain);
    return info;
}

}  // namespace

void RuntimeDatabase::load_domains(std::string_view package) {
    qpd_get_domain(package);
}

std::optional<DomainInfo> RuntimeDatabase::find_domain(std::string_view name) {
    return describe(qpd_lookup_domain(name));
}

std::optional<DomainInfo> RuntimeDatabase::domain_of_field(std::string_view name) {
    const qpd_column* const column = qpd_is_field_name(name) ? qpd_get_field(name) : nullptr;
    return describe(column ? column->domain : nullptr);
}

std::optional<DomainInfo> RuntimeDatabase::domain_of_enum(std::string_view name) {
    const qpd_domain* const domain = qpd_lookup_domain_cached(name);
    // A cached domain counts only when it is enumerated. Otherwise the name goes to
    // qpd_find_domain, the lookup by which enum_constant finds a constant's value.
    return describe(domain && is_enumerated_type(domain->type) ? domain : qpd_find_domain(name));
}

std::optional<int32_t> RuntimeDatabase::enum_constant(std::string_view name) {
    int32_t value = 0;
    return qpd_find_domain(name, &value) ? std::optional(value) : std::nullopt;
}

std::optional<std::string> RuntimeDatabase::enum_keyword(std::string_view domain, int32_t value) {
    constexpr size_t kPackageCode = 2;
    // The name must be longer than its package code: "tcyesno" loads package "tc" before the
    // lookup, while "tc" alone gives nullopt.
    if (domain.size() <= kPackageCode) return std::nullopt;
    qpd_get_domain(domain.substr(0, kPackageCode));
    const qpd_domain* const found = qpd_lookup_domain(domain);
    // The test for empty languages guards front() below, as only the first language's elements are
    // searched.
    if (!found || !is_enumerated_type(found->type) || found->languages.empty()) return std::nullopt;
    for (const qpd_enum_element& element : found->languages.front().elements) {
        if (element.value == value) return std::string(element.keyword);
    }
    return std::nullopt;
}

std::optional<std::string> RuntimeDatabase::enum_domain_of_field(std::string_view name) {
    const qpd_column* const column = qpd_is_field_name(name) ? qpd_get_field(name) : nullptr;
    if (!column || !column->domain || !is_enumerated_type(column->domain->type)) return std::nullopt;
    return column->domain->qualified_name();
}

mir_symbol* RuntimeDatabase::find_record_buffer(mir_process& process, std::string_view name) {
    // The qualification is needed: inside the class the plain name finds this method, which would
    // then call itself without end.
    return builtins::find_record_buffer(process, name);
}

int32_t RuntimeDatabase::common_session() {
    return common_transaction();
}

std::vector<DatabasePort::OpenTable> RuntimeDatabase::open_tables(mir_process& process) {
    std::vector<OpenTable> open;
    // A process without tables has no such extension, and the list stays empty.
    if (const ProcessTables* const tables = process.extensions.find<ProcessTables>()) {
        for (const auto& entry : tables->entries()) open.push_back({entry->table.name.str(), entry->cursor});
    }
    return open;
}

std::optional<DatabasePort::TableDescription> RuntimeDatabase::describe_table(mir_process& process, int32_t handle) {
    // Handle 0 stands for no table and is answered without a lookup.
    const pr_table* const entry = handle == 0 ? nullptr : table_of_handle(process, handle);
    if (!entry) return std::nullopt;
    TableDescription described{entry->table.name.str(), {}};
    for (const qpd_column& column : entry->table.columns) {
        const std::string_view proper = column.name_proper();
        // These two columns are left out of the description. The test is on the proper name, while
        // the description carries the column's full name.
        if (proper == "_dlock" || proper == "_compnr") continue;
        described.columns.push_back({column.name.str(), column.domain ? column.domain->qualified_name() : ""});
    }
    return described;
}

bool RuntimeDatabase::dump_dictionary(const std::function<void(std::string_view line)>& output) {
    qpd_dump_dd(output);
    return true;
}

}  // namespace tarv::builtins
