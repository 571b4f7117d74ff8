/*
 * Drives the audit layer directly, with no database behind it, and reads back the trail files it
 * writes. A TableSpec builds the dictionary entry of a table, and the row helpers lay out bytes by
 * that entry and hand them to the layer through a cursor that is made on first use. Images gather
 * in the session until commit() stamps it and has them written, or abort() drops them. The trail
 * is then read from files under the test's own environment.
 */
#include "layer_fixture.h"

#include <fstream>
#include <sstream>

#include "db/common/commands.h"
#include "driver/audit/audit_set.h"
#include "driver/audit/audit_spec.h"
#include "driver/audit/layer.h"
#include "driver/audit/trail_files.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {

using namespace driver;

// Columns are laid end to end without gaps: sizes 3 and 2 get offsets 0 and 3 and a row of 5
// bytes. A depth of 0 counts as one element.
TableSpec::TableSpec(std::string name, int company, std::vector<ColumnSpec> specs, size_t key) {
    int32_t offset = 0;
    for (const ColumnSpec& spec : specs) {
        dbs_column column;
        column.name = spec.name;
        column.c_type = spec.type;
        column.size = spec.size;
        column.depth = spec.depth;
        column.offset = offset;
        column.flags = kColBase | (spec.audited ? kColAudit : 0);
        column.element = spec.type == 17 ? spec.size : 0;
        const int32_t elements = std::max<int32_t>(spec.depth, 1);
        // Three elements of 2 bytes at offset 4 become columns at 4, 6 and 8, numbered from 1.
        // Only the first keeps the base and audit flags, and only the last lacks the continued
        // flag. Type 17 stays one column whatever its depth.
        if (spec.depth > 1 && spec.type != 17) {
            // An array is one database column for each element.
            column.flags |= kColArray | kColContinued;
            for (int32_t i = 0; i < elements; ++i) {
                dbs_column element = column;
                element.offset = offset + i * spec.size;
                element.element = i + 1;
                if (i > 0) element.flags &= ~(kColBase | kColAudit);
                if (i == elements - 1) element.flags &= ~kColContinued;
                columns_.push_back(element);
            }
        } else {
            columns_.push_back(column);
        }
        // Each element of type 17 has one extra byte behind its text, so size 4 and depth 2 take
        // 10 bytes of the row.
        offset += elements * (spec.size + (spec.type == 17 ? 1 : 0));
    }
    // The pointers are taken once columns_ is complete, since adding a column could move the
    // earlier ones. The key counts database columns, so each element of an array counts
    // separately.
    for (size_t i = 0; i < key && i < columns_.size(); ++i) key_.push_back(&columns_[i]);
    dd.name = name;
    dd.key = dbs_dd_key(name, company);
    dd.log_compnr = dd.phys_compnr = company;
    dd.row_len = dd.row_len_server = offset;
    dd.columns = columns_;
    dd.indexes.push_back({.parts = key_, .number = kPrimaryIndex});
}

// Settings that an earlier test left in the process are dropped here, after the new auditdef is
// written, so that each test starts from its own trail directory and the default audit set.
LayerFixture::LayerFixture() {
    log_start_program("audit");
    environment.write("lib/auditdef6.2", "*:*:" + environment.path("trails") + "\n");
    audit_forget_spec();
    audit_set() = {};
    audit_set().read(nullptr);
    layer = audit_init_driver_ops();
    for (dbs_session* each : {&session, &other_session}) {
        each->name = each == &session ? "first" : "second";
        layer->attach_session(*each);
    }
}

// Pending images are aborted while the tables and cursors they came from still exist; only then
// are those destroyed.
LayerFixture::~LayerFixture() {
    for (dbs_session* each : {&session, &other_session}) {
        layer->exec_session(*each, D_ABORT);
        each->tables.clear();
    }
}

TableSpec& LayerFixture::table(std::string name, int company, std::vector<ColumnSpec> columns, size_t key) {
    return tables.emplace_back(std::move(name), company, std::move(columns), key);
}

// Tables are found by the address of their dictionary entry, so later actions on the same table
// and session share one cursor, which is attached only once.
dbs_cursor& LayerFixture::cursor(TableSpec& table, dbs_session& on) {
    auto [place, made] = on.tables.try_emplace(&table.dd, on, table.dd);
    dbs_table& used = place->second;
    if (used.cursors.empty()) {
        used.cursors.push_back(std::make_unique<dbs_cursor>(used));
        layer->attach_cursor(*used.cursors.back());
    }
    return *used.cursors.back();
}

// Values go to base columns in table order, and whatever is not given stays blank: "C1" and "Ann"
// in columns of 4, 6 and 3 give "C1  Ann      ". A value must fit its column, or it runs over the
// next one.
std::string LayerFixture::row(const TableSpec& table, const std::vector<std::string>& values) const {
    std::string bytes(static_cast<size_t>(table.dd.row_len), ' ');
    size_t value = 0;
    for (const dbs_column& column : table.dd.columns) {
        if (!column.has(kColBase) || value >= values.size()) continue;
        bytes.replace(static_cast<size_t>(column.offset), values[value].size(), values[value]);
        ++value;
    }
    return bytes;
}

int LayerFixture::insert(TableSpec& table, const std::vector<std::string>& values) {
    dbs_cursor& on = cursor(table);
    on.row = row(table, values);
    return layer->row_action(on, DB_INSERT, 0);
}

int LayerFixture::update(TableSpec& table, const std::vector<std::string>& old_values,
                         const std::vector<std::string>& values) {
    dbs_cursor& on = cursor(table);
    // The layer expects the old row and the new one back to back in the cursor, each of the full
    // row length.
    on.row = row(table, old_values) + row(table, values);
    return layer->row_action(on, DB_UPDATE, 0);
}

int LayerFixture::remove(TableSpec& table, const std::vector<std::string>& values) {
    dbs_cursor& on = cursor(table);
    on.row = row(table, values);
    return layer->row_action(on, DB_DELETE, 0);
}

int LayerFixture::table_action(TableSpec& table, uint8_t code) {
    int32_t argument = 0;
    return layer->table_action(cursor(table), code, argument);
}

// Each commit gets an identifier one higher than the last, even if the commit then fails, so a
// test can compare next_id with what the trail holds.
int LayerFixture::commit(dbs_session& on) {
    ++next_id;
    on.stamp = {next_id, next_id & 0xFFFF, next_id};
    return layer->exec_session(on, D_COMMIT);
}

int LayerFixture::abort() {
    return layer->exec_session(session, D_ABORT);
}

// Table tccom001 of company 100 gives trails/atccom/acom001100.inf: the directory takes the first
// five characters, the file name leaves out the first two.
std::string LayerFixture::info_path(const std::string& table, int company) const {
    return environment.path(formatted("trails/a%.5s/a%s%03d.inf", table.c_str(), table.c_str() + 2, company));
}

// Sets the removed bit in the header of one sequence on disk. The status is a big-endian number of
// two bytes at offset 32 of the header, and its other bits are kept.
void LayerFixture::mark_removed(const std::string& table, int company, int32_t seq) const {
    const std::string path = info_path(table, company);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::ostringstream text;
    text << file.rdbuf();
    const int64_t at = find_seq_header(text.str(), seq);
    ASSERT_GE(at, 0);
    const std::string status = text.str().substr(static_cast<size_t>(at) + 32, 2);
    std::string marked(2, '\0');
    store_big_endian<uint16_t>(marked.data(), load_big_endian<uint16_t>(status.data()) | kSeqRemoved);
    // The seek is also what lets the stream turn from reading to writing.
    file.seekp(at + 32);
    file.write(marked.data(), 2);
}

ReadTrail LayerFixture::trail(const std::string& table, int company) const {
    return read_trail(info_path(table, company));
}

}  // namespace tarv::test
