/*
 * Carries a REFERS TO predicate through the plan until it is taken out of its condition tree.
 * `ExtractRefers` moves the whole object into the collector, and the receiver can then read its
 * parts or take the referencing operand with `ReleaseFrom`. After that call `from` is null, so
 * cloning and dumping allow for it.
 */
#include "sql/plan/conditions/refers.h"

#include "sql/base/logger.h"

namespace tarv {

namespace {

// A mode outside the enum gives an empty text, so 3 is traced as "ClearUnref" and 6 as nothing
// after the label.
const char* unref_mode_name(int32_t mode) {
    switch (mode) {
        case SQLVTSCRefers::kNone: return "None";
        case SQLVTSCRefers::kSkip: return "Skip";
        case SQLVTSCRefers::kClear: return "Clear";
        case SQLVTSCRefers::kClearUnref: return "ClearUnref";
        case SQLVTSCRefers::kSetUnref: return "SetUnref";
        case SQLVTSCRefers::kAuto: return "Auto";
        default: return "";
    }
}

// `Clone` answers the base pointer type; the unchecked downcast relies on an identifier's copy
// being an identifier again.
std::unique_ptr<SQLVTSCIdentifier> clone_identifier(const std::unique_ptr<SQLVTSCIdentifier>& identifier) {
    if (identifier == nullptr) return nullptr;
    SQLVTSCValueExprPtr copy = identifier->Clone();
    return std::unique_ptr<SQLVTSCIdentifier>(static_cast<SQLVTSCIdentifier*>(copy.release()));
}

}  // namespace

SQLVTSCRefers::SQLVTSCRefers(SQLVTSCRowValueConstrPtr from, std::unique_ptr<SQLVTSCIdentifier> foreign_key,
                             std::unique_ptr<SQLVTSCIdentifier> to, std::unique_ptr<SQLVTSCReferencePath> path,
                             int32_t unref_mode)
    : from(std::move(from)),
      foreign_key(std::move(foreign_key)),
      path(std::move(path)),
      to(std::move(to)),
      unref_mode(unref_mode) {}

// Fixes the release order as from, foreign key, target, path; the implicit order would be the
// reverse of the declarations.
SQLVTSCRefers::~SQLVTSCRefers() {
    from.reset();
    foreign_key.reset();
    to.reset();
    path.reset();
}

SQLSearchCondPtr SQLVTSCRefers::CreateRS(const SQLVTCreateRSContext&) const {
    return nullptr;
}

// `self` owns this very object, which lives on in the collector; the null answer empties the
// owner's pointer.
SQLVTSCSearchCondPtr SQLVTSCRefers::ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector& collector) {
    collector.push_back(std::move(self));
    return nullptr;
}

SQLVTSCSearchCondPtr SQLVTSCRefers::Clone() const {
    // An absent path stays null, while a path without elements is copied as an empty one.
    std::unique_ptr<SQLVTSCReferencePath> path_copy;
    if (path != nullptr) {
        path_copy = std::make_unique<SQLVTSCReferencePath>();
        for (const std::unique_ptr<SQLVTSCIdentifier>& element : *path) path_copy->push_back(clone_identifier(element));
    }
    return std::make_unique<SQLVTSCRefers>(from != nullptr ? from->Clone() : nullptr, clone_identifier(foreign_key),
                                           clone_identifier(to), std::move(path_copy), unref_mode);
}

void SQLVTSCRefers::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    // Read once, so that the indent and its matching unindent are either both written or both left
    // out.
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "Refers(" << sql_endl << sql_indent << "from: ";
    if (from != nullptr) sql_dump_value_list(*from);
    if (foreign_key != nullptr) {
        if (tracing) log << sql_endl << "fromForeignKey: ";
        foreign_key->Dump();
    }
    if (tracing) log << sql_endl << "to: ";
    to->Dump();
    if (tracing && path != nullptr) {
        log << sql_endl << "path: ";
        for (size_t element = 0; element < path->size(); ++element)
            log << (element > 0 ? ", " : "") << (*path)[element]->GetText();
    }
    if (tracing)
        log << sql_endl << "unrefMode: " << unref_mode_name(unref_mode) << sql_endl << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
