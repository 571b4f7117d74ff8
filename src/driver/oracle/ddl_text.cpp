#include "driver/oracle/ddl_text.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/parameter_files.h"
#include "driver/oracle/hints.h"
#include "driver/oracle/records.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/values.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

std::optional<std::string> storage_entry(const dbs_dd& dd, int key) {
    return qdb_read_storage_params(dd.name.c_str(), dd.phys_compnr, key < 0 ? 0 : key);
}

std::string key_column(const dbs_column& column) {
    const std::string& sort = ora_resources().nls_sort;
    if (ora_settings().linguistic_sort && is_text(column.type)) {
        return formatted("NLSSORT(%s,'NLS_SORT=%s')", column.db_name.c_str(), sort.c_str());
    }
    return column.db_name.c_str();
}

}  // namespace

bool ora_is_plain_word(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '#';
    });
}

bool ora_is_national(const dbs_column& column) {
    return column.db_type == (oci::SQLT_AFC | 0x1000);
}

int32_t ora_text_length(const dbs_column& column) {
    return ora_is_national(column) ? column.db_size / 2 : column.db_size;
}

std::optional<std::string> ora_column_type_text(const dbs_column& column, bool with_blob_default) {
    const ValueType type = column.has(kColBinary) ? ValueType::kRaw : column.type;
    const bool char_mode = ora_settings().char_columns;
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kFloat:
        case ValueType::kDouble: return std::string(" NUMBER");
        case ValueType::kString:
        case ValueType::kTstring: {
            const bool wide = ora_is_national(column);
            const char* word = char_mode ? (wide ? "NCHAR" : "CHAR") : (wide ? "NVARCHAR2" : "VARCHAR2");
            return formatted(" %s(%d)", word, ora_text_length(column));
        }
        case ValueType::kDate:
        case ValueType::kTime: return std::string(" DATE");
        case ValueType::kRaw: return formatted(" RAW(%d)", column.db_size);
        case ValueType::kBlob: return std::string(with_blob_default ? " BLOB DEFAULT EMPTY_BLOB()" : " BLOB");
        default:
            dbs_internal_error(Condition::kIllegal, {column.name.c_str(), static_cast<int64_t>(column.type)});
            return std::nullopt;
    }
}

std::optional<std::string> ora_storage_clause(const dbs_dd& dd, int key) {
    const std::optional<std::string> entry = storage_entry(dd, key);
    if (!entry) return std::nullopt;
    const size_t bang = entry->find('!');
    std::string part = key < 0 ? (bang == std::string::npos ? "" : entry->substr(bang + 1)) : entry->substr(0, bang);
    if (part.empty()) return std::string();
    return " " + part;
}

std::optional<std::string> ora_build_ddl(const dbs_dd& dd, DdlMode mode, int32_t argument) {
    const char* table = dd.phys_name.c_str();
    switch (mode) {
        case DdlMode::kCreateTable: {
            std::string text = formatted("CREATE TABLE %s (", table);
            bool first = true;
            for (const dbs_column& column : dd.columns) {
                const std::optional<std::string> type = ora_column_type_text(column, true);
                if (!type) return std::nullopt;
                text += formatted("%s%s%s%s", first ? "" : ",", column.db_name.c_str(), type->c_str(), " not null");
                first = false;
            }
            text += ")";
            if (ora_resources().ora_stat_monitoring != 0) text += " MONITORING";
            const std::optional<std::string> storage = ora_storage_clause(dd, 0);
            if (!storage) return std::nullopt;
            return text + *storage;
        }
        case DdlMode::kDropTable: {
            const bool purge = ora_resources().ora_purge_drop_table != 0 && ora_server_version[0] > 9;
            return formatted("DROP TABLE %s %s", table, purge ? "PURGE" : "");
        }
        case DdlMode::kCreateIndex:
        case DdlMode::kDropIndex: break;
        case DdlMode::kLockTable: break;
    }
    const dbs_index* index = dbs_dd_find_index(dd, argument);
    if (mode != DdlMode::kCreateIndex && mode != DdlMode::kDropIndex) {
        dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(mode), std::string_view(dd.phys_name)});
        return std::nullopt;
    }
    if (!index) {
        dbs_errno = E_QDM_BAD_KEY;
        return std::nullopt;
    }
    const std::optional<std::string> name = ora_index_name(dd, *index);
    if (!name) return std::nullopt;
    if (mode == DdlMode::kDropIndex) return formatted("DROP INDEX %s", name->c_str());
    if (ora_settings().linguistic_sort && !ora_is_plain_word(ora_resources().nls_sort)) {
        dbs_errno = E_QDM_CONFIG;
        dbs_mesg_open("Configuration");
        dbs_mesg_printf("\nThe resource nls_sort must be a plain word: '%s'.", ora_resources().nls_sort.c_str());
        dbs_mesg_flush();
        return std::nullopt;
    }
    std::string text = formatted("CREATE %sINDEX ", index->dupl ? "" : "UNIQUE ");
    text += formatted("%s ON %s (", name->c_str(), table);
    bool first = true;
    for (const dbs_column* column : index->parts) {
        text += (first ? "" : ",") + key_column(*column);
        first = false;
    }
    text += ")";
    const std::optional<std::string> storage = ora_storage_clause(dd, index->number);
    if (!storage) return std::nullopt;
    return text + *storage;
}

}  // namespace tarv::driver
