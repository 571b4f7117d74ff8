/*
 * Supplies the state behind statement printing: a sink that feeds the trace logger, stable numbers
 * for aliases, and the growing array that keeps parameter markers in print order.
 */
#include "sql/native/printing.h"

#include <algorithm>

#include "sql/base/logger.h"

namespace tarv {

int32_t sql_nat_grown_capacity(int32_t capacity, int32_t default_capacity) {
    // The product is taken in 64 bits so that a large capacity cannot overflow midway; with a
    // default of 10 an empty array grows to 10, 13, 16, 20.
    if (capacity >= 10) return static_cast<int32_t>(capacity * 13LL / 10);
    if (capacity >= 1) return capacity * 2;
    return default_capacity;
}

void LoggerPrinter::Print(const char* text) {
    SQLLogger& logger = SQLLogger::Instance();
    if (logger.GetFlags() != 0) logger << text;
}

int32_t SQLRSNatPrintContext::GetAliasId(const void* alias) {
    const auto [entry, added] = aliasIds_.try_emplace(alias, nextAliasId_);
    if (added) ++nextAliasId_;
    return entry->second;
}

void SQLRSNatPrintContext::Grow() {
    const int32_t capacity = sql_nat_grown_capacity(capacity_, kDefaultParameterCapacity);
    auto grown = std::make_unique<SQLRSNatParameterRef*[]>(static_cast<size_t>(capacity));
    std::copy(parameters_.get(), parameters_.get() + count_, grown.get());
    parameters_ = std::move(grown);
    capacity_ = capacity;
}

void SQLRSNatPrintContext::AddParameter(SQLRSNatParameterRef* parameter) {
    if (count_ >= capacity_) Grow();
    parameters_[count_++] = parameter;
}

}  // namespace tarv
