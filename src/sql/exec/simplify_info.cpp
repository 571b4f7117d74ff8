/*
 * Records which columns a parent needs from a row source, and in which languages, and applies the
 * new column numbers that come back. The request is a map ordered by column id, which can be split
 * between two inputs, joined again, and walked in step with a row source's columns. A child is
 * simplified with that record, may be replaced by another row source, and leaves a mapping from
 * old to new ids, by which the parent's expressions are then renumbered.
 */
#include "sql/exec/simplify_info.h"

#include <algorithm>
#include <unordered_set>

#include "env/texts/data_languages.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/row_source.h"
#include "sql/exec/visitors/simplify_visitor.h"

namespace tarv {

namespace {

// Compares instead of subtracting, since the difference of two distant ids could overflow.
int compare_column_ids(const int32_t& a, const int32_t& b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t data_language_count() {
    // Language i is bit i of a language set, so this is also the number of bits in use. The lower
    // bound of 1 keeps the full set from being empty.
    return std::clamp(al_lang_count(), 1, static_cast<int32_t>(kUndeterminedLanguage));
}

void print_languages(SQLLogger& log, uint64_t languages) {
    if (languages == sql_full_language_set()) {
        log << "*";
        return;
    }
    const int32_t count = data_language_count();
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
        if ((languages & (uint64_t{1} << i)) == 0) continue;
        if (!first) log << ",";
        log << al_lang_code(i);
        first = false;
    }
}

}  // namespace

void LanguageUsage::Merge(const LanguageUsage& other) {
    languages |= other.languages;
    // Once set to 1 the indicator stays; otherwise the other side's value is taken.
    if (langInd != 1) langInd = other.langInd;
}

uint64_t sql_full_language_set() {
    // With three data languages this is 8 - 1 = 7, the lowest three bits.
    return (uint64_t{1} << data_language_count()) - 1;
}

ColumnUsageInfo::ColumnUsageInfo() : ColumnUsageInfo(std::make_unique<List>(compare_column_ids, kSkipListReplaces)) {}

// The parameter has been moved from by the time the cursor is made, so the cursor is bound to the
// member, which must be initialised first.
ColumnUsageInfo::ColumnUsageInfo(std::unique_ptr<List> list)
    : list(std::move(list)), cursor(std::make_unique<SkipListIterator<int32_t, LanguageUsage>>(*this->list)) {}

ColumnUsageInfo::~ColumnUsageInfo() {
    // The cursor refers to the list and so goes before it.
    cursor.reset();
}

void ColumnUsageInfo::Add(int32_t column, LanguageUsage usage) {
    // A column asked for twice keeps the languages of both requests.
    if (list->Contains(column)) {
        list->Find(column).Merge(usage);
        return;
    }
    list->Insert(column, usage);
}

// First and Next move the map's one cursor, so two walks over the same map disturb each other.
// ColumnId and Usage may be read only after one of them has returned true.
bool ColumnUsageInfo::First() {
    return cursor->First();
}

bool ColumnUsageInfo::Next() {
    return cursor->Next();
}

int32_t ColumnUsageInfo::ColumnId() const {
    return cursor->GetKey();
}

const LanguageUsage& ColumnUsageInfo::Usage() const {
    return cursor->GetValue();
}

// Moves the columns from n on into a new map and renumbers them from 0: split at 3, a map of 1, 3
// and 5 keeps 1, and the new one holds 0 and 2.
std::unique_ptr<ColumnUsageInfo> ColumnUsageInfo::Split(int32_t n) {
    // The cursor's place means nothing across a split: both maps start their walks anew with First.
    cursor.reset();
    std::unique_ptr<ColumnUsageInfo> split(new ColumnUsageInfo(list->SplitFrom(n)));
    cursor = std::make_unique<SkipListIterator<int32_t, LanguageUsage>>(*list);
    split->list->ChangeKeys(Increment(-n));
    return split;
}

// Undoes Split when given the same number: 0 and 2 with offset 3 come back as 3 and 5. The other
// map is used up, and its cursor goes before its list is taken away.
void ColumnUsageInfo::Merge(int32_t offset, std::unique_ptr<ColumnUsageInfo> other) {
    other->list->ChangeKeys(Increment(offset));
    other->cursor.reset();
    list->Concatenate(std::move(other->list));
}

uint64_t ColumnUsageInfo::Languages(int32_t column) const {
    try {
        return list->Find(column).languages;
    } catch (const SkipListExNotExists&) {
        // A column without an entry needs no language. Contains tells it from an entry whose set
        // is empty.
        return 0;
    }
}

bool ColumnUsageInfo::Contains(int32_t column) const {
    return list->Contains(column);
}

bool ColumnUsageInfo::Empty() const {
    return list->Empty();
}

void ColumnUsageInfo::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    log << "ColumnUsageInfo: ";
    // Uses an iterator of its own, so that logging does not move the cursor of a walk in progress.
    SkipListIterator<int32_t, LanguageUsage> walk(*list);
    for (bool more = walk.First(), first = true; more; more = walk.Next(), first = false) {
        if (!first) log << ",";
        log << walk.GetKey() << ":[";
        print_languages(log, walk.GetValue().languages);
        if (walk.GetValue().langInd != 0) log << ":langInd";
        log << "]";
    }
    log << sql_endl;
}

SQLRSSimplifyInfo::SQLRSSimplifyInfo() : usage(std::make_unique<ColumnUsageInfo>()) {}

SQLRSSimplifyInfo::SQLRSSimplifyInfo(std::unique_ptr<ColumnUsageInfo> usage) : usage(std::move(usage)) {}

SQLRSSimplifyInfo::~SQLRSSimplifyInfo() = default;

std::unique_ptr<SQLRSSimplifyInfo> SQLRSSimplifyInfo::Split(int32_t n) {
    return std::make_unique<SQLRSSimplifyInfo>(usage->Split(n));
}

void SQLRSSimplifyInfo::Merge(int32_t offset, std::unique_ptr<SQLRSSimplifyInfo> other) {
    usage->Merge(offset, std::move(other->usage));
}

void SQLRSSimplifyInfo::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    log << "SQLRSSimplifyInfo:" << sql_indent << sql_endl;
    usage->Print();
    if (!mapping.empty()) {
        log << "column id mapping: [";
        for (size_t i = 0; i < mapping.size(); ++i) {
            if (i != 0) log << ",";
            log << mapping[i];
        }
        log << "]" << sql_endl;
    }
    log << sql_unindent;
}

SQLUsageWalk::SQLUsageWalk(SQLRSSimplifyInfo* info, bool keepAll) : languages(sql_full_language_set()) {
    // With usage left unset, Requests accepts every column, and languages stays the full set.
    if (info == nullptr || keepAll) return;
    usage = &info->Usage();
    pending = usage->First();
    Take();
}

void SQLUsageWalk::Take() {
    if (!pending) {
        // At the end languages keeps its last value, so it should be read only after Requests has
        // returned true.
        requested = -1;
        return;
    }
    requested = usage->ColumnId();
    languages = usage->Usage().languages;
}

// Columns must be asked for in ascending order, as the walk never goes back. With 1 and 4
// requested, asking for 0, 1, 2 and 4 gives false, true, false and true; asking for 1 after that
// gives false.
bool SQLUsageWalk::Requests(int32_t column) {
    if (usage == nullptr) return true;
    while (pending && requested < column) {
        pending = usage->Next();
        Take();
    }
    return pending && requested == column;
}

// When another row source comes back, the old child is released and not deleted, as its fate was
// settled in Simplify: the replacement may own it, or it may be gone.
void sql_simplify_child(std::unique_ptr<SQLRowSource>& child, SQLRSSimplifyInfo* info) {
    SQLRowSource* replacement = child->Simplify(info);
    if (replacement == child.get()) return;
    (void)child.release();
    child.reset(replacement);
}

void sql_collect_condition_usage(SQLRSSCSearchCond& condition, SQLRSSimplifyInfo* info) {
    // Without info the condition is still visited, and what is collected goes into a map dropped
    // on return.
    ColumnUsageInfo unused;
    SQLSimplifyTreeVisitor visitor(info != nullptr ? info->Usage() : unused, sql_full_language_set());
    condition.Accept(visitor);
}

// A negative result means the column was dropped. With the mapping 0, -1, 1, column 2 becomes 1
// and column 1 is gone; a column outside the mapping, or any column under an empty one, keeps its
// number.
int32_t sql_mapped_column(const std::vector<int32_t>& mapping, int32_t column) {
    if (column < 0 || static_cast<size_t>(column) >= mapping.size()) return column;
    return mapping[static_cast<size_t>(column)];
}

void sql_renumber_column_refs(SQLRSSCValueExpr& expression, const std::vector<int32_t>& mapping) {
    pSQLRSSCColumnRefList references;
    expression.GetColumnRefs(0, kLocalColumnRefs, references);
    sql_renumber_column_refs(references, mapping);
}

void sql_renumber_column_refs(SQLRSSCSearchCond& condition, const std::vector<int32_t>& mapping) {
    pSQLRSSCColumnRefList references;
    condition.GetColumnRefs(0, kLocalColumnRefs, references);
    sql_renumber_column_refs(references, mapping);
}

void sql_renumber_column_refs(const pSQLRSSCColumnRefList& references, const std::vector<int32_t>& mapping) {
    std::unordered_set<SQLRSSCColumnRef*> done;
    for (SQLRSSCColumnRef* reference : references) {
        // The list may name one reference twice, and mapping it twice would go wrong: under -1, 0,
        // 1 a reference to column 2 becomes 1, and a second pass would make it 0.
        if (!done.insert(reference).second) continue;
        reference->SetColumnId(sql_mapped_column(mapping, reference->GetColumnId()));
    }
}

void sql_trace_simplify(const SQLRowSource& source, std::string_view class_name, const SQLRSSimplifyInfo* info,
                        std::string_view where) {
    SQLLogger& log = SQLLogger::Instance();
    // Nothing is written, not even the tag, unless this trace is on.
    if (!log.Traces(kSQLTraceSimplify)) return;
    source.WriteTag();
    log << class_name << ": SQLRSSimplifyInfo (";
    if (info == nullptr)
        log << "NULL";
    else
        log << static_cast<const void*>(info);
    log << ") (" << where << ")";
    if (info == nullptr) {
        log << sql_endl;
        return;
    }
    log << ": ";
    info->Print();
}

}  // namespace tarv
