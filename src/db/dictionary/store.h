// What a process has loaded. For the dictionary's own files only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/record_memory.h"
#include "util/strings.h"

namespace tarv {

struct DictionaryStore {
    /// A table is entered before its file is read, so that the tables which the reading loads can name its columns.
    struct Table : qpd_table_entry {
        bool complete = false;
    };
    struct Records {
        StringMap<Table> tables;
        std::map<std::string, const qpd_domain_file*, std::less<>> domain_files;
    };

    explicit DictionaryStore(RecordMemory::Allocator allocator);

    Records& current() { return records[static_cast<size_t>(version)]; }

    RecordMemory memory;
    std::array<Records, 2> records;  // by DictionaryVersion
    DictionaryVersion version = DictionaryVersion::kPlain;
    bool loads_referencing_tables = false;
    bool fills_shared_memory = false;  // then lookups read no files
    const qpd_domain* dlock_domain;
    const qpd_domain* compnr_domain;
    std::function<void(const DictionaryLoad&)> reporter;
};

/// Null before the dictionary is initialised.
DictionaryStore* dictionary_store();
DictionaryStore& start_dictionary(RecordMemory::Allocator allocator);

// Bits of the resource debug_level.
inline constexpr uint32_t kTraceEnumerations = 0x1000;
inline constexpr uint32_t kTraceDictionaryLoads = 0x8000;

}  // namespace tarv
