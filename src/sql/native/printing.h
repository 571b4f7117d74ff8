// How a native statement becomes text: every node appends its SQL to a Printer, and a print context numbers the
// aliases and collects the parameter markers in the order in which they were printed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace tarv {

class SQLRSNatParameterRef;

/// The text sink of all printing. Nodes only append; they never read back what was printed.
class Printer {
public:
    virtual ~Printer() = default;
    virtual void Print(const char* text) = 0;
};

/// Collects what is printed in one growing text.
class StringPrinter : public Printer {
public:
    void Print(const char* text) override { text_ += text; }
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

/// Writes each text as one item to the SQL trace logger while the logger traces anything, and drops it otherwise.
class LoggerPrinter : public Printer {
public:
    void Print(const char* text) override;
};

/// The state of printing one statement; the caller makes a fresh one for each statement it prints. The parameter
/// markers are bound by position in the parameter list: entry 0 is parameter 1.
class SQLRSNatPrintContext {
public:
    static constexpr int32_t kDefaultParameterCapacity = 10;

    SQLRSNatPrintContext() = default;
    SQLRSNatPrintContext(const SQLRSNatPrintContext&) = delete;
    SQLRSNatPrintContext& operator=(const SQLRSNatPrintContext&) = delete;

    /// The number of the alias object, handed out in the order in which aliases are first asked for; every alias kind
    /// draws from the one counter.
    int32_t GetAliasId(const void* alias);
    /// Appends the marker's node; called once for every marker printed.
    void AddParameter(SQLRSNatParameterRef* parameter);

    int32_t GetParameterCount() const { return count_; }
    int32_t GetParameterCapacity() const { return capacity_; }
    SQLRSNatParameterRef* GetParameter(int32_t index) const { return parameters_[index]; }

private:
    void Grow();

    std::unique_ptr<SQLRSNatParameterRef*[]> parameters_;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    int32_t nextAliasId_ = 0;
    std::unordered_map<const void*, int32_t> aliasIds_;
};

/// The next capacity of a growable array of the native model: x1.3 from 10 on, doubled from 1 to 9, else the default.
int32_t sql_nat_grown_capacity(int32_t capacity, int32_t default_capacity);

}  // namespace tarv
