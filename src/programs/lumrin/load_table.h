// The load table lib/srdd_tab<version> lists what goes into shared memory, one entry to a line:
//
//     package=std     the package combination of the entries that follow
//     dtc.pd          the domains of a package, which must come before what uses them
//     dtccom001       a table's description
//     otccom0101      anything else: a compiled object
#pragma once

#include <stop_token>

namespace tarv {

/// Loads the formats, the locales and then the table, which may be missing. With `report`, the entries that fail are
/// listed on standard error. 0, or -1 when the table cannot be examined.
int shmload_run(std::stop_token stop, bool report);

}  // namespace tarv
