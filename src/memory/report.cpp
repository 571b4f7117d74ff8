#include "memory/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "memory/heap.h"
#include "memory/internal.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/virtual_memory.h"

namespace tarv {

namespace {

constexpr size_t kMaxText = 1022;
constexpr int kNoFile = -1;

// Guarded by the heap's lock.
constinit struct {
    int file = kNoFile;
    ReportHook hook = nullptr;
    ReportHook standard_hook = nullptr;
    int (*process_number)() = nullptr;
    const char* (*location)() = nullptr;
    size_t previous_gap_total = 0;
} reports;

constexpr size_t kilobytes(size_t bytes) {
    return bytes / 1024;
}

template <class T>
const void* address(const T* pointer) {
    return pointer;
}

std::string make_report_path() {
    std::string directory = memory_host().report_directory();
    if (!platform::file_exists(directory)) directory = platform::current_directory().value_or(".");
    if (!directory.ends_with('/')) directory += '/';
    return directory + memory_host().program_name() + '.' + std::to_string(platform::process_id()) + ".mlog";
}

/// The path is made again when the process's log directory or its id changes (a forked child writes a report of
/// its own); a path handed out before stays valid.
const std::string& mal_log_path() {
    struct Made {
        std::string directory;
        int process = 0;
        std::deque<std::string> paths;  // every one handed out, the current one last
    };
    static std::mutex guard;
    static Made& made = *new Made;
    const std::lock_guard lock(guard);
    std::string directory = memory_host().report_directory();
    const int process = static_cast<int>(platform::process_id());
    if (made.paths.empty() || directory != made.directory || process != made.process) {
        made.directory = std::move(directory);
        made.process = process;
        made.paths.push_back(make_report_path());
    }
    return made.paths.back();
}

/// Keeps the report file open for mal_report_printf.
class ReportFile {
public:
    ReportFile() {
        auto opened =
            platform::open_file(mal_log_path(), {.access = platform::Access::kWrite, .create = true, .append = true});
        if (!opened) return;
        file_ = std::move(*opened);
        reports.file = file_.number();

        const std::tm time = memory_host().local_time();
        mal_report_printf("%s %.3s %.3s%3d %02d:%02d:%02d %d:\n", memory_host().program_name().c_str(),
                          &"SunMonTueWedThuFriSat"[time.tm_wday * 3],
                          &"JanFebMarAprMayJunJulAugSepOctNovDec"[time.tm_mon * 3], time.tm_mday, time.tm_hour,
                          time.tm_min, time.tm_sec, time.tm_year + 1900);
    }
    ~ReportFile() { reports.file = kNoFile; }

private:
    platform::Descriptor file_;
};

std::vector<mal_block_header*> used_blocks(const mal_pool& pool) {
    std::vector<mal_block_header*> blocks;
    // A report may be about damage, so it stops at the first link that does not point back.
    mal_block_header* previous = nullptr;
    for (auto* block = pool.used_blocks(); block && block->previous == previous; block = block->next) {
        blocks.push_back(previous = block);
    }
    return blocks;
}

void print_free_ranges(const AddressSpace& space) {
    if (space.free_ranges()) mal_report_printf("Global free blocks:\n");
    size_t sum = 0;
    for (mal_area* range = space.free_ranges(); range; range = range->next) {
        sum += range->size;
        mal_report_printf("     (%p-%p:%3zuK) next (%p) sum %3zuK\n", address(range), address(range->end()),
                          kilobytes(range->size), address(range->next), kilobytes(sum));
    }
}

void print_list_summary(const mal_pool& pool, int flags) {
    if (flags & kReportUsedLists) {
        size_t bytes = 0;
        for (const mal_block_header* block : used_blocks(pool)) bytes += block->size;
        mal_report_printf("  used_list (%p:%8zu:%8zuK) ", address(pool.used_blocks()), bytes, kilobytes(bytes));
    }
    if (flags & kReportFreeLists) {
        const FreeBlocks& free = pool.free_blocks();
        mal_report_printf("free_list (%p:%8zu:%8zuK) free_base (%p:%zu:%zuK)", address(free.newest()), free.bytes(),
                          kilobytes(free.bytes()), address(pool.top()), pool.remaining(), kilobytes(pool.remaining()));
    }
    if (flags & (kReportUsedLists | kReportFreeLists)) mal_report_printf("\n");
}

void print_areas(const mal_pool& pool, size_t& sum_of_all) {
    mal_report_printf(" Block info for group %4d (%-20s)\n", pool.id(), pool.name);
    size_t sum = 0;
    for (mal_area* area = pool.areas(); area; area = area->next) {
        sum += area->size;
        sum_of_all += area->size;
        mal_report_printf("   (%p-%p:%6zuK) next (%p) sum %6zuK tot %6zuK\n", address(area), address(area->end()),
                          kilobytes(area->size), address(area->next), kilobytes(sum), kilobytes(sum_of_all));
    }
}

void print_colors(const mal_pool& pool) {
    const std::string rule(46, '-');
    mal_report_printf("  Color Details for id %d (%s)\n", pool.id(), pool.name);
    mal_report_printf("   %-20.20s : %-28.28s [%-6.6s/%-6.6s] : %-18.18s [realloc]\n", "", "allocated memory", "n-free",
                      "w-free", "peak usage");
    mal_report_printf("   %.21s|%.46s|%.29s\n", rule.c_str(), rule.c_str(), rule.c_str());
    for (int color = 0; color < kMalColorCount; ++color) {
        const mal_stats_entry& stats = pool.color_stats(color);
        if (stats.headerless == 0 && stats.blocks == 0) continue;
        mal_report_printf("   %-20.20s | %5zuK (%9zu/%9zu) [%6u/%6u] | %5zuK (%9zu) [%6u]\n",
                          pool.color_name ? pool.color_name(color) : mal_color_name(color), kilobytes(stats.current),
                          stats.current, stats.current - stats.blocks * sizeof(mal_block_header), stats.headerless,
                          stats.blocks, kilobytes(stats.peak), stats.peak, stats.reallocations);
    }
}

void print_blocks(const char* kind, const std::vector<mal_block_header*>& blocks) {
    for (mal_block_header* block : blocks) {
        mal_report_printf("%s (%p-%p:%8u:%8zuK) adrs (%p) next (%p) prev (%p) color %d\n", kind, address(block),
                          address(block->end()), block->size, kilobytes(block->size), address(block->payload()),
                          address(block->next), address(block->previous), static_cast<int>(block->color));
    }
}

void print_pool(mal_pool& pool, int flags, size_t& sum_of_areas) {
    const PoolTotals now = pool.totals();
    const PoolTotals before = std::exchange(pool.previous_report, now);
    mal_report_printf(
        "Details of group:%4d [%-43s] Blocksize:%9zu : curr:%9zu  tot:%9zu free:%9zu prev:%9zu  tot:%9zu free:%9zu\n",
        pool.id(), pool.name, pool.area_size, now.in_use, now.areas, now.free, before.in_use, before.areas,
        before.free);
    print_list_summary(pool, flags);
    if (flags & kReportRanges) print_areas(pool, sum_of_areas);
    print_colors(pool);
    if (flags & kReportUsedLists) {
        mal_report_printf(" Used memory for group %4d (%-20s)\n", pool.id(), pool.name);
        print_blocks("used", used_blocks(pool));
    }
    if (flags & kReportFreeLists) {
        mal_report_printf(" Free memory for group %4d (%-20s)\n", pool.id(), pool.name);
        print_blocks("free", pool.free_blocks().by_address());
    }
    mal_report_printf("\n");
}

struct OwnedRange {
    std::byte* begin;
    size_t size;
    int id;
    const char* owner;
};

std::vector<OwnedRange> ranges_by_address(Heap& heap) {
    std::vector<OwnedRange> ranges;
    const auto add = [&](mal_area* range, int id, const char* owner) {
        for (; range; range = range->next) ranges.push_back({range->begin(), range->size, id, owner});
    };
    add(heap.space().free_ranges(), 0, "Free Block");
    for (const mal_pool* pool = &heap.permanent_pool(); pool; pool = pool->next)
        add(pool->areas(), pool->id(), pool->name);
    std::ranges::sort(ranges, {}, &OwnedRange::begin);
    return ranges;
}

void print_gaps(Heap& heap) {
    mal_report_printf("Gap analysis: Sorted Memory Blocks by address\n");
    size_t total = 0;
    size_t count = 0;
    const std::byte* previous_end = nullptr;
    for (const auto& [begin, size, id, owner] : ranges_by_address(heap)) {
        if (!previous_end) {
            mal_report_printf("     (%p-%p) %8zuK id %d\n", address(begin), address(begin + size), kilobytes(size), id);
        } else {
            if (const size_t gap = begin - previous_end) {
                mal_report_printf("   >>>GAP of %8zuK:\n", kilobytes(gap));
                total += gap;
                ++count;
            }
            mal_report_printf("     (%p-%p) %8zuK id %3d %s\n", address(begin), address(begin + size), kilobytes(size),
                              id, owner);
        }
        previous_end = begin + size;
    }
    const size_t growth = total - std::min(total, std::exchange(reports.previous_gap_total, total));
    mal_report_printf("   >>>GAP Total: %8zuK increase %8zuK nr of gaps: %8zu\n", kilobytes(total), kilobytes(growth),
                      count);
}

void print_report(Heap& heap, int flags, const char* file, int line, const char* event) {
    AddressSpace& space = heap.space();
    const uint64_t first = space.first_addresses_used();
    const platform::MemoryUse use = platform::memory_use();
    const size_t growth = kilobytes(use.addresses_used - std::min(first, use.addresses_used));

    mal_report_printf("*** m_help called from '%s' with flags 0%3.3o, sbrk mem %7zuK (curr VM %" PRIu64
                      " first VM %" PRIu64 ") \n",
                      memory_host().program_name().c_str(), flags, growth, use.addresses_used, first);
    mal_report_printf("*** m_help start: %-30s:%-5d Event: %s\n", file, line, event);
    mal_report_printf("Native mallinfo \n");
    mal_report_printf("  private use:         %7zuK\n", kilobytes(use.private_data));
    if (flags & kReportTotals) {
        // Nothing goes back to the system, so the peak is what the process has now.
        mal_report_printf("total %9zu current %9zu free %9zu VM %zuK)\n", space.obtained_bytes(),
                          space.obtained_bytes(), space.free_bytes(), growth);
    }
    if (flags & kReportRanges) print_free_ranges(space);

    size_t sum_of_areas = 0;
    for (mal_pool* pool = &heap.permanent_pool(); pool; pool = pool->next) print_pool(*pool, flags, sum_of_areas);
    if (flags & kReportRanges) print_gaps(heap);
    mal_report_printf("*** m_help end:   %-30s:%-5d Event %s\n\n\n", file, line, event);
}

}  // namespace

const char* mal_report_path() {
    return mal_log_path().c_str();
}

void mal_report_printf(const char* format, ...) {
    const LockedHeap heap;
    if (reports.file == kNoFile && !reports.hook && !reports.standard_hook) return;

    char text[kMaxText + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);

    if (reports.file != kNoFile) std::ignore = platform::write_all(reports.file, text);
    if (reports.hook && reports.hook != reports.standard_hook) reports.hook(text);
    if (reports.standard_hook) reports.standard_hook(text);
}

size_t mal_sbrk_total() {
    return LockedHeap()->space().obtained_bytes();
}

void m_help_ex(int flags, const char* file, int line, const char* event_format, ...) {
    char event[kMaxText + 2];
    va_list arguments;
    va_start(arguments, event_format);
    std::vsnprintf(event, sizeof event, event_format, arguments);
    va_end(arguments);

    const LockedHeap heap;
    const ReportFile report;
    print_report(*heap, flags, file, line, event);
}

void ridovuvo_m_help(const char* file, int line, int flags) {
    m_help_ex(flags, file, line, "called from ridovuvo_m_help");
}

void mal_error(const char* file, int line, int flags, const char* format, ...) {
    char message[kMaxText + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    const LockedHeap heap;
    {
        const ReportFile report;
        mal_report_printf("%s:%d ERROR:%s", file, line, message);
    }
    if (flags & kMalErrorReport)
        ridovuvo_m_help(__FILE__, __LINE__, kReportTotals | kReportFreeLists | kReportUsedLists);
    if (flags & kMalErrorExit) {
        mal_fatal(file, line, ("Memory error - more information is in file \"" + mal_log_path() + '"').c_str());
    }
}

ReportHook m_help_hook(ReportHook hook) {
    const LockedHeap heap;
    return std::exchange(reports.hook, hook);
}

ReportHook m_help_hook_std(ReportHook hook) {
    const LockedHeap heap;
    return std::exchange(reports.standard_hook, hook);
}

void mal_set_m_help_callbacks(int (*process_number)(), const char* (*location)()) {
    const LockedHeap heap;
    reports.process_number = process_number;
    reports.location = location;
}

void describe_xml_pool(std::span<char> name) {
    const LockedHeap heap;
    if (!reports.process_number || !reports.location) return;
    std::snprintf(name.data(), name.size(), "xml:proc %d:loc %s", reports.process_number(), reports.location());
}

const char* mal_color_name(int color) {
    static constexpr const char* kNames[kMalColorCount] = {
        "general", "color 1", "color 2",  "color 3",  "color 4",  "color 5",  "color 6",  "color 7",
        "color 8", "color 9", "color 10", "color 11", "color 12", "color 13", "color 14", "color 15"};
    return kNames[color & (kMalColorCount - 1)];
}

}  // namespace tarv
