#include "builtins/database/host_variables.h"

#include "builtins/database/column_flags.h"
#include "builtins/database/column_values.h"
#include "builtins/database/session.h"
#include "builtins/database/tables.h"
#include "builtins/xml/message_log.h"
#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/interpreter/call_frames.h"
#include "vm/interpreter/moved_storage.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/user_messages.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

double real_of(const SqlOutput& value, ConstRow bytes) {
    const double real = get_real(value.type, bytes);
    if (value.type == QDM_DOUBLE) return real;
    if (value.decimals == 0 && value.rounding == 0) return al_round_by_type2(real, kDefaultDecimals, Rounding::kHalf);
    return al_round_by_type2(real, value.decimals, Rounding{value.rounding});
}

void put_element(const mir_process& process, mir_symbol& target, const SqlOutput& value, ConstRow bytes) {
    if (is_integer_type(value.type)) {
        put_lval(target, get_integer(value.type, bytes));
    } else if (is_real_type(value.type)) {
        put_dval(target, real_of(value, bytes));
    } else if (!is_string_type(value.type) && !target.has(sym::STRING)) {
        sql_report_error(process, formatted("Cannot bind a %s column to a non-string variable",
                                            value.type == QDM_RAW ? "RAW" : "BLOB"));
    } else if (value.type == QDM_RAW) {
        put_raw_bytes(target, as_text(bytes));
    } else {
        put_sval(target, as_text(bytes));
    }
}

void mir_sql_put_extvar(const mir_process& process, mir_symbol& target, const SqlOutput& value) {
    const size_t size = value.bytes.size() / value.elements;
    if (value.type == QDM_MULTI_LANGUAGE) {
        mlsym_fill_from_mlvbuf(target, as_text(value.bytes), size - 1);
        return;
    }
    const uint32_t type = sql_type_symbol_flags(value.type) & sym::kType;
    if (type == 0) return mir_fatal("Illegal type %d in mir_sql_put_extvar", value.type);
    if (!target.has(sym::ARRAY)) return put_element(process, target, value, value.bytes.first(size));

    if (target.dims > (type == sym::STRING ? 2 : 1)) return mir_fatal("Too many dimensions for symbol %s", target.name);
    if (!target.has(type)) return mir_fatal("%s", mr_text(MR_TYPEMIS));
    for (size_t i = 0, count = std::min<size_t>(element_count(target), value.elements); i < count; ++i) {
        mir_symbol element = array_element(target, i);
        put_element(process, element, value, value.bytes.subspan(i * size, size));
        if (type == sym::STRING && value.type != QDM_RAW) mir_clean_dirty(element);
    }
}

/// The variable that a statement delivers into, as it stands at each value: a program may lay it on other storage
/// (at.base, base.extern), give it storage or take that away (alloc.mem, free.mem, nullify.symbol) between rows, and
/// each value goes where the variable is then, or reports that it has no storage. A temporary view, such as an element,
/// is kept and follows its base's storage. A reference parameter that shares its argument's storage is written only
/// while its function is active: after the return it still describes storage that the argument has taken back.
class HostVariable final : public SqlVariable {
public:
    HostVariable(mir_process& process, mir_symbol& variable)
        : process_(process), variable_(&variable), function_(function_owning(process.cpu, variable)) {
        if (process.cpu.stack.holds(variable)) variable_ = &kept_.emplace(process, variable).symbol();
    }

    std::optional<SqlInput> get() override {
        if (!exists()) return std::nullopt;
        std::optional<SqlInput> value = sql_get_host_value(*variable_);
        if (!value) sql_report_error(process_, formatted("Symbol type %o not (yet) implemented", variable_->flags));
        return value;
    }

    void put(const SqlOutput& value) override {
        if (exists()) mir_sql_put_extvar(process_, *variable_, value);
    }
    // An integer or double that a scalar takes as mir_sql_put_extvar() would from its bytes.
    void put_integer(ColumnType type, int32_t value) override {
        if (!exists()) return;
        if (variable_->has(sym::ARRAY)) return SqlVariable::put_integer(type, value);
        put_lval(*variable_, value);
    }
    // A plain LONG has its number at its contents, wherever they lie when the value comes.
    SqlNumberPlace whole_number_place() override { return number_place(sym::LONG); }
    void put_double(double value) override {
        if (!exists()) return;
        if (variable_->has(sym::ARRAY)) return SqlVariable::put_double(value);
        put_dval(*variable_, value);
    }
    // A plain DOUBLE's number, likewise.
    SqlNumberPlace real_place() override { return number_place(sym::DOUBLE); }
    void put_text(ColumnType type, std::string_view text) override {
        if (!exists()) return;
        if (variable_->has(sym::ARRAY)) return SqlVariable::put_text(type, text);
        put_sval(*variable_, text);
    }
    // A plain text padded with blanks, in one language and seen through no view, takes a text as put_sval() would:
    // the bytes up to a NUL that fit, and blanks behind them.
    std::span<char> padded_text_field() override {
        constexpr uint32_t kKind = sym::kType | sym::ARRAY | sym::EXPR | sym::FIXED | sym::NOT_FIXED | sym::TSS_STRING;
        const bool is_plain_text = (variable_->flags & kKind) == (sym::STRING | sym::FIXED) && variable_->contents;
        return is_plain_text && exists() ? std::span<char>(variable_->contents, variable_->length) : std::span<char>();
    }

private:
    bool exists() const { return !function_ || function_->active_calls > 0; }
    // A variable's kind stays what it is while it lives; its storage does not.
    SqlNumberPlace number_place(uint32_t type) const {
        if ((variable_->flags & (sym::kType | sym::ARRAY)) != type) return {};
        return {&variable_->contents, function_ ? &function_->active_calls : nullptr};
    }

    mir_process& process_;
    mir_symbol* variable_;
    FunctionEntry* function_;
    std::optional<KeptView> kept_;
};

/// It holds the table by its handle, or the standard entry by its table, since the program may unbind either while
/// the statement is open. A standard entry that it makes anew takes the fields as they stand, as the row's values may
/// have gone into them already.
class HostRecord final : public SqlRecord {
public:
    HostRecord(mir_process& process, pr_table& entry)
        : process_(process), table_(entry.table), standard_(entry.standard) {
        if (!standard_) handle_ = table_handle(process, entry);
    }

    void put_row(ConstRow row) override {
        pr_table* const entry = find_entry();
        if (!entry || row.size() != table_.int_len) return;
        std::ranges::copy(row.first(table_.real_len), entry->buffer.begin());
        c_set_row_compnr(table_, entry->buffer, c_row_compnr(table_, row));
    }

    void put_columns() override {
        pr_table* const entry = find_entry();
        if (entry) fields_of(*entry).store(entry->buffer);
    }

    void lock_row(SqlRowLock mode) override {
        pr_table* const entry = find_entry();
        if (entry && open_cursor(process_, *entry, kNoCompnr)) put_dlock_row(*entry, mode);
    }

private:
    pr_table* find_entry() const {
        if (standard_) return &standard_entry();
        pr_table* const entry = table_of_handle(process_, handle_);
        return entry && &entry->table == &table_ ? entry : nullptr;
    }

    void put_dlock_row(pr_table& entry, SqlRowLock mode) const {
        const std::optional<int32_t> id =
            dlock_statement_row(*entry.cursor, entry.buffer, mode == SqlRowLock::kDelayedInNewSet);
        if (!id) return;

        const TableFields& fields = fields_of(entry);
        put_lval(fields.dlock(), *id);
        if (table_.has_blob) put_blob_dlock_ids(fields, entry.buffer);
    }

    const TableFields& fields_of(const pr_table& entry) const {
        return entry.fields ? *entry.fields : *standard_entry().fields;
    }

    pr_table& standard_entry() const {
        return tables_of(process_).standard_entry(table_, ProcessTables::ReleasedFields::kAsTheyStand);
    }

    static void put_blob_dlock_ids(const TableFields& fields, ConstRow row) {
        for (const auto& [column, symbol] : fields.fields()) {
            if (column->type == QDM_BLOB && column->stored()) column_to_symbol(row, *column, *symbol);
        }
    }

    mir_process& process_;
    const qpd_table& table_;
    bool standard_;
    int32_t handle_ = 0;
};

enum class NameKind { kVariable = 1, kTable = 2 };

std::nullptr_t report_undefined(const mir_process& process, const std::string& name, NameKind kind) {
    sql_report_error(process,
                     formatted("Undefined symbol %s (type %d) used in query", name.c_str(), static_cast<int>(kind)));
    return nullptr;
}

}  // namespace

void sql_report_error(const mir_process& process, std::string_view text) {
    const mir_symbol* const bypass = process.find_global("error.bypass");
    if (bypass && get_lval(*bypass) == 1) return;
    xml_log_message(process.pid, text);
    ds_send_message(process.pid, MessageKind::kError, text);
}

std::optional<SqlInput> sql_get_host_value(const mir_symbol& variable) {
    switch (variable.flags & (sym::kType | sym::ARRAY)) {
        case sym::LONG: return get_lval(variable);
        case sym::DOUBLE: return get_dval(variable);
        case sym::STRING: return get_sval(variable);
        default: return std::nullopt;
    }
}

std::shared_ptr<SqlVariable> host_variable(mir_process& process, mir_symbol& variable) {
    return std::make_shared<HostVariable>(process, variable);
}

void ProcessBinder::report_error(int, std::string_view text) {
    if (qdm_errno != E_QDM_BUFFERED_UPDATE) sql_report_error(process_, text);
}

std::shared_ptr<SqlVariable> ProcessBinder::create_variable(std::string_view name) {
    const std::string folded = to_lower(name);
    mir_symbol* variable = process_.find_global(folded);
    if (const size_t point = folded.find('.'); !variable && point == std::string::npos) {
        trace_print("Illegal column name '%s'\n", folded.c_str());
    } else if (!variable && find_or_create_pr_table(process_, folded.substr(0, point))) {
        variable = process_.find_global(folded);
    } else if (!variable) {
        sql_report_error(process_, "Undefined table " + folded.substr(0, point) + " used");
    }
    return variable ? host_variable(process_, *variable) : report_undefined(process_, folded, NameKind::kVariable);
}

std::shared_ptr<SqlRecord> ProcessBinder::create_record(std::string_view name) {
    const std::string folded = to_lower(name);
    const KeepQdmErrno kept;
    pr_table* entry = find_or_create_pr_table(process_, folded);
    if (const mir_symbol* const alias = entry ? nullptr : process_.find_global(folded)) {
        entry = table_of_handle(process_, get_lval(*alias));
        if (!entry) sql_report_error(process_, "Undefined table " + folded);
    }
    if (!entry) return report_undefined(process_, folded, NameKind::kTable);
    return std::make_shared<HostRecord>(process_, *entry);
}

}  // namespace tarv::builtins
