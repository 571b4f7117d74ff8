/*
 * Connects the compiler's SQL checks to the classic query processor. ClassicChecker holds one
 * session, opened by compile_sql_start and passed to each statement that sql_parse creates. A
 * ClassicStatement parses in its constructor, and the processor's callbacks pass errors and used
 * names on to the listener.
 */
#include "compiler/driver/classic_checker.h"

#include "db/client/client.h"
#include "statement/statement.h"

namespace tarv::compiler {
namespace {

constexpr std::string_view kProgramName = "zuv";

class ClassicStatement : public CheckedStatement, SqlBinder {
public:
    ClassicStatement(const std::string& text, int32_t transaction, SqlListener& listener)
        : listener_(listener), handle_(sql_parse_classic(text, transaction, kSqlListNames, *this)) {}

    bool is_parsed() const { return handle_ != nullptr; }

    std::vector<HostVariable> host_variables() const override {
        std::vector<HostVariable> variables;
        for (const auto& [use, name] : sql_get_host_names(*handle_)) {
            variables.push_back({name, use == SqlHostName::Use::kReceives});
        }
        return variables;
    }

private:
    void report_error(int line, std::string_view text) override { listener_.sql_error(line, text); }

    void where_used(std::string_view name, UsedName kind) override {
        listener_.sql_name_used(name, kind == UsedName::kTable ? WhereUsedKind::kTable : WhereUsedKind::kField);
    }

    // Must stay before handle_: the parse that initializes handle_ is given this object and may
    // call back, which needs the listener.
    SqlListener& listener_;
    const SqlHandle handle_;
};

}  // namespace

ClassicChecker::~ClassicChecker() {
    if (transaction_ == 0) return;
    // The session ends before the logoff, the reverse of the order in compile_sql_start.
    c_end_transaction(transaction_);
    qdm_logoff();
}

bool ClassicChecker::compile_sql_start() {
    if (transaction_ != 0) return true;
    if (qdm_logon(kProgramName) != 0) return false;
    transaction_ = qdm_start_session(kProgramName);
    if (transaction_ == 0) {
        // Undoes the logon, since the destructor does nothing while the transaction is 0. A later
        // call can then start afresh.
        qdm_logoff();
        return false;
    }
    sql_init();
    return true;
}

std::unique_ptr<CheckedStatement> ClassicChecker::sql_parse(const std::string& text, SqlListener& listener) {
    auto statement = std::make_unique<ClassicStatement>(text, transaction_, listener);
    // A failed parse yields null, and its half-made statement is destroyed here.
    return statement->is_parsed() ? std::move(statement) : nullptr;
}

}  // namespace tarv::compiler
