#include "db/dictionary/store.h"

#include <memory>

#include "env/log/log.h"
#include "memory/allocator.h"

namespace tarv {
namespace {

std::unique_ptr<DictionaryStore> the_store;

const qpd_domain* pseudo_domain(RecordMemory& memory, std::string_view name, ColumnType type, uint8_t digits) {
    qpd_domain domain;
    domain.package = "__";
    domain.name = name;
    domain.type = type;
    domain.clen = static_cast<int16_t>(number_size(type));
    domain.digv = digits;
    domain.p = digits;
    domain.lechar = domain.ilchar = domain.oformat = domain.iformat = domain.dom_err = domain.range_text =
        memory.save("");
    return &memory.make(domain);
}

}  // namespace

DictionaryStore::DictionaryStore(RecordMemory::Allocator allocator)
    : memory(std::move(allocator)),
      dlock_domain(pseudo_domain(memory, "Dom.dlock", QDM_LONG, 11)),
      compnr_domain(pseudo_domain(memory, "Dom.compnr", QDM_SHORT, 6)) {
    memory.take_count();
}

DictionaryStore* dictionary_store() {
    return the_store.get();
}

DictionaryStore& start_dictionary(RecordMemory::Allocator allocator) {
    the_store = std::make_unique<DictionaryStore>(std::move(allocator));
    return *the_store;
}

void init_local_dd() {
    start_dictionary([](size_t size) { return mal_allocater(static_cast<int64_t>(size), kMalPermanent, 0); });
}

void qpd_set_load_report(std::function<void(const DictionaryLoad&)> reporter) {
    if (the_store) the_store->reporter = std::move(reporter);
}

void qpd_set_dd_mode(int mode) {
    if (mode != kDdModePlain && mode != kDdModeNew && mode != kDdModeReferencing) {
        log_mesg("Illegal DD mode", 0, "\nIllegal dd_mode %d set.", mode);
        return;
    }
    if (!the_store) return;
    if (mode == kDdModeReferencing) {
        the_store->loads_referencing_tables = true;
    } else {
        the_store->version = mode == kDdModeNew ? DictionaryVersion::kNew : DictionaryVersion::kPlain;
    }
}

int qpd_get_dd_mode() {
    if (!the_store) return 0;
    return the_store->version == DictionaryVersion::kNew ? kDdModeNew : kDdModePlain;
}

ScopedDictionaryVersion::ScopedDictionaryVersion(DictionaryVersion version)
    : previous_(the_store ? std::exchange(the_store->version, version) : DictionaryVersion::kPlain) {}

ScopedDictionaryVersion::~ScopedDictionaryVersion() {
    if (the_store) the_store->version = previous_;
}

}  // namespace tarv
