#include "programs/qdmreconfig/reconfig_dump.h"

#include <cerrno>

#include "db/dictionary/dictionary.h"
#include "platform/file.h"
#include "programs/qdmreconfig/reconfig.h"
#include "table_tools/dump_blob.h"
#include "table_tools/dump_file.h"
#include "table_tools/table_query.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_stop.h"
#include "util/checksums.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kCreateDump = "Create Dump";
constexpr int kDumpMarkColumn = 12;
/// The lock that a drop needs: the layer keeps it across the export's commit until the drop, or an abort.
constexpr int32_t kLockForDrop = 1;

std::string definition_name(const std::string& dump) {
    return dump + ".def";
}

std::string definition_text(const qpd_table& table) {
    return formatted("record length %d\nlayout %s\n", table.int_len, reconfig_layout_digest(table).c_str());
}

bool write_blobs(DumpFile& dump, const qpd_table& table, ConstRow row) {
    for (const qpd_column* column : table.stored_columns) {
        if (column->type != QDM_BLOB) continue;
        if (dump_write_blob(dump, reconfig_settings().trans_id, BlobLocator(column->value(row))) != 1) return false;
    }
    return true;
}

/// Every row of the table into the dump, which is then marked whole.
bool export_rows(const qpd_table& table, Compnr compnr, DumpFile& dump, const std::string& name) {
    const char* const table_name = table.name.c_str();
    std::string buffer(table.int_len, '\0');
    const Row row(buffer);
    std::unique_ptr<TableQuery> query = TableQuery::qdm_table_query_open(table, row, reconfig_settings().trans_id);
    if (!query) {
        reconfig_failure(kCreateDump, "Cannot read from table %s%03d. Open failed (error %d)", table_name, compnr,
                         qdm_errno);
        return false;
    }
    if (query->qdm_table_query_exec(compnr) != 0) {
        KeepQdmErrno keep;
        reconfig_failure(kCreateDump, "Cannot read from table %s%03d. Exec failed (error %d)", table_name, compnr,
                         qdm_errno);
        query->qdm_table_query_close();
        return false;
    }
    qdm_print_at(kDumpMarkColumn, false, "*         ");
    int32_t rows = 0;
    qdm_signal_set_table(table_name, compnr);
    qdm_signal_set_counter(&rows);
    bool written = true;
    while (written) {
        qdm_stop_check();
        if (query->qdm_table_query_fetch() != 0) break;
        if (dump.dump_write(as_text(row)) != kDumpOk) {
            reconfig_failure(kCreateDump, "Error writing to dump file '%s' (errno %d)", name.c_str(), dump.error());
            written = false;
            break;
        }
        if (table.has_blob && !write_blobs(dump, table, row)) {
            written = false;
            break;
        }
        if (++rows % reconfig_settings().progress_interval == 0) qdm_print_count(rows);
    }
    qdm_signal_set_counter(nullptr);
    KeepQdmErrno keep;
    if (written && qdm_errno != E_QDM_END_OF_FILE) {
        reconfig_failure(kCreateDump, "Error reading from table %s%03d (error %d)", table_name, compnr, qdm_errno);
        written = false;
    }
    query->qdm_table_query_close();
    if (!written) return false;
    qdm_print_count(rows);
    qdm_errno = 0;
    return true;
}

/// The dump, its definition and its mark, each on the disk before the next.
bool write_dump(const qpd_table& table, Compnr compnr, const std::string& name) {
    std::unique_ptr<DumpFile> dump =
        DumpFile::dump_open_images(name, DumpAccess::kWrite, reconfig_settings().part_limit);
    if (!dump) {
        reconfig_failure(kCreateDump, "Cannot create dump file '%s' (error %d)", name.c_str(), DumpFile::open_error());
        return false;
    }
    if (!export_rows(table, compnr, *dump, name)) {
        dump->dump_close();
        return false;
    }
    if (dump->dump_sync() != kDumpOk) {
        reconfig_failure(kCreateDump, "Error writing to dump file '%s' (errno %d)", name.c_str(), dump->error());
        dump->dump_close();
        return false;
    }
    if (const platform::Status saved = platform::replace_file(definition_name(name), definition_text(table)); !saved) {
        reconfig_failure(kCreateDump, "Error writing to dump file '%s' (errno %d)", definition_name(name).c_str(),
                         saved.error().number);
        dump->dump_close();
        return false;
    }
    if (dump->dump_finish_images() != kDumpOk) {
        reconfig_failure(kCreateDump, "Failed to mark dump file '%s' as valid (errno %d)", name.c_str(), dump->error());
        dump->dump_close();
        return false;
    }
    return dump->dump_close() == kDumpOk;
}

}  // namespace

std::string reconfig_dump_name(std::string_view table, Compnr compnr) {
    return formatted("%s/R.%.*s%03d", reconfig_settings().dump_directory.c_str(), static_cast<int>(table.size()),
                     table.data(), compnr);
}

std::string reconfig_layout_digest(const qpd_table& table) {
    std::string layout;
    for (const qpd_column* column : table.stored_columns)
        layout += formatted("%s %d %d %d %d %d\n", column->name.c_str(), column->type, column->offset, column->size,
                            column->dept, column->flags);
    return sha1_hex(layout);
}

std::optional<ReconfigDump> reconfig_create_dump(dbc_table_handle& handle, Compnr compnr) {
    const qpd_table& table = *handle.table;
    int32_t argument = kLockForDrop;
    if (c_check_compnr(handle, T_LOCK, argument, compnr) != 0) {
        reconfig_failure(kCreateDump, "Can't access/lock table (error %d)", qdm_errno);
        return std::nullopt;
    }
    const std::string name = reconfig_dump_name(table.name.view(), compnr);
    if (platform::file_exists(name)) {
        reconfig_failure(kCreateDump, "Cannot create dump file '%s'. File already exists", name.c_str());
        qdm_errno = E_QDM_ILLEGAL_STATE;
        // The layer keeps the lock for the drop until the drop or an abort: the table is left as it is.
        KeepQdmErrno keep;
        c_exec_flags(D_ABORT, reconfig_settings().trans_id);
        return std::nullopt;
    }
    if (!write_dump(table, compnr, name)) {
        KeepQdmErrno keep;
        reconfig_remove_dump({name, table.int_len});
        c_exec_flags(D_ABORT, reconfig_settings().trans_id);
        return std::nullopt;
    }
    if (c_exec_flags(D_COMMIT, reconfig_settings().trans_id) != 0) {
        reconfig_failure(kCreateDump, "Commit failed (error %d)", qdm_errno);
        return std::nullopt;
    }
    return ReconfigDump{name, table.int_len};
}

std::optional<ReconfigDump> reconfig_open_dump(std::string_view table_name, Compnr compnr) {
    const std::string name = reconfig_dump_name(table_name, compnr);
    const qpd_table* const table = qpd_get_table(table_name);
    if (!table) {
        reconfig_message("Unknown table '%.*s'", static_cast<int>(table_name.size()), table_name.data());
        return std::nullopt;
    }
    std::unique_ptr<DumpFile> dump = DumpFile::dump_open_images(name, DumpAccess::kRead);
    if (!dump) {
        reconfig_message("Cannot open dump '%s' (errno %d, error %d)", name.c_str(), DumpFile::open_error(), qdm_errno);
        return std::nullopt;
    }
    const bool complete = dump->dump_check_complete() == kDumpOk;
    dump->dump_close();
    const platform::Result<std::string> definition = platform::read_file(definition_name(name));
    if (!complete || !definition || *definition != definition_text(*table)) {
        reconfig_message("Invalid dump file '%s'", name.c_str());
        qdm_errno = E_QDM_ILLEGAL_STATE;
        return std::nullopt;
    }
    return ReconfigDump{name, table->int_len};
}

void reconfig_remove_dump(const ReconfigDump& dump) {
    DumpFile::dump_remove(dump.name);
    (void)platform::remove_file(definition_name(dump.name));
}

}  // namespace tarv
