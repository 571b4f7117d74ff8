#include "sql/native/statement_factory.h"

#include "sql/base/exceptions.h"
#include "sql/exec/combo_proxies.h"

namespace tarv {
namespace {

SQLRSNatStatementFactory* installed_factory = nullptr;

}  // namespace

SQLRSNatStatementFactory& SQLRSNatStatementFactory::Instance() {
    if (installed_factory != nullptr) return *installed_factory;
    SQLRSNatStatementFactory* factory = sql_combo_statement_factory();
    if (factory == nullptr) {
        sql_internal_error(__FILE__, __LINE__, "The driver library makes no native statements");
    }
    return *factory;
}

void SQLRSNatStatementFactory::SetInstance(SQLRSNatStatementFactory* factory) {
    installed_factory = factory;
}

}  // namespace tarv
