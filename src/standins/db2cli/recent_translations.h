#pragma once

#include <memory>
#include <string_view>

#include "standins/db2cli/dialect.h"

namespace tarv::db2cli {

/// `translate(sql)`, kept for the texts prepared last: the engine prepares its statement anew for each run of a query,
/// and the driver its few texts for each cursor, so that a text is mostly one translated before. Definitions, grants
/// and the catalog's statements are translated each time. Nothing for a statement that the driver would not write.
/// Safe from several threads.
std::shared_ptr<const Translation> recent_translation(std::string_view sql);

}  // namespace tarv::db2cli
