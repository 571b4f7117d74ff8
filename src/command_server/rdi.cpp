// RDIFunction: the columns of a table, the children of a combined column and the reference of a column, from the
// dictionary.

#include "command_server/server.h"
#include "command_server/stream/trace.h"
#include "db/client/client.h"
#include "db/common/names.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/table.h"
#include "util/strings.h"

namespace tarv::Application {
namespace {

constexpr int kReferenceModeUpdateShift = 2;
constexpr int kReferenceModeDeleteShift = 5;

bool reported(const qpd_table& table, const qpd_column& column) {
    if (&column == table.refcntu_column || &column == table.refcntd_column) return false;
    const std::string_view name = column.name_proper();
    return name != "_compnr" && name != "_dlock";
}

/// The low byte of the reference's mode, the one that the dictionary's mode letters fill.
int32_t mode_byte(const qpd_ref_from& reference) {
    return reference.flag.bits & 0xff;
}

const qpd_ref_from* reference_of(const qpd_table& table, const qpd_column& column) {
    for (const qpd_ref_from& reference : table.from_refs)
        if (reference.column == &column) return &reference;
    return nullptr;
}

}  // namespace

const qpd_table* Server::hollin_rdi_open_table(const RdiRequest& request) {
    if (request.failure) {
        output_.hollin_write_error(request.failure->GetSQLState(), request.failure->GetNativeError(),
                                   request.failure->GetMessage());
        return nullptr;
    }
    if (refused_before_init()) return nullptr;
    hollin_trace("tableName: '%s'\n", request.table.c_str());
    // A text that is no table name leaves the error number as it was.
    qdm_errno = E_QDM_NO_DD;
    const qpd_table* table = qpd_get_table(request.table);
    if (table == nullptr) output_.hollin_write_error("42I04", qdm_errno, "Unknown table '" + request.table + "'");
    return table;
}

void Server::hollin_rdi_table_columns(const qpd_table& table) {
    output_.write_char('!');
    for (size_t position = 0; position < table.columns.size(); ++position) {
        const qpd_column& column = table.columns[position];
        if (!reported(table, column)) continue;
        output_.write_char(':');
        output_.hollin_write_string(column.name_proper());
        output_.write_char(',');
        output_.write_integer(static_cast<int32_t>(position));
        output_.write_char(',');
        output_.write_boolean(column.combined());
    }
    output_.write_char('.');
}

const qpd_column* Server::rdi_column(const qpd_table& table, const RdiRequest& request) {
    if (request.column < 0 || static_cast<size_t>(request.column) >= table.columns.size()) {
        output_.hollin_write_error(
            "42S22", kHollinRejected,
            formatted("Invalid column number %d for table '%s'", request.column, request.table.c_str()));
        return nullptr;
    }
    const qpd_column& column = table.columns[static_cast<size_t>(request.column)];
    hollin_trace("column : '%s'\n", column.name.c_str());
    return &column;
}

void Server::hollin_rdi_child_columns(const qpd_table& table, const RdiRequest& request) {
    const qpd_column* column = rdi_column(table, request);
    if (column == nullptr) return;
    output_.write_char('!');
    for (const qpd_column* child : column->children) {
        hollin_trace(" child column : '%s'\n", child->name.c_str());
        output_.write_char(':');
        output_.hollin_write_string(child->name_proper());
    }
    output_.write_char('.');
}

void Server::hollin_rdi_reference_information(const qpd_table& table, const RdiRequest& request) {
    const qpd_column* column = rdi_column(table, request);
    if (column == nullptr) return;
    output_.write_char('!');
    const qpd_ref_from* reference = column->has(kColumnReference) ? reference_of(table, *column) : nullptr;
    if (reference == nullptr) {
        output_.write_char('-');
        return;
    }
    hollin_trace("reference : '%s'\n", reference->to.c_str());
    const std::string_view to = reference->to.view();
    std::string referenced_table(to.substr(0, std::min(to.size(), kTableNameLength)));
    referenced_table.resize(kTableNameLength, ' ');
    output_.write_char('+');
    output_.hollin_write_string(referenced_table);
    output_.write_char(',');
    output_.hollin_write_string(column_name_proper(to));
    output_.write_char(',');
    output_.write_integer(mode_byte(*reference) >> kReferenceModeUpdateShift & 7);
    output_.write_char(',');
    output_.write_integer(mode_byte(*reference) >> kReferenceModeDeleteShift);
}

void Server::hollin_rdi_function(RdiRequest& request) {
    static constexpr struct {
        char letter;
        const char* name;
    } kSubCommands[] = {{'T', "RDITableColumns"}, {'R', "RDIReferenceInformation"}, {'C', "RDIChildColumnsOfCombined"}};
    const char* name = "";
    for (const auto& sub : kSubCommands)
        if (sub.letter == request.sub_command) name = sub.name;
    hollin_trace("Sub-command %s()\n", name);
    output_.write_char(request.sub_command);
    if (const qpd_table* table = hollin_rdi_open_table(request)) {
        switch (request.sub_command) {
            case 'T': hollin_rdi_table_columns(*table); break;
            case 'C': hollin_rdi_child_columns(*table, request); break;
            default: hollin_rdi_reference_information(*table, request); break;
        }
    }
    hollin_trace("\nSub-command %s() returns successfully\n", name);
}

}  // namespace tarv::Application
