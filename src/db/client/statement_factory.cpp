#include "db/client/statement_factory.h"

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/state.h"

namespace tarv {

void c_set_statement_factory(StatementFactory* factory) {
    client_state().statement_factory = factory;
}

DbResult<std::unique_ptr<ClientStatement>> c_parse_statement(std::string_view text, int32_t trans_id,
                                                             StatementPurpose purpose, RowBinder& binder) {
    StatementFactory* const factory = client_state().statement_factory;
    if (!factory) return c_failure(E_QDM_ILLEGAL_STATE, "Sql_parse", "This program has no query processor");
    std::unique_ptr<ClientStatement> statement = factory->parse(text, trans_id, purpose, binder);
    if (!statement) return qdm_failure();
    return statement;
}

}  // namespace tarv
