#include "db/client/statement_factory.h"

#include "db/client/client.h"
#include "db/client/state.h"

namespace tarv {

void c_set_statement_factory(StatementFactory* factory) {
    client_state().statement_factory = factory;
}

std::unique_ptr<ClientStatement> c_parse_statement(std::string_view text, int32_t trans_id, StatementPurpose purpose,
                                                   RowBinder& binder) {
    StatementFactory* const factory = client_state().statement_factory;
    if (factory) return factory->parse(text, trans_id, purpose, binder);
    qdm_fail(E_QDM_ILLEGAL_STATE, "Sql_parse", "This program has no query processor");
    return nullptr;
}

}  // namespace tarv
