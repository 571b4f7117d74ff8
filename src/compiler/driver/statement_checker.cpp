#include "compiler/driver/statement_checker.h"

#include <cctype>

#include "statement/statement.h"

namespace tarv::compiler {
namespace {

/// A name that begins with a digit stands for a position: the program binds it itself.
bool is_host_name(const std::string& name) {
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
}

class EngineStatement : public CheckedStatement, SqlBinder {
public:
    EngineStatement(const std::string& text, int32_t transaction, SqlListener& listener)
        : listener_(listener),
          handle_(::tarv::sql_parse(text, transaction, kSqlDialectStatement | kSqlWhereUsed, *this)) {}

    bool is_parsed() const { return handle_ != nullptr; }

    /// The select targets that are not derived, then the named parameters.
    std::vector<HostVariable> host_variables() const override {
        std::vector<HostVariable> variables;
        for (int column = 0, count = sql_get_num_resultcols(*handle_); column < count; ++column) {
            std::string name;
            bool derived = false;
            if (sql_get_select_target(*handle_, column, name, derived) == 0 && !derived && is_host_name(name)) {
                variables.push_back({name, true});
            }
        }
        for (int number = 0, count = sql_get_num_parameters(*handle_); number < count; ++number) {
            std::string name;
            if (sql_get_parameter_name(*handle_, number, name) == 0 && is_host_name(name)) {
                variables.push_back({name, false});
            }
        }
        return variables;
    }

    /// A value of the type, so that the engine refuses a variable that cannot give the parameter its value.
    void sql_bind_input(const std::string& name, ParameterType type) override {
        switch (type) {
            case ParameterType::kLong: ::tarv::sql_bind_input(*handle_, name, int32_t{0}); break;
            case ParameterType::kDouble: ::tarv::sql_bind_input(*handle_, name, 0.0); break;
            case ParameterType::kString: ::tarv::sql_bind_input(*handle_, name, std::string_view("a")); break;
        }
    }

private:
    void report_error(int line, std::string_view text) override { listener_.sql_error(line, text); }

    void where_used(std::string_view name, UsedName kind) override {
        listener_.sql_name_used(name, kind == UsedName::kTable ? WhereUsedKind::kTable : WhereUsedKind::kField);
    }

    SqlListener& listener_;
    const SqlHandle handle_;
};

}  // namespace

std::unique_ptr<CheckedStatement> StatementChecker::sql_parse(const std::string& text, SqlListener& listener) {
    auto statement = std::make_unique<EngineStatement>(text, session_.transaction(), listener);
    return statement->is_parsed() ? std::move(statement) : nullptr;
}

}  // namespace tarv::compiler
