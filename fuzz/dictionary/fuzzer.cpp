// The input is the domain file of package tc, a form feed, and the file of table tcsls002.
#include <memory_resource>

#include "db/dictionary/domain_file.h"
#include "db/dictionary/dump.h"
#include "db/dictionary/keys.h"
#include "db/dictionary/store.h"
#include "db/dictionary/table_file.h"
#include "db/protocol/table_description.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "expr/diagnostics.h"
#include "support/environment.h"

namespace tarv {
namespace {

// Reads a domain file and a table file from one input into a new dictionary, then exercises the
// table that results. Keys are built from its default row, and its description and a dump are made
// with their output dropped. The dictionary refers to memory and a table that live only during
// read_files, so each input must start its own.
void use(const qpd_table& table) {
    const ConstRow row = table.default_row.first(table.int_len);
    // Each index must find a row equal to itself, and its key must fit the maximum that the table
    // gives for them all.
    for (const qpd_index& index : table.indexes) {
        const std::string key = qpd_key_from_row(row, index.parts);
        if (qpd_compare_rows(row, row, index.parts) != 0 || key.size() > qpd_max_key_length(table)) std::abort();
    }
    describe_table(table, 0, true);
    qpd_dump_dd([](std::string_view) {});
}

void read_files(std::string_view input) {
    std::pmr::monotonic_buffer_resource memory;
    DictionaryStore& store = start_dictionary([&](size_t size) { return memory.allocate(size); });
    store.fills_shared_memory = true;

    SourceFile domains("domains", take_field(input, '\f'));
    // The domains are registered before the table file is read, so that they are in place for its
    // columns.
    store.current().domain_files["tc"] = &qpd_read_domains("tc", domains);
    SourceFile source("table", input);
    qpd_table table;
    table.name = "tcsls002";
    // A refused table file is a normal end; only a table read in full is registered and used.
    if (!qpd_read_table_file(table, source).succeeded) return;
    store.current().tables["tcsls002"].table = &table;
    use(table);
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tarv::test::Environment environment;
    const tarv::QuietLog quiet;
    tarv::yy_set_log_hook([](std::string_view) {});
    // The languages outlast a single input, so they are read only while none are in use.
    if (!tarv::al_data_langs_used()) tarv::al_read_data_langs("en_US:b\nnl_NL:a\n");
    tarv::read_files({reinterpret_cast<const char*>(data), size});
    return 0;
}
