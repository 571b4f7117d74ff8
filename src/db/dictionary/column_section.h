// The F section of a table file: the columns, before they are sorted and connected. For the table reader only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/dictionary/source_file.h"
#include "db/dictionary/table.h"
#include "env/log/log.h"

namespace tarv {

/// Ends the reading of a table file.
struct TableFault {
    LogArea area;
    int line;
    std::string reason;
    bool corrupt = true;  // whether it sets E_QDM_DD_CORRUPT
};

struct ColumnDraft {
    qpd_column column;
    int line = 0;
    std::vector<std::string_view> child_names;
    std::vector<qpd_ref_from> references;  // without their column and table
};

struct ColumnSection {
    std::vector<ColumnDraft> columns;  // in row order
    std::string defaults;              // of all of them, active or not
    uint16_t real_len = 0;
    bool uses_new_domains = false;
};

/// Throws TableFault.
ColumnSection read_column_section(const TableName& table, std::span<const SourceEntry> entries);

}  // namespace tarv
