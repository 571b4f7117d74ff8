/*
 * Presents a leaf to visitors and maps sessions, keeping a plain mapper pointer, taken before the
 * move, beside the companion that owns it.
 */
#include "sql/exec/rowsource/fetch.h"

#include "sql/exec/visitor.h"

namespace tarv {

void SQLRSFetch::AcceptChildren(SQLVisitor& visitor) {
    visitor.Visit(*this);
    visitor.PushRowSource(*this);
}

void SQLRSFetch::SetSessionIdMapper(std::unique_ptr<SQLSessionIdMapper> given) {
    mapper = given.get();
    companion = std::move(given);
}

int32_t SQLRSFetch::MapSession(int32_t session) {
    return mapper != nullptr ? mapper->Map(session) : session;
}

}  // namespace tarv
