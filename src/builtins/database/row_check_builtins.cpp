#include "builtins/database/column_values.h"
#include "builtins/database/error_handling.h"
#include "builtins/database/families.h"
#include "builtins/database/session.h"
#include "builtins/database/tables.h"
#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"
#include "env/log/log.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

/// A table with its cursor, and the company that the question is about.
struct OpenTable {
    pr_table& entry;
    Compnr company;
};

std::optional<OpenTable> open_table(BuiltinCall& call, pr_table* entry, DbAction::Kind kind) {
    mir_process& process = call.process();
    c_error_text().clear();
    if (!entry || !start_qdm_session(process)) return std::nullopt;
    const Compnr company = get_table_compnr(process, *entry);
    if (open_cursor(process, *entry, company)) return OpenTable{*entry, company};
    if (!entry->fixed_company) check_db_error({.kind = kind, .table = entry->table.name, .company = company});
    call.set_error(qdm_errno);
    return std::nullopt;
}

std::optional<OpenTable> open_table(BuiltinCall& call, DbAction::Kind kind = DbAction::kRow) {
    return open_table(call, resolve_table_argument(call, 0), kind);
}

/// False after a fatal error. `role` names the argument in its text.
bool check_single_byte(BuiltinCall& call, int index, const char* role) {
    const mir_symbol& symbol = call.arg(index);
    if (!mir_is_ml_symbol(symbol)) return true;
    mir_fatal("%s %p %#o '%s' is a multi-byte string", role, &symbol, symbol.flags, symbol.name);
    return false;
}

/// A whole row, of which a short variable gives only the beginning.
std::string row_argument(BuiltinCall& call, int index, const qpd_table& table) {
    std::string row(as_text(table.default_row.first(table.int_len)));
    get_sval(call.arg(index)).copy(row.data(), row.size());
    return row;
}

std::string primary_key_row(const pr_table& entry) {
    std::string row(as_text(entry.table.default_row));
    for (const qpd_column* part : qpd_primary_key_columns(entry.table)) {
        symbol_to_column(row, *part, *entry.fields->symbol_of(*part));
    }
    return row;
}

BuiltinResult check_row_dlocked(BuiltinCall& call) {
    const std::optional<OpenTable> open = open_table(call);
    if (!open) return call.return_long(-1);
    pr_table& entry = open->entry;
    const std::string row = entry.fields ? primary_key_row(entry) : std::string(as_text(entry.buffer));
    const int32_t id = c_check_row_dlocked(*entry.cursor, row, open->company);
    if (id >= 0) entry.fields ? put_lval(entry.fields->dlock(), id) : c_set_row_dlock_id(entry.table, entry.buffer, id);
    return call.return_long(id);
}

BuiltinResult check_restricted(BuiltinCall& call) {
    pr_table* entry = table_of_handle(call.process(), call.long_arg(0));
    if (!entry) entry = table_named_by(call.process(), call.arg(0));
    if (!entry) log_mesg("check_restricted", 0, "find_or_creat for %s failed", call.arg(0).name);
    const std::optional<OpenTable> open = open_table(call, entry, DbAction::kRow);
    if (!open) return call.return_long(-1);

    entry->record_to_columns();
    std::string text;
    const int result =
        c_check_restricted(*entry->cursor, static_cast<ParentChange>(call.long_arg(1)), text, open->company);
    call.put_string(2, text);
    return call.return_long(result);
}

BuiltinResult reference_handling_mode(BuiltinCall& call) {
    const TableName name(get_bounded_text(call.arg(0), kTableNameLength, kStripBlanks | kCutSilently));
    const qpd_table* const table = qpd_get_table(name);
    if (!table) {
        log_mesg("db_ref_handle_mode", 0, "unknown table '%s'\n", name.c_str());
        return call.return_long(-1);
    }
    return call.return_long(
        c_ref_children_unindexed(*table, call.bool_arg(1) ? ParentChange::kDelete : ParentChange::kUpdate));
}

BuiltinResult permission(BuiltinCall& call) {
    const std::optional<OpenTable> open = open_table(call, DbAction::kPermission);
    if (!open || (call.has_arg(2) && !check_single_byte(call, 2, "rowsym"))) return call.return_long(-1);
    const std::string field = call.has_arg(1) ? call.stripped_arg(1) : "";
    const std::string row = call.has_arg(2) ? row_argument(call, 2, open->entry.table) : "";
    const std::optional<PermissionLevel> level =
        qdm_table_permission(*open->entry.cursor, open->company, field.empty() ? nullptr : qpd_get_field(field), row);
    if (!level) call.set_error(qdm_errno);
    return call.return_long(level ? *level : -1);
}

BuiltinResult old_row(BuiltinCall& call) {
    if (call.long_arg(0) == -1) {
        trace_print("db_get_old_row: Invalid Table Id (-1) specified (Table %s)\n", call.arg(0).name);
        return call.return_long(-1);
    }
    const std::optional<OpenTable> open = open_table(call);
    if (!open || !check_single_byte(call, 1, "current.row") || !check_single_byte(call, 2, "row.before.update")) {
        return call.return_long(-1);
    }
    const qpd_table& table = open->entry.table;
    const ConstRow image = c_get_old_row(*open->entry.cursor, row_argument(call, 1, table));
    if (image.empty()) return call.return_long(-1);

    const Row buffer = call.buffer_arg(2);
    if (buffer.size() < table.int_len) {
        return call.fail("db.get.old.row(): 3rd argument buffer too small (buffer size %zu, old row size %d)",
                         buffer.size(), table.int_len);
    }
    std::ranges::copy(image.first(table.real_len), buffer.begin());
    c_set_row_dlock_id(table, buffer, 0);
    c_set_row_compnr(table, buffer, c_handle_default_compnr(open->entry.cursor));
    return call.return_long(0);
}

bool is_common_field(const qpd_column& column, const qpd_table& table) {
    return column.has(kColumnCdf) && !column.combined() && column.offset < table.real_len;
}

BuiltinResult copy_common_fields(BuiltinCall& call) {
    pr_table* const source = resolve_table_argument(call, 1);
    pr_table* const target = source ? resolve_table_argument(call, 0) : nullptr;
    if (!target) return call.return_long(-1);
    source->record_to_columns();
    target->record_to_columns();

    int32_t copies = 0;
    for (const qpd_column& from : source->table.columns) {
        const qpd_column* const to = qpd_find_column(target->table, from.name_proper());
        if (!to || !is_common_field(from, source->table) || !is_common_field(*to, target->table)) continue;
        if (to->domain != from.domain) continue;
        trace_action("copy.cdf: copying column %s to column %s (domain %s)\n", from.name.c_str(), to->name.c_str(),
                     from.domain->qualified_name().c_str());
        std::string(from.value(source->buffer)).copy(to->place(target->buffer).data(), to->size);
        ++copies;
    }
    copies > 0 ? target->columns_to_record() : trace_action("copy.cdf: no columns copied\n");
    return call.return_long(copies);
}

constexpr std::string_view kPermission = "long (long table.id, [const string column(), const string record()])";

constexpr builtin_entry kRowCheckBuiltins[] = {
    {"db.check.row.dlocked", check_row_dlocked, "[long] (long table.id)",
     "Whether the table's current row carries a delayed lock: its lock id (0 or more), or -1."},
    {"db.check.restricted", check_restricted, "long (long table.id, long action, ref string text())",
     "db.check.restricted(table, action, text) asks whether a restriction forbids the action on the current row, with "
     "its text; the client's answer, or -1."},
    {"db.ref.handle.mode", reference_handling_mode, "long (const string table.name(), long deleting)",
     "db.ref.handle.mode(table, action) is how references of the table are handled for the action: 1 or 0, or -1."},
    {"db.permission", permission, kPermission,
     "db.permission(table, [column, row]) is what the user may do with the table, column or row by the session's roles "
     "(a super user gets 30); negative on a failure."},
    {"get.db.permission", permission, kPermission},
    {"db.get.old.row", old_row, "[long] (long table.id, const string record(), ref string old.record())",
     "db.get.old.row(table, current, old) gives the row as it was read before the program changed it; 0, or -1."},
    {"copy.cdf", copy_common_fields, "[long] (long target, long source)",
     "copy.cdf(target, source) copies the fields that the two tables have in common; the number copied, or -1."},
};

}  // namespace

BuiltinFamily row_check_builtins() {
    return {"row checks", kRowCheckBuiltins};
}

}  // namespace tarv::builtins
