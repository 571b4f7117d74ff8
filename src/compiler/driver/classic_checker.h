#pragma once

#include <cstdint>

#include "compiler/sql_checker.h"

namespace tarv::compiler {

/// Checks dialect 5 with the classic query processor. It logs on at the first statement, and starts no driver. Its
/// statements must go before it does.
class ClassicChecker : public SqlChecker {
public:
    ClassicChecker() = default;
    ClassicChecker(const ClassicChecker&) = delete;
    ClassicChecker& operator=(const ClassicChecker&) = delete;
    ~ClassicChecker() override;

    bool compile_sql_start() override;
    std::unique_ptr<CheckedStatement> sql_parse(const std::string& text, SqlListener& listener) override;

    /// The compiler's database session; 0 before compile_sql_start.
    int32_t transaction() const { return transaction_; }

private:
    int32_t transaction_ = 0;
};

}  // namespace tarv::compiler
