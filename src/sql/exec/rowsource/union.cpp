/*
 * Runs UNION and UNION ALL over two inputs and answers the planner's offers to push work into them
 * or combine them. In planning, inputs are swapped in place, a pushed sort turns the operator into
 * a merge, and simplification gives both inputs one column numbering. Preparing unites the column
 * descriptors and collects the inputs' value store addresses, and executing resets the two input
 * states that drive fetching. A fetched row is converted into the operator's own stores and,
 * without ALL, looked up in an index of delivered rows. Preparing must come before executing, and
 * executing before fetching.
 */
#include "sql/exec/rowsource/union.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/row_order.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/wire/value_store_buffer.h"

namespace tarv {

namespace {

// Language given to plain text that goes into a multi-language column, since plain text carries
// none of its own.
constexpr char kUndeterminedLanguage[] = "und  ";

/// The null-order codes that PushSort exchanges.
enum NullOrder : int32_t { kNullsBeforeData = 1, kNullsAfterData = 2, kNoNullOrder = 4 };

// Being [[noreturn]], it lets a method that must answer a row source consist of this call alone.
[[noreturn]] void unexpected(const char* operation) {
    sql_unexpected_message("SQLRSUnion", operation);
}

// The weaker guarantee wins: not nullable with maybe nullable gives maybe nullable, and one
// nullable side makes the column nullable. Only two not nullable inputs give a not nullable
// column.
int8_t united_nullable(int8_t left, int8_t right) {
    if (left == kColumnNullable || right == kColumnNullable) return kColumnNullable;
    if (left == kColumnMaybeNullable || right == kColumnMaybeNullable) return kColumnMaybeNullable;
    return kColumnNotNullable;
}

ColumnDescriptor united_descriptor(const ColumnDescriptor& l, const ColumnDescriptor& r) {
    ColumnDescriptor united;
    united.type = sql_union_type(l.type, r.type).value_or(l.type);  // the plan has refused every other pair
    // Other types leave the multibyte flag and the length kind as a new descriptor has them.
    if (united.type == QUARL_STRING) {
        united.multibyte = l.multibyte || r.multibyte;
        united.length_kind = std::max(l.length_kind, r.length_kind);
    }
    united.nullable = united_nullable(l.nullable, r.nullable);
    // A length of -1 on either side wins, and pad_text then adds nothing. Otherwise the longer
    // side counts, so that values of both inputs fit: 10 and 20 give 20.
    united.length =
        l.length == -1 || r.length == -1
            ? -1
            : static_cast<int32_t>(std::max(static_cast<uint32_t>(l.length), static_cast<uint32_t>(r.length)));
    // Depths may differ where multi-language text meets single plain text; the greater one gives
    // CopyRow a target element for each element of either side.
    united.depth = std::max(l.depth, r.depth);
    return united;
}

/// Pads text to the column's length: by characters in CLB mode, else by bytes.
void pad_text(SQLValueStore& target, int32_t length) {
    if (length == -1) return;
    if (sql_clb_setting() != 0) {
        target.PadToWidth(length);
    } else if (target.GetLength() < length) {
        // Text is only ever lengthened here: 2 bytes in a column of length 5 get 3 spaces, while 7
        // bytes stay as they are.
        target.PadWithSpaces(length - target.GetLength());
    }
}

// NULL is settled first, so it is never padded or filled. After that the column's type, not the
// source's, picks the setter: an INTEGER value in a REAL column goes through GetNumber and
// SetReal.
void copy_converted(SQLValueStore& target, const SQLValueStore& source, const ColumnDescriptor& column) {
    if (source.IsNullValue()) {
        target.SetNull();
        return;
    }
    switch (column.type) {
        case QUARL_STRING:
            target.SetString(source.GetData(), source.GetLength());
            pad_text(target, column.length);
            return;
        case QUARL_REAL: target.SetReal(source.GetNumber()); return;
        case QUARL_RAW:
            target.SetRaw(source.GetData(), source.GetLength());
            // A 3-byte value in a column of length 8 gets 5 zeros. A column length of -1 is below
            // every value length and so adds none.
            if (column.length > target.GetLength()) target.AppendZeros(column.length - target.GetLength());
            return;
        case QUARL_ML_STRING:
            target.SetMLString(
                source.GetType() == QUARL_ML_STRING ? source.GetLanguage().data() : kUndeterminedLanguage,
                source.GetData(), source.GetLength());
            pad_text(target, column.length);
            return;
        default: target.Assign(source);
    }
}

}  // namespace

// The lambda tests one direction only, so the pair is tried both ways round. INTEGER with REAL
// matches at once and returns the right type; REAL with INTEGER matches on the second try and
// returns the left one, so both give REAL.
std::optional<int32_t> sql_union_type(int32_t left, int32_t right) {
    const auto takes = [](int32_t one, int32_t other) {
        return one == other || (one == QUARL_INTEGER && other == QUARL_REAL) ||
               (one == QUARL_STRING && other == QUARL_ML_STRING);
    };
    if (takes(left, right)) return right;
    if (takes(right, left)) return left;
    return std::nullopt;
}

// Multi-language text of depth 3 meets plain text of depth 1, because CopyRow repeats the single
// value in all three elements. Plain text of depth 2 does not fit there, and for any other union
// type 2 meets only 2.
bool sql_union_depths_meet(int32_t type, const ColumnDescriptor& left, const ColumnDescriptor& right) {
    if (type != QUARL_ML_STRING) return left.depth == right.depth;
    const auto fits = [](const ColumnDescriptor& side) {
        return side.type == QUARL_ML_STRING || (side.type == QUARL_STRING && side.depth == 1);
    };
    return fits(left) && fits(right);
}

SQLRSUnion::SQLRSUnion(std::unique_ptr<SQLRowSource> left, std::unique_ptr<SQLRowSource> right, int32_t all)
    : left(std::move(left)), right(std::move(right)), all(all) {}

SQLRSUnion::~SQLRSUnion() {
    // The index goes first, while the buffered rows and value stores that CompareRows reaches
    // through this object still exist. Left to member order, value_stores, declared later, would
    // be destroyed before it.
    duplicate_index.reset();
}

void SQLRSUnion::GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) {
    left->GetColumnRefs(level, mode, list);
    right->GetColumnRefs(level, mode, list);
}

int32_t SQLRSUnion::RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) {
    // Rows of both inputs reach the result, so one input that lets a row through is enough for the
    // answer 0.
    return left->RejectsAllOnNullifiedCols(level, ranges) != 0 && right->RejectsAllOnNullifiedCols(level, ranges) != 0
               ? 1
               : 0;
}

void SQLRSUnion::CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                                     const pSQLParameterList& parameters) {
    left->CRefs2ParameterRefs(level, columns, parameters);
    right->CRefs2ParameterRefs(level, columns, parameters);
}

namespace {

/// Puts what an operation on `input` answers in its place.
}  // namespace

// May destroy this object: when the result differs from the pointer called on, the caller must use
// the result and not touch the old pointer again.
SQLRowSource* SQLRSUnion::Optimize(const SQLHints* hints, SQLEnclosingCondList* enclosing) {
    sql_replace_input(left, left->Optimize(hints, enclosing));
    sql_replace_input(right, right->Optimize(hints, enclosing));
    SQLGetDBInstanceVisitor left_instance, right_instance;
    left->Accept(left_instance);
    right->Accept(right_instance);
    // Combining needs each input to work on a single known database instance, and both on the same
    // one.
    if (left_instance.IsSingle() == 0 || right_instance.IsSingle() == 0 || !left_instance.GetInstance() ||
        !right_instance.GetInstance() || !left_instance.GetInstance()->IsSame(*right_instance.GetInstance()))
        return this;
    // The right input is asked to absorb the left one, which it gets as a plain pointer. On null
    // nothing has changed hands and both members still own their inputs.
    SQLRowSource* combined = right->CombineUnionWith(left.get(), all);
    if (!combined) return this;
    // The combined operator has taken both inputs.
    (void)left.release();
    (void)right.release();
    // With both members released, the destructor frees neither input, which the combined operator
    // now owns. No member may be used after this line.
    delete this;
    return combined;
}

void SQLRSUnion::OptimizeNode() {
    left->OptimizeNode();
    right->OptimizeNode();
}

void SQLRSUnion::PushHints(const SQLHints* hints) {
    left->PushHints(hints);
    right->PushHints(hints);
}

SQLRowSource* SQLRSUnion::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    // Ownership of the condition passes straight to the caller's rest, so the caller has to apply
    // it above the union.
    rest = std::move(condition);
    return this;
}

SQLRowSource* SQLRSUnion::PullFilter(SQLSearchCondPtr&) {
    unexpected("PullFilter");
}

SQLRowSource* SQLRSUnion::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    unexpected("PullNullify");
}

// Offers the sort to the left input, then to the right, and wraps an input in a SQLRSSort where
// the offer leaves it unsorted. The null order travels along: with kNoNullOrder coming in, a left
// input that has nullable keys and answers kNullsBeforeData makes the right one be asked for
// kNullsBeforeData too.
int32_t SQLRSUnion::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    const auto needs_null_order = [&](SQLRowSource& input) {
        return std::ranges::any_of(specifications, [&](const SQLSortSpec& s) {
            return input.GetColumnDescriptor(s.column)->nullable != kColumnNotNullable;
        });
    };
    // A language stays only on a multi-language column of the input.
    const auto specifications_for = [&](SQLRowSource& input) {
        // Each input works on its own copy, so changes made for one do not reach the other or the
        // merge keys.
        SQLSortSpecList list = specifications;
        for (SQLSortSpec& s : list)
            if (s.language != -1 && input.GetColumnDescriptor(s.column)->type != QUARL_ML_STRING) s.language = -1;
        return list;
    };
    int32_t order = nullOrder;
    const auto offer = [&](std::unique_ptr<SQLRowSource>& input) -> std::optional<SQLSortSpecList> {
        const bool ordered_nulls = needs_null_order(*input);
        SQLSortSpecList list = specifications_for(*input);
        // An input whose keys cannot be NULL has no say in the placing of NULLs: it is offered
        // kNoNullOrder and leaves the agreed order alone.
        int32_t code = ordered_nulls ? order : kNoNullOrder;
        if (input->PushSort(list, code) == 0) return list;
        if (code != kNoNullOrder) {
            if (ordered_nulls) order = code;
            return std::nullopt;
        }
        // The input took the sort but named no null order. That is enough when no key can be NULL;
        // otherwise it still gets a sort of its own, which places NULLs as the merge expects.
        return ordered_nulls ? std::optional<SQLSortSpecList>(specifications) : std::nullopt;
    };
    std::optional<SQLSortSpecList> left_sort = offer(left);
    std::optional<SQLSortSpecList> right_sort = offer(right);
    // Settled only after both offers, since either input may fix the order. If neither does,
    // kNoNullOrder becomes NULLs after data, and the caller is told kNullsAfterData.
    nulls_after = order != kNullsBeforeData ? 1 : 0;
    nullOrder = order == kNoNullOrder ? kNullsAfterData : order;
    // Both sorts get the same nulls_after that LeftFirst uses; a different placing on one side
    // would break the merged order.
    if (left_sort) left = std::make_unique<SQLRSSort>(std::move(left), std::move(*left_sort), nulls_after);
    if (right_sort) right = std::make_unique<SQLRSSort>(std::move(right), std::move(*right_sort), nulls_after);
    merge = 1;
    // LeftFirst reads these keys whenever merge is set, so the two are set together. The caller's
    // list is left empty.
    sort_specs = std::move(specifications);
    specifications.clear();
    return 1;
}

SQLRowSource* SQLRSUnion::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t& ok) {
    ok = 0;
    return this;
}

SQLRowSource* SQLRSUnion::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    // What the caller asked for is discarded: a union of three columns answers with references to
    // its columns 0, 1 and 2 in that order.
    projection.clear();
    BuildDescriptors();
    for (size_t i = 0; i < descriptors.size(); ++i)
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, static_cast<int32_t>(i), descriptors[i]));
    distinct = 0;
    return this;
}

int32_t SQLRSUnion::RowSetIsPrepared() {
    if (left->RowSetIsPrepared() == 0 || right->RowSetIsPrepared() == 0) return 0;
    // Reached only when both inputs agree. From then on NextRow fetches the right input's first
    // row along with the left one's, even without a merge.
    prepared = 1;
    return 1;
}

SQLRowSource* SQLRSUnion::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag,
                                      SQLEnclosingCondList* enclosing, int32_t& combined) {
    const SQLDatabaseInstance* left_instance = nullptr;
    const SQLDatabaseInstance* right_instance = nullptr;
    int32_t left_flag = 0, right_flag = 0, left_combined = 0, right_combined = 0;
    sql_replace_input(left, left->CombineJoin(left_instance, left_flag, enclosing, left_combined));
    sql_replace_input(right, right->CombineJoin(right_instance, right_flag, enclosing, right_combined));
    // The copies that the inputs handed up belong to this call; only the one passed on survives it.
    std::unique_ptr<const SQLDatabaseInstance> left_copy(left_combined != 0 ? left_instance : nullptr);
    std::unique_ptr<const SQLDatabaseInstance> right_copy(right_combined != 0 ? right_instance : nullptr);
    // Two null instances also count as the same, and the caller then receives a null instance.
    const bool same =
        left_instance == right_instance || (left_instance && right_instance && left_instance->IsSame(*right_instance));
    if (left_combined != 0 && right_combined != 0 && same) {
        // The caller takes over the left copy and must free it; the right one is freed on return.
        // In the other branch both are freed, and instance and flag stay as the caller set them.
        instance = left_copy.release();
        flag = left_flag;
        combined = 1;
    } else {
        combined = 0;
    }
    return this;
}

SQLRowSource* SQLRSUnion::CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                              int32_t& ok) {
    SQLRowSource* optimized = Optimize(nullptr, nullptr);
    // Optimize may have deleted this object, so the pointer is only compared here, and members are
    // used only if it is unchanged.
    if (optimized != this) return optimized->CreateLeftOuterJoin(joinType, other, condition, ok);
    ok = 0;
    return this;
}

SQLRowSource* SQLRSUnion::CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok) {
    SQLRowSource* optimized = Optimize(nullptr, nullptr);
    if (optimized != this) return optimized->CreateJoin(joinType, other, condition, ok);
    ok = 0;
    return this;
}

std::unique_ptr<SQLRowSource> SQLRSUnion::DoClone(SQLCloneContext context) {
    return std::make_unique<SQLRSUnion>(left->DoClone(context), right->DoClone(context), all);
}

void SQLRSUnion::BuildDescriptors() {
    // Built on first use and kept until Simplify changes the columns. The left input sets the
    // number of columns, so the right one must have at least as many.
    if (descriptorsBuilt) return;
    const int32_t columns = left->NumResultCols();
    std::vector<ColumnDescriptor> built;
    built.reserve(static_cast<size_t>(columns));
    for (int32_t i = 0; i < columns; ++i)
        built.push_back(united_descriptor(*left->GetColumnDescriptor(i), *right->GetColumnDescriptor(i)));
    descriptors = std::move(built);
    descriptorsBuilt = true;
}

// Store addresses are asked for only after the inputs are prepared, because a row source such as
// this one creates its stores in that step. Preparing again replaces the stores, so addresses
// handed out earlier no longer hold.
void SQLRSUnion::DoPrepare(SQLRSPrepareInfo& info) {
    BuildDescriptors();
    left->Prepare(info);
    right->Prepare(info);
    const int32_t columns = left->NumResultCols();
    std::vector<SQLValueStore> stores(static_cast<size_t>(columns));
    std::vector<SQLValueStore*> stores_of_left, stores_of_right;
    for (int32_t i = 0; i < columns; ++i) {
        const int32_t depth = descriptors[static_cast<size_t>(i)].depth;
        // CopyRow writes such a column element by element, so its store must be an array of the
        // full depth beforehand.
        if (depth > 1) stores[static_cast<size_t>(i)].SetArray(depth);
        stores_of_left.push_back(left->GetValueStoreAddr(i));
        stores_of_right.push_back(right->GetValueStoreAddr(i));
    }
    duplicate_index.reset();
    delivered_rows.reset();
    value_stores = std::move(stores);
    left_stores = std::move(stores_of_left);
    right_stores = std::move(stores_of_right);
    // Only a union without ALL needs to remember rows; elsewhere both pointers stay null, which
    // ForgetDeliveredRows allows for.
    if (all == 0) {
        delivered_rows = std::make_unique<SQLVSBuffer>(std::span<const ColumnDescriptor>(descriptors));
        duplicate_index = std::make_unique<SQLSortedBuffer>(&SQLRSUnion::CompareRows, this);
    }
}

int32_t SQLRSUnion::DoNumResultCols() {
    return left->NumResultCols();
}

ColumnDescriptor* SQLRSUnion::DoGetColumnDescriptor(int32_t column) {
    BuildDescriptors();
    return &descriptors[static_cast<size_t>(column)];
}

SQLValueStore* SQLRSUnion::DoGetValueStoreAddr(int32_t column) {
    return &value_stores[static_cast<size_t>(column)];
}

void SQLRSUnion::DoSetMaxRows(int32_t rows) {
    // Without ALL the inputs' rows include the duplicates that the union drops: the base counts delivered rows.
    if (all == 0) return;
    // Each input gets the whole limit, as either may have to supply all of it: with a limit of 10
    // and 3 rows on the left, the right must still give 7.
    left->SetMaxRows(rows);
    right->SetMaxRows(rows);
}

void SQLRSUnion::ForgetDeliveredRows() {
    if (duplicate_index) duplicate_index->Clear();
    if (delivered_rows) delivered_rows->Reset();
}

void SQLRSUnion::DoExec() {
    left->Exec();
    try {
        right->Exec();
    } catch (...) {
        // The left input is already executing at this point, so it is stopped before the error
        // goes on.
        left->Break();
        throw;
    }
    left_state = right_state = kNoRow;
    // Each execution removes its own duplicates only.
    ForgetDeliveredRows();
}

// The inputs come sorted by the keys as a sort orders them, so the merge compares as a sort does: a side that holds
// a multi-language value by the key's language, and a NULL text in that language as NULL, placed as the union
// places NULLs.
bool SQLRSUnion::LeftFirst() {
    // Needs sort_specs, so it may be called only once PushSort has set merge, and only while both
    // inputs hold a row.
    const int32_t null_order = nulls_after != 0 ? kNullsLast : kNullsFirst;
    for (const SQLSortSpec& spec : *sort_specs) {
        const SQLValueStore& l = *left_stores[static_cast<size_t>(spec.column)];
        const SQLValueStore& r = *right_stores[static_cast<size_t>(spec.column)];
        const SQLSortKey key{.column = spec.column, .element = spec.language, .descending = spec.order == 1};
        // The first key that differs decides; later keys matter only among equal ones.
        if (const int order = sql_compare_key(l, r, key, null_order); order != 0) return order < 0;
    }
    // On equal keys the left row goes first, so ties keep the order of the inputs.
    return true;
}

void SQLRSUnion::CopyRow(const std::vector<SQLValueStore*>& sources) {
    for (size_t i = 0; i < value_stores.size(); ++i) {
        const ColumnDescriptor& column = descriptors[i];
        const SQLValueStore& source = *sources[i];
        SQLValueStore& target = value_stores[i];
        if (column.depth <= 1) {
            copy_converted(target, source, column);
            continue;
        }
        // For a depth of 3, a source array of two elements fills elements 0 and 1 and sets element
        // 2 to NULL, which also clears what the previous row left there. A source that is no array
        // is repeated in all three.
        for (int32_t j = 0; j < column.depth; ++j) {
            const bool whole = source.GetType() != QUARL_ARRAY;
            if (!whole && j >= source.GetCount()) {
                target.GetElement(j).SetNull();
                continue;
            }
            copy_converted(target.GetElement(j), whole ? source : source.GetElement(j), column);
        }
    }
}

// An input in state kNoRow is fetched; one in kRow keeps its waiting row until it is taken.
// Merging 1, 4 with 2 fetches 1 and 2 and delivers 1, then fetches only 4 and delivers the waiting
// 2, then finds the right input exhausted and delivers 4.
bool SQLRSUnion::NextRow() {
    if (left_state == kNoRow) left_state = left->Fetch() != 0 ? kRow : kExhausted;
    // Without a merge or a prepared row set, the right input is not touched until the left one has
    // run out.
    if (right_state == kNoRow && (left_state == kExhausted || merge != 0 || prepared != 0))
        right_state = right->Fetch() != 0 ? kRow : kExhausted;
    bool take_left = true;
    if (left_state == kExhausted) {
        if (right_state == kExhausted) return false;
        take_left = false;
    } else if (right_state != kExhausted && merge != 0) {
        take_left = LeftFirst();
    }
    if (take_left) {
        // The row counts as used up, so the next call fetches this input again.
        left_state = kNoRow;
        CopyRow(left_stores);
    } else {
        right_state = kNoRow;
        CopyRow(right_stores);
    }
    return true;
}

const SQLValueStore* SQLRSUnion::RowOf(const SQLBufferHandle& handle) {
    // Kind 0 names a buffered row by its id in datum; the other kind, used by DoFetch while
    // searching, means the row now in value_stores.
    return handle.kind == 0 ? delivered_rows->GetRow(handle.datum) : value_stores.data();
}

// Static, since the index takes a plain function: the union comes back through context. The first
// differing column orders two rows, and 0 means a duplicate.
int SQLRSUnion::CompareRows(const SQLBufferHandle& key, const SQLSortedEntry& entry, void* context) {
    auto& self = *static_cast<SQLRSUnion*>(context);
    const SQLValueStore* a = self.RowOf(key);
    const SQLValueStore* b = self.RowOf(entry.key);
    for (size_t i = 0; i < self.value_stores.size(); ++i)
        if (const int order = sql_compare_whole_values(a[i], b[i], true); order != 0) return order;
    return 0;
}

// Without ALL, rows are drawn until one is new: inputs 1, 1, 2 and 2, 3 deliver 1, 2 and 3. Each
// delivered row is buffered and indexed before it is returned.
int32_t SQLRSUnion::DoFetch() {
    if (all != 0) return NextRow() ? 1 : 0;
    try {
        for (;;) {
            if (!NextRow()) return 0;
            const SQLBufferHandle current{1, 0};
            SQLSortedBuffer::Place place;
            // A failed search leaves in place the spot where the row belongs. It is used right
            // below, before the index changes, which saves a second search.
            if (duplicate_index->Search(current, place)) continue;
            const int64_t id = delivered_rows->Add(std::span<const SQLValueStore>(value_stores));
            try {
                // The index holds the id of the buffered copy, not the current row, because the
                // next NextRow overwrites value_stores.
                duplicate_index->InsertAt(place, {0, id}, {0, id});
            } catch (const SLException&) {
                sql_internal_error(__FILE__, __LINE__, "Unexpected exception");
            }
            return 1;
        }
    } catch (...) {
        // A failed spill file or input ends this execution's rows; the file of the delivered ones goes at once.
        ForgetDeliveredRows();
        // With both inputs exhausted, a further fetch returns 0 instead of reading on with an
        // emptied index and delivering duplicates.
        left_state = right_state = kExhausted;
        throw;
    }
}

int32_t SQLRSUnion::DoSkipRows(int32_t rows) {
    // Skipping an input directly is sound only when the union's rows are the left input's and then the right
    // input's, one for one, and no row is waiting in either input.
    if (all == 0 || merge != 0 || left_state == kRow || right_state == kRow) return -1;
    // Skipping 10 rows when the left input has only 4 skips those 4, marks it exhausted and asks
    // the right one for the other 6. The mark makes the next fetch go on with the right input.
    int32_t skipped = left_state == kExhausted ? 0 : left->SkipRows(rows);
    if (skipped < rows) {
        left_state = kExhausted;
        skipped += right->SkipRows(rows - skipped);
    }
    return skipped;
}

void SQLRSUnion::DoBreak() {
    left->Break();
    right->Break();
}

void SQLRSUnion::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSUnion (" << sql_endl << sql_indent;
    log << "All: " << (all == 1) << sql_endl << "Merge sort: " << (merge == 1) << sql_endl;
    if (merge != 0) {
        log << "Sort Specs: ";
        for (size_t i = 0; sort_specs && i < sort_specs->size(); ++i) {
            if (i > 0) log << ",";
            sql_print_sort_spec((*sort_specs)[i]);
        }
        log << sql_endl << "Sorts NULLs after data: " << (nulls_after == 1) << sql_endl;
    }
    log << "Prepares result: " << (prepared == 1) << sql_endl;
    log << "LeftRS: ";
    left->PrintColumnDescriptors();
    log << "RightRS: ";
    right->PrintColumnDescriptors();
    log << sql_unindent << ")" << sql_endl;
}

// Inputs come before the union. Each pop takes off the row source that the visit to an input left
// behind, and the union then pushes itself for its own parent to pop.
void SQLRSUnion::AcceptChildren(SQLVisitor& visitor) {
    left->Accept(visitor);
    visitor.PopRowSource();
    right->Accept(visitor);
    visitor.PopRowSource();
    visitor.Visit(*this);
    visitor.PushRowSource(*this);
}

// The usage in info goes in as the parent's request and the mapping comes out as the answer: for
// each old column its new number, or a negative one if dropped. Without info the inputs are
// simplified with no request.
SQLRowSource* SQLRSUnion::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSUnion", info, "in");
    if (info == nullptr) {
        sql_simplify_child(left, nullptr);
        sql_simplify_child(right, nullptr);
        sql_trace_simplify(*this, "SQLRSUnion", info, "out");
        return this;
    }
    const int32_t columns = left->NumResultCols();
    const LanguageUsage every{.languages = sql_full_language_set(), .langInd = 0};
    if (all == 0) {
        for (int32_t column = 0; column < columns; ++column) info->Usage().Add(column, every);
    }
    sql_simplify_child(left, info);
    // The left mapping is kept aside and the shared one emptied, so that the right input starts
    // without it.
    std::vector<int32_t> first = std::move(info->Mapping());
    info->Mapping().clear();
    // The second input must keep at least what the first kept, whether the parent asked for it or not.
    for (int32_t column = 0; column < columns; ++column) {
        // A column that the left input kept unasked, such as one of a DISTINCT projection, is
        // requested from the right one in all languages.
        if (sql_mapped_column(first, column) >= 0)
            info->Usage().Add(column, info->Usage().Contains(column) ? LanguageUsage{} : every);
    }
    sql_simplify_child(right, info);
    if (!first.empty()) MatchFirstInput(first, info->Mapping(), columns);
    if (!first.empty() || !info->Mapping().empty()) {
        // The united descriptors describe the old columns; clearing them makes BuildDescriptors
        // derive them anew from the simplified inputs. Pointers from DoGetColumnDescriptor end
        // here.
        descriptors.clear();
        descriptorsBuilt = false;
    }
    // The left input's numbering is the one reported, since the right one has been fitted to it.
    if (!first.empty()) info->Mapping() = std::move(first);
    sql_trace_simplify(*this, "SQLRSUnion", info, "out");
    return this;
}

// An input that keeps every column it is asked for may still keep more (a DISTINCT projection keeps all of its
// columns); the second input then gets a projection onto the columns that the first one kept.
void SQLRSUnion::MatchFirstInput(const std::vector<int32_t>& first, const std::vector<int32_t>& second,
                                 int32_t columns) {
    // Looks for a column that the first input dropped and the second kept. With first as 0, -1, 1
    // and second empty, which means unchanged, column 1 is such a one, and the projection takes
    // columns 0 and 2.
    bool wider = false;
    for (int32_t column = 0; column < columns; ++column)
        wider = wider || (sql_mapped_column(first, column) < 0 && sql_mapped_column(second, column) >= 0);
    if (!wider) return;
    SQLRSSCValueExprRefPtrList projection;
    for (int32_t column = 0; column < columns; ++column) {
        if (sql_mapped_column(first, column) < 0) continue;
        const int32_t kept = sql_mapped_column(second, column);
        // The descriptor is read through right, so the list must be complete before right is moved
        // into the projection.
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, kept, *right->GetColumnDescriptor(kept)));
    }
    right = std::make_unique<SQLRSProject>(std::move(right), std::move(projection), 0);
}

}  // namespace tarv
