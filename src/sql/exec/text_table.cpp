/*
 * Looks up texts through one prepared query tree that is kept between calls: a sort over a
 * projection over a filter over the fetch leaf that the source supplies. GetText builds the tree
 * when there is none or the company differs, attaches it to the session, assigns the two
 * parameters that the filter compares with, then executes and fetches. The static methods work on
 * one process-wide lookup, held beside its source in a single state object.
 */
#include "sql/exec/text_table.h"

#include <string>
#include <utility>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/row_source.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

constexpr int32_t kIllegalState = 215;  // "QP999"
constexpr int kEqual = 0;
constexpr int32_t kPrepareFlags = 16;
constexpr int32_t kSortFlags = 1;

struct TextTableState {
    SQLTextQuerySource* source = nullptr;
    std::unique_ptr<SQLTextTable> instance;
};

TextTableState& state() {
    static TextTableState instance;
    return instance;
}

// Requires a column that the leaf has; Build has ruled out -1 before it calls this.
std::unique_ptr<SQLRSSCValueExpr> column_of(SQLRowSource& fetch, int32_t column) {
    return std::make_unique<SQLRSSCColumnRef>(0, column, *fetch.GetColumnDescriptor(column));
}

// The tree takes the parameter's address, not its present value, so GetText can ask for another
// text without a new build.
SQLSearchCondPtr equals_parameter(SQLRowSource& fetch, int32_t column, SQLParameter& parameter) {
    pSQLRSSCValueExprList left;
    left.push_back(column_of(fetch, column));
    pSQLRSSCValueExprList right;
    right.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
    return std::make_unique<SQLRSSCComparison>(std::move(left), kEqual, std::move(right));
}

}  // namespace

SQLTextTable::SQLTextTable(SQLTextQuerySource& source) : source(source) {}

// Defined here because the header only declares SQLRowSource, and the unique_ptr member needs the
// complete class to delete it.
SQLTextTable::~SQLTextTable() = default;

SQLTextTable& SQLTextTable::Instance() {
    TextTableState& process = state();
    if (process.instance == nullptr) {
        if (process.source == nullptr) throw SQLException("QP999", kIllegalState, "Text table lookup not available");
        process.instance = std::make_unique<SQLTextTable>(*process.source);
    }
    return *process.instance;
}

void SQLTextTable::DeleteInstance() {
    state().instance.reset();
}

void SQLTextTable::CloseInstance() {
    if (state().instance) state().instance->Close();
}

void sql_set_text_query_source(SQLTextQuerySource* source) {
    TextTableState& process = state();
    // The lookup holds a reference to its source, so it goes before the source is replaced.
    process.instance.reset();
    process.source = source;
}

void SQLTextTable::FindColumns() {
    // Found once; a table that lacks one of them is asked again at the next build, which refuses to run without.
    if (textColumn >= 0 && languageColumn >= 0 && sequenceColumn >= 0 && pieceColumn >= 0) return;
    textColumn = source.FindColumn("ctxt");
    languageColumn = source.FindColumn("clan");
    sequenceColumn = source.FindColumn("seqe");
    pieceColumn = source.FindColumn("text");
}

// The value store pointer came from the tree and is cleared with it; session 0 makes the next
// query attach. The company keeps its old number.
void SQLTextTable::Discard() {
    rowSource.reset();
    textValue = nullptr;
    attachedSession = 0;
}

void SQLTextTable::Build(int32_t compnr) {
    FindColumns();
    const std::pair<const char*, int32_t> columns[] = {
        {"ctxt", textColumn}, {"clan", languageColumn}, {"seqe", sequenceColumn}, {"text", pieceColumn}};
    for (const auto& [name, position] : columns) {
        if (position < 0) throw SQLException("QP999", kIllegalState, std::string("Column name ") + name + " not found");
    }
    textNumberParameter.SetType(QUARL_INTEGER, 0, 1);
    languageParameter.SetType(QUARL_STRING, 0, 1);

    std::unique_ptr<SQLRowSource> fetch = source.CreateFetch(compnr);
    SQLSearchCondPtr condition =
        std::make_unique<SQLRSSCAnd>(equals_parameter(*fetch, textColumn, textNumberParameter),
                                     equals_parameter(*fetch, languageColumn, languageParameter));
    // Built while `fetch` still owns the leaf, since the references take their descriptors from
    // it; the next step moves it into the filter.
    SQLRSSCValueExprRefPtrList projection;
    projection.push_back(column_of(*fetch, sequenceColumn));
    projection.push_back(column_of(*fetch, pieceColumn));
    auto filter = std::make_unique<SQLRSFilter>(std::move(fetch), std::move(condition));
    auto project = std::make_unique<SQLRSProject>(std::move(filter), std::move(projection), 0);
    // Column 0 here is the projection's first, the sequence number, not the table's first column;
    // order 0 sorts ascending.
    std::unique_ptr<SQLRowSource> tree = std::make_unique<SQLRSSort>(
        std::move(project), SQLSortSpecList{{.column = 0, .language = -1, .order = 0}}, kSortFlags);
    SQLRowSource* simplified = tree->SimplifyTree();
    if (simplified != tree.get()) {
        // The old root took itself out of the tree it handed back.
        (void)tree.release();
        // Without the release before it, this reset would delete the old root, which is no longer
        // the tree's to delete.
        tree.reset(simplified);
    }
    SQLPrepareContext context(kPrepareFlags, 0);
    tree->Prepare(context);
    // Column 1 of the projection is the text piece.
    textValue = tree->GetValueStoreAddr(1);
    rowSource = std::move(tree);
    company = compnr;
}

void SQLTextTable::GetText(int32_t text_number, char language, int32_t compnr, int32_t session, SQLValueStore& result) {
    // Both tests are needed: after a failed build `company` may still equal the number asked for
    // although no query exists.
    if (rowSource == nullptr || company != compnr) {
        Discard();
        try {
            Build(compnr);
        } catch (...) {
            Discard();
            throw;
        }
    }
    if (attachedSession != 0 && attachedSession != session) {
        rowSource->Close();
        attachedSession = 0;
    }
    if (attachedSession == 0) {
        rowSource->Attach(session);
        attachedSession = session;
    }
    SQLParameter::AssignChecked(textNumberParameter, text_number);
    SQLParameter::AssignChecked3(languageParameter, &language, 1);
    try {
        rowSource->Exec();
        if (rowSource->Fetch() != 0) {
            result.SetString(textValue->GetBytes());
            // Blanks are trimmed only after the last piece, so those at a joint survive: "Hello "
            // and "world  " give "Hello world".
            while (rowSource->Fetch() != 0) {
                std::string_view piece = textValue->GetBytes();
                result.Append(piece.data(), static_cast<int32_t>(piece.size()));
            }
            result.TrimTrailingBlanks();
        } else {
            result.SetNull();
        }
    } catch (...) {
        // Execution is ended on failure as on success; the tree stays built and attached for the
        // next call.
        rowSource->Break();
        throw;
    }
    rowSource->Break();
}

void SQLTextTable::Close() {
    if (attachedSession == 0) return;
    // Detached even when the close fails, so that the next text attaches the query afresh.
    attachedSession = 0;
    rowSource->Close();
}

}  // namespace tarv
