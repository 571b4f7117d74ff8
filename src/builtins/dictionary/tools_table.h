#pragma once

#include "builtins/permissions/session_record.h"

namespace tarv {
struct dbc_table_handle;
}

namespace tarv::builtins {

/// Reads the table ttadv999, whose rows are a key of 30 characters and a text, in a database session of its own.
/// Every failure but a missing row is shown to the user.
class ToolsTableReader final : public ToolsTable {
public:
    static constexpr const char* kTable = "ttadv999";

    enum class Mode { kFind = 2, kNext = 5, kClose = 6 };

    /// 0 or a database error. `text` is valid until the next call.
    int32_t dd_table_message(std::string_view& text, Mode mode, std::string_view key = {});
    int32_t dd_table_company_text(int32_t company, std::string_view& text);

    std::optional<std::string> find(std::string_view key) override { return read(Mode::kFind, key); }
    std::optional<std::string> next() override { return read(Mode::kNext, {}); }

private:
    std::optional<std::string> read(Mode mode, std::string_view key);
    int act(Mode mode, std::string_view key);

    std::optional<bool> installed_;
    int32_t session_ = 0;
    dbc_table_handle* cursor_ = nullptr;
};

}  // namespace tarv::builtins
