#include "builtins/database/column_values.h"
#include "builtins/database/index_info.h"
#include "builtins/database/tables.h"
#include "builtins/dictionary/domain_builtins.h"
#include "builtins/dictionary/families.h"
#include "db/client/client.h"
#include "db/dictionary/defaults.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/reference_chain.h"
#include "vm/diagnostics.h"
#include "vm/messages.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kNotFound = -1;

const qpd_table* table_arg(BuiltinCall& call, int index) {
    return qpd_get_table(get_bounded_text(call.arg(index), kTableNameLength, kStripBlanks | kCutSilently));
}

const qpd_column* column_named(std::string_view name) {
    return qpd_is_field_name(name) ? qpd_get_field(name) : nullptr;
}

const qpd_column* column_arg(BuiltinCall& call, int index) {
    return column_named(get_bounded_text(call.arg(index), kFieldNameLength, kStripBlanks | kCutSilently));
}

BuiltinResult describe_table(BuiltinCall& call) {
    const qpd_table* const table = table_arg(call, 0);
    if (!table) return call.return_long(kNotFound);
    call.put_long(1, static_cast<int32_t>(table->indexes.size()));
    call.put_long(2, static_cast<int32_t>(table->columns.size()));
    call.put_long(3, table->int_len);
    call.put_long(4, table->real_len);
    if (call.has_arg(5)) {
        const auto is_cdf = [](const qpd_column& column) { return column.has(kColumnCdf); };
        call.put_long(5, static_cast<int32_t>(std::ranges::count_if(table->columns, is_cdf)));
    }
    return call.return_long(0);
}

BuiltinResult describe_index(BuiltinCall& call) {
    const qpd_table* const table = table_arg(call, 0);
    const qpd_index* const index = table ? qpd_find_index(*table, call.long_arg(1)) : nullptr;
    if (!index) return call.return_long(kNotFound);
    const int32_t parts = index_info_next(call.longs_arg(2), index->parts);
    call.put_long(3, index->dupl);
    call.put_long(4, index->active);
    return call.return_long(parts);
}

/// Into the seven arguments from `first` on.
void rdi_put_column_info(BuiltinCall& call, int first, const qpd_column& column) {
    const ColumnPlace place = place_in_row(column);
    call.put_string(first, column.domain ? qpd_table_names(*column.domain) : "");
    call.put_long(first + 1, place.position);
    call.put_long(first + 2, place.length);
    call.put_long(first + 3, place.depth);
    call.put_long(first + 4, column.domain ? reported_type(*column.domain) : column.type);
    call.put_long(first + 5, column.flags);
    call.put_string(first + 6, qpd_default_value(*qpd_table_by_name(column.name), column));
}

BuiltinResult describe_column(BuiltinCall& call) {
    const qpd_column* const column = column_arg(call, 0);
    if (column) rdi_put_column_info(call, 1, *column);
    return call.return_long(column ? 0 : kNotFound);
}

BuiltinResult describe_nth_column(BuiltinCall& call) {
    const qpd_table* const table = table_arg(call, 0);
    if (!table) return call.return_long(kNotFound);
    const int32_t wanted = call.long_arg(1);
    const int32_t mask = call.long_arg_or(10, 0);
    int32_t counted = 0;
    for (const qpd_column& column : table->columns) {
        if ((column.flags & mask) != mask || ++counted != wanted) continue;
        rdi_put_column_info(call, 3, column);
        call.put_string(2, column.name);
        return call.return_long(0);
    }
    return call.return_long(kNotFound);
}

/// Into the string array that is the second argument.
BuiltinResult list_columns(BuiltinCall& call, ColumnList columns) {
    const mir_symbol& array = call.arg(1);
    if (!array.has(sym::ARRAY)) return call.fail("%s", mr_text(MR_NOTARRAY));
    if (!array.has(sym::STRING) || array.dims != 2 || !array.contents) return call.fail("%s", mr_text(MR_TYPEMIS));
    const size_t count = std::min(columns.size(), element_count(array));
    for (size_t i = 0; i < count; ++i) {
        mir_symbol element = array_element(array, i);
        element.flags |= sym::FIXED;
        put_sval(element, columns[i]->name);
    }
    return call.return_long(static_cast<int32_t>(count));
}

BuiltinResult list_children(BuiltinCall& call) {
    const qpd_column* const column = column_arg(call, 0);
    return column && column->combined() ? list_columns(call, column->children) : call.return_long(kNotFound);
}

BuiltinResult list_sequence(BuiltinCall& call) {
    const qpd_table* const table = table_arg(call, 0);
    return table ? list_columns(call, table->s_columns) : call.return_long(kNotFound);
}

BuiltinResult describe_reference(BuiltinCall& call) {
    const qpd_column* const column = column_arg(call, 0);
    if (!column || !column->has(kColumnReference)) return call.return_long(kNotFound);
    const std::span<const qpd_ref_from> references = qpd_table_by_name(column->name)->from_refs;
    const auto reference = std::ranges::find(references, column, &qpd_ref_from::column);
    if (reference == references.end()) {
        trace_print("No ref_node found for '%s'\n", column->name.c_str());
        return call.return_long(kNotFound);
    }
    call.put_string(1, reference->to);
    call.put_long(2, reference->flag.kind());
    call.put_string(3, reference->err);
    if (call.has_arg(4)) call.put_long(4, reference->flag.switched_off());
    if (call.has_arg(5)) call.put_long(5, static_cast<int32_t>(reference->flag.on_update()));
    if (call.has_arg(6)) call.put_long(6, static_cast<int32_t>(reference->flag.on_delete()));
    return call.return_long(0);
}

BuiltinResult find_route(BuiltinCall& call) {
    constexpr int32_t kUnknownName = -2;
    constexpr int32_t kDefaultDepth = 3;
    constexpr int32_t kMaxDepth = 20;
    const qpd_table* const from = table_arg(call, 0);
    const qpd_table* const to = table_arg(call, 1);
    ColumnVector stops;
    for (const std::string_view name : split(without_trailing_blanks(call.string_arg(2)), ',')) {
        stops.push_back(column_named(trim_left(name, " ")));
    }
    if (!from || !to || std::ranges::count(stops, nullptr) > 0) return call.return_long(kUnknownName);

    const int32_t depth = std::min(call.long_arg_or(4, kDefaultDepth), kMaxDepth);
    const std::optional<ReferenceChain> chain = qpd_resolve_column(*from, to->columns.front(), stops, false, depth);
    if (!chain || chain->empty()) return call.return_long(kNotFound);
    std::vector<std::string_view> names;
    for (auto step = chain->rbegin(); step != chain->rend(); ++step) names.push_back((*step)->column->name);
    call.put_string(3, join(names, ","));
    return call.return_long(static_cast<int32_t>(names.size()));
}

BuiltinResult audit_hosts(BuiltinCall& call) {
    const std::string table = get_bounded_text(call.arg(0), kTableNameLength, kStripBlanks | kCutSilently);
    const std::optional<std::string> hosts = qpd_audit_hosts_text(table, as_company(call.long_arg(1)));
    if (hosts) call.put_string(2, *hosts);
    return call.return_long(hosts ? 0 : kNotFound);
}

constexpr builtin_entry kTableBuiltins[] = {
    {"rdi.table", describe_table,
     "[long] (const string table.name(), ref void indexes, ref void columns, ref void internal.length, "
     "ref void real.length, [ref void cdf.columns])",
     "rdi.table(table, keys, columns, length, record.length) puts the table's numbers of keys and columns and its "
     "record lengths into the variables; 0, or -1 for an unknown table."},
    {"rdi.index", describe_index,
     "[long] (const string table.name(), long index, ref void parts, ref void duplicates, ref void active)",
     "rdi.index(table, key, parts, duplicates, active) describes the key: its parts into the LONG array and its flags; "
     "the number of parts, or -1."},
    {"rdi.column", describe_column,
     "[long] (const string column(), ref void domain.name, ref void position, ref void length, ref void depth, "
     "ref void type, ref void flags, ref void default.value)",
     "rdi.column(column, domain, position, length, depth, type, flags, default) describes the column "
     "(\"table.column\"); 0, or -1 when it is unknown."},
    {"rdi.table.column", describe_nth_column,
     "[long] (const string table.name(), long number, ref void column, ref void domain.name, ref void position, "
     "ref void length, ref void depth, ref void type, ref void flags, ref void default.value, [long mask])",
     "As rdi.column for the table's column with the number (from 1), its name going into the third argument."},
    {"rdi.column.combined", list_children, "[long] (const string column(), ref void names)",
     "Puts the names of the parts of the combined column into the STRING array; their number, or -1."},
    {"rdi.table.sequence", list_sequence, "[long] (const string table.name(), ref void names)",
     "Puts the names of the table's sequence into the STRING array; their number, 0 for none, -1 for an unknown "
     "table."},
    {"rdi.reference", describe_reference,
     "[long] (const string column(), ref void target, ref void mode, ref void error.code, "
     "[ref void switched.off, ref void on.update, ref void on.delete])",
     "rdi.reference(column, table, mode, error, ...) describes the column's reference: the table it refers to, its "
     "mode bits and error message; 0, or -1."},
    {"rdi.ref.route", find_route,
     "[long] (const string from.table(), const string to.table(), const string via(), ref void route, [long depth])",
     "rdi.ref.route(from, to, via, route, [depth]) finds the chain of references from one table to the other; the "
     "number of columns in it, -1 when there is none, -2 for an unknown table or column."},
    {"rdi.audit.hosts", audit_hosts, "[long] (const string table.name(), long company, ref void hosts)",
     "rdi.audit.hosts(table, company, hosts) puts the audit hosts of the table in the company into the text; 0, or "
     "-1."},
};

}  // namespace

BuiltinFamily table_description_builtins() {
    return {"table descriptions", kTableBuiltins};
}

}  // namespace tarv::builtins
