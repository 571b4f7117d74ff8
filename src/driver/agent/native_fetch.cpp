#include "driver/agent/native_fetch.h"

#include <algorithm>
#include <limits>

#include "db/common/errors.h"
#include "db/common/server_property.h"
#include "driver/agent/character_cut.h"
#include "driver/agent/database_instance.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/transaction.h"
#include "env/log.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/simplify_info.h"
#include "sql/native/printing.h"
#include "sql/native/value_expr.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

SQLLogger& logger() {
    return SQLLogger::Instance();
}

bool tracing_calls() {
    return logger().Traces(kSQLTraceCalls);
}

/// Whether the value may go into a parameter of the type: the same type, an INTEGER into a REAL, a STRING into an
/// ML STRING, or a NULL.
bool assignable(int32_t parameter_type, const SQLValueStore& value) {
    if (value.IsNullValue() || value.GetType() == parameter_type) return true;
    return (parameter_type == QUARL_REAL && value.GetType() == QUARL_INTEGER) ||
           (parameter_type == QUARL_ML_STRING && value.GetType() == QUARL_STRING);
}

/// Calls `apply` with the value, or with each element of an array, that is not NULL.
template <class Apply>
void for_each_present(SQLValueStore& value, int32_t depth, Apply apply) {
    if (depth <= 1) {
        if (!value.IsNull()) apply(value);
        return;
    }
    if (value.GetType() != QUARL_ARRAY) return;
    for (int32_t k = 0; k < value.GetCount(); ++k) {
        if (!value.GetElement(k).IsNull()) apply(value.GetElement(k));
    }
}

/// Brings a text to the column's length in characters (those after the language header of a multi-language text):
/// blanks fill a shorter one, and with `cut` a longer one loses what goes beyond.
void fill_to(SQLValueStore& value, const ColumnDescriptor& column, bool cut) {
    if (value.GetType() != QUARL_STRING && value.GetType() != QUARL_ML_STRING) return;
    const int32_t length = value.GetLength();
    const char* text = value.GetData();
    const CutText whole = cut_to_characters(text, length, std::numeric_limits<int32_t>::max());
    if (cut && whole.characters > column.length) {
        const CutText kept = cut_to_characters(text, length, column.length);
        value.SetLength(kept.bytes);
        if (kept.characters < column.length) value.PadWithSpaces(column.length - kept.characters);
        return;
    }
    if (whole.characters < column.length) value.PadWithSpaces(column.length - whole.characters);
}

}  // namespace

std::unique_ptr<SQLDatabaseInstance> sql_nat_database_instance() {
    const dbs_server_property& properties = dbs_properties();
    auto instance = std::make_unique<SQLServerDatabaseInstance>();
    instance->SetAttribute1(properties.no_derived_tables == 0 ? 1 : 0);
    instance->SetAttribute2(1);
    instance->SetAttribute3(properties.no_full_outer_join == 0 ? 1 : 0);
    instance->SetAttribute4(properties.sort_order_kind ? 1 : 2);
    return instance;
}

SQLRSNatFetch::SQLRSNatFetch(std::string_view table, int32_t compnr) : dbInstance(sql_nat_database_instance()) {
    SQLSchemaPtr schema;
    try {
        schema = sql_schema_get_dd(table, compnr);
    } catch (const SQLSchemaExNotExists&) {
        throw SQLExQDMError(E_QDM_NO_DD);
    }
    const dbs_dd* dd = sql_get_dd(table, compnr);
    if (dd == nullptr) throw SQLExQDMError(dbs_errno);
    nativeStatement = std::make_unique<SQLRSNatSubquery>(dd->phys_name, std::make_shared<SQLNatSchemaSource>(schema));
}

SQLRSNatFetch::~SQLRSNatFetch() = default;

std::unique_ptr<SQLRowSource> SQLRSNatFetch::DoClone(SQLCloneContext) {
    std::unique_ptr<SQLRSNatFetch> copy(new SQLRSNatFetch());
    // A new instance from the server properties rather than a clone, which would drop the sort kind.
    copy->dbInstance = sql_nat_database_instance();
    copy->nativeStatement = CopyStatement();
    return copy;
}

int32_t SQLRSNatFetch::OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) {
    return dbInstance->IsSame(instance) ? 1 : 0;
}

void SQLRSNatFetch::AttachLeaf(int32_t id) {
    const int32_t mapped = MapSession(id);
    dbs_session* found = mapped > 0 ? dbs_find_session(mapped) : nullptr;
    if (found == nullptr) {
        if (tracing_calls()) logger() << "RSFetch::Attach() failed (SessionId=" << mapped << ")" << sql_endl;
        throw SQLException("QP999", E_QDM_BAD_SESSION, "Invalid session id " + std::to_string(mapped));
    }
    session = found;
}

void SQLRSNatFetch::DetachLeaf() {
    statement.reset();
    needsPrepare = true;
    resultOpen = false;
    session = nullptr;
}

std::string SQLRSNatFetch::GetSQLText() const {
    SQLRSNatPrintContext context;
    StringPrinter printer;
    nativeStatement->Print(printer, context);
    return printer.GetText();
}

void SQLRSNatFetch::DetermineParameterKinds() {
    SQLRSNatPrintContext context;
    StringPrinter printer;
    try {
        nativeStatement->Print(printer, context);
    } catch (const SQLException&) {
        return;
    }
    outerRefState = parameterState = Kinds::kNone;
    for (int32_t i = 0; i < context.GetParameterCount(); ++i) {
        const SQLRSNatParameterRef& marker = *context.GetParameter(i);
        if (marker.HasSQLParameter()) {
            parameterState = Kinds::kSome;
        } else if (!marker.IsLiteralParameter()) {
            outerRefState = Kinds::kSome;
        }
    }
}

int32_t SQLRSNatFetch::IsVariable(int32_t) {
    if (outerRefState == Kinds::kUnknown) DetermineParameterKinds();
    return outerRefState == Kinds::kSome ? 1 : 0;
}

int32_t SQLRSNatFetch::IsConstant(int32_t) {
    if (outerRefState == Kinds::kUnknown || parameterState == Kinds::kUnknown) DetermineParameterKinds();
    return outerRefState != Kinds::kSome && parameterState != Kinds::kSome ? 1 : 0;
}

void SQLRSNatFetch::DoPrepare(SQLRSPrepareInfo& info) {
    rowValues.assign(nativeStatement->GetColumnDescriptors().size(), SQLValueStore());
    // The outer references count their levels from this fetch's own, which a scope of its own stands for.
    outerRows = info.Clone();
    outerRows->GetStack().PushBuffer({});
    outerRows->GetStack().PushRowSource(this);
}

int32_t SQLRSNatFetch::DoNumResultCols() {
    return static_cast<int32_t>(nativeStatement->GetColumnDescriptors().size());
}

ColumnDescriptor* SQLRSNatFetch::DoGetColumnDescriptor(int32_t column) {
    return &nativeStatement->GetColumnDescriptors().at(static_cast<size_t>(column));
}

SQLValueStore* SQLRSNatFetch::DoGetValueStoreAddr(int32_t column) {
    return &rowValues.at(static_cast<size_t>(column));
}

void SQLRSNatFetch::DoSetMaxRows(int32_t) {}

void SQLRSNatFetch::DelayedPrepare() {
    SQLRSNatPrintContext context;
    StringPrinter printer;
    nativeStatement->Print(printer, context);
    outerRefState = parameterState = Kinds::kNone;
    for (int32_t i = 0; i < context.GetParameterCount(); ++i) {
        SQLRSNatParameterRef& marker = *context.GetParameter(i);
        if (marker.HasSQLParameter()) {
            boundParameters.push_back(marker.GetSQLParameter());
            parameterState = Kinds::kSome;
            continue;
        }
        auto own = std::make_unique<SQLParameter>();
        const SQLValueStore* source = &marker.GetValue();
        if (!marker.IsLiteralParameter()) {
            const int32_t level = marker.GetLevel();
            const int32_t index = marker.GetColumn();
            source = outerRows ? outerRows->GetStack().Get(level, index) : nullptr;
            SQLRowSource* describing = outerRows ? outerRows->GetStack().GetRowSource(level) : nullptr;
            if (source == nullptr || describing == nullptr) {
                sql_internal_error(__FILE__, __LINE__, "Outer reference (%d,%d) outside its row", level, index);
            }
            const ColumnDescriptor& described = *describing->GetColumnDescriptor(index);
            own->SetType(described.type, described.length, described.depth);
            outerRefState = Kinds::kSome;
        } else {
            own->SetType(source->GetType(), 0, 1);
        }
        parameterSources.push_back(source);
        boundParameters.push_back(own.get());
        ownParameters.push_back(std::move(own));
    }
    bindColumns = nativeStatement->GetColumnDescriptors();
    bindValues.clear();
    for (SQLValueStore& value : rowValues) bindValues.push_back(&value);
    prepared = true;
}

void SQLRSNatFetch::PrepareText() {
    const std::string text = GetSQLText();
    if (dbs_logging(kDbsLogSql)) dbs_log_printf("\nSQL> %s", text.c_str());
    if (!statement) statement = sql_nat_make_statement(*session);
    statement->Prepare(text.c_str());
}

void SQLRSNatFetch::AssignOwnParameters() {
    for (size_t i = 0; i < ownParameters.size(); ++i) {
        SQLParameter& parameter = *ownParameters[i];
        const SQLValueStore& source = *parameterSources[i];
        if (!assignable(parameter.GetType(), source)) throw SQLExQDMError(E_QDM_PARAMETER_TYPE);
        SQLValueStore& value = parameter.GetValueStore();
        if (parameter.GetType() == QUARL_REAL && source.GetType() == QUARL_INTEGER && !source.IsNull()) {
            value.SetReal(source.GetInteger());
        } else {
            value.Assign(source);
        }
    }
}

void SQLRSNatFetch::DoExec() {
    if (session == nullptr || dbs_find_session(session->id) != session) {
        log_mesg(LogArea("Illegal session id", "\\db\\lib\\sql\\rowsource\\rsnatfetch\\sqlrsnatfetch", __LINE__), 0,
                 "Illegal session id %d mapped to %p.", session ? session->id : 0, static_cast<void*>(nullptr));
        dbs_errno = E_QDM_NO_SERVER;
        throw SQLExQDMError(E_QDM_NO_SERVER);
    }
    if (dbs_session_begin(*session) < 0) throw SQLExQDMError(dbs_errno);
    if (needsPrepare) {
        if (!prepared) DelayedPrepare();
        PrepareText();
        needsPrepare = false;
    }
    if (!boundParameters.empty()) {
        AssignOwnParameters();
        statement->BindParameters(boundParameters);
    }
    statement->BindColumns(bindColumns, bindValues);
    // A result that an earlier execution left open is closed first, as the call-level interface requires.
    if (resultOpen) statement->Close();
    resultOpen = false;
    try {
        statement->Exec();
    } catch (const SQLExReprepareRequested&) {
        statement->Prepare(GetSQLText().c_str());
        statement->BindParameters(boundParameters);
        statement->Exec();
    }
    resultOpen = true;
}

int32_t SQLRSNatFetch::DoFetch() {
    Trace("RSFetch::Fetch()");
    const int32_t fetched = statement->Fetch();
    if (fetched == 1) CopyDbmsDataToValueStores();
    return fetched;
}

void SQLRSNatFetch::CopyDbmsDataToValueStores() {
    const bool clb = sql_clb_setting() != 0;
    const bool unicode = TSSmbstore_mode_cached() != StoreMode::kClassic;
    const bool pad_strings = dbs_properties().pad_strings != 0;
    const std::vector<ColumnDescriptor>& described = nativeStatement->GetColumnDescriptors();
    for (size_t i = 0; i < described.size() && i < rowValues.size(); ++i) {
        const ColumnDescriptor& column = described[i];
        const bool variable = column.length_kind == kLengthVariable;
        const bool text = column.type == QUARL_STRING || column.type == QUARL_ML_STRING;
        // The database hands back a variable text as stored; the engine's texts of a length in characters are
        // filled up to it, and in the classic store cut to it.
        if (!clb && column.type == QUARL_STRING && column.multibyte && variable && unicode) {
            for_each_present(rowValues[i], column.depth, [&](SQLValueStore& value) { fill_to(value, column, false); });
        }
        if (clb && text && variable && (pad_strings || (column.multibyte && !unicode))) {
            for_each_present(rowValues[i], column.depth,
                             [&](SQLValueStore& value) { fill_to(value, column, !unicode); });
        }
    }
}

int32_t SQLRSNatFetch::DoSkipRows(int32_t) {
    return -1;
}

void SQLRSNatFetch::DoBreak() {
    if (!needsPrepare && statement) statement->Close();
    resultOpen = false;
}

void SQLRSNatFetch::Print() {
    SQLLogger& log = logger();
    if (log.GetFlags() == 0) return;
    log << "SQLRSNatFetch(" << sql_endl;
    log.Indent();
    SQLRSNatPrintContext context;
    LoggerPrinter printer;
    log << "statement: \"";
    nativeStatement->Print(printer, context);
    log << "\"" << sql_endl;
    log << "parameters:" << sql_endl;
    log.Indent();
    for (int32_t i = 0; i < context.GetParameterCount(); ++i) {
        const SQLRSNatParameterRef& marker = *context.GetParameter(i);
        log << (i + 1) << ": ";
        if (marker.HasSQLParameter()) {
            marker.GetSQLParameter()->Print();
        } else if (marker.IsLiteralParameter()) {
            log << "Constant: ";
            marker.GetValue().Print();
        } else {
            log << "Outer reference: (" << marker.GetLevel() << "," << marker.GetColumn() << ")";
        }
        log << sql_endl;
    }
    log.Unindent();
    log << "column descriptors:" << sql_endl;
    log.Indent();
    for (const ColumnDescriptor& descriptor : nativeStatement->GetColumnDescriptors()) descriptor.Print();
    log.Unindent();
    log.Unindent();
    log << ")" << sql_endl;
}

const SQLDatabaseInstance* SQLRSNatFetch::InstanceToRespect() {
    return HasCompanion() ? dbInstance.get() : nullptr;
}

std::unique_ptr<SQLRSNatSubquery> SQLRSNatFetch::CopyStatement() const {
    auto copy = std::make_unique<SQLRSNatSubquery>(*nativeStatement);
    if (nativeStatement->GetQuery()) copy->SetQuery(nativeStatement->GetQuery());
    copy->SetOrderByPositions(nativeStatement->GetOrderBy());
    return copy;
}

SQLRowSource* SQLRSNatFetch::Simplify(SQLRSSimplifyInfo* info) {
    if (logger().Traces(kSQLTraceSimplify)) {
        WriteTag();
        logger() << "SQLRSNatFetch::SimplifyTree: ";
        info->Usage().Print();
        logger() << sql_endl;
    }
    SQLNatLanguageUsage usage;
    for (int32_t i = 0; i < DoNumResultCols(); ++i) usage.push_back(info->GetLanguages(i));
    nativeStatement->SimplifyTree(usage);
    return this;
}

SQLRowSource* SQLRSNatFetch::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    SQLSearchCondPtr consumed;
    nativeStatement->createNatSearchCondForInstance(std::move(condition), consumed, rest, nullptr, InstanceToRespect());
    outerRefState = parameterState = Kinds::kUnknown;
    return this;
}

SQLRowSource* SQLRSNatFetch::PullFilter(SQLSearchCondPtr& condition) {
    condition.reset();
    return this;
}

SQLRowSource* SQLRSNatFetch::PullNullify(SQLColumnIdList&, SQLSearchCondPtr& condition) {
    condition.reset();
    return this;
}

int32_t SQLRSNatFetch::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    const int32_t kind = dbInstance->GetAttribute4();
    if (nullOrder != 4 && nullOrder != kind) return 0;
    if (nativeStatement->SetOrderBy(specifications) == 0) return 0;
    specifications.clear();
    nullOrder = kind;
    return 1;
}

SQLRowSource* SQLRSNatFetch::PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) {
    ok = nativeStatement->createNatQuerySpec(columns, specifications);
    if (ok == 1) {
        columns.clear();
        specifications.clear();
        outerRefState = parameterState = Kinds::kUnknown;
    }
    return this;
}

SQLRowSource* SQLRSNatFetch::PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) {
    if (nativeStatement->createNatProjectionForInstance(projection, distinct, nullptr, InstanceToRespect()) == 1) {
        outerRefState = parameterState = Kinds::kUnknown;
        return this;
    }
    const int32_t columns = DoNumResultCols();
    std::vector<int32_t> keep(static_cast<size_t>(columns), 0);
    for (const SQLRSSCValueExprRefPtr& expression : projection) {
        pSQLRSSCColumnRefList read;
        expression->GetColumnRefs(0, kLocalColumnRefs, read);
        for (const SQLRSSCColumnRef* reference : read) {
            const int32_t column = reference->GetColumnId();
            if (column >= 0 && column < columns) keep[static_cast<size_t>(column)] = 1;
        }
    }
    if (columns > 0 && std::ranges::find(keep, 1) == keep.end()) keep.front() = 1;
    if (!nativeStatement->GetQuery()) nativeStatement->createNatQuery();
    const bool reduced = nativeStatement->PruneColumns(keep) == 1;
    projection.clear();
    int32_t position = 0;
    for (int32_t column = 0; column < columns; ++column) {
        if (reduced && keep[static_cast<size_t>(column)] == 0) continue;
        projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, column, *DoGetColumnDescriptor(position++)));
    }
    rowValues.assign(nativeStatement->GetColumnDescriptors().size(), SQLValueStore());
    return this;
}

SQLRowSource* SQLRSNatFetch::CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList*,
                                         int32_t& combined) {
    instance = dbInstance->Clone().release();
    tables = tableCount;
    combined = 1;
    return this;
}

SQLRowSource* SQLRSNatFetch::CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                        int32_t& ok) {
    SQLRowSource* self = this;
    SQLRowSource* answer = other->CreateLeftOuterJoin(joinType, self, condition, ok);
    return ok == 1 ? answer : this;
}

SQLRowSource* SQLRSNatFetch::CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                                 int32_t& ok) {
    ok = 0;
    auto* right = dynamic_cast<SQLRSNatFetch*>(other);
    if (right == nullptr) return this;
    if (nativeStatement->createNatJoinedTable(joinType, *right->nativeStatement, condition.get(), nullptr) == 0) {
        return this;
    }
    tableCount += right->tableCount;
    condition.reset();
    delete right;
    other = nullptr;
    outerRefState = parameterState = Kinds::kUnknown;
    ok = 1;
    return this;
}

SQLRowSource* SQLRSNatFetch::CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) {
    nativeStatement->createNatTableRef(condition.get(), nullptr);
    condition.reset();
    ++tableCount;
    outerRefState = parameterState = Kinds::kUnknown;
    return this;
}

SQLRowSource* SQLRSNatFetch::CombineUnion(SQLRowSource* other, int32_t all) {
    auto* right = dynamic_cast<SQLRSNatFetch*>(other);
    if (right == nullptr || nativeStatement->createNatQueryExpr(all, *right->nativeStatement) == 0) return nullptr;
    delete right;
    outerRefState = parameterState = Kinds::kUnknown;
    return this;
}

SQLRowSource* SQLRSNatFetch::CombineUnionWith(SQLRowSource* other, int32_t all) {
    return other->CombineUnion(this, all);
}

std::unique_ptr<SQLRSNatSubquery> SQLRSNatFetch::CreateNatSubquery(SQLRSNatScopeStack*) {
    return CopyStatement();
}

void SQLRSNatFetch::AcceptChildren(SQLVisitor& visitor) {
    SQLRSFetch::AcceptChildren(visitor);
}

}  // namespace tarv::driver
