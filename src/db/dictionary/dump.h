#pragma once

#include <functional>
#include <string_view>

#include "db/dictionary/table.h"

namespace tarv {

/// Describes everything that is loaded, line by line.
void qpd_dump_dd(const std::function<void(std::string_view line)>& output);

// These write to standard error.
void qpd_dump_column_groups(const qpd_table& table);
void qpd_dump_enums(const qpd_domain_file& file);

}  // namespace tarv
