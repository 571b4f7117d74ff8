/*
 * Registers named columns in one shared map and puts that map on the fixture's scope stack, so
 * that a reference made by position prints its name.
 */
#include "sql/native/support/dialect_fixture.h"

namespace tarv::test {

SQLNatColumnMap& dialect_columns() {
    // Allocated once and never freed or emptied, so positions keep growing from test to test.
    static SQLNatColumnMap& map = *new SQLNatColumnMap;
    return map;
}

std::unique_ptr<SQLRSSCColumnRef> column(const char* name, int32_t type, int32_t length, int8_t kind, int8_t nullable) {
    dialect_columns().push_back(std::make_shared<NamedColumn>(name));
    // The new entry is last, so its index is the size less one.
    return std::make_unique<SQLRSSCColumnRef>(0, static_cast<int32_t>(dialect_columns().size()) - 1,
                                              ColumnDescriptor(name, type, length, false, kind, nullable, 1));
}

void DialectFixture::SetUp() {
    previous = TSSset_mbstore_mode(StoreMode::kClassic);
    dialect_columns().reserve(64);
    leaves.Push(&dialect_columns());
    SQLRSNatStatementFactory::SetInstance(&factory);
}

void DialectFixture::TearDown() {
    SQLRSNatStatementFactory::SetInstance(nullptr);
    TSSset_mbstore_mode(previous);
}

}  // namespace tarv::test
