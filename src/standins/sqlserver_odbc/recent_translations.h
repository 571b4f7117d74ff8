#pragma once

#include <string_view>
#include <variant>

#include "standins/sqlserver_odbc/translator.h"

namespace tarv::sqlserver_odbc {

/// `translate(sql)`, kept for the texts prepared last: a driver prepares the same few texts again and again, as it
/// reads and writes a BLOB through a statement of its own for each piece. Only the translations of the statements
/// that the text alone decides are kept: no refusal, no administration. Safe from several threads.
std::variant<Translation, Refusal> recent_translation(std::string_view sql);

}  // namespace tarv::sqlserver_odbc
