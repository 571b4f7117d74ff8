#pragma once

#include "compiler/driver/classic_checker.h"
#include "compiler/sql_checker.h"

namespace tarv::compiler {

/// Checks dialect 6 with the statement engine, in the database session of the classic checker, which must outlive
/// it. A statement's inputs are checked against the types of the 4GL variables that will give them.
class StatementChecker : public SqlChecker {
public:
    explicit StatementChecker(ClassicChecker& session) : session_(session) {}

    bool compile_sql_start() override { return session_.compile_sql_start(); }
    std::unique_ptr<CheckedStatement> sql_parse(const std::string& text, SqlListener& listener) override;

private:
    ClassicChecker& session_;
};

}  // namespace tarv::compiler
