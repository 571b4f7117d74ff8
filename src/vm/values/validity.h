#pragma once

#include "vm/values/symbol.h"

namespace tarv {

/// Whether the first broken rule becomes a fatal error of the current process.
enum class ReportFault : bool { kNo, kYes };
enum class CheckBase : bool { kNo, kYes };

/// Whether the symbol's flags and fields go together; with CheckBase, also those of the string that it is a view on.
bool is_valid_symbol(const mir_symbol& symbol, ReportFault report, CheckBase check_base);

/// Whether every element of a multi-language symbol, or of the one that it is a view on, is well-formed.
bool mlsym_is_correct(const mir_symbol& symbol, ReportFault report);

/// Whether the owner is one of the marks or a pool that holds memory.
bool mir_valid_malloc_id(const mir_symbol& symbol);

}  // namespace tarv
