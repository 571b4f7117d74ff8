// The work of qdmpre: each table and company, locked, into the one dump or into a file of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "db/client/client.h"
#include "programs/qdmpre/options.h"
#include "table_tools/dump_fields.h"
#include "table_tools/dump_file.h"

namespace tarv {

/// The results of one table and company; the exit status is the last failure's.
enum PreResult : int {
    kPreDumped = 0,
    kPreBadTable = 1,
    kPreNoDictionary = 2,
    kPreNoTable = 3,
    kPreNotLocked = 4,
    kPreNoDump = 6,
    kPreWriteFailed = 7,  // the dump is not whole: the run stops
    kPreNoMemory = 8,
    kPreQueryFailed = -1,
};

class TableDump {
public:
    TableDump(const PreOptions& options, std::vector<LanguageSlot> languages);
    ~TableDump();

    /// Logs on, dumps every table of the options and logs off. The exit status.
    int qdmpre_dump_tables();

private:
    int qdmpre_dump_table(std::string_view name);
    int qdmpre_dump_company(const qpd_table& table, ColumnList columns, Compnr compnr, Row row);
    int qdmpre_lock_table(const qpd_table& table, Compnr compnr, Row row);
    int qdmpre_dump_rows(const qpd_table& table, ColumnList columns, Compnr compnr, Row row);
    int write_section(const qpd_table& table, ColumnList columns, Compnr compnr);
    int open_table_file(const qpd_table& table, Compnr compnr);
    int finish_table_file(bool whole);
    int drop_table(Compnr compnr);
    void close_cursor();
    std::vector<std::string> table_names() const;
    void end_run(bool whole);
    void report_stopped();

    const PreOptions& options_;
    RowLayout layout_;
    int32_t trans_id_ = 0;
    std::unique_ptr<DumpFile> dump_;
    dbc_table_handle* cursor_ = nullptr;
    int32_t rows_ = 0;
    bool dropped_ = false;  // rows of a dropped table are only in the dump
};

}  // namespace tarv
