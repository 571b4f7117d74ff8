#include "driver/informix/ddl_text.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/informix/dialect.h"
#include "driver/informix/esql/esql.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// The word after `key`, in upper or lower case; empty without it. A word ends at a blank, a line's end or any other
/// control character, none of which may go into a statement's text.
std::string word_after(std::string_view parameters, std::string_view key) {
    size_t found = parameters.find(key);
    if (found == std::string_view::npos) found = parameters.find(to_lower(key));
    if (found == std::string_view::npos) return {};
    std::string_view rest = parameters.substr(found + key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    const auto end = std::ranges::find_if(rest, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    return std::string(rest.begin(), end);
}

bool mentions(std::string_view parameters, std::string_view key) {
    return parameters.find(key) != std::string_view::npos || parameters.find(to_lower(key)) != std::string_view::npos;
}

/// What follows FRAGMENT BY, to the end of the text.
std::string fragment_of(std::string_view parameters) {
    size_t found = parameters.find("FRAGMENT BY");
    if (found == std::string_view::npos) found = parameters.find("fragment by");
    if (found == std::string_view::npos) return {};
    return std::string(trim(parameters.substr(found + 11)));
}

}  // namespace

std::optional<std::string> inf_column_type_text(const dbs_column& column) {
    switch (column.db_type) {
        case esql::kHostShort: return "smallint";
        case esql::kHostInteger: return column.type == ValueType::kDate ? "date" : "integer";
        case esql::kHostFloat: return "smallfloat";
        case esql::kHostDouble: return "float";
        case esql::kHostFixedText:
        case esql::kHostText:
            switch (column.type) {
                case ValueType::kRaw: return formatted("char(%d)", column.db_size - 1);
                case ValueType::kTime: return "datetime year to second";
                case ValueType::kTstring: return formatted("nchar(%d)", column.size);
                default: return formatted("char(%d)", column.size);
            }
        case esql::kHostDateTime: return "datetime year to second";
        case esql::kHostFixedBinary: return "blob";
        default: return std::nullopt;
    }
}

StorageClauses inf_storage_clauses(std::string_view parameters) {
    StorageClauses clauses;
    clauses.temporary = mentions(parameters, "TEMP");
    if (clauses.temporary) clauses.table += "with no log ";
    if (const std::string space = word_after(parameters, "DBSPACE"); !space.empty()) {
        clauses.dbspace = formatted("in %s ", space.c_str());
        clauses.table += clauses.dbspace;
    }
    if (const std::string initial = word_after(parameters, "INITIAL"); !initial.empty()) {
        clauses.table += formatted("extent size %s ", initial.c_str());
    }
    if (const std::string next = word_after(parameters, "NEXT"); !next.empty()) {
        clauses.table += formatted("next size %s ", next.c_str());
    }
    const std::string lock = word_after(parameters, "LOCK");
    clauses.table += formatted("lock mode %s ", lock.empty() ? "row" : lock.c_str());
    clauses.fragment = fragment_of(parameters);
    return clauses;
}

std::optional<std::string> inf_create_table_text(const dbs_dd& dd, std::string_view parameters) {
    const StorageClauses clauses = inf_storage_clauses(parameters);
    std::string text = formatted("create %s table %s (", clauses.temporary ? "temp" : "", dd.phys_name.c_str());
    for (const dbs_column& column : dd.columns) {
        const std::optional<std::string> type = inf_column_type_text(column);
        if (!type) {
            dbs_internal_error(Condition::kIllegal, {int64_t{column.db_type}, dd.phys_name, column.name.view()});
            return std::nullopt;
        }
        text += formatted("%s %s %s,", column.db_name.c_str(), type->c_str(), "not null");
    }
    if (text.back() == ',') text.back() = ')';
    if (!clauses.fragment.empty()) text += formatted(" fragment by %s", clauses.fragment.c_str());
    return text + formatted(" %s", clauses.table.c_str());
}

std::string inf_create_index_text(const dbs_dd& dd, const dbs_index& index, std::string_view table_parameters,
                                  std::string_view index_parameters) {
    const bool cluster = index.number == 1 && mentions(table_parameters, "CLUSTER");
    std::string text = formatted("create %s %s index %s on %s ( ", index.dupl ? "" : "unique", cluster ? "cluster" : "",
                                 inf_index_name_of(dd, index).c_str(), dd.phys_name.c_str());
    for (const dbs_column* part : index.parts) text += formatted("%s %s, ", part->db_name.c_str(), "asc");
    if (text.ends_with(", ")) text.resize(text.size() - 2);
    const StorageClauses clauses = inf_storage_clauses(index_parameters);
    if (!clauses.fragment.empty()) return text + formatted(" ) fragment by %s", clauses.fragment.c_str());
    return text + formatted(" ) %s", clauses.dbspace.c_str());
}

std::string inf_drop_index_text(const dbs_dd& dd, const dbs_index& index) {
    return formatted("drop index %s;\n", inf_index_name_of(dd, index).c_str());
}

}  // namespace tarv::driver
