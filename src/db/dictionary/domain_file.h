#pragma once

#include <string_view>

#include "db/dictionary/domain.h"
#include "db/dictionary/source_file.h"

namespace tarv {

/// Builds the record of a domain file in the dictionary's memory, for its current version, without entering it.
/// Faults are logged, and the reading goes on.
const qpd_domain_file& qpd_read_domains(std::string_view package, SourceFile& source);

}  // namespace tarv
