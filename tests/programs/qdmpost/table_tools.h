// Tables in an environment of three data languages, with rows written and read through the client, for the dump and
// the load tool to move.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/client/client.h"
#include "db/dictionary/fixture.h"

namespace tarv {

inline constexpr Compnr kCompany = 100;

class TableTools : public DictionaryFixture {
protected:
    /// With three data languages in the Unicode store, or with none in the classic one.
    explicit TableTools(bool languages = true);
    ~TableTools() override;

    /// Creates the table and inserts `count` rows, each filled by `fill` from the default row.
    void create(std::string_view name, int count, const std::function<void(const qpd_table&, Row, int)>& fill,
                Compnr compnr = kCompany);
    /// The rows in key order, each without its trailer; a BLOB column as its contents.
    std::vector<std::string> rows(std::string_view name, Compnr compnr = kCompany);
    /// Also of a table that is not there.
    void drop(std::string_view name, Compnr compnr = kCompany);
    bool exists(std::string_view name, Compnr compnr = kCompany);
    /// Inserts one more row in a transaction of its own; a BLOB of `blob_size` bytes, else of 7,001 times the
    /// number.
    void insert(std::string_view name, int number, const std::function<void(const qpd_table&, Row, int)>& fill,
                Compnr compnr = kCompany, std::optional<size_t> blob_size = std::nullopt);

    test::ProgramResult run(std::string_view program, std::vector<std::string> arguments, std::string_view input = {}) {
        return environment.run(program, std::move(arguments), input);
    }
    /// The arguments of a dump of the table in kCompany and of the load that reads it back: one dump file when `form`
    /// is empty, else files of each table, in the layout that `form` gives, in the files folder, which is emptied.
    std::pair<std::vector<std::string>, std::vector<std::string>> dump_and_load(const std::vector<std::string>& form,
                                                                                const std::string& table) {
        std::filesystem::remove_all(environment.path("files"));
        std::filesystem::create_directory(environment.path("files"));
        std::vector<std::string> dump = form, load = form;
        if (form.empty()) {
            dump.insert(dump.end(), {"-O", environment.path("dump")});
            load.insert(load.end(), {"-I", environment.path("dump")});
        } else {
            dump.insert(dump.end(), {"-o", environment.path("files")});
            load.insert(load.end(), {"-D", environment.path("files")});
        }
        dump.insert(dump.end(), {"-C", std::to_string(kCompany), "-N", table});
        return {dump, load};
    }

    int32_t trans_id_ = 0;
};

/// The text, from UTF-8 for a multibyte column, into a slot of the column of the row.
void put_column_text(const qpd_table& table, std::string_view column, Row row, std::string_view text, int slot = 0);
/// Every column of tctst001 from the row's number: texts with the characters that the dump escapes, numbers at the
/// ends of their ranges.
void fill_every_type(const qpd_table& table, Row row, int number);
/// tcitm001: a text in each language, one falling back to the base language.
void fill_item(const qpd_table& table, Row row, int number);
/// tctst002: a BLOB of a size that grows with the number.
void fill_blob_row(const qpd_table& table, Row row, int number);
/// tccom002.
void fill_salesperson(const qpd_table& table, Row row, int number);

}  // namespace tarv
