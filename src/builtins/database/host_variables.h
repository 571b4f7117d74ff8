#pragma once

#include "db/query/binder.h"
#include "vm/process/process.h"

// How the SQL statements of a process reach its variables and tables.

namespace tarv::builtins {

/// Shows an error to the user, unless the program has set error.bypass to 1.
void sql_report_error(const mir_process& process, std::string_view text);

/// Nothing for an array. A text stays the variable's.
std::optional<SqlInput> sql_get_host_value(const mir_symbol& variable);

/// What a statement keeps of a variable. It stays valid when `variable` is only a temporary that names an element.
std::shared_ptr<SqlVariable> host_variable(mir_process& process, mir_symbol& variable);

class ProcessBinder final : public SqlBinder {
public:
    explicit ProcessBinder(mir_process& process) : process_(process) {}

    void report_error(int line, std::string_view text) override;
    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override;
    /// An alias must be a global variable that holds a table's handle.
    std::shared_ptr<SqlRecord> create_record(std::string_view name) override;

private:
    mir_process& process_;
};

}  // namespace tarv::builtins
