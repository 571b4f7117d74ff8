/*
 * Reads rows of one or more tables through a database cursor and hands them on as converted column
 * values. While the tree is built, filters, joins, unions, groupings, projections and sorts are
 * moved into the query, and what the database cannot take goes back to the caller. DoPrepare then
 * turns the column ids into a row buffer, a select list and output entries. With a session
 * attached, DoExec binds the parameters and opens the cursor where it has to, and DoFetch reads a
 * row into the buffer and converts it. Column ids and output columns go together by position, so a
 * step that reorders or extends the one list must do the same to the other.
 */
#include "driver/agent/qdb_fetch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "db/common/errors.h"
#include "driver/agent/database_instance.h"
#include "driver/agent/fetch_parameters.h"
#include "driver/agent/qp_trees.h"
#include "driver/agent/server_questions.h"
#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/server/query_monitor.h"
#include "driver/framework/server/session.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitors/question_visitors.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

SQLLogger& logger() {
    return SQLLogger::Instance();
}

/// The trace flags under which a fetch writes the SQL text of the cursor that it opens.
constexpr int32_t kSQLTraceText = 0x2 | 0x100;

bool tracing_calls() {
    return logger().Traces(kSQLTraceCalls);
}

// Looks at the aggregate kind bits alone, so the flags that PushGroup builds can be passed as they
// are. The sum follows the type of the column: floating types add up as doubles, the others as
// longs.
QpFunction function_of(uint32_t flags, ValueType type) {
    switch (flags & kColumnIdAggregateKinds) {
        case kColumnIdMin: return QpFunction::kMin;
        case kColumnIdMax: return QpFunction::kMax;
        case kColumnIdSum: return is_floating(type) ? QpFunction::kSumDouble : QpFunction::kSumLong;
        // The engine's average is a real, also of integers.
        case kColumnIdAvg: return QpFunction::kAvgDouble;
        case kColumnIdCount: return QpFunction::kCount;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected _flags %d", static_cast<int>(flags));
    }
}

/// Whether the database reads language `language` of a result column as one value: a multi-language column of one
/// part, not compressed, of a table.
bool reads_one_language(const SQLQdbColumnId& id, int32_t language) {
    // The flags must be exactly those of a plain column: an aggregate, an element or a language
    // already taken out of a column is refused here.
    if (id.flags != kColumnIdColumn || id.table == nullptr || id.column == nullptr) return false;
    const dbs_column& column = *id.column;
    if (!column.has(kColMlf) || column.has(kColSplit | kColCompressed) || dbs_col_parts(column).size() != 1)
        return false;
    // The language is also a bit number in the 64-bit mask of the table's languages, so 63 is the
    // last one that can be asked for. Language 0 is the base language and needs no shadow column.
    if (language < 0 || language >= column.depth || language >= 64) return false;
    return language == 0 || dbs_col_parts(column).front().mlf_shadow != nullptr;
}

}  // namespace

// The largest size_t, which no index of an output entry reaches, so a slot can hold it beside real
// indexes.
constexpr size_t kNoHeader = ~size_t{0};

/// Where the language code and the text of one language of a multi-language result column lie, so that a language
/// that has no row of its own reads as the base language's code and blanks.
struct SQLRSQDBFetch::LanguageSlot {
    size_t header;  // the output entry of the code; kNoHeader for one language read alone
    // The text is a run of output entries, one for each part: firstPart 5 and parts 2 mean the
    // entries 5 and 6.
    size_t firstPart, parts;
    int language;
    const qps_table* table;
    // An entry of the table's own row, which is NULL only where an outer join finds no row; kNoHeader while none is
    // known.
    size_t witness = kNoHeader;
};

// Starts as a select of all columns of one table, where schema column, column id and output column
// i belong together. A table without a dictionary is thrown as E_QDM_NO_DD, a failure to get its
// descriptor as the current dbs_errno.
SQLRSQDBFetch::SQLRSQDBFetch(std::string_view table, int32_t compnr, const SQLIndexHint* hint)
    : dbInstance(std::make_unique<SQLServerDatabaseInstance>()),
      fetchParameters(std::make_unique<SQLRSFetchParameters>()),
      tableName(table),
      companyNumber(compnr) {
    dbInstance->SetAttribute4(sql_server_sort_order_kind());
    request.kind = StatementKind::kSelect;
    // The request points at members of this object, so the fetch must stay at its address while
    // the request is in use.
    request.query = &query;
    request.output = &output;

    SQLSchemaPtr schema;
    try {
        schema = sql_schema_get_dd(table, compnr);
    } catch (const SQLSchemaExNotExists&) {
        throw SQLExQDMError(E_QDM_NO_DD);
    }
    for (int32_t i = 0; i < schema->GetNumCols(); ++i) {
        const ColumnDescriptor& column = schema->GetColumnDescriptor(i);
        outputColumns.push_back(
            std::make_unique<SQLOutputCol>(column.type, column.length, column.depth, column.multibyte ? 1 : 0));
    }

    dbs_dd* dd = sql_get_dd(table, compnr);
    if (dd == nullptr) throw SQLExQDMError(dbs_errno);
    qps_table& first = *arena.make<qps_table>();
    first.name = dd->name;
    first.dd = dd;
    // All data languages are read until Simplify narrows the mask to those asked for.
    first.languages = sql_all_data_languages();
    query.tables.push_back(&first);
    query.hints.emplace();
    if (hint != nullptr) {
        // Clamped before the conversion to size_t: a count of -1 becomes 0 instead of a huge
        // number, and one above kMaxIndexes does not run past the hint's array.
        const auto count = static_cast<size_t>(std::clamp(hint->count, 0, SQLIndexHint::kMaxIndexes));
        std::vector<uint8_t> indexes(hint->indexes.begin(), hint->indexes.begin() + static_cast<ptrdiff_t>(count));
        qp_hints_add_index(*query.hints, {&first, std::move(indexes), static_cast<HintDirection>(hint->order)});
    }

    SQLQdbColumnIdTable::Level level;
    for (int32_t i = 0; i < schema->GetNumCols(); ++i) {
        level.push_back({&first, schema->GetDBSBaseColumn(i), kColumnIdColumn, 0});
    }
    // Without a timestamp in the table, the last column of the schema stands for it. BindColumn
    // knows it by this flag and gives it a time value without reading a database column.
    if (!schema->HasOwnTimeStamp()) level.back().flags = kColumnIdTimeStamp;
    columnIds.Push(std::move(level));
    fetchParameters->AddTable(first);
    schemas.push_back(std::move(schema));
}

SQLRSQDBFetch::~SQLRSQDBFetch() {
    Trace("RSFetch destructor");
    // A failure is only logged, since a destructor must not throw.
    if (cursor && dbs_sql_close_cursor(cursor) < 0) LogCursorFailure("dbs_sql_close_cursor");
}

// The size has no effect on this row source; an array size for the query comes in through
// PushHints.
void SQLRSQDBFetch::SetBufferSize(int32_t) {}

// Narrows the languages that the query reads. The table has one mask for all its multi-language
// columns, so the masks of the columns are united: one that needs language 1 and one that needs
// language 3 give 2 | 8 = 10, and both languages are read for both. Without an info nothing
// changes.
SQLRowSource* SQLRSQDBFetch::Simplify(SQLRSSimplifyInfo* info) {
    qps_table& first = *query.tables.front();
    if (logger().Traces(0x1000)) {
        WriteTag();
        logger() << "SQLRSQDBFetch::SimplifyTree: table '" << first.dd->name << "' ";
        if (info != nullptr) info->Print();
        logger() << sql_endl;
    }
    if (info == nullptr) return this;
    const SQLSchema& schema = *schemas.front();
    bool languages = false;
    uint64_t mask = 0;
    for (int32_t i = 0; i < schema.GetNumCols(); ++i) {
        if (schema.GetColumnDescriptor(i).type != QUARL_ML_STRING) continue;
        languages = true;
        mask |= info->GetLanguages(i);
    }
    // In a table without a multi-language column the mask stays 0 because nobody was asked, so the
    // constructor's mask is kept.
    if (languages) first.languages = mask;
    return this;
}

void SQLRSQDBFetch::GetColumnRefs(int32_t, int32_t, pSQLRSSCColumnRefList&) {}

int32_t SQLRSQDBFetch::RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) {
    return 0;
}

void SQLRSQDBFetch::CRefs2ParameterRefs(int32_t, const SQLColumnIdList&, const pSQLParameterList&) {}

// The two array settings overwrite what was there, while a text or a row mode that is already set
// stays. Once no_hints is set, the hints after the array settings are ignored; it is itself
// accepted only while no index, text, row mode or order hint is in force.
void SQLRSQDBFetch::PushHints(const SQLHints* hints) {
    if (hints == nullptr) return;
    qps_hints& target = *query.hints;
    int32_t value = 0;
    if (hints->GetArrayFetching(value)) target.array_fetching = value == 1;
    if (hints->GetArrayFetchingSize(value)) target.array_size = static_cast<uint32_t>(value);
    if (target.no_hints) return;
    if (hints->IsOrdered()) target.ordered = true;
    if (const char* text = nullptr; hints->GetString(text) && !target.text) target.text = text;
    if (hints->GetRowMode(value) && !target.row_mode) {
        target.row_mode = value != 0 ? HintRowMode::kFirstRows : HintRowMode::kAllRows;
    }
    if (hints->IsNoHints() && target.index_hints.empty() && !target.text && !target.row_mode && !target.ordered) {
        target.no_hints = true;
    }
}

// Splits the condition into its conjuncts and takes those that Convert can express; the others
// come back in `rest` for the caller to evaluate. If only the first half of "a AND b" converts, a
// goes into the query and b is returned. An empty `rest` means that all was taken.
SQLRowSource* SQLRSQDBFetch::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    rest.reset();
    if (!condition) return this;
    // With a union, query.where belongs to the first SELECT, so a condition put there would not
    // filter the rows of the others.
    if (!query.unions.empty()) {
        rest = std::move(condition);
        return this;
    }
    pSQLRSSCSearchCondList conjuncts, remaining;
    SQLRSSCSearchCond::AddToConjunctList(std::move(condition), conjuncts);
    for (SQLSearchCondPtr& conjunct : conjuncts) {
        qp_node* chain = Convert(*conjunct);
        if (chain == nullptr) {
            remaining.push_back(std::move(conjunct));
            continue;
        }
        // After PushGroup the column ids name grouped results, so a condition on them has to be
        // tested after the grouping. The reference lets the code below change the head of
        // whichever list applies.
        qp_node*& target = groupSpec ? query.having : query.where;
        // The new chain goes in front: its last node takes over the old head before the head is
        // replaced, or the conditions already there would be lost.
        qp_last_node(*chain).next = target;
        target = chain;
        conjunct.reset();
    }
    rest = sql_conjunction(std::move(remaining));
    return this;
}

// Turns a condition into nodes of this fetch's arena, ready to be linked into an AND list. Null
// means that the condition was not taken and that the caller still has to see to it.
qp_node* SQLRSQDBFetch::Convert(const SQLRSSCSearchCond& condition) {
    auto& conjunct = const_cast<SQLRSSCSearchCond&>(condition);
    // With a companion, a condition that the visitor does not place on this database instance is
    // refused before any of it is converted.
    if (HasCompanion() != 0) {
        SQLOperatesOnThisDBInstanceVisitor visitor(*dbInstance);
        conjunct.Accept(visitor);
        if (visitor.GetResult() == 0) return nullptr;
    }
    SQLQPConversion conversion(arena, columnIds, *fetchParameters);
    // Marks the parameters before the conversion can add to them, so that a caller that gives up
    // the finished chain can take them back with Restore, as the outer joins do.
    fetchParameters->Mark();
    qp_node* chain = conversion.createQPexpr(condition);
    if (chain == nullptr) return nullptr;
    // An OR chain linked straight into an AND list would mix with its neighbours: (a OR b) before
    // c has to stay (a OR b) AND c. The wrapping node keeps the alternatives together.
    if (chain->connective == QpConnective::kOr) chain = qp_wrap_node(arena, chain, QpConnective::kAnd);
    chain->connective = QpConnective::kAnd;
    return chain;
}

// True while the query is a plain select of rows; filters, joins and hints may already be in it. A
// join added to a grouped, sorted, distinct or united query would change what those work on: a
// count, for example, would count joined rows instead of the rows of one side.
bool SQLRSQDBFetch::OnlyRowsTaken() const {
    return query.unions.empty() && !groupSpec && !sorted && !query.distinct && query.having == nullptr;
}

SQLRowSource* SQLRSQDBFetch::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList*,
                                         int32_t& combined) {
    // The clone is released to the caller, who owns it from here on.
    instance = dbInstance->Clone().release();
    tables = static_cast<int32_t>(query.tables.size());
    combined = 1;
    return this;
}

// Turns the call round: the other source is asked to join with this fetch as its right side, so
// the other's columns come first. If that fails, `other` receives what came back and this fetch is
// returned, which leaves the caller with both sources.
SQLRowSource* SQLRSQDBFetch::CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                        int32_t& ok) {
    // A variable of its own, because the callee takes the pointer by reference and sets it to null
    // when it takes this fetch over.
    SQLRowSource* self = this;
    SQLRowSource* answer = other->CreateLeftOuterJoin(joinType, self, condition, ok);
    if (ok == 1) return answer;
    other = answer;
    return self;
}

// Merges the right fetch into this one, so that the database joins in a single query. Each refusal
// comes before the first lasting change and leaves ok at 0 with both sides as they were; from the
// merging of the schemas on, the join is not refused any more.
SQLRowSource* SQLRSQDBFetch::CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                                 int32_t& ok) {
    ok = 0;
    auto* right = dynamic_cast<SQLRSQDBFetch*>(other);
    if (right == nullptr) sql_unexpected_message("CreateLeftOuterJoin(SQLRSFetch*)");
    if (joinType != kJoinInner && joinType != kJoinLeftOuter && joinType != kJoinRightOuter) return this;
    if (!OnlyRowsTaken() || !right->OnlyRowsTaken()) return this;
    // The side whose columns become NULL where no row matches: the right one for a left outer
    // join, this one for a right outer join. An inner join also gets a value here, but does not
    // use it.
    SQLRSQDBFetch& optional = joinType == kJoinLeftOuter ? *right : *this;
    // A condition of the null-supplying side's own would take its NULL rows away again.
    if (joinType != kJoinInner && (optional.query.tables.size() != 1 || optional.query.where != nullptr)) return this;
    if (joinType != kJoinInner && !condition) return this;

    // The condition numbers the columns of the joined row, the left ones first, so the ids are
    // extended before it is converted. With three columns on the left, column 4 is the second one
    // of the right side. The copy is put back if the conversion fails.
    const SQLQdbColumnIdTable::Level own(columnIds.Current().begin(), columnIds.Current().end());
    SQLQdbColumnIdTable::Level level = own;
    level.insert(level.end(), right->columnIds.Current().begin(), right->columnIds.Current().end());
    columnIds.Replace(std::move(level));
    qp_node* chain = nullptr;
    if (condition) {
        chain = Convert(*condition);
        // An outer join is expressed by turning the nodes of the condition into references to the
        // optional table. Where that does not work, the parameters added by the conversion are
        // taken back together with the chain.
        if (chain != nullptr && joinType != kJoinInner && !qp_make_references(chain, *optional.query.tables.front())) {
            fetchParameters->Restore();
            chain = nullptr;
        }
        if (chain == nullptr) {
            columnIds.Replace(own);
            return this;
        }
    }

    schemas.insert(schemas.end(), right->schemas.begin(), right->schemas.end());
    right->schemas.clear();
    for (auto& column : right->outputColumns) outputColumns.push_back(std::move(column));
    right->outputColumns.clear();
    // Either list covers the columns of one side only. Empty, it makes the rows convert column by
    // column until BindOutputColumns builds it for the joined row.
    wholeNumbers.clear();
    right->wholeNumbers.clear();
    query.tables.insert(query.tables.end(), right->query.tables.begin(), right->query.tables.end());
    // The filters of both sides hold for the joined row, so the two chains become one. The right
    // fetch lets go of its head, as the nodes are now reached through this query.
    if (right->query.where != nullptr) {
        if (query.where == nullptr) {
            query.where = right->query.where;
        } else {
            qp_last_node(*query.where).next = right->query.where;
        }
        right->query.where = nullptr;
    }
    if (right->query.hints) {
        for (const auto& hint : right->query.hints->index_hints) qp_hints_add_index(*query.hints, hint);
    }
    if (chain != nullptr) {
        qp_last_node(*chain).next = query.where;
        query.where = chain;
    }
    fetchParameters->TakeTables(*right->fetchParameters);
    fetchParameters->TakeBinds(*right->fetchParameters);
    condition.reset();
    // A cursor that is still open runs the statement from before the join; the flag makes DoExec
    // open a new one.
    cursorClosed = true;
    outerJoined = outerJoined || right->outerJoined || joinType != kJoinInner;
    // The query now points at tables and condition nodes that lie in the right fetch's arena, so
    // that fetch must live as long as this one. The fetches it had merged itself move up for the
    // same reason.
    merged.emplace_back(right);
    for (auto& inner : right->merged) merged.push_back(std::move(inner));
    right->merged.clear();
    // Tells the caller that the right fetch has changed hands and is no longer the caller's to
    // delete.
    other = nullptr;
    ok = 1;
    return this;
}

// Lets the database do the join if the condition can be turned into references to the fetch's only
// table and no filter is there yet. Otherwise a separate row source does it, which takes ownership
// of this fetch and of the condition; the caller goes on with the returned pointer in both cases.
SQLRowSource* SQLRSQDBFetch::CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) {
    qp_node* chain = nullptr;
    if (condition && query.tables.size() == 1 && query.where == nullptr && OnlyRowsTaken()) {
        chain = Convert(*condition);
        if (chain != nullptr && !qp_make_references(chain, *query.tables.front())) {
            fetchParameters->Restore();
            chain = nullptr;
        }
    }
    if (chain == nullptr) {
        auto* kept = new SQLRSConstLeftOuterJoin(std::unique_ptr<SQLRowSource>(this), std::move(condition));
        kept->SkipCombining();
        return kept;
    }
    query.where = chain;
    outerJoined = true;
    condition.reset();
    return this;
}

namespace {

/// Whether the database unites a column of the first SELECT of the shape `a` with one of the second of the shape `b`
/// as the engine does.
bool unites(const SQLQdbColumnShape& a, const SQLQdbColumnShape& b) {
    if (a.items != b.items) return false;
    const auto first = static_cast<int>(a.type), second = static_cast<int>(b.type);
    constexpr int kLong = static_cast<int>(ValueType::kLong), kFloat = static_cast<int>(ValueType::kFloat),
                  kDouble = static_cast<int>(ValueType::kDouble);
    // A 4-byte integer and a float have no type that holds both exactly.
    if ((first == kFloat && second == kLong) || (first == kLong && second == kFloat)) return false;
    if ((first == kLong || first == kFloat) && second <= kDouble) return true;
    // Raw values of different lengths depend on a property of the database; those of equal length
    // go on and are accepted below.
    if (a.type == ValueType::kRaw && b.type == ValueType::kRaw && a.itemLength != b.itemLength)
        return dbs_properties().native_flag_a != 0;
    // Relies on the order of the enumerators in ValueType: two types up to kDouble unite even if
    // they differ, apart from the pairs refused above. Beyond kDouble the types must be the same.
    if (first <= kDouble && second <= kDouble) return true;
    return a.type == b.type;
}

}  // namespace

SQLRowSource* SQLRSQDBFetch::CombineUnionWith(SQLRowSource* other, int32_t all) {
    // The sides change places: this fetch is passed as the right input, so the rows of `other`
    // form the first SELECT.
    return other->CombineUnion(this, all);
}

// Adds the SELECT of the right fetch to this query's union. Null means refused, and all such
// checks come before the first change, so both inputs can then still be used as they were. On
// success this fetch owns the right one.
SQLRowSource* SQLRSQDBFetch::CombineUnion(SQLRowSource* other, int32_t all) {
    auto* right = dynamic_cast<SQLRSQDBFetch*>(other);
    if (right == nullptr || right == this) return nullptr;
    // The query has one list of SELECTs, united from the left: a union on the right would lose its brackets. An
    // order of either input would become the order of the whole.
    if (!right->query.unions.empty() || sorted || right->sorted) return nullptr;
    const std::span<const SQLQdbColumnId> own = columnIds.Current(), theirs = right->columnIds.Current();
    if (own.size() != theirs.size() || outputColumns.size() != right->outputColumns.size()) return nullptr;
    std::vector<SQLQdbColumnShape> mine, others;
    for (size_t i = 0; i < own.size(); ++i) {
        mine.push_back(sql_qdb_describe(own[i]));
        others.push_back(sql_qdb_describe(theirs[i]));
        if (!unites(mine.back(), others.back())) return nullptr;
    }

    // Each SELECT gets its select list now: the first one's columns are widened below, and serve only to lay out
    // the fetched row from then on.
    if (query.unions.empty()) {
        LayOutRow();
        BuildGrouping();
        // DoPrepare lays the row out again from the widened columns, which overwrites query.items;
        // this copy is what it puts back for the first SELECT.
        unionItems = query.items;
    }
    right->LayOutRow();
    right->BuildGrouping();
    // Only the address of the right query is stored, which holds because the right fetch is kept
    // in `merged` below.
    query.unions.push_back({&right->query, all != 0});

    fetchParameters->TakeBinds(*right->fetchParameters);
    fetchParameters->TakeTables(*right->fetchParameters);

    SQLQdbColumnIdTable::Level level(own.begin(), own.end());
    for (size_t i = 0; i < outputColumns.size(); ++i) {
        const ColumnDescriptor& left = outputColumns[i]->descriptor;
        const ColumnDescriptor& second = right->outputColumns[i]->descriptor;
        // The result type is the left one except for two widenings: integer with real gives real,
        // and string with multi-language string gives the latter. The length is the larger of the
        // two, so 10 and 30 give 30.
        int32_t type = left.type;
        if (type == QUARL_INTEGER && second.type == QUARL_REAL) type = QUARL_REAL;
        if (type == QUARL_STRING && second.type == QUARL_ML_STRING) type = QUARL_ML_STRING;
        const int32_t length = std::max(left.length, second.length);
        const bool multibyte = left.multibyte || second.multibyte;
        if (type != left.type || length != left.length || multibyte != left.multibyte) {
            outputColumns[i] = std::make_unique<SQLOutputCol>(type, length, left.depth, multibyte ? 1 : 0);
            // The list may hold the address of the value in the column that was just replaced.
            wholeNumbers.clear();
        }
        // The row must have room for the values of both SELECTs, so the column with the higher
        // type or the longer item describes it: an item of 10 bytes against one of 30 takes over
        // the second one's column.
        if (static_cast<int>(mine[i].type) < static_cast<int>(others[i].type) ||
            mine[i].itemLength < others[i].itemLength) {
            // Only describes the row's layout from now on: the select list of the first SELECT is kept.
            level[i].column = theirs[i].column;
            level[i].flags = theirs[i].flags;
            level[i].extra = theirs[i].extra;
        }
    }
    columnIds.Replace(std::move(level));
    if (query.hints) {
        query.hints->array_fetching.reset();
        query.hints->array_size.reset();
    }
    cursorClosed = true;
    merged.emplace_back(right);
    for (auto& inner : right->merged) merged.push_back(std::move(inner));
    right->merged.clear();
    return this;
}

// Moves the grouping and its set functions into the database. The new columns are gathered in
// local lists and put in place at the end, so each return before that leaves the fetch and both
// parameters unchanged with ok at 0. The result has one column for each specification, in their
// order.
SQLRowSource* SQLRSQDBFetch::PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) {
    ok = 0;
    // The database's outer join gives the missing row's columns as values that its aggregates count.
    if (groupSpec || sorted || outerJoined || !query.unions.empty() || query.distinct || query.having != nullptr)
        return this;
    const std::span<const SQLQdbColumnId> ids = columnIds.Current();
    // A plain column of one value, which the database groups and aggregates as the engine does.
    const auto plain = [&](int32_t position) -> const SQLQdbColumnId* {
        if (position < 0 || static_cast<size_t>(position) >= ids.size()) return nullptr;
        const SQLQdbColumnId& id = ids[static_cast<size_t>(position)];
        if (id.flags != kColumnIdColumn || id.table == nullptr || id.column == nullptr) return nullptr;
        const dbs_column& column = *id.column;
        if (!is_single_value(column) || column.has(kColMlf) || dbs_col_parts(column).size() != 1) return nullptr;
        const ValueType type = dbs_col_value_type(column);
        return type == ValueType::kBlob ? nullptr : &id;
    };
    // Where each grouped column, in its language or whole (-1), went.
    struct Moved {
        int32_t column, language, position;
    };
    std::vector<Moved> moved;
    SQLQdbColumnIdTable::Level level;
    pSQLOutputColList added;
    for (const SQLRSGroupSpec& spec : specifications) {
        const auto position = static_cast<int32_t>(level.size());
        switch (spec.kind) {
            case SQLRSGroupSpec::kCountStar:
                // COUNT(*) belongs to no column, so both pointers are null; BindColumn handles
                // this flag before it touches the column.
                level.push_back({nullptr, nullptr, kColumnIdCountStar, 0});
                added.push_back(std::make_unique<SQLOutputCol>(QUARL_INTEGER, 0, 1, 0));
                break;
            case SQLRSGroupSpec::kGroupColumn: {
                if (spec.language >= 0) {
                    // One language of a multi-language column: its text.
                    if (spec.columnId < 0 || static_cast<size_t>(spec.columnId) >= ids.size()) return this;
                    const SQLQdbColumnId& id = ids[static_cast<size_t>(spec.columnId)];
                    if (!reads_one_language(id, spec.language)) return this;
                    // Remembers where the column went, because the grouping columns below still
                    // carry the old numbers.
                    moved.push_back({spec.columnId, spec.language, position});
                    level.push_back({id.table, id.column, kColumnIdLanguage | kColumnIdColumn, spec.language});
                    const ColumnDescriptor& old = outputColumns[static_cast<size_t>(spec.columnId)]->descriptor;
                    added.push_back(std::make_unique<SQLOutputCol>(QUARL_STRING, old.length, 1, old.multibyte ? 1 : 0));
                    break;
                }
                const SQLQdbColumnId* id = plain(spec.columnId);
                if (id == nullptr) return this;
                moved.push_back({spec.columnId, -1, position});
                level.push_back(*id);
                added.push_back(std::make_unique<SQLOutputCol>(*outputColumns[static_cast<size_t>(spec.columnId)]));
                break;
            }
            case SQLRSGroupSpec::kSetFunction: {
                // A set function is taken over a bare column of this block only. A sum over a
                // computed expression, or over a column of an enclosing block, stays with the
                // engine.
                const auto* reference = spec.expression && spec.expression->IsColumnRef()
                                            ? static_cast<const SQLRSSCColumnRef*>(spec.expression.get())
                                            : nullptr;
                if (reference == nullptr || reference->GetNestingLevel() != 0) return this;
                const SQLQdbColumnId* id = plain(reference->GetColumnId());
                if (id == nullptr) return this;
                // Indexed by the set function of the specification, so the entries must keep the
                // order of those constants in SQLRSGroupSpec.
                static constexpr uint32_t kKinds[] = {kColumnIdMin, kColumnIdMax, kColumnIdSum, kColumnIdAvg,
                                                      kColumnIdCount};
                if (spec.setFunction < 0 || spec.setFunction > 4)
                    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", static_cast<int>(spec.setFunction));
                const ValueType type = dbs_col_value_type(*id->column);
                // Text and raw values are compared byte by byte by the engine, by the collation by the database.
                if ((spec.setFunction == SQLRSGroupSpec::kMin || spec.setFunction == SQLRSGroupSpec::kMax) &&
                    (is_text(type) || type == ValueType::kRaw))
                    return this;
                level.push_back({id->table, id->column, kKinds[spec.setFunction] | kColumnIdAggregate | kColumnIdColumn,
                                 id->extra});
                const SQLOutputCol& old = *outputColumns[static_cast<size_t>(reference->GetColumnId())];
                // Average and count have result types of their own, whatever they are taken over;
                // minimum, maximum and sum keep the descriptor of their column.
                if (spec.setFunction == SQLRSGroupSpec::kAvg) {
                    added.push_back(std::make_unique<SQLOutputCol>(QUARL_REAL, 0, 1, 0));
                } else if (spec.setFunction == SQLRSGroupSpec::kCount) {
                    added.push_back(std::make_unique<SQLOutputCol>(QUARL_INTEGER, 0, 1, 0));
                } else {
                    added.push_back(std::make_unique<SQLOutputCol>(old.descriptor.type, old.descriptor.length,
                                                                   old.descriptor.depth, old.descriptor.multibyte));
                }
                break;
            }
            default: return this;
        }
    }
    SQLRSGroupColList grouping;
    for (const SQLRSGroupCol& column : columns) {
        // Every grouping column must be a result column, whose item the GROUP BY names.
        const auto found = std::ranges::find_if(moved, [&](const Moved& entry) {
            // A whole column is recorded in `moved` as language -1, so any negative language is
            // folded onto that: -3 compares as -1, while 2 stays 2.
            return entry.column == column.columnId && entry.language == std::max(column.language, -1);
        });
        if (found == moved.end()) return this;
        // From here on the grouping names positions in the new row. The language is dropped
        // because the column id at that position already carries it.
        grouping.push_back({found->position, -1});
    }
    outputColumns = std::move(added);
    wholeNumbers.clear();
    columnIds.Replace(std::move(level));
    // A list without entries also counts as grouped: it stands for aggregates over all rows, which
    // TakesProjection tells apart from no grouping at all.
    groupSpec = std::move(grouping);
    columns.clear();
    specifications.clear();
    ok = 1;
    return this;
}

// Whether the select list can be exchanged without changing which rows come back. In a union the
// lists of the other SELECTs would have to change along with it, and under DISTINCT a dropped
// column would make different rows equal.
bool SQLRSQDBFetch::TakesProjection(const SQLRSSCValueExprRefPtrList& projection) const {
    if (!query.unions.empty() || query.distinct) return false;
    if (!groupSpec || !groupSpec->empty()) return true;
    // Aggregates alone give one row: a list that reads none of them would give a row for each row of the table.
    const std::span<const SQLQdbColumnId> ids = columnIds.Current();
    return std::ranges::any_of(projection, [&](const SQLRSSCValueExprRefPtr& expression) {
        pSQLRSSCColumnRefList read;
        expression->GetColumnRefs(0, 1, read);
        return std::ranges::any_of(read, [&](const SQLRSSCColumnRef* reference) {
            const int32_t column = reference->GetColumnId();
            return column >= 0 && static_cast<size_t>(column) < ids.size() &&
                   (ids[static_cast<size_t>(column)].flags & kColumnIdAggregate) != 0;
        });
    });
}

// Reduces the fetch to the columns that the projection needs. On return `projection` lists what
// the fetch now delivers, position by position; an expression that the engine computes is replaced
// there by the columns it reads. `distinct` falls to 0 as soon as the fetched rows can differ
// where the projected ones are equal.
SQLRowSource* SQLRSQDBFetch::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    if (!TakesProjection(projection)) return SQLRowSource::PushProject(projection, distinct);
    const std::span<const SQLQdbColumnId> ids = columnIds.Current();
    const auto count = static_cast<int32_t>(ids.size());
    // Marks the columns already in the list, so that those added for the engine, the grouping or
    // the order are not fetched a second time. A column that the projection itself names twice is
    // still listed twice.
    std::vector<bool> taken(ids.size(), false);
    SQLRSSCValueExprRefPtrList list, appended;
    const auto reference_to = [&](int32_t column) {
        taken[static_cast<size_t>(column)] = true;
        return std::make_shared<SQLRSSCColumnRef>(0, column, outputColumns[static_cast<size_t>(column)]->descriptor);
    };
    for (SQLRSSCValueExprRefPtr& expression : projection) {
        if (expression->IsColumnRef()) {
            const auto& reference = static_cast<const SQLRSSCColumnRef&>(*expression);
            // A column of an enclosing block is the projection's own.
            if (reference.GetNestingLevel() != 0) continue;
            const int32_t column = reference.GetColumnId();
            if (column < 0 || column >= count) sql_internal_error(__FILE__, __LINE__, "ColumnId %d not found", column);
            taken[static_cast<size_t>(column)] = true;
            list.push_back(std::move(expression));
            continue;
        }
        // Integer constants and parts of columns can be selected by the database as they are, so
        // they keep their place and do not affect `distinct`.
        if (dynamic_cast<const SQLRSSCIntegerConst*>(expression.get()) != nullptr || PartOf(*expression)) {
            list.push_back(std::move(expression));
            continue;
        }
        // What the engine computes reads its columns from the fetch: the first in its place, the others at the end.
        distinct = 0;
        pSQLRSSCColumnRefList read;
        expression->GetColumnRefs(0, 1, read);
        // For the projection "a + b, c" the list becomes a, c, b: the first column read takes the
        // place of the expression, and b waits in `appended` until the projection has been gone
        // through.
        bool placed = false;
        for (const SQLRSSCColumnRef* reference : read) {
            const int32_t column = reference->GetColumnId();
            if (column < 0 || column >= count || taken[static_cast<size_t>(column)]) continue;
            (placed ? appended : list).push_back(reference_to(column));
            placed = true;
        }
    }
    list.insert(list.end(), appended.begin(), appended.end());
    // Grouping and sort name columns of this fetch by position, so these have to stay even if the
    // projection does not read them. One that is added here can split rows that the projection
    // sees as equal, so DISTINCT goes back to the engine.
    const auto keep = [&](int32_t column) {
        if (column < 0 || column >= count || taken[static_cast<size_t>(column)]) return;
        distinct = 0;
        list.push_back(reference_to(column));
    };
    if (groupSpec)
        for (const SQLRSGroupCol& column : *groupSpec) keep(column.columnId);
    if (sorted)
        for (const SQLSortSpec& key : sortSpec) keep(key.column);
    // A projection that reads nothing of this fetch still needs its rows, and a select list cannot
    // be empty, so each row delivers the constant 1.
    if (list.empty()) list.push_back(std::make_shared<SQLRSSCIntegerConst>(1));
    // Where each old column went: the first reference to it.
    std::vector<int32_t> moved(ids.size(), -1);
    for (size_t j = 0; j < list.size(); ++j) {
        if (!list[j]->IsColumnRef()) continue;
        const auto column = static_cast<size_t>(static_cast<const SQLRSSCColumnRef&>(*list[j]).GetColumnId());
        if (moved[column] < 0) moved[column] = static_cast<int32_t>(j);
    }

    SQLQdbColumnIdTable::Level level;
    pSQLOutputColList columns;
    for (const SQLRSSCValueExprRefPtr& expression : list) {
        if (expression->IsColumnRef()) {
            const auto column = static_cast<size_t>(static_cast<const SQLRSSCColumnRef&>(*expression).GetColumnId());
            level.push_back(ids[column]);
            columns.push_back(std::make_unique<SQLOutputCol>(*outputColumns[column]));
            continue;
        }
        if (const std::optional<SQLQdbColumnId> part = PartOf(*expression)) {
            // The upper bits of `extra` are the old position of the whole column, the low byte is
            // the element or language. The new id takes its table, column and flags from the old
            // one and keeps just the low byte.
            const ColumnDescriptor& old = outputColumns[static_cast<size_t>(part->extra >> 8)]->descriptor;
            const SQLQdbColumnId& whole = ids[static_cast<size_t>(part->extra >> 8)];
            if ((part->flags & kColumnIdPartKinds) == kColumnIdElement) {
                level.push_back({whole.table, whole.column, whole.flags | kColumnIdElement, part->extra & 0xFF});
                columns.push_back(std::make_unique<SQLOutputCol>(old.type, old.length, 1, old.multibyte ? 1 : 0));
            } else {
                const int32_t language = part->extra & 0xFF;
                // A language outside the table's mask is not read by the query; the base language
                // takes its place, as BindLanguages does for a whole column.
                const bool read = ((whole.table->languages >> language) & 1) != 0;
                level.push_back({whole.table, whole.column, whole.flags | kColumnIdLanguage, read ? language : 0});
                columns.push_back(std::make_unique<SQLOutputCol>(QUARL_STRING, old.length, 1, old.multibyte ? 1 : 0));
            }
            continue;
        }
        // The loops above put column references, parts and integer constants into the list, so
        // what is left here is a constant.
        const int32_t value = static_cast<const SQLRSSCConstant&>(*expression).GetValue().GetInteger();
        level.push_back({nullptr, nullptr, kColumnIdConstant, value});
        columns.push_back(std::make_unique<SQLOutputCol>(QUARL_INTEGER, 0, 1, 0));
    }
    // `keep` has put these columns into the list, so each has a new position. Without this step
    // GROUP BY and ORDER BY would name whatever now stands at the old numbers.
    if (groupSpec)
        for (SQLRSGroupCol& column : *groupSpec) column.columnId = moved[static_cast<size_t>(column.columnId)];
    if (sorted)
        for (SQLSortSpec& key : sortSpec) key.column = moved[static_cast<size_t>(key.column)];
    // Still 1 only if no column was added for the engine, the grouping or the order; in that case
    // the database removes the duplicates itself.
    query.distinct = distinct == 1;
    outputColumns = std::move(columns);
    wholeNumbers.clear();
    columnIds.Replace(std::move(level));
    projection = std::move(list);
    return this;
}

// Recognises an array element with a constant index, or one language of a column, that the
// database can select by itself; without a value the engine computes the expression from the whole
// column. Position and part are packed into `extra`: column 3 and element 2 give (3 << 8) | 2 =
// 770, from which PushProject gets back 770 >> 8 = 3 and 770 & 0xFF = 2.
std::optional<SQLQdbColumnId> SQLRSQDBFetch::PartOf(const SQLRSSCValueExpr& expression) const {
    const std::span<const SQLQdbColumnId> ids = columnIds.Current();
    const auto column_of = [&](const SQLRSSCValueExpr& operand) -> int32_t {
        if (!operand.IsColumnRef()) return -1;
        const auto& reference = static_cast<const SQLRSSCColumnRef&>(operand);
        const int32_t column = reference.GetColumnId();
        if (reference.GetNestingLevel() != 0 || column < 0 || static_cast<size_t>(column) >= ids.size()) return -1;
        return column;
    };
    // The column's position and the element or language, in `extra`.
    if (const auto* indexing = dynamic_cast<const SQLRSSCIndexing*>(&expression)) {
        const int32_t column = column_of(indexing->GetLeft());
        const auto* index = dynamic_cast<const SQLRSSCIntegerConst*>(&indexing->GetRight());
        if (column < 0 || index == nullptr || index->GetValue().IsNullValue()) return std::nullopt;
        const SQLQdbColumnId& id = ids[static_cast<size_t>(column)];
        if (id.flags != kColumnIdColumn || id.table == nullptr || id.column == nullptr) return std::nullopt;
        const dbs_column& array = *id.column;
        // Elements count from 1 up to the depth. The bound of 0xFF below keeps the number within
        // the low byte of `extra`; 256 would change the column number packed above it.
        const int32_t element = index->GetValue().GetInteger();
        const int32_t depth = dbs_col_depth(array);
        // Each element its own database column, of one part.
        if (depth <= 1 || element < 1 || element > depth || element > 0xFF || array.has(kColCompressed) ||
            array.has(kColMlf) || dbs_col_parts(array).size() != static_cast<size_t>(depth))
            return std::nullopt;
        return SQLQdbColumnId{id.table, id.column, kColumnIdElement, (column << 8) | element};
    }
    if (const auto* one = dynamic_cast<const SQLRSSCMLOneLang*>(&expression)) {
        if (one->NumArguments() != 1) return std::nullopt;
        const int32_t column = column_of(*one->GetArgument(0));
        if (column < 0 || !reads_one_language(ids[static_cast<size_t>(column)], one->GetLanguage()))
            return std::nullopt;
        // Where languages' rows are joined outer, a missing one and the missing row of an outer join both read as
        // NULL: the engine takes the language from the whole column, whose base language tells them apart.
        if (outerJoined && dbs_settings().mle_join_type != kMleInnerJoin) return std::nullopt;
        const SQLQdbColumnId& id = ids[static_cast<size_t>(column)];
        // reads_one_language has kept the language below 64, so it fits into the low byte.
        return SQLQdbColumnId{id.table, id.column, kColumnIdLanguage, (column << 8) | one->GetLanguage()};
    }
    return std::nullopt;
}

// Needs query.items and firstEntries from LayOutRow, so it has to run after it. PushGroup lets
// only columns of one part through as grouping columns, so the first select item is the whole
// column.
void SQLRSQDBFetch::BuildGrouping() {
    query.group_by.clear();
    if (!groupSpec) return;
    for (const SQLRSGroupCol& column : *groupSpec) {
        query.group_by.push_back(query.items.at(firstEntries.at(static_cast<size_t>(column.columnId))));
    }
}

// Takes all keys or none, as rows sorted by some of the keys would have to be sorted again. A
// result of 1 means that the keys were moved into the fetch; 0 leaves everything as it was.
int32_t SQLRSQDBFetch::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    const int32_t own = dbInstance->GetAttribute4();
    // The caller's order of NULLs must be the database's own, or 4, which is accepted whatever the
    // own one is. On success `nullOrder` returns the order that the rows will have.
    if (sorted || (nullOrder != 4 && nullOrder != own)) return 0;
    // The database orders whole values: a key of an array, of one language, or of a value of several items stays
    // with the engine.
    for (const SQLSortSpec& key : specifications) {
        if (key.language >= 0 || key.column < 0 || static_cast<size_t>(key.column) >= columnIds.Current().size())
            return 0;
        const SQLQdbColumnShape shape = sql_qdb_describe(columnIds.Current()[static_cast<size_t>(key.column)]);
        if (shape.elements != 1 || shape.items != 1 || shape.type == ValueType::kBlob) return 0;
    }
    sortSpec = std::move(specifications);
    specifications.clear();
    sorted = true;
    nullOrder = own;
    return 1;
}

// A key names a select item, not a column, and a column can have several items. If three columns
// have 1, 3 and 1 items, their first entries are 0, 1 and 4, so sorting on column 2 orders by item
// 4.
void SQLRSQDBFetch::BuildOrder() {
    query.order_by.clear();
    if (!sorted) return;
    for (const SQLSortSpec& key : sortSpec) {
        query.order_by.push_back({firstEntries.at(static_cast<size_t>(key.column)), key.order == 1});
    }
}

int32_t SQLRSQDBFetch::GetRSType() {
    return kRSQDBFetch;
}

// The copy is built anew from the table name, the company and the index hint of the first table.
// Filters, joins, grouping and order that were pushed into this query are not carried over.
std::unique_ptr<SQLRowSource> SQLRSQDBFetch::DoClone(SQLCloneContext) {
    SQLIndexHint hint;
    const qps_table* first = query.tables.front();
    // Searched from the back, so among several hints for the table the one added last is used.
    const auto& index_hints = query.hints->index_hints;
    const auto found =
        std::ranges::find(index_hints.rbegin(), index_hints.rend(), first, &qp_index_hint<qps_table*>::table);
    if (found == index_hints.rend()) return std::make_unique<SQLRSQDBFetch>(tableName, companyNumber, nullptr);
    hint.count = static_cast<int32_t>(std::min<size_t>(found->indexes.size(), SQLIndexHint::kMaxIndexes));
    std::copy_n(found->indexes.begin(), hint.count, hint.indexes.begin());
    hint.order = static_cast<SQLIndexHint::Order>(found->direction);
    return std::make_unique<SQLRSQDBFetch>(tableName, companyNumber, &hint);
}

void SQLRSQDBFetch::SetTimeOutLeaf(int64_t deadline) {
    // Kept here until DoExec passes it to the cursor, so a new deadline applies from the next
    // execution on.
    timeOut = deadline;
}

int32_t SQLRSQDBFetch::OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) {
    return dbInstance->IsSame(instance) ? 1 : 0;
}

const SQLDatabaseInstance* SQLRSQDBFetch::GetDBInstance() {
    return dbInstance.get();
}

// Gives the request the session that OpenCursor insists on. A mapped id of 0 or less is not looked
// up and ends in the same exception as an unknown one.
void SQLRSQDBFetch::AttachLeaf(int32_t session) {
    const int32_t id = MapSession(session);
    dbs_session* found = id > 0 ? dbs_find_session(id) : nullptr;
    if (found == nullptr) {
        if (tracing_calls()) logger() << "RSFetch::Attach() failed (SessionId=" << id << ")" << sql_endl;
        throw SQLException("QP999", E_QDM_BAD_SESSION, "Invalid session id " + std::to_string(id));
    }
    request.session = found;
    fetchParameters->AttachSubstrOperands(session);
}

// Ends the use of the session. A cursor that fails to close is logged and not thrown, so that the
// session is given up in any case; the next DoExec opens a new cursor, for which a session has to
// be attached again.
void SQLRSQDBFetch::DetachLeaf() {
    if (cursor && dbs_sql_close_cursor(cursor) < 0) {
        if (tracing_calls()) {
            logger() << "RSFetch::dbs_sql_close_cursor() failed (dbs_errno=" << dbs_errno << ")" << sql_endl;
        }
        LogCursorFailure("dbs_sql_close_cursor");
    }
    if (pool) pool->reset();
    fetchParameters->DetachSubstrOperands();
    request.session = nullptr;
    cursorClosed = true;
}

int32_t SQLRSQDBFetch::IsVariable(int32_t level) {
    return fetchParameters->HasOuterReferences(level) ? 1 : 0;
}

int32_t SQLRSQDBFetch::IsConstant(int32_t level) {
    return fetchParameters->IsIndependent(level) ? 1 : 0;
}

void SQLRSQDBFetch::GetParameters(pSQLParameterList&) {}

bool SQLRSQDBFetch::GetOuterInputs(std::vector<const SQLValueStore*>& stores) {
    return fetchParameters->GetBoundStores(stores);
}

std::string_view SQLRSQDBFetch::GetSQLText() const {
    // The view points into the cursor's own text, so it must not be used after the cursor is
    // closed; without a cursor it is empty.
    return cursor ? std::string_view(cursor->sql) : std::string_view();
}

// Logs the current dbs_errno, so it has to be called before another database call can change that.
void SQLRSQDBFetch::LogCursorFailure(const char* operation) const {
    log_mesg(LogArea(operation, "\\db\\lib\\sql\\rowsource\\rsqdbfetch\\sqlrsqdbfetch", __LINE__), 0,
             "%s() failed (dbs_errno=%d)", operation, static_cast<int>(dbs_errno));
}

// Fixes the layout of the finished query. The order counts: LayOutRow makes the select list, the
// entries and the buffer, BuildGrouping and BuildOrder look their columns up in these, and
// BindOutputColumns points the output columns at them.
void SQLRSQDBFetch::DoPrepare(SQLRSPrepareInfo& info) {
    // The output entries and the row buffer are rebuilt below, so a cursor that was opened on the
    // old ones has to go first.
    if (cursor) CloseCursor(nullptr);
    cursorClosed = true;
    keptStatement.forget();
    const char* name = info.GetMark() != 0 ? "qdb:network qid %7d" : "qdb:qid %7d";
    pool = std::make_unique<qp_arena>(formatted(name, static_cast<int>(info.GetValue())));

    SQLPrepareContext::Stack& stack = info.GetStack();
    stack.PushBuffer({});
    stack.PushRowSource(this);
    // Takes both entries off the stack in its destructor, so the stack is also restored when one
    // of the steps below throws.
    struct Scope {
        SQLPrepareContext::Stack& stack;
        ~Scope() {
            stack.Pop();
            stack.PopRowSource();
        }
    } scope{stack};
    fetchParameters->ResolveValueStores(info);
    query.touched = fetchParameters->GetTables();
    LayOutRow();
    // The first SELECT of a union keeps the list that it was combined with; its columns now describe the row.
    if (!query.unions.empty()) query.items = unionItems;
    // Runs after the union's list is back, so that GROUP BY repeats the items of the first SELECT
    // itself and not those of the widened row.
    BuildGrouping();
    BuildOrder();
    BindOutputColumns();
}

// Works in two passes, because the output entries keep raw pointers into the buffer and it must
// not grow once they are set. The first pass adds up the sizes, the second binds the columns one
// behind the other: a column of 4 bytes and an array of 3 elements of 10 bytes take 34 bytes, and
// the array starts at byte 4.
void SQLRSQDBFetch::LayOutRow() {
    const std::span<const SQLQdbColumnId> ids = columnIds.Current();
    shapes.clear();
    size_t bytes = 0, items = 0;
    for (const SQLQdbColumnId& id : ids) {
        shapes.push_back(sql_qdb_describe(id));
        bytes += static_cast<size_t>(shapes.back().elements) * static_cast<size_t>(shapes.back().itemLength);
        items += static_cast<size_t>(shapes.back().items);
    }
    rowBuffer.assign(bytes, '\0');
    query.items.clear();
    query.items.reserve(items);
    output.entries.clear();
    output.entries.reserve(items);
    firstEntries.clear();
    languageSlots.clear();
    char* position = rowBuffer.data();
    for (size_t i = 0; i < ids.size(); ++i) {
        // Noted before the column adds its entries; a column can add several, so its number and
        // that of its first entry drift apart.
        firstEntries.push_back(output.entries.size());
        BindColumn(ids[i], shapes[i], position);
        position += static_cast<size_t>(shapes[i].elements) * static_cast<size_t>(shapes[i].itemLength);
    }
    FindWitnesses();
}

// Runs once all columns are bound, since the item that proves a table's row may belong to a later
// column than the language. Constants, timestamps and aggregates do not qualify, as their values
// do not show whether the row was found.
void SQLRSQDBFetch::FindWitnesses() {
    for (LanguageSlot& slot : languageSlots) {
        if (slot.witness != kNoHeader) continue;
        const auto own_row = std::ranges::find_if(query.items, [&](const qps_select_item& item) {
            return item.table == slot.table && item.column != nullptr && item.language == 0 &&
                   item.function == QpFunction::kNone;
        });
        if (own_row != query.items.end()) {
            // A position in query.items is also one in output.entries, because AddItem extends
            // both together.
            slot.witness = static_cast<size_t>(own_row - query.items.begin());
        } else if (dbs_settings().mle_join_type == kMleInnerJoin) {
            // A row without its language's row is not read at all: a NULL text means that the row is missing.
            slot.witness = slot.firstPart;
        }
    }
}

// Extends both lists at once, so that select item i is read into output entry i; the grouping, the
// order and the language slots rely on this pairing. An entry starts out as NULL.
void SQLRSQDBFetch::AddItem(const qps_select_item& item, const ValueDescription& description, char* data) {
    query.items.push_back(item);
    output.entries.push_back({description, data, ValueState::kNull, item.language});
}

// Adds the select items of one column and says where in the buffer they go. Constants and COUNT(*)
// have no database column, so they are dealt with before the column is dereferenced.
void SQLRSQDBFetch::BindColumn(const SQLQdbColumnId& id, const SQLQdbColumnShape& shape, char* data) {
    if (id.flags & kColumnIdTimeStamp) {
        // The schema added it: the table has none, and reads as the first moment of 1970.
        AddItem({id.table, nullptr}, {nullptr, ValueType::kTime, 4}, data);
        return;
    }
    if (id.flags & kColumnIdConstant) {
        AddItem({nullptr, nullptr, QpFunction::kNone, 0, id.extra}, {nullptr, ValueType::kLong, 4}, data);
        return;
    }
    if (id.flags == kColumnIdCountStar) {
        AddItem({id.table, nullptr, QpFunction::kCount}, {nullptr, ValueType::kLong, 4}, data);
        return;
    }
    const dbs_column& column = *id.column;
    if (id.flags & kColumnIdAggregate) {
        // Type and length come from the shape instead of the column, since an aggregate can have a
        // type other than that of the values it is taken over.
        AddItem({id.table, &column, function_of(id.flags, dbs_col_value_type(column))},
                {nullptr, shape.type, shape.itemLength}, data);
        return;
    }
    const std::span<const dbs_column> parts = dbs_col_parts(column);
    switch (id.flags & kColumnIdPartKinds) {
        case kColumnIdLanguage: {
            const size_t first = output.entries.size();
            BindParts(id, parts, id.extra, data);
            // A row without a text in the language reads as blanks, as the whole column's language does.
            if (id.extra > 0) languageSlots.push_back({kNoHeader, first, parts.size(), id.extra, id.table});
            return;
        }
        case kColumnIdElement: {
            // Elements count from 1 and parts from 0, so element 1 is parts[0].
            const dbs_column& element = parts[static_cast<size_t>(id.extra - 1)];
            AddItem({id.table, &element}, {&element}, data);
            return;
        }
        default: break;
    }
    if (column.has(kColMlf)) {
        BindLanguages(id, shape, parts, data);
        return;
    }
    // An uncompressed array has a database column for each element, placed one item length apart.
    // A compressed one goes on to BindParts, which places its parts one behind the other.
    if (shape.elements > 1 && !column.has(kColCompressed)) {
        for (const dbs_column& element : parts) {
            AddItem({id.table, &element}, {&element}, data);
            data += shape.itemLength;
        }
        return;
    }
    BindParts(id, parts, 0, data);
}

// Binds the parts of one value behind each other, each read from the column that holds it in the
// given language.
void SQLRSQDBFetch::BindParts(const SQLQdbColumnId& id, std::span<const dbs_column> parts, int language, char* data) {
    // Adds the language to those that the query reads for the table: language 3 sets the bit 8.
    // The one being shifted is 64 bits wide, as languages can go up to 63.
    if (language > 0) id.table->languages |= uint64_t{1} << language;
    for (const dbs_column& part : parts) {
        const dbs_column& read = sql_qdb_in_language(part, language);
        AddItem({id.table, &read, QpFunction::kNone, language}, {&read}, data);
        // Steps by the size of the base part even if another language's column was read, so that
        // the text has the same layout in all languages.
        data += part.size;
    }
}

// Lays out the languages as array elements, each a language code followed by the text. With an
// item length of 34, the element of slot 2 starts at byte 68.
void SQLRSQDBFetch::BindLanguages(const SQLQdbColumnId& id, const SQLQdbColumnShape& shape,
                                  std::span<const dbs_column> parts, char* data) {
    const dbs_column& indicator = *id.column->mlf_trin;
    const size_t base_header = output.entries.size();
    for (int slot = 0; slot < shape.elements; ++slot) {
        // A language that the query does not read takes the base language's value.
        const bool read = slot == 0 || ((id.table->languages >> slot) & 1) != 0;
        const int language = read ? slot : 0;
        char* element = data + static_cast<ptrdiff_t>(slot) * shape.itemLength;
        const dbs_column& code = sql_qdb_in_language(indicator, language);
        const size_t header = output.entries.size();
        AddItem({id.table, &code, QpFunction::kNone, language}, {nullptr, ValueType::kString, kLanguageHeaderLength},
                element);
        BindParts(id, parts, language, element + kLanguageHeaderLength);
        // The slot keeps its own number even where the base language was read for it. All slots
        // share the code entry of slot 0 as witness, since the base language lies in the table's
        // own row.
        languageSlots.push_back({header, header + 1, parts.size(), slot, id.table, base_header});
    }
}

// Gives the output columns pointers into the entries and the row buffer. LayOutRow replaces both,
// so this has to follow it before a row is converted.
void SQLRSQDBFetch::BindOutputColumns() {
    for (size_t i = 0; i < outputColumns.size(); ++i) {
        SQLOutputCol& column = *outputColumns[i];
        const SQLQdbColumnShape& shape = shapes[i];
        const qdb_output& first = output.entries[firstEntries[i]];
        column.elementCount = shape.elements;
        column.itemLength = shape.itemLength;
        column.frameworkType = shape.type;
        column.data = first.data;
        column.nullIndicator = &first.state;
        // The array is made only if the value is not yet one of the right size, so preparing again
        // keeps the element stores.
        if (shape.elements > 1 &&
            (column.value.GetType() != QUARL_ARRAY || column.value.GetCount() != shape.elements)) {
            column.value.ChangeType(QUARL_ARRAY);
            column.value.SetArray(shape.elements);
        }
    }
    // Copies the pointers set in the loop above, so it comes last.
    wholeNumbers = sql_whole_number_row(outputColumns);
}

// If the database takes a limit clause, changing one nonzero limit to another, say 10 to 20, asks
// DoExec for a new cursor. A negative count is taken as 0.
void SQLRSQDBFetch::DoSetMaxRows(int32_t rows) {
    const int32_t limit = std::max(rows, 0);
    if (dbs_properties().limit_clause && output.row_limit != 0 && output.row_limit != limit) rebindNeeded = true;
    output.row_limit = limit;
}

// A failed binding is no error at this point: a string, for instance, may no longer fit the length
// that was prepared for it. The reason is traced and rebindNeeded makes DoExec prepare the
// bindings again; a second failure there does reach the caller.
void SQLRSQDBFetch::BindParameters() {
    try {
        fetchParameters->Bind();
        return;
    } catch (const SQLExDEStringDataRightTruncation&) {
        Trace("Binding results in \"string data right truncation\"");
    } catch (const SQLExDEStringDataLengthMismatch&) {
        Trace("Binding results in \"string data length mismatch\"");
    } catch (const SQLException& exception) {
        Trace(std::string("Binding results in SQLState ") + exception.GetSQLState());
    }
    rebindNeeded = true;
}

// The callers check that there is a cursor. A null `trace` closes it without a trace line, as
// DoPrepare does.
void SQLRSQDBFetch::CloseCursor(const char* trace) {
    if (trace != nullptr) Trace(trace);
    if (dbs_sql_close_cursor(cursor) < 0) LogCursorFailure("dbs_sql_close_cursor");
    if (pool) pool->reset();
}

void SQLRSQDBFetch::OpenCursor() {
    if (request.session == nullptr) sql_internal_error(__FILE__, __LINE__, "SQLRSQDBFetch executed before Attach");
    {
        // The statement of a client in the driver's own process has no packet to name it: its mapper does, for the
        // statistics of the cursor.
        std::optional<MonitoredQuery> named;
        if (const SQLSessionIdMapper* const mapper = SessionIdMapper()) named.emplace(mapper->GetId());
        // The kept statement outlives the cursor and is lent to the request for this one call;
        // DoPrepare makes it forget its content when the query is laid out anew.
        request.kept = &keptStatement;
        cursor = dbs_sql_open_cursor(request);
        request.kept = nullptr;
    }
    if (!cursor) {
        if (tracing_calls()) logger() << "RSFetch::Attach() failed (dbs_errno=" << dbs_errno << ")" << sql_endl;
        throw SQLExQDMError(dbs_errno);
    }
    if (logger().Traces(kSQLTraceText)) {
        WriteTag();
        logger() << "SQL text: '" << cursor->sql << "'" << sql_endl;
    }
    // Not reached if the opening failed, so the flag then stays set and the next DoExec tries
    // again.
    cursorClosed = false;
}

// Binds the current parameter values and runs the cursor. A cursor that is still open is executed
// again as it is; it is replaced only if a binding no longer fits, the row limit has changed or
// the query was altered.
void SQLRSQDBFetch::DoExec() {
    if (tracing_calls()) fetchParameters->Print();
    fetchParameters->ResetSubstrOperands();
    BindParameters();
    // Set by BindParameters just above, or earlier by DoSetMaxRows. The old cursor is closed
    // before the bindings that it was opened with are prepared again.
    if (rebindNeeded) {
        rebindNeeded = false;
        if (cursor) CloseCursor("Close DBS-SQL cursor");
        cursorClosed = true;
        Trace("Re-bind parameters");
        fetchParameters->PrepareParamBinds();
        fetchParameters->Bind();
    }
    if (cursorClosed) OpenCursor();
    // Set at each execution, since the cursor may be a new one and the deadline may have moved.
    cursor->deadline = timeOut;
    if (dbs_sql_exec_cursor(*cursor) < 0) {
        Trace("RSFetch::Exec() failed");
        throw SQLExQDMError(dbs_errno);
    }
    cursorClosed = false;
}

// Completes the fetched row in the buffer itself, so it has to run before the values are
// converted.
void SQLRSQDBFetch::FillMissingLanguages() {
    for (const LanguageSlot& slot : languageSlots) {
        // The row that an outer join did not find stays NULL in every language.
        if (slot.witness != kNoHeader && output.entries[slot.witness].state != ValueState::kLoaded) continue;
        qdb_output* header = slot.header != kNoHeader ? &output.entries[slot.header] : nullptr;
        const std::string_view code = header ? std::string_view(header->data, kLanguageHeaderLength) : "";
        // A code of nothing but blanks counts as missing too, just like one that was not loaded.
        if (header && (header->state != ValueState::kLoaded || code.find_first_not_of(' ') == std::string_view::npos)) {
            const std::string_view own = al_lang_code(slot.language);
            // Blanks first, then the code over them: a code shorter than the field stays padded,
            // and a longer one is cut off at the field's length.
            std::memset(header->data, ' ', kLanguageHeaderLength);
            std::memcpy(header->data, own.data(), std::min<size_t>(own.size(), kLanguageHeaderLength));
        }
        for (size_t i = slot.firstPart; i < slot.firstPart + slot.parts; ++i) {
            qdb_output& part = output.entries[i];
            if (part.state != ValueState::kLoaded) {
                std::memset(part.data, ' ', static_cast<size_t>(part.size()));
                // For a language read alone, the first part is also the entry that the output
                // column asks for NULL. Marked as loaded, the column reads as blanks instead of
                // NULL.
                part.state = ValueState::kLoaded;
            }
        }
    }
}

int32_t SQLRSQDBFetch::DoFetch() {
    Trace("RSFetch::Fetch()");
    if (dbs_sql_fetch_cursor(*cursor) >= 0) {
        // Comes before the conversion, which reads the bytes and states that are filled in here.
        if (!languageSlots.empty()) FillMissingLanguages();
        // The list is empty if at least one column is not a single whole number; the columns are
        // then converted one at a time by their own types.
        if (wholeNumbers.empty()) {
            sql_convert_row(outputColumns);
        } else {
            sql_convert_whole_numbers(wholeNumbers);
        }
        return 1;
    }
    // The end of the rows arrives as an error code. It is cleared so that later code does not take
    // it for a failure.
    if (dbs_errno == E_QDM_END_OF_FILE) {
        dbs_errno = 0;
        Trace("RSFetch::Fetch() end of set");
        return 0;
    }
    Trace("RSFetch::Fetch() failed");
    throw SQLExQDMError(dbs_errno);
}

int32_t SQLRSQDBFetch::DoSkipRows(int32_t rows) {
    Trace("RSFetch::SkipRows(" + std::to_string(rows) + ")");
    // Fewer rows than asked for with an error of 0 is a normal answer here, so an old error code
    // must not be left standing. Asked for 10 rows with 4 left, the cursor ends in
    // E_QDM_END_OF_FILE and the result is 4.
    dbs_errno = 0;
    const int32_t skipped = dbs_sql_skip_rows(*cursor, rows);
    if (skipped >= rows || dbs_errno == 0) return skipped;
    if (dbs_errno == E_QDM_END_OF_FILE) {
        dbs_errno = 0;
        Trace("RSFetch::SkipRows() end of set");
        return skipped;
    }
    Trace("RSFetch::SkipRows() failed");
    throw SQLExQDMError(dbs_errno);
}

// Does nothing without a cursor. A failed break is logged and not thrown, so the caller does not
// learn of it.
void SQLRSQDBFetch::DoBreak() {
    if (!cursor || dbs_sql_break_cursor(*cursor) >= 0) return;
    if (tracing_calls()) {
        logger() << "RSFetch::dbs_sql_break_cursor() failed (dbs_errno=" << dbs_errno << ")" << sql_endl;
    }
    LogCursorFailure("dbs_sql_break_cursor");
}

int32_t SQLRSQDBFetch::DoNumResultCols() {
    return static_cast<int32_t>(outputColumns.size());
}

ColumnDescriptor* SQLRSQDBFetch::DoGetColumnDescriptor(int32_t column) {
    if (column < 0 || static_cast<size_t>(column) >= outputColumns.size()) {
        sql_internal_error(__FILE__, __LINE__, "ColumnId %d not found", column);
    }
    // Points into the output column itself, so it must be fetched again after a step that replaces
    // the columns, such as PushProject or PushGroup.
    return &outputColumns[static_cast<size_t>(column)]->descriptor;
}

SQLValueStore* SQLRSQDBFetch::DoGetValueStoreAddr(int32_t column) {
    if (column < 0 || static_cast<size_t>(column) >= outputColumns.size()) {
        sql_internal_error(__FILE__, __LINE__, "ColumnId %d not found", column);
    }
    // Each fetch converts into the same value store, so the address can be kept from row to row;
    // it ends when the output column is replaced.
    return &outputColumns[static_cast<size_t>(column)]->value;
}

void SQLRSQDBFetch::Print() {
    SQLLogger& log = logger();
    if (log.GetFlags() == 0) return;
    // Indents and unindents have to balance, three of each in this method, or all later lines of
    // the log would be shifted.
    log << "SQLRSQDBFetch(" << sql_endl << sql_indent << "Output columns:" << sql_endl << sql_indent;
    for (size_t i = 0; i < outputColumns.size(); ++i) {
        log << static_cast<uint32_t>(i) << ": ";
        outputColumns[i]->Print();
        log << sql_endl;
    }
    log << sql_unindent << "Parameters: " << sql_indent << sql_endl;
    fetchParameters->Print();
    log << sql_unindent << sql_unindent << ")" << sql_endl;
}

void SQLRSQDBFetch::AcceptChildren(SQLVisitor& visitor) {
    SQLRSFetch::AcceptChildren(visitor);
}

}  // namespace tarv::driver
