#include "builtins/database/column_values.h"
#include "builtins/database/error_handling.h"
#include "builtins/database/families.h"
#include "builtins/database/index_info.h"
#include "builtins/database/session.h"
#include "builtins/database/tables.h"
#include "db/client/client.h"
#include "db/common/company_map.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kInvalidTableId = -1;

bool names_standard_buffer(BuiltinCall& call, const std::string& table_variable) {
    if (!call.has_arg(1)) return true;
    const mir_symbol& buffer = call.arg(1);
    const bool is_plain_text = (buffer.flags & ~sym::DIRTY_SYM) == sym::STRING;
    return buffer.name == "rcd." + table_variable || (call.has_arg(2) && is_plain_text);
}

/// Empty after a fatal error.
Row program_buffer(BuiltinCall& call, const qpd_table& table) {
    const mir_symbol& symbol = call.arg(1);
    if (!symbol.has(sym::STRING) || !symbol.contents || !call.is_assignable(symbol)) {
        mir_fatal("record_buf not defined");
    } else if (mir_is_ml_symbol(symbol)) {
        mir_fatal("record_buf %p %#o '%s' is a multi-byte string", &symbol, symbol.flags, symbol.name);
    } else if (const Row buffer = call.buffer_arg(1); buffer.size() < table.int_len) {
        mir_fatal("buffer size error int_len %d length %zu", table.int_len, buffer.size());
    } else {
        return buffer.first(table.int_len);
    }
    return {};
}

/// In the process's present company. Null with the reason, or after a fatal error.
pr_table* bind_entry(BuiltinCall& call, const std::string& table_variable) {
    mir_process& process = call.process();
    const qpd_table* const table = table_variable.empty() ? nullptr : qpd_get_table(table_variable.substr(1));
    if (!table) {
        if (qdm_errno == 0) qdm_errno = E_QDM_BAD_CURSOR;
        log_mesg("db.bind", 0, "No table for %s (error %d)", table_variable.c_str(), qdm_errno);
        return nullptr;
    }
    // The entry is made before the standard one that it may share, and so comes before it in the list.
    ProcessTables& tables = tables_of(process);
    pr_table& entry = tables.new_entry(*table);
    const auto fields = names_standard_buffer(call, table_variable) ? tables.standard_entry(*table).fields : nullptr;
    const Row buffer = fields ? fields->row() : program_buffer(call, *table);
    if (call.failed()) return nullptr;

    entry.fields = fields;
    entry.buffer = buffer;
    if (!open_cursor(process, entry, kNoCompnr)) {
        check_db_error({.kind = DbAction::kBind, .table = table->name, .company = process.company});
    }
    entry.fixed_company = call.has_arg(2);
    return &entry;
}

BuiltinResult bind(BuiltinCall& call) {
    mir_process& process = call.process();
    if (!start_qdm_session(process)) return call.return_long(0);
    if (call.argc() > 3) {
        call.set_error(-1);
        return call.return_long(0);
    }
    const int16_t own_company = process.company;
    if (call.has_arg(2) && !mir_switch_company(process, as_company(call.long_arg(2)))) {
        set_database_error(call, E_QDM_PERMISSION);
        return call.return_long(0);
    }
    qdm_errno = 0;
    pr_table* const entry = bind_entry(call, call.stripped_arg(0, kTableNameLength + 1));
    process.company = own_company;
    set_database_error(call, qdm_errno);
    return call.return_long(entry ? table_handle(process, *entry) : 0);
}

BuiltinResult unbind(BuiltinCall& call) {
    mir_process& process = call.process();
    const int32_t handle = call.long_arg(0);
    pr_table* const entry = table_of_handle(process, handle);
    if (!entry) return call.fail("Wrong pr_table pointer passed\n");
    tables_of(process).free_pr_table(*entry);
    process.handles.pointer_handle_release(HandleKind::kTable, handle);
    call.put_long(0, 0);
    return call.return_long(0);
}

BuiltinResult set_to_default(BuiltinCall& call) {
    pr_table* const entry = resolve_table_argument(call, 0);
    if (!entry) return call.return_long(-1);
    std::ranges::copy(entry->table.default_row.first(entry->buffer.size()), entry->buffer.begin());
    if (entry->fields) {
        for (const auto& [column, symbol] : entry->fields->fields()) {
            if (!column_to_symbol(entry->table.default_row, *column, *symbol)) break;
        }
    }
    return call.return_long(0);
}

pr_table* table_to_extract(BuiltinCall& call) {
    if (call.long_arg(0) != kInvalidTableId) return resolve_table_argument(call, 0);
    trace_print("db_extract: Invalid Table Id (-1) specified (Table %s)\n", call.arg(0).name);
    return nullptr;
}

/// A table that is bound to a buffer of the program's has no fields, and borrows the standard ones.
const TableFields& fields_for(mir_process& process, const pr_table& entry) {
    return entry.fields ? *entry.fields : *tables_of(process).standard_entry(entry.table).fields;
}

BuiltinResult record_into_columns(BuiltinCall& call) {
    if (const pr_table* const entry = table_to_extract(call)) fields_for(call.process(), *entry).load(entry->buffer);
    return call.return_nothing();
}

BuiltinResult columns_into_record(BuiltinCall& call) {
    if (const pr_table* const entry = table_to_extract(call)) fields_for(call.process(), *entry).store(entry->buffer);
    return call.return_nothing();
}

/// The column may be another table's, as long as it lies within the row.
template <auto kTransfer>
BuiltinResult transfer_field(BuiltinCall& call) {
    const pr_table* const entry = table_to_extract(call);
    const std::string name = call.stripped_arg(1);
    const qpd_column* const column = entry && qpd_is_field_name(name) ? qpd_get_field(name) : nullptr;
    if (column && size_t{column->offset} + column->size <= entry->buffer.size()) {
        kTransfer(entry->buffer, *column, call.arg(2));
    }
    return call.return_nothing();
}

BuiltinResult check_row_domains(BuiltinCall& call) {
    pr_table* const entry = resolve_table_argument(call, 0);
    if (!entry) return call.return_long(-1);
    entry->record_to_columns();
    const qpd_column* const faulty = c_first_domain_violation(entry->table, entry->buffer);
    call.put_string(1, faulty ? faulty->name.view() : "");
    if (!faulty) return call.return_long(0);
    c_error_text_add(false, "%s", qdm_errno_text(E_QDM_OUT_OF_RANGE).c_str());
    return call.return_long(E_QDM_OUT_OF_RANGE);
}

BuiltinResult count_indices(BuiltinCall& call) {
    const pr_table* const entry = resolve_table_argument(call, 0);
    if (entry) call.put_long(1, static_cast<int32_t>(entry->table.indexes.size()));
    return call.return_long(entry ? 0 : -1);
}

BuiltinResult row_length(BuiltinCall& call) {
    const pr_table* const entry = resolve_table_argument(call, 0);
    if (entry) call.put_long(1, entry->table.int_len);
    return call.return_long(entry ? 0 : -1);
}

BuiltinResult index_info(BuiltinCall& call) {
    constexpr int32_t kUnknownIndex = -2;
    const pr_table* const entry = resolve_table_argument(call, 0);
    if (!entry) return call.return_long(-1);
    const qpd_index* const index = qpd_find_index(entry->table, call.long_arg(1));
    if (!index) return call.return_long(kUnknownIndex);
    call.put_long(3, index_info_next(call.longs_arg(2), index->parts));
    call.put_long(4, index->dupl);
    call.put_long(5, index->active);
    return call.return_long(0);
}

BuiltinResult physical_company(BuiltinCall& call) {
    const std::string table = call.stripped_arg(0);
    const int32_t company = call.long_arg(1);
    int32_t error = is_valid_compnr(company) ? 0 : E_QDM_BAD_COMPNR;
    if (table.size() != kTableNameLength) error = E_QDM_BAD_ARGUMENT;
    set_database_error(call, error);
    return call.return_long(error != 0 ? -1 : compnr_log_to_phys(compnr_find_map(table), as_company(company)));
}

constexpr builtin_entry kRecordBuiltins[] = {
    {"db.bind", bind, "long (const string table.name(), [void buffer, long company])",
     "db.bind(\"tTABLE\", [buffer, company]) binds the table to the process, with its own record buffer or the one "
     "given; its handle, 0 on a failure."},
    {"db.unbind", unbind, "[long] (ref long table.id)", "Frees the table handle and sets the variable to 0; 0."},
    {"db.set.to.default", set_to_default, "[long] (long table.id)",
     "Sets the table's fields to their defaults; 0, or -1 when the table is unknown."},
    {"db.record.to.columns", record_into_columns, "void (long table.id)",
     "Copies the table's record buffer into its fields."},
    {"db.columns.to.record", columns_into_record, "void (long table.id)",
     "Copies the table's fields into its record buffer."},
    {"db.get.record.field", transfer_field<column_to_symbol>,
     "void (long table.id, const string column(), ref void value)",
     "db.get.record.field(table, column, variable) copies the column (\"table.column\") of the record buffer into the "
     "variable."},
    {"db.put.record.field", transfer_field<symbol_to_column>, "void (long table.id, const string column(), void value)",
     "db.put.record.field(table, column, variable) copies the variable into the column of the record buffer."},
    {"db.check.row.domains", check_row_domains, "long (long table.id, ref string column())",
     "Checks the fields against their domains; 0, or 205 with the column's message in the text, -1 for an unknown "
     "table."},
    {"db.nr.indices", count_indices, "[long] (long table.id, ref long count)",
     "Puts the number of the table's indexes into count; 0, or -1."},
    {"db.row.length", row_length, "[long] (long table.id, ref long length)",
     "Puts the length of the table's row into length; 0, or -1."},
    {"db.indexinfo", index_info,
     "[long] (long table.id, long index, ref void parts, ref long count, ref long duplicates, ref long active)",
     "db.indexinfo(table, index, columns, parts, ...) describes the index: its columns, their number and its flags; 0, "
     "-2 for an unknown index, -1 for an unknown table."},
    {"db.get.physical.compnr", physical_company, "long (const string table.name(), long company)",
     "The physical company in which the table of the company is stored, or -1."},
};

}  // namespace

BuiltinFamily record_builtins() {
    return {"records", kRecordBuiltins};
}

}  // namespace tarv::builtins
