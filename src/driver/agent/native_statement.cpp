#include "driver/agent/native_statement.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"
#include "text/encoding.h"
#include "text/locale.h"

namespace tarv::driver {
namespace {

constexpr int32_t kValueAlignment = 8;
constexpr int32_t kCellSize = static_cast<int32_t>(sizeof(int32_t));

SQLNatStatementMaker statement_maker = nullptr;

constexpr int32_t kNullTextLength = 255;

/// What a parameter's binding must hold: its value's type (the declared one for a NULL), and for a string or raw
/// value at least its declared length: 255 for a NULL, and 1 for an empty string, which no database binds with 0.
ColumnDescriptor parameter_shape(const SQLParameter& parameter) {
    const SQLValueStore& value = parameter.GetValueStore();
    const bool null = value.IsNullValue();
    int32_t type = null ? parameter.GetType() : value.GetType();
    if (type == QUARL_UNDEFINED) type = null ? value.GetType() : parameter.GetType();
    ColumnDescriptor shape("", type, kColumnNullable);
    if (type == QUARL_STRING || type == QUARL_RAW) {
        const int32_t length = null ? kNullTextLength : value.GetLength();
        shape.length = std::max({parameter.GetStrLength(), length, type == QUARL_STRING ? 1 : 0});
        shape.length_kind = kLengthVariable;
        shape.multibyte =
            type == QUARL_STRING && (value.GetBytes().find(static_cast<char>(kTssLeadByte)) != std::string_view::npos ||
                                     !is_single_byte_locale());
    }
    return shape;
}

int32_t round_up(int32_t offset, int32_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

void sql_nat_set_statement_maker(SQLNatStatementMaker maker) {
    statement_maker = maker;
}

std::unique_ptr<SQLRSNatStmt> sql_nat_make_statement(dbs_session& session) {
    if (!statement_maker) sql_internal_error(__FILE__, __LINE__, "No native statements in this driver");
    return statement_maker(session);
}

void SQLRSNatStmt::GetBindType(const ColumnDescriptor&, int32_t, int32_t&, int32_t&) {}

int32_t SQLRSNatStmt::AlignBindOffset(int32_t, bool, int32_t offset) {
    return round_up(offset, kValueAlignment) - offset;
}

void SQLRSNatStmt::BindOutputColumns(std::span<SQLNatBindEntry>) {}

void SQLRSNatStmt::BindInput(std::span<SQLNatBindEntry>) {}

std::unique_ptr<char[]> SQLRSNatStmt::LayOut(std::span<const ColumnDescriptor> described, int32_t direction,
                                             std::vector<SQLNatBindEntry>& entries) {
    struct Place {
        int32_t type, size, data, cells;
    };
    std::vector<Place> places;
    int32_t offset = 0;
    for (const ColumnDescriptor& descriptor : described) {
        for (int32_t element = 0; element < std::max(descriptor.depth, 1); ++element) {
            Place place{};
            GetBindType(descriptor, direction, place.type, place.size);
            offset += AlignBindOffset(place.type, descriptor.multibyte, offset);
            place.data = offset;
            place.cells = round_up(offset + place.size, kCellSize);
            offset = place.cells + 2 * kCellSize;
            places.push_back(place);
        }
    }
    auto buffer = std::make_unique<char[]>(static_cast<size_t>(std::max(offset, 1)));
    entries.clear();
    for (const Place& place : places) {
        char* cells = buffer.get() + place.cells;
        entries.push_back({buffer.get() + place.data, place.type, place.size, reinterpret_cast<int32_t*>(cells),
                           reinterpret_cast<int32_t*>(cells + kCellSize)});
    }
    return buffer;
}

void SQLRSNatStmt::BindParameters(const std::vector<SQLParameter*>& list) {
    parameters = &list;
    if (parameterBuffer) return;
    std::vector<ColumnDescriptor> shapes;
    for (const SQLParameter* parameter : list) shapes.push_back(parameter_shape(*parameter));
    parameterBuffer = LayOut(shapes, kBindParameter, parameterBinds);
    BindInput(parameterBinds);
}

void SQLRSNatStmt::BindColumns(const std::vector<ColumnDescriptor>& described,
                               const std::vector<SQLValueStore*>& values) {
    columns = &described;
    if (columnBuffer) return;
    columnValues.clear();
    for (size_t i = 0; i < described.size() && i < values.size(); ++i) {
        const int32_t depth = described[i].depth;
        if (depth <= 1) {
            columnValues.emplace_back(values[i], -1);
            continue;
        }
        values[i]->SetArray(depth);
        for (int32_t element = 0; element < depth; ++element) columnValues.emplace_back(values[i], element);
    }
    columnBuffer = LayOut(described, kBindColumn, columnBinds);
    BindOutputColumns(columnBinds);
}

void SQLRSNatStmt::DropParameterBinds() {
    parameterBinds.clear();
    parameterBuffer.reset();
}

SQLValueStore& SQLRSNatStmt::ColumnValue(size_t entry) const {
    const auto& [store, element] = columnValues.at(entry);
    return element < 0 ? *store : store->GetElement(element);
}

}  // namespace tarv::driver
