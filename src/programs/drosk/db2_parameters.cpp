#include "programs/drosk/db2_parameters.h"

#include <cerrno>
#include <cstring>

#include "driver/admin/dbadm.h"
#include "env/files/file_operations.h"
#include "util/strings.h"

namespace tarv::drosk {
namespace {

using namespace dbadm;

constexpr size_t kCodesetRoom = 9, kTerritoryRoom = 5;
constexpr int kBufferpool = 0, kDatabasePath = 1, kCodeset = 2, kTerritory = 3, kExtentSize = 4, kApplicationHeap = 5,
              kSheapthres = 8, kIntraParallel = 9;

struct StorageParameter {
    const char* key;
    int max_containers;
    int default_size, unicode_size;
    int minimum, maximum;
    bool raw_device;   // offers the choice of raw devices
    const char* word;  // in messages
    Db2StorageList Db2StorageLists::*list;
};

constexpr StorageParameter kStorage[] = {
    {"ttmorv.dba.data", 256, 1500, 3000, 0, 8000000, true, "DATA ", &Db2StorageLists::data},
    {"ttmorv.dba.index", 256, 1500, 3000, 0, 8000000, true, "INDEX ", &Db2StorageLists::index},
    {"ttmorv.dba.temporary", 256, 0, 0, 0, 8000000, true, "TEMPORARY ", &Db2StorageLists::temporary},
    {"ttmorv.dba.catalog", 256, 0, 0, 0, 8000000, true, "CATALOG ", &Db2StorageLists::catalog},
    {"ttmorv.dba.logdir", 1, 16, 32, 1, 1000, false, "LOG ", &Db2StorageLists::log},
};

int slots_of(int option_set) {
    return option_set == kLocalOptionSet ? 10 : 8;
}

void fill(ConfigSlot& slot, const char* key, int type, int advanced, int fixed, std::string current,
          const char* proposed, const char* minimum, const char* maximum) {
    slot = {key, "", std::move(current), proposed, minimum, maximum, type, advanced, fixed};
}

std::optional<int64_t> number_of(const std::string& text) {
    return text.empty() ? std::nullopt : parse_integer<int64_t>(text);
}

}  // namespace

ConfigTable& db2_config_table() {
    static ConfigTable table;
    return table;
}

int db2_config_table_init(const Db2Settings& settings, bool unicode, bool fixed) {
    ConfigTable& table = db2_config_table();
    table = {};
    const int locked = fixed ? 1 : 0;
    fill(table[kBufferpool], "ttmorv.db2.buffpool", kUint, 1, locked, formatted("%u", settings.bufferpool_size),
         "10000", "1000", "524288");
    fill(table[kDatabasePath], "ttmorv.db2.dbpath", kChar, 0, locked, settings.database_path, "", "", "");
    if (!unicode) fill(table[kCodeset], "ttmorv.db2.codeset", kChar, 0, locked, settings.codeset, "ISO8859-1", "", "");
    fill(table[kTerritory], "ttmorv.db2.territor", kChar, 0, locked, settings.territory, "en_US", "", "");
    if (is_settable(settings.extent_size_flags)) {
        fill(table[kExtentSize], "ttmorv.db2.extsize", kInt, 1, locked, formatted("%d", settings.extent_size), "4", "2",
             "256");
    }
    if (is_settable(settings.application_heap_flags)) {
        fill(table[kApplicationHeap], "ttmorv.db2.applheap", kInt, 1, locked,
             formatted("%hu", settings.application_heap), "8192", "16", "60000");
    }
    if (is_settable(settings.sheapthres_flags)) {
        fill(table[kSheapthres], "ttmorv.db2.sheapthr", kUint, 1, 0, formatted("%u", settings.sheapthres), "1000", "0",
             "2097152");
    }
    if (is_settable(settings.intra_parallel_flags)) {
        fill(table[kIntraParallel], "ttmorv.db2.intrapar", kInt, 1, 0, formatted("%hd", settings.intra_parallel), "0",
             "-1", "1");
    }
    if (unicode) return dbadmConfigParamDelete(kAllOptionSets, "ttmorv.db2.codeset");
    return 0;
}

int db2_config_params_add(int option_set) {
    const ConfigTable& table = db2_config_table();
    for (int i = 0; i < slots_of(option_set); ++i) {
        const ConfigSlot& slot = table[i];
        if (slot.key.empty()) continue;
        const ConfigOffer offer{.current = slot.current.c_str(),
                                .proposed = slot.proposed.c_str(),
                                .minimum = slot.minimum.c_str(),
                                .maximum = slot.maximum.c_str(),
                                .type = slot.type,
                                .advanced = slot.advanced};
        if (dbadmConfigParamAddFixed(kAllOptionSets, slot.key, offer, slot.fixed) != 0) return 1;
    }
    return 0;
}

int db2_config_params_get(Db2Settings& settings, int option_set, bool unicode, bool fixed) {
    if (const int failed = db2_config_table_init(settings, unicode, fixed)) return failed;
    ConfigTable& table = db2_config_table();
    for (int i = 0; i < slots_of(option_set); ++i) {
        ConfigSlot& slot = table[i];
        if (slot.key.empty()) continue;
        if (dbadmConfigParamGet(slot.key, slot.value, &slot.current, &slot.proposed, &slot.minimum, &slot.maximum) !=
            0) {
            slot.key.clear();
        }
    }
    const auto value = [&](int index) { return table[index].key.empty() ? std::string() : table[index].value; };
    if (const auto pages = number_of(value(kBufferpool))) settings.bufferpool_size = static_cast<int32_t>(*pages);
    // A value too long for DB2 is not cut to another: it counts as missing, which the checks then report.
    const std::string codeset = value(kCodeset), territory = value(kTerritory), path = value(kDatabasePath);
    settings.codeset = unicode ? "UTF-8" : codeset.size() <= kCodesetRoom ? codeset : "";
    settings.territory = territory.size() <= kTerritoryRoom ? territory : "";
    settings.database_path = path.size() <= kLongestPath ? path : "";
    if (const auto size = number_of(value(kExtentSize))) settings.extent_size = static_cast<uint32_t>(*size);
    if (const auto heap = number_of(value(kApplicationHeap))) settings.application_heap = static_cast<uint16_t>(*heap);
    settings.lock_timeout = 15;
    settings.deadlock_check = 60000;
    if (option_set == kLocalOptionSet) {
        if (const auto threshold = number_of(value(kSheapthres)))
            settings.sheapthres = static_cast<uint32_t>(*threshold);
        if (const auto parallel = number_of(value(kIntraParallel)))
            settings.intra_parallel = static_cast<int16_t>(*parallel);
    }
    return 0;
}

int db2_validate_config(int option_set, bool unicode, bool fixed) {
    Db2Settings settings;
    db2_settings_init(settings, unicode);
    if (const int failed = db2_config_params_get(settings, option_set, unicode, fixed)) return failed;
    const ConfigTable& table = db2_config_table();
    const auto refuse = [&](const char* text) {
        db2_message(2, 5402, nullptr, "%s", text);
        dbadmValidationFailed(kConfigParameter, "ttmorv.db2.codeset", 0);
        dbadmValidationFailed(kConfigParameter, "ttmorv.db2.territor", 0);
        return 1;
    };
    if ((!unicode && table[kCodeset].value.size() > kCodesetRoom) || table[kTerritory].value.size() > kTerritoryRoom) {
        return refuse("The database codeset may have at most 9 characters, and the territory at most 5.");
    }
    if (table[kDatabasePath].value.size() > kLongestPath) {
        db2_message(2, 5402, nullptr, "The database path may have at most 259 characters.");
        dbadmValidationFailed(kConfigParameter, "ttmorv.db2.dbpath", 0);
        return 1;
    }
    if (settings.codeset.empty() != settings.territory.empty()) {
        return refuse(unicode ? "The database territory need to be specified."
                              : "Either both territory and codeset must be set or neither should be specified.");
    }
    return 0;
}

int db2_storage_params_add(bool unicode) {
    for (const StorageParameter& parameter : kStorage) {
        const int size = unicode ? parameter.unicode_size : parameter.default_size;
        if (const int failed =
                dbadmStorageParamAdd(kAllOptionSets, parameter.key, parameter.max_containers, "", size,
                                     parameter.minimum, parameter.maximum, parameter.raw_device ? "FALSE" : nullptr)) {
            db2_message(3, 5004, nullptr, "Error adding %s storage attribute", parameter.word);
            return failed;
        }
    }
    return 0;
}

int db2_storage_params_read(Db2StorageLists& lists) {
    for (const StorageParameter& parameter : kStorage) {
        Db2StorageList& list = lists.*parameter.list;
        list.containers.clear();
        for (int index = 0;; ++index) {
            Db2Container container;
            std::string raw;
            if (dbadmStorageParamGet(parameter.key, index, container.path, &container.size, &raw, nullptr) != 0) break;
            if (list.containers.size() == kMaxContainers) {
                db2_message(3, 5010, nullptr, "Too many storage containers specified");
                return 1;
            }
            if (container.path.size() > kLongestPath) {
                db2_message(2, 1, nullptr, "The path of a container of %s may have at most 259 characters",
                            parameter.key);
                dbadmValidationFailed(kStorageParameter, parameter.key, index);
                return 1;
            }
            container.kind = parameter.raw_device && raw == "TRUE" ? 'D' : 'F';
            list.containers.push_back(std::move(container));
        }
    }
    return 0;
}

int db2_validate_storage_params(int option_set) {
    Db2StorageLists lists;
    if (const int failed = db2_storage_params_read(lists)) return failed;
    for (const StorageParameter& parameter : kStorage) {
        const auto& containers = (lists.*parameter.list).containers;
        for (size_t i = 1; i < containers.size(); ++i) {
            if ((containers[i].size == 0) == (containers.front().size == 0)) continue;
            db2_message(2, 1, nullptr, "Cannot specify SMS and DMS containers for the same tablespace");
            dbadmValidationFailed(kStorageParameter, parameter.key, static_cast<int>(i));
            return 1;
        }
    }
    if (option_set == kRemoteOptionSet) return 0;
    for (size_t i = 0; i < lists.log.containers.size(); ++i) {
        const std::string& path = lists.log.containers[i].path;
        if (!path.empty() && stream_mkdirs(path) >= 0) continue;
        const int error = path.empty() ? ENOENT : errno;
        db2_message(3, 1, nullptr, "Error in creating log directory '%s', errno %d (%s)", path.c_str(), error,
                    std::strerror(error));
        dbadmValidationFailed(kStorageParameter, "ttmorv.dba.logdir", static_cast<int>(i));
        return 1;
    }
    return 0;
}

}  // namespace tarv::drosk
