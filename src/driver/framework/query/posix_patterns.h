// Which regular expressions of the query language a database that matches extended POSIX expressions reads alike.
#pragma once

#include <string_view>

#include "db/query/tree.h"

namespace tarv::driver {

/// Whether `pattern`, anchored at both ends as a regular-expression LIKE anchors it, matches the same texts as an
/// extended POSIX regular expression (as a database's REGEXP_LIKE reads it) as in the query language. Only what both
/// read alike passes: ordinary characters, '.', bracket expressions of plain members and rising ranges, a character
/// escaped by '\' that is special in either, and '*' or a repeat count in braces behind one of these. Groups, back
/// references, '^', '$', '+', '?', '|' and every other escape mean something else in one of the two.
bool qp_reads_as_posix_pattern(std::string_view pattern);

/// Where the anchors of a regular-expression LIKE stand: put around its text when it is matched (the SQL engine's), or
/// written in it as a leading '^' and a trailing '$' (a view's, as the client's query processor sends it).
enum class PatternAnchors { kAround, kWithin };

/// Marks the pattern operand of a regular-expression LIKE whose constant text `pattern`, without the anchors that it
/// writes, passes the check above (`kMarkPosixPattern`), so that a database layer may let the database match it. A
/// database that puts its own anchors around it reads doubled ones as one.
void qp_mark_posix_pattern(qp_operand& operand, std::string_view pattern, PatternAnchors anchors);

}  // namespace tarv::driver
