/*
 * Runs a query in the database's own SQL and turns its rows into the engine's values. The Push,
 * Create and Combine methods move filters, sorts, groups, projections, joins and unions into one
 * native statement tree. The first execution prints that tree, gathers its parameter markers and
 * lays out the columns to bind, then prepares the text; later executions rebind and run it. Plain
 * columns are fetched straight into the row's values, while split, compressed and multi-language
 * ones arrive in part values that are put together after a fetch. Both steps must walk the select
 * list in the same order and with the same counts.
 */
#include "driver/agent/native_fetch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "db/common/errors.h"
#include "db/common/server_property.h"
#include "driver/agent/character_cut.h"
#include "driver/agent/column_ids.h"
#include "driver/agent/database_instance.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/transaction.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/simplify_info.h"
#include "sql/native/column_refs.h"
#include "sql/native/printing.h"
#include "sql/native/queries.h"
#include "sql/native/value_expr.h"
#include "text/store_mode.h"
#include "util/numbers.h"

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
    // A store that holds no array, though the column has a depth above 1, has no elements to
    // visit.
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
    // With the largest limit nothing is cut, and the call serves to count the characters, which
    // may be fewer than the bytes.
    const CutText whole = cut_to_characters(text, length, std::numeric_limits<int32_t>::max());
    if (cut && whole.characters > column.length) {
        const CutText kept = cut_to_characters(text, length, column.length);
        value.SetLength(kept.bytes);
        // The cut may keep fewer characters than it was allowed; blanks make up the difference, so
        // the text still ends at the column's length.
        if (kept.characters < column.length) value.PadWithSpaces(column.length - kept.characters);
        return;
    }
    // A two-character text in a column of 5 gets 3 blanks. Without `cut`, a longer text stays as
    // it is.
    if (whole.characters < column.length) value.PadWithSpaces(column.length - whole.characters);
}

}  // namespace

/// As it is, as the parts of a split or compressed value, or per data language as a language code and the parts of
/// the text.
enum class SQLRSNatFetch::ItemKind : uint8_t { kPlain, kParts, kLanguages };

namespace {

using ItemKind = SQLRSNatFetch::ItemKind;

// The order matters: an item of one language that spans several columns is a text in parts, and is
// settled before the multi-language test. With a single column it can fall through to kPlain.
ItemKind kind_of(const SQLRSNatValueExpr& item) {
    if (item.IsSplitOrCompressed() || (item.IsMLOneLang() && item.NumColumns() > 1)) return ItemKind::kParts;
    if (item.IsMLFColRef()) return ItemKind::kLanguages;
    return ItemKind::kPlain;
}

/// The dictionary column of an item's first entry; a table that no statement reads any more is an internal error.
const dbs_column& dictionary_column(const SQLNatDBSColumn* entry) {
    const dbs_column* column = entry ? sql_nat_dictionary_column(entry) : nullptr;
    if (column == nullptr) sql_internal_error(__FILE__, __LINE__, "Column without dictionary entry");
    return *column;
}

ColumnDescriptor part_column(const ColumnDescriptor& item, int32_t type, int32_t length, bool multibyte) {
    // A part is one value of depth 1 with variable length, whatever the item's own depth, and
    // takes over whether the item may be NULL.
    ColumnDescriptor part("", type, length, multibyte, kLengthVariable, item.nullable, 1);
    return part;
}

/// A bind value counts as present when it is not NULL or is an array.
bool present(const SQLValueStore& value) {
    return !value.IsNullValue();
}

uint32_t big_endian(const char* bytes, int size) {
    uint32_t value = 0;
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended over the higher
    // ones. The bytes 01 02 give 1 * 256 + 2 = 258.
    for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

/// The bytes of one element of a compressed array or array column, by the dictionary's element type.
int32_t element_width(ValueType type, const ColumnDescriptor& column) {
    switch (type) {
        case ValueType::kChar: return 1;
        case ValueType::kShort: return 2;
        case ValueType::kLong:
        case ValueType::kFloat:
        case ValueType::kDate:
        case ValueType::kTime: return 4;
        case ValueType::kDouble: return 8;
        case ValueType::kString:
        case ValueType::kTstring:
        case ValueType::kRaw: return column.length;
        default: break;
    }
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d in SQLRSNatFetch::CopyDbmsDataToValueStores",
                       static_cast<int>(type));
}

/// Decodes one element as the QDB fetch reads the same bytes of a row: bytes are unsigned, integers big-endian.
void decode_element(SQLValueStore& target, ValueType type, const char* bytes, int32_t width) {
    switch (type) {
        case ValueType::kChar: target.SetInteger(static_cast<unsigned char>(*bytes)); return;
        // The narrowing restores the sign: FF FE reads as 65534 and becomes -2.
        case ValueType::kShort: target.SetInteger(static_cast<int16_t>(big_endian(bytes, 2))); return;
        case ValueType::kLong: target.SetInteger(static_cast<int32_t>(big_endian(bytes, 4))); return;
        case ValueType::kFloat: {
            float number;
            // Copied because the bytes may lie at any alignment. Unlike the integers, a
            // floating-point number is taken in the byte order of the machine.
            std::memcpy(&number, bytes, sizeof number);
            const double widened = number;
            // Widening shows digits that the float did not hold, as 0.1 becomes about 0.100000001;
            // the setting decides whether the widened number goes through al_round_double.
            target.SetReal(dbs_settings().round_floats_if_cast_to_double != 0 ? al_round_double(widened) : widened);
            return;
        }
        case ValueType::kDouble: {
            double number;
            std::memcpy(&number, bytes, sizeof number);
            target.SetReal(number);
            return;
        }
        case ValueType::kString:
        case ValueType::kTstring: target.SetString(bytes, width); return;
        case ValueType::kDate: target.SetDate(static_cast<int32_t>(big_endian(bytes, 4))); return;
        case ValueType::kRaw: target.SetRaw(bytes, width); return;
        case ValueType::kTime: target.SetTimestamp(static_cast<int32_t>(big_endian(bytes, 4))); return;
        default: break;
    }
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d in SQLRSNatFetch::CopyDbmsDataToValueStores",
                       static_cast<int>(type));
}

/// The bytes of `text` that fit into `limit` without cutting a four-byte sequence.
int32_t whole_sequences(const char* text, int32_t length, int32_t limit) {
    int32_t taken = 0;
    while (taken < length) {
        // A lead byte of 0x9B opens a sequence of four. With a limit of 5 and such a sequence
        // after two single bytes, 2 + 4 exceeds 5 and the answer is 2. A sequence that the text
        // itself breaks off is left out as well.
        const int32_t step = static_cast<unsigned char>(text[taken]) == 0x9B ? 4 : 1;
        if (taken + step > limit || taken + step > length) break;
        taken += step;
    }
    return taken;
}

}  // namespace

std::unique_ptr<SQLDatabaseInstance> sql_nat_database_instance() {
    const dbs_server_property& properties = dbs_properties();
    auto instance = std::make_unique<SQLServerDatabaseInstance>();
    // The properties say what the database lacks and the attributes what it can do, hence the
    // inversion here and for full outer joins.
    instance->SetAttribute1(properties.no_derived_tables == 0 ? 1 : 0);
    instance->SetAttribute2(1);
    instance->SetAttribute3(properties.no_full_outer_join == 0 ? 1 : 0);
    // This is the order of NULLs that PushSort compares with the one asked for, 1 or 2.
    instance->SetAttribute4(properties.sort_order_kind ? 1 : 2);
    return instance;
}

SQLRSNatFetch::SQLRSNatFetch(std::string_view table, int32_t compnr) : dbInstance(sql_nat_database_instance()) {
    SQLSchemaPtr schema;
    try {
        schema = sql_schema_get_dd(table, compnr);
    } catch (const SQLSchemaExNotExists&) {
        // A missing table is reported as an error of the data layer, like the other failure below.
        // Other exceptions of the schema look-up pass through unchanged.
        throw SQLExQDMError(E_QDM_NO_DD);
    }
    const dbs_dd* dd = sql_get_dd(table, compnr);
    if (dd == nullptr) throw SQLExQDMError(dbs_errno);
    nativeStatement = std::make_unique<SQLRSNatSubquery>(dd->phys_name, std::make_shared<SQLNatSchemaSource>(schema));
}

SQLRSNatFetch::~SQLRSNatFetch() = default;

// The copy receives the statement tree, and neither the session nor the prepared statement nor any
// bindings: it has to be prepared and attached on its own.
std::unique_ptr<SQLRowSource> SQLRSNatFetch::DoClone(SQLCloneContext) {
    std::unique_ptr<SQLRSNatFetch> copy(new SQLRSNatFetch());
    // A new instance from the server properties rather than a clone, which would drop the sort kind.
    copy->dbInstance = sql_nat_database_instance();
    copy->nativeStatement = nativeStatement->CopyWhole();
    return copy;
}

int32_t SQLRSNatFetch::OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) {
    return dbInstance->IsSame(instance) ? 1 : 0;
}

void SQLRSNatFetch::AttachLeaf(int32_t id) {
    const int32_t mapped = MapSession(id);
    dbs_session* found = mapped > 0 ? dbs_find_session(mapped) : nullptr;
    // The failure is raised before any member changes, so an earlier attachment is still in place
    // after it.
    if (found == nullptr) {
        if (tracing_calls()) logger() << "RSFetch::Attach() failed (SessionId=" << mapped << ")" << sql_endl;
        throw SQLException("QP999", E_QDM_BAD_SESSION, "Invalid session id " + std::to_string(mapped));
    }
    session = found;
    sessionId = mapped;
}

void SQLRSNatFetch::DetachLeaf() {
    // The statement was made from the session and goes with it. `prepared` stays set: after the
    // next attach DoExec prepares the text anew, but keeps the parameters and the column layout
    // already worked out.
    statement.reset();
    needsPrepare = true;
    resultOpen = false;
    session = nullptr;
    sessionId = 0;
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
        // Printing is what collects the markers in the context; the text itself is not used here.
        // If it throws, the kinds keep their former state, and one that is unknown is worked out
        // again at the next question.
        nativeStatement->Print(printer, context);
    } catch (const SQLException&) {
        return;
    }
    outerRefState = parameterState = Kinds::kNone;
    for (int32_t i = 0; i < context.GetParameterCount(); ++i) {
        const SQLRSNatParameterRef& marker = *context.GetParameter(i);
        if (marker.HasSQLParameter()) {
            // A marker is a statement parameter, a literal or an outer reference. A literal counts
            // for neither kind, as its value is part of the statement.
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
    // Constant means that neither a parameter nor an outer row can change the result; a statement
    // with literals alone still qualifies.
    return outerRefState != Kinds::kSome && parameterState != Kinds::kSome ? 1 : 0;
}

void SQLRSNatFetch::DoPrepare(SQLRSPrepareInfo& info) {
    // DoGetValueStoreAddr hands out addresses into this vector and DelayedPrepare binds them, so
    // it must not be resized once they are in use.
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

// Runs at the first execution, after the tree has taken its final shape. It appends to the
// parameter lists without clearing them, which is why DoExec calls it only while `prepared` is
// unset. Parameters are kept in the order in which printing met their markers, which is the order
// of their places in the text.
void SQLRSNatFetch::DelayedPrepare() {
    SQLRSNatPrintContext context;
    StringPrinter printer;
    nativeStatement->Print(printer, context);
    outerRefState = parameterState = Kinds::kNone;
    for (int32_t i = 0; i < context.GetParameterCount(); ++i) {
        SQLRSNatParameterRef& marker = *context.GetParameter(i);
        if (marker.HasSQLParameter()) {
            // A parameter of the statement is bound directly, so its current value is seen at an
            // execution without a copy.
            boundParameters.push_back(marker.GetSQLParameter());
            parameterState = Kinds::kSome;
            continue;
        }
        auto own = std::make_unique<SQLParameter>();
        // The source is remembered by address and read again before an execution, which is how a
        // new outer row reaches the query.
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
            // The type comes from the describing row source rather than from the value, which may
            // be NULL or not yet filled at this point. AssignOwnParameters later checks the actual
            // values against it.
            own->SetType(described.type, described.length, described.depth);
            outerRefState = Kinds::kSome;
        } else {
            own->SetType(source->GetType(), 0, 1);
        }
        parameterSources.push_back(source);
        // The bound list merely points to the parameter; ownership goes to ownParameters in the
        // next step, and the move leaves the address unchanged.
        boundParameters.push_back(own.get());
        ownParameters.push_back(std::move(own));
    }
    const SQLRSNatSelectList& items = ResultSelectList();
    const std::vector<ColumnDescriptor>& described = nativeStatement->GetColumnDescriptors();
    const bool unicode = TSSmbstore_mode_cached() == StoreMode::kUtfT;
    bindColumns.clear();
    itemKinds.clear();
    size_t parts = 0;
    for (size_t i = 0; i < described.size(); ++i) {
        const ColumnDescriptor& column = described[i];
        const SQLRSNatValueExpr& item = *items.at(i);
        // The kind is stored so that CopyDbmsDataToValueStores takes the same branch for the item
        // as the layout did here.
        const ItemKind kind = itemKinds.emplace_back(kind_of(item));
        if (kind == ItemKind::kPlain) {
            bindColumns.push_back(column);
            continue;
        }
        const SQLNatDBSColumn* entries = item.GetDBSBaseColumn();
        const int32_t chain = sql_nat_chain_length(entries);
        if (kind == ItemKind::kParts) {
            // One bound column for each dictionary column of the chain, in chain order, which is
            // the order in which the parts are joined after the fetch.
            for (int32_t k = 0; k < chain; ++k) {
                const SQLNatDBSColumn& part = entries[k];
                // The dictionary's own size: a part of a Unicode text may be longer than the entry's 16 bits hold.
                const int32_t length = dictionary_column(&part).size;
                switch (static_cast<ValueType>(part.type)) {
                    case ValueType::kString:
                    case ValueType::kRaw: bindColumns.push_back(part_column(column, QUARL_RAW, length, false)); break;
                    case ValueType::kTstring:
                        // The room is counted differently by store. With size 40 and a factor of
                        // 4, the kUtfT store gives 40 / 4 + 1 = 11; other stores give 40 + 3 = 43.
                        bindColumns.push_back(part_column(column, QUARL_STRING,
                                                          unicode ? length / TSSutft_factor() + 1 : length + 3, true));
                        break;
                    default:
                        sql_internal_error(__FILE__, __LINE__,
                                           "Unexpected dbs type %d in SQLRSNatFetch::DelayedPrepare", part.type);
                }
            }
            parts += static_cast<size_t>(chain);
            continue;
        }
        // A language takes the column of its code and then those of its text: depth 3 with a chain
        // of 2 makes 3 * (2 + 1) = 9 bound columns.
        for (int32_t language = 0; language < column.depth; ++language) {
            bindColumns.push_back(part_column(column, QUARL_STRING, kLanguageHeaderLength, false));
            for (int32_t k = 0; k < chain; ++k) {
                bindColumns.push_back(
                    part_column(column, QUARL_STRING, dictionary_column(&entries[k]).db_size, column.multibyte));
            }
            parts += static_cast<size_t>(chain) + 1;
        }
    }
    // Sized in full before the loop below takes addresses of its elements; growing it afterwards
    // would leave bindValues pointing at freed memory.
    partValues.assign(parts, SQLValueStore());
    bindValues.clear();
    size_t next = 0;
    // Second pass, giving each entry of bindColumns its target at the same index. A plain item,
    // one in 3 parts and another plain one yield row value 0, parts 0 to 2 and row value 2.
    for (size_t i = 0; i < described.size(); ++i) {
        const ItemKind kind = itemKinds[i];
        if (kind == ItemKind::kPlain) {
            bindValues.push_back(&rowValues.at(i));
            continue;
        }
        const int32_t chain = sql_nat_chain_length(items.at(i)->GetDBSBaseColumn());
        const int32_t count = kind == ItemKind::kParts ? chain : described[i].depth * (chain + 1);
        for (int32_t k = 0; k < count; ++k) bindValues.push_back(&partValues.at(next++));
    }
    prepared = true;
}

// The tree is printed afresh and must yield its markers in the order that DelayedPrepare recorded,
// so it may not be changed between the two. A statement object that already exists is used again.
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
        // The type was fixed at the first execution, so a later row's value of another type is
        // refused here rather than sent to the database.
        if (!assignable(parameter.GetType(), source)) throw SQLExQDMError(E_QDM_PARAMETER_TYPE);
        SQLValueStore& value = parameter.GetValueStore();
        // An integer is widened to fit a REAL parameter, 7 becoming 7.0. A NULL has no number to
        // convert and goes through Assign.
        if (parameter.GetType() == QUARL_REAL && source.GetType() == QUARL_INTEGER && !source.IsNull()) {
            value.SetReal(source.GetInteger());
        } else {
            value.Assign(source);
        }
    }
}

// The steps build on one another: a session and its transaction, the prepared text, the
// parameters, the column bindings, and then the execution.
void SQLRSNatFetch::DoExec() {
    // By its id: a session that ended since the attach is gone, and its record with it. The look-up logs a refusal
    // under "Illegal session id".
    session = sessionId > 0 ? dbs_find_table_session(sessionId) : nullptr;
    if (session == nullptr) {
        dbs_errno = E_QDM_NO_SERVER;
        throw SQLExQDMError(E_QDM_NO_SERVER);
    }
    if (dbs_session_begin(*session) < 0) throw SQLExQDMError(dbs_errno);
    // The two flags differ: `prepared` covers the layout, worked out once, and `needsPrepare` the
    // text, which is prepared again after a detach.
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
    // Cleared before the execution, so that a failing one does not leave the result marked as
    // open.
    resultOpen = false;
    try {
        statement->Exec();
    } catch (const SQLExReprepareRequested&) {
        // The text is prepared and run once more. A second request of this kind is not caught here
        // and reaches the caller.
        statement->Prepare(GetSQLText().c_str());
        statement->BindParameters(boundParameters);
        statement->Exec();
    }
    resultOpen = true;
}

int32_t SQLRSNatFetch::DoFetch() {
    Trace("RSFetch::Fetch()");
    const int32_t fetched = statement->Fetch();
    // A result of 1 is taken as a row. Any other goes to the caller without the parts being put
    // together.
    if (fetched == 1) CopyDbmsDataToValueStores();
    return fetched;
}

// The items that describe the result: those of a statement not yet made a query, or of its query
// specification. For a union it is the leftmost one, whose columns stand for the whole.
const SQLRSNatSelectList& SQLRSNatFetch::ResultSelectList() const {
    if (!nativeStatement->GetQuery()) return nativeStatement->GetSelectList();
    const SQLRSNatQuery* query = nativeStatement->GetQuery().get();
    while (query->IsQueryExpr()) query = static_cast<const SQLRSNatQueryExpr*>(query)->GetLeft().get();
    return *static_cast<const SQLRSNatQuerySpec*>(query)->GetSelectList();
}

// `j` is the position in bindValues and has to advance exactly as DelayedPrepare laid the columns
// out; one wrong step would shift all the later items.
void SQLRSNatFetch::CopyDbmsDataToValueStores() {
    const bool clb = sql_clb_setting() != 0;
    // Here any store but the classic one counts as Unicode, whereas DelayedPrepare and
    // CopyLanguages test for kUtfT alone.
    const bool unicode = TSSmbstore_mode_cached() != StoreMode::kClassic;
    const bool pad_strings = dbs_properties().pad_strings != 0;
    const std::vector<ColumnDescriptor>& described = nativeStatement->GetColumnDescriptors();
    const SQLRSNatSelectList& items = ResultSelectList();
    size_t j = 0;
    for (size_t i = 0; i < described.size() && i < rowValues.size(); ++i) {
        const ColumnDescriptor& column = described[i];
        SQLValueStore& value = rowValues[i];
        const bool variable = column.length_kind == kLengthVariable;
        const bool text = column.type == QUARL_STRING || column.type == QUARL_ML_STRING;
        const ItemKind kind = itemKinds.at(i);
        if (kind == ItemKind::kPlain) {
            // The database has already written the value into the row; at most the filling with
            // blanks is left to do.
            ++j;
            // The database hands back a variable text as stored; the engine's texts of a length in characters are
            // filled up to it.
            if (!clb && column.type == QUARL_STRING && column.multibyte && variable && unicode) {
                for_each_present(value, column.depth, [&](SQLValueStore& one) { fill_to(one, column, false); });
            }
        } else {
            const SQLNatDBSColumn* entries = items.at(i)->GetDBSBaseColumn();
            const auto chain = static_cast<size_t>(sql_nat_chain_length(entries));
            const dbs_column& dictionary = dictionary_column(entries);
            const int32_t total = dbs_col_type_info(dictionary).size;
            // The kind comes from the layout, and among items in parts the flags of the first
            // entry decide for the whole chain.
            if (kind == ItemKind::kLanguages) {
                CopyLanguages(value, column, entries, chain, total, j);
            } else if (entries->has(kNatColPacked | kNatColCompressed)) {
                CopyElements(value, column, dictionary, chain, j);
            } else {
                CopySplitText(value, entries, chain, total, j);
            }
            // The same counts as in the layout: a depth of 2 with a chain of 3 moves on by 2 * 4 =
            // 8 for languages, and by 3 for parts.
            j += kind == ItemKind::kLanguages ? static_cast<size_t>(column.depth) * (chain + 1) : chain;
        }
        // This requires sql_clb_setting and the filling of plain texts above its absence, so a
        // value is not filled by both. A text is cut here only in the classic store.
        if (clb && text && variable && (pad_strings || (column.multibyte && !unicode))) {
            for_each_present(value, column.depth, [&](SQLValueStore& one) { fill_to(one, column, !unicode); });
        }
    }
}

// Splits the joined bytes of the parts into elements of equal width and decodes them one by one.
void SQLRSNatFetch::CopyElements(SQLValueStore& value, const ColumnDescriptor& column, const dbs_column& dictionary,
                                 size_t parts, size_t first) {
    const int32_t count = column.depth;
    if (count > 1) value.SetArray(count);
    const auto each = [&](auto apply) {
        // A column of depth 1 or less has no array; its own value serves as element 0, so one
        // routine covers both shapes.
        if (count <= 1) return apply(value, 0);
        for (int32_t k = 0; k < count; ++k) apply(value.GetElement(k), k);
    };
    // A NULL in the first part stands for the whole column, and every element becomes NULL.
    if (!present(*bindValues.at(first))) {
        each([](SQLValueStore& element, int32_t) { element.SetNull(); });
        return;
    }
    // The parts are joined before decoding, as an element may begin in one part and end in the
    // next. A later part that is NULL adds no bytes.
    std::string bytes;
    for (size_t k = 0; k < parts; ++k) {
        const SQLValueStore& part = *bindValues.at(first + k);
        if (present(part)) bytes.append(part.GetBytes());
    }
    // A compressed column stores elements of another type than its own, and that type sets their
    // width.
    const ValueType type = dictionary.has(kColCompressed) ? dictionary.el_type : dictionary.type;
    const int32_t width = element_width(type, column);
    // The database may hand back fewer bytes than the elements take: the rest reads as zeros.
    bytes.resize(std::max(bytes.size(), static_cast<size_t>(width) * static_cast<size_t>(std::max(count, 1))), '\0');
    // Element k starts at byte k * width, so the third of width 4 starts at 8. The resize above
    // ensures that the last one still lies within the buffer: 10 elements of 2 bytes with 17
    // delivered get 3 zeros.
    each([&](SQLValueStore& element, int32_t k) {
        decode_element(element, type, bytes.data() + static_cast<size_t>(k) * static_cast<size_t>(width), width);
    });
}

void SQLRSNatFetch::CopySplitText(SQLValueStore& value, const SQLNatDBSColumn* entries, size_t parts, int32_t total,
                                  size_t first) {
    const SQLValueStore& head = *bindValues.at(first);
    // The first part decides: if it is NULL the text is NULL, whatever the others hold.
    if (!present(head)) {
        value.SetNull();
        return;
    }
    if (TSSmbstore_mode_cached() == StoreMode::kClassic) {
        // With this variable set, the parts are joined as they were delivered, and no blanks are
        // put between them.
        if (std::getenv("DBMS_USES_VARCHAR") != nullptr) {
            value.Assign(head);
            for (size_t k = 1; k < parts; ++k) {
                const SQLValueStore& part = *bindValues.at(first + k);
                if (present(part) && part.GetLength() > 0) value.Append(part.GetData(), part.GetLength());
            }
            return;
        }
        // Append needs a text that is present, so the value starts as one of length 0.
        value.SetString("", 0);
        int32_t remaining = total;
        for (size_t k = 0; k < parts && remaining > 0; ++k) {
            const SQLValueStore& part = *bindValues.at(first + k);
            const int32_t length = dictionary_column(&entries[k]).size;
            // A part contributes no more than its dictionary size and what the text has left, and
            // no sequence is cut in two at that border. A NULL part contributes nothing.
            const int32_t taken =
                present(part) ? whole_sequences(part.GetData(), part.GetLength(), std::min(length, remaining)) : 0;
            value.Append(part.GetData(), taken);
            const int32_t filled = std::min(length, remaining);
            // The part is filled to its own size, or the next one would start too early. With two
            // parts of 10 and a total of 15, "abc" is followed by 7 blanks, and the second part
            // has 5 bytes left.
            if (taken < filled) value.PadWithSpaces(filled - taken);
            // Reduced by the space that the part occupies, blanks included, not by the bytes taken
            // from it.
            remaining -= filled;
        }
        return;
    }
    value.SetString("", 0);
    int32_t remaining = total;
    for (size_t k = 0; k < parts && remaining > 0; ++k) {
        const SQLValueStore& part = *bindValues.at(first + k);
        // Outside the classic store a missing part leaves no gap: the next is appended directly,
        // and missing length is made up at the end.
        if (!present(part)) continue;
        value.Append(part.GetData(), part.GetLength());
        remaining -= part.GetLength();
    }
    // A total of 20 with parts of 8 and 4 gets 8 blanks when sql_clb_setting is off; otherwise the
    // text keeps its joined length.
    if (sql_clb_setting() == 0 && remaining > 0) value.PadWithSpaces(remaining);
}

void SQLRSNatFetch::CopyLanguages(SQLValueStore& value, const ColumnDescriptor& column, const SQLNatDBSColumn* entries,
                                  size_t parts, int32_t total, size_t first) {
    const bool clb = sql_clb_setting() != 0;
    const bool unicode = TSSmbstore_mode_cached() == StoreMode::kUtfT;
    const bool variable = column.length_kind == kLengthVariable;
    const bool split = entries->has(kNatColSplit);
    value.SetArray(column.depth);
    size_t j = first;
    // The position advances in the loop header, so that the `continue` for a missing language
    // still passes over its code and all its text parts.
    for (int32_t k = 0; k < column.depth; ++k, j += parts + 1) {
        SQLValueStore& element = value.GetElement(k);
        const SQLValueStore& code = *bindValues.at(j);
        // The code decides whether the language is there at all; without it the element is NULL
        // and the text columns are not looked at.
        if (!present(code)) {
            element.SetNull();
            continue;
        }
        char header[kLanguageHeaderLength];
        std::memset(header, ' ', sizeof header);
        // A longer code is cut to the header's size, which keeps the copy within the array.
        const auto code_length = static_cast<size_t>(std::min<int32_t>(code.GetLength(), kLanguageHeaderLength));
        // A code shorter than five bytes is filled with blanks, also without pad_strings: the header is five bytes.
        std::memcpy(header, code.GetData(), code_length);
        const SQLValueStore& head = *bindValues.at(j + 1);
        // A NULL text beside a present code gives an element with its header and no text, which is
        // different from a NULL element.
        const char* bytes = present(head) ? head.GetData() : "";
        const int32_t length = present(head) ? head.GetLength() : 0;
        element.SetMLString(header, bytes, length);
        if (!split) {
            // This case needs sql_clb_setting off and the next one needs it on, so at most one of
            // them changes the text.
            if (!clb && column.multibyte && variable && unicode && length < column.length) {
                element.PadWithSpaces(column.length - length);
            }
            // The database's columns of a text in the Unicode store are wider than its characters, and come back
            // filled with blanks to their width: the text is brought to its own length, as the QDB fetch does.
            if (clb && unicode) fill_to(element, column, true);
            continue;
        }
        int32_t appended = length;
        // Starts at 1, as the first part went in together with the header.
        for (size_t part = 1; part < parts; ++part) {
            const SQLValueStore& more = *bindValues.at(j + 1 + part);
            if (!present(more)) continue;
            element.Append(more.GetData(), more.GetLength());
            appended += more.GetLength();
        }
        // The total covers all the parts of one language: 60 with parts of 30 and 12 leaves 18
        // blanks. The header is not counted.
        if (!clb && appended < total) element.PadWithSpaces(total - appended);
    }
}

// Answers -1 for whatever count is asked and leaves the result where it stands.
int32_t SQLRSNatFetch::DoSkipRows(int32_t) {
    return -1;
}

void SQLRSNatFetch::DoBreak() {
    // Closing gives up the result but keeps the prepared text, so the next DoExec can run it
    // without preparing. While needsPrepare is set there is no prepared text whose result could be
    // closed.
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
    // Has to come before the list of parameters, because printing fills the context from which
    // they are read.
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
    for (const ColumnDescriptor& descriptor : nativeStatement->GetColumnDescriptors()) {
        descriptor.Print();
        log << sql_endl;
    }
    log.Unindent();
    log.Unindent();
    log << ")" << sql_endl;
}

// Null without a companion. PushFilter and PushProject pass the answer on, so that the statement
// regards this database's abilities when there is one.
const SQLDatabaseInstance* SQLRSNatFetch::InstanceToRespect() {
    return HasCompanion() ? dbInstance.get() : nullptr;
}

SQLRowSource* SQLRSNatFetch::Simplify(SQLRSSimplifyInfo* info) {
    if (logger().Traces(kSQLTraceSimplify)) {
        WriteTag();
        logger() << "SQLRSNatFetch::SimplifyTree: ";
        if (info != nullptr) info->Usage().Print();
        logger() << sql_endl;
    }
    // At the root of a tree there is no simplification data: the tables keep every language, as a QDB fetch does.
    if (info == nullptr) return this;
    SQLNatLanguageUsage usage;
    // One entry for each result column, in column order, tells the statement which languages are
    // still needed.
    for (int32_t i = 0; i < DoNumResultCols(); ++i) usage.push_back(info->GetLanguages(i));
    nativeStatement->SimplifyTree(usage);
    return this;
}

SQLRowSource* SQLRSNatFetch::PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) {
    SQLSearchCondPtr consumed;
    // What the database can evaluate becomes part of the statement; the remainder comes back in
    // `rest` for the caller to apply.
    nativeStatement->createNatSearchCondForInstance(std::move(condition), consumed, rest, nullptr, InstanceToRespect());
    // The condition may have brought in parameters or outer references, so the kinds are worked
    // out again when next asked for. The other methods that reset them do so for the same reason.
    outerRefState = parameterState = Kinds::kUnknown;
    return this;
}

SQLRowSource* SQLRSNatFetch::PullFilter(SQLSearchCondPtr& condition) {
    // A condition once pushed stays in the statement; the empty result tells the caller that there
    // is none to take out.
    condition.reset();
    return this;
}

SQLRowSource* SQLRSNatFetch::PullNullify(SQLColumnIdList&, SQLSearchCondPtr& condition) {
    condition.reset();
    return this;
}

int32_t SQLRSNatFetch::PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) {
    const int32_t kind = dbInstance->GetAttribute4();
    // 4 accepts either order of NULLs. Otherwise it must be the database's own: 1 asked of a
    // database of kind 2 gives 0, and the specifications stay with the caller.
    if (nullOrder != 4 && nullOrder != kind) return 0;
    if (nativeStatement->SetOrderBy(specifications) == 0) return 0;
    specifications.clear();
    // Reports the order that the rows will really have, which matters where the caller passed 4.
    nullOrder = kind;
    return 1;
}

SQLRowSource* SQLRSNatFetch::PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) {
    ok = nativeStatement->createNatQuerySpec(columns, specifications);
    // The lists are emptied only on success; otherwise they stay as they are, and the caller still
    // has the grouping to do.
    if (ok == 1) {
        columns.clear();
        specifications.clear();
        outerRefState = parameterState = Kinds::kUnknown;
    }
    return this;
}

// Tries to have the database compute the whole projection. Where that fails, the statement is
// reduced to the columns that the expressions read, and the projection is replaced by plain column
// references.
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
            // References outside this fetch's columns are passed over, which also protects the
            // index into `keep`.
            if (column >= 0 && column < columns) keep[static_cast<size_t>(column)] = 1;
        }
    }
    // A projection of constants reads no column, yet a select list cannot be empty, so the first
    // column stays.
    if (columns > 0 && std::ranges::find(keep, 1) == keep.end()) keep.front() = 1;
    if (!nativeStatement->GetQuery()) nativeStatement->createNatQuery();
    // The statement may decline to drop columns. Then all of them stay, and the loop below lists
    // all of them.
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
    // The clone is released to the caller, who has to delete it.
    instance = dbInstance->Clone().release();
    tables = tableCount;
    combined = 1;
    return this;
}

// Swaps the roles, so that `other` becomes the left side and this fetch the right. If the join
// succeeds with another native fetch, this object has been deleted inside the call, so afterwards
// nothing but the local answer and the caller's `ok` may be used.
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
    // Two native fetches are needed for one statement. On this and the next refusal the other side
    // and the condition still belong to the caller.
    if (right == nullptr) return this;
    if (nativeStatement->createNatJoinedTable(joinType, *right->nativeStatement, condition.get(), nullptr) == 0) {
        return this;
    }
    tableCount += right->tableCount;
    condition.reset();
    // The joined statement now covers the right side's tables, so its fetch is deleted, and the
    // caller's pointer is cleared to keep it from being used again.
    delete right;
    other = nullptr;
    outerRefState = parameterState = Kinds::kUnknown;
    ok = 1;
    return this;
}

// Adds a table reference with the condition to the statement, takes the condition from the caller
// and counts one more table.
SQLRowSource* SQLRSNatFetch::CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) {
    nativeStatement->createNatTableRef(condition.get(), nullptr);
    condition.reset();
    ++tableCount;
    outerRefState = parameterState = Kinds::kUnknown;
    return this;
}

SQLRowSource* SQLRSNatFetch::CombineUnion(SQLRowSource* other, int32_t all) {
    auto* right = dynamic_cast<SQLRSNatFetch*>(other);
    // Null means that no union was made and `other` still belongs to the caller. On success it is
    // deleted, as its query is now part of this statement.
    if (right == nullptr || nativeStatement->createNatQueryExpr(all, *right->nativeStatement) == 0) return nullptr;
    delete right;
    outerRefState = parameterState = Kinds::kUnknown;
    return this;
}

// Puts `other` on the left of the union. On success with a native fetch this object is gone, and
// the answer is what remains.
SQLRowSource* SQLRSNatFetch::CombineUnionWith(SQLRowSource* other, int32_t all) {
    return other->CombineUnion(this, all);
}

std::unique_ptr<SQLRSNatSubquery> SQLRSNatFetch::CreateNatSubquery(SQLRSNatScopeStack*) {
    // A copy, so that the statement which takes in the subquery and this fetch can change their
    // trees independently.
    return nativeStatement->CopyWhole();
}

void SQLRSNatFetch::AcceptChildren(SQLVisitor& visitor) {
    SQLRSFetch::AcceptChildren(visitor);
}

}  // namespace tarv::driver
