#pragma once

#include <cstdint>
#include <cstdio>

#include "db/query/binder.h"
#include "programs/nemtor/value_printer.h"

namespace tarv {

/// Asks for the values of host variables, prints what is fetched, and locks the rows that are selected for update.
class ConsoleBinder final : public SqlBinder {
public:
    ConsoleBinder(std::FILE& answers, ValuePrinter& printer, int32_t trans_id)
        : answers_(answers), printer_(printer), trans_id_(trans_id) {}

    void report_error(int line, std::string_view text) override;
    std::shared_ptr<SqlVariable> create_variable(std::string_view name) override;
    std::shared_ptr<SqlRecord> create_record(std::string_view name) override;

private:
    std::FILE& answers_;
    ValuePrinter& printer_;
    int32_t trans_id_;
};

}  // namespace tarv
