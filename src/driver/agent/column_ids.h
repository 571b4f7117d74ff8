// Where the result columns of a fetch that the driver's query processor runs come from, for each query level that
// a conversion into its trees is inside, and how their values lie in the fetched row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "driver/framework/query/query_table.h"

namespace tarv::driver {

/// Bits of `SQLQdbColumnId::flags`.
enum SQLQdbColumnIdFlag : uint32_t {
    kColumnIdColumn = 0x1,     // a plain column of a table
    kColumnIdAggregate = 0x2,  // with the kind in kColumnIdAggregateKinds
    kColumnIdConstant = 0x4,   // an integer constant: `extra`
    kColumnIdElement = 0x20,   // of kColumnIdPartKinds: one element of an array, `extra` from 1
    kColumnIdLanguage = 0x30,  // of kColumnIdPartKinds: one language of a multi-language column, `extra` its index
    kColumnIdPartKinds = 0x38,
    kColumnIdMin = 0x40,
    kColumnIdMax = 0x80,
    kColumnIdSum = 0xC0,
    kColumnIdAvg = 0x100,
    kColumnIdCount = 0x140,
    kColumnIdAggregateKinds = 0x1C0,
    kColumnIdCountStar = 0x142,  // COUNT of no column
    kColumnIdTimeStamp = 0x400,  // the pseudo "rcd_utc" that the schema added
};

/// One result column: its table and the first dictionary column of its client column (both null for a constant and
/// for COUNT(*)), what it is, and a number that depends on that.
struct SQLQdbColumnId {
    qps_table* table = nullptr;
    const dbs_column* column = nullptr;
    uint32_t flags = 0;
    int32_t extra = 0;
};

/// A stack of levels of column ids, the innermost query level on top. It grows as deep as the conversion nests.
class SQLQdbColumnIdTable {
public:
    using Level = std::vector<SQLQdbColumnId>;

    void Push(Level level) { levels.push_back(std::move(level)); }
    /// The top level, which leaves the table. The table must not be empty.
    Level Pop();
    /// The top level becomes `level`.
    void Replace(Level level);
    /// Entry `index` of the level `relative` levels from the top: 0 the top, -1 the one below it.
    const SQLQdbColumnId& Entry(int32_t relative, int32_t index) const;
    std::span<const SQLQdbColumnId> Current(int32_t relative = 0) const;
    /// The index of the top level: -1 when the table is empty.
    int32_t Top() const { return static_cast<int32_t>(levels.size()) - 1; }

private:
    std::vector<Level> levels;
};

/// How a result column lies in a fetched row: `elements` values of `itemLength` bytes each, in the framework's row
/// form of `type`, which `items` select items fill.
struct SQLQdbColumnShape {
    int32_t elements = 1;
    int32_t itemLength = 0;
    ValueType type = ValueType::kNone;
    int32_t items = 1;
};

/// The bytes ahead of the text of one language of a multi-language value: its language code.
inline constexpr int32_t kLanguageHeaderLength = 5;

/// The number of data languages, 1 when the installation uses none.
int32_t sql_data_language_count();
/// The language mask of a table that reads every data language.
uint64_t sql_all_data_languages();

/// The column of a part in the language: the base table's for language 0, else the shadow table's.
inline const dbs_column& sql_qdb_in_language(const dbs_column& part, int language) {
    return language == 0 ? part : *part.mlf_shadow;
}

/// `SQLQdbColumnId::Describe`: the shape of a result column. An aggregate kind that a fetch does not know is the
/// internal error "Unexpected _flags %d", a column type that it cannot read "Unexpected type %d".
SQLQdbColumnShape sql_qdb_describe(const SQLQdbColumnId& id);

}  // namespace tarv::driver
