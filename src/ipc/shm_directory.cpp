#include "ipc/shm_directory.h"

#include <cinttypes>

#include "env/time/time_zone.h"
#include "ipc/object_cache.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kSlotsInGroup = 4;

constexpr std::array<const char*, kShmSlotCount> kSlotNames{
    "Reserved", "Objects",       "not used", "not used",  "not used",    "not used", "Compnrs",  "Db driver DD",
    "not used", "Date Currency", "not used", "Vekta Cmd", "Audit SeqNr", "Options",  "not used", "Shm Timer",
};

std::string describe_slot(const ShmHeader& header, size_t index) {
    const auto slot = static_cast<ShmSlot>(index);
    const void* record = header.directory[index];
    const bool stands_in = slot == ShmSlot::old_objects && record && !header.directory[size_t(ShmSlot::objects)];
    const std::string line = formatted("%-20s\t0x%016" PRIXPTR, stands_in ? "Objects" : kSlotNames[index],
                                       reinterpret_cast<uintptr_t>(record));

    if (record && slot == ShmSlot::objects) {
        return line + formatted(" version 0x%08x (caller is using %s shm %s)\n", ShmGetVersion(record),
                                ShmIsStatic() ? "static" : "dynamic", ShmIsSds() ? "directory service" : "nodes ");
    }
    if (record && slot == ShmSlot::date_currency) return line + " mtime: " + tz_asctime(load_native<int64_t>(record));
    return line + '\n';
}

}  // namespace

std::string shm_directory_listing(const ShmHeader& header) {
    std::string listing;
    for (size_t index = 0; index < kShmSlotCount; ++index) {
        listing += describe_slot(header, index);
        if ((index + 1) % kSlotsInGroup == 0) listing += '\n';
    }
    return listing;
}

}  // namespace tarv
