#pragma once

#include <string_view>

#include "db/dictionary/source_file.h"
#include "db/dictionary/table.h"

namespace tarv {

struct TableReading {
    bool succeeded = false;
    bool uses_new_domains = false;  // a column's package has a domain file of the new version
};

/// Fills `table`, whose name and version are set, in the dictionary's memory. Other tables whose columns the file
/// names are loaded. A fault is logged with its file and line, and most set E_QDM_DD_CORRUPT.
TableReading qpd_read_table_file(qpd_table& table, SourceFile& source);

/// The mode word of up to five mode characters: kind, update action, delete action, "0" for switched off, and "1" for
/// within one physical company.
ReferenceMode qpd_ref_mode(std::string_view characters);

}  // namespace tarv
