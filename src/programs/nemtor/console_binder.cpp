/*
 * Connects a query that the console performs with its user and with the row locks. The binder
 * makes an object for a host variable, which asks for a type and a value when the query wants
 * input and hands fetched output to the printer. For a record it makes an object that keeps a copy
 * of the row, so that a later call can lock it. Questions go to standard output, answers come from
 * the given stream, and errors go to standard error. Stream and printer are held by reference and
 * must outlive these objects.
 */
#include "programs/nemtor/console_binder.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "util/strings.h"

namespace tarv {
namespace {

// The letters that ask_value can turn into a value; get also accepts '!', which stops.
constexpr std::string_view kValueTypes = "cslfda";

class qpc_extvar final : public SqlVariable {
public:
    qpc_extvar(std::string_view name, std::FILE& answers, ValuePrinter& printer)
        : name_(name),
          column_(qpd_is_field_name(name) ? qpd_get_field(name) : nullptr),
          answers_(answers),
          printer_(printer) {}

    // Only the first letter of the answer counts, in either case, so "Long" means 'l'. An empty
    // line becomes a blank, which is refused like an unknown letter, and the question comes again.
    std::optional<SqlInput> get() override {
        while (const std::optional<std::string> answer = ask("Enter type for " + name_ + " (? for info):")) {
            const char type = answer->empty() ? ' ' : to_lower(answer->front());
            if (type == '!' || kValueTypes.find(type) != std::string_view::npos) return ask_value(type);
            if (type != '?') std::printf("Illegal type %c\n", type);
            std::puts("Options: C(har) S(hort) L(ong) D(ouble) F(loat) A(string) !(stop)");
        }
        return std::nullopt;
    }

    void put(const SqlOutput& value) override { printer_.qpc_put_extvar(column_, value); }

private:
    /// Nothing at the end of the input.
    std::optional<std::string> ask(const std::string& question) const {
        std::puts(question.c_str());
        std::fflush(stdout);
        std::string line;
        // An int, so that EOF stays distinct from a byte of value 255.
        int c;
        while ((c = std::getc(&answers_)) != EOF && c != '\n') line += static_cast<char>(c);
        // A last line without a newline is still an answer.
        if (c == EOF && line.empty()) return std::nullopt;
        return std::string(trim_right(line, "\r"));
    }

    std::optional<SqlInput> ask_value(char type) {
        const std::optional<std::string> answer = ask("Enter value for " + name_ + ":");
        if (!answer || type == '!') return std::nullopt;
        text_ = *answer;
        if (type == 'a') return text_;
        if (type == 'd' || type == 'f') return std::strtod(text_.c_str(), nullptr);
        const auto number = static_cast<int32_t>(std::strtol(text_.c_str(), nullptr, 10));
        // A char is one unsigned byte and a short two bytes: the number keeps what fits in them.
        if (type == 'c') return int32_t{static_cast<uint8_t>(number)};
        // For example, 40000 becomes -25536 here, and 300 typed as a char becomes 44.
        if (type == 's') return int32_t{static_cast<int16_t>(number)};
        return number;
    }

    std::string name_;
    const qpd_column* column_;
    std::FILE& answers_;
    ValuePrinter& printer_;
    std::string text_;
};

/// The columns are printed one by one, so the row itself is kept only to be locked.
class ConsoleRecord final : public SqlRecord {
public:
    ConsoleRecord(std::string_view table, int32_t trans_id) : table_(table), trans_id_(trans_id) {}
    ~ConsoleRecord() override {
        if (handle_) c_close_cursor_list(*handle_);
    }

    void put_row(ConstRow row) override { row_.assign(row.begin(), row.end()); }

    /// An alias names no table, so its rows get no lock.
    void lock_row(SqlRowLock) override {
        // Opened at the first lock and then reused until the destructor closes it.
        if (!handle_ && qpd_lookup_table(table_)) handle_ = qdm_open(table_, kNoCompnr, Row(), trans_id_);
        // The company comes from the row itself, so successive rows may use different cursors.
        dbc_cursor* cursor = handle_ ? c_company_cursor(*handle_, c_row_compnr(*handle_->table, row_)) : nullptr;
        if (cursor) dlock_put(*cursor->session_table, row_, LockMode::kDelayed);
    }

private:
    std::string table_;
    int32_t trans_id_;
    dbc_table_handle* handle_ = nullptr;
    std::vector<char> row_;
};

}  // namespace

void ConsoleBinder::report_error(int line, std::string_view text) {
    std::fprintf(stderr, "[%d] %s\n", line, std::string(text).c_str());
}

std::shared_ptr<SqlVariable> ConsoleBinder::create_variable(std::string_view name) {
    return std::make_shared<qpc_extvar>(name, answers_, printer_);
}

std::shared_ptr<SqlRecord> ConsoleBinder::create_record(std::string_view name) {
    return std::make_shared<ConsoleRecord>(name, trans_id_);
}

}  // namespace tarv
