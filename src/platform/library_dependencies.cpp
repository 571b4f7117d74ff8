// The libraries that a library file names as its dependencies, read from its dynamic section without loading it.
#include <elf.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/descriptor.h"
#include "platform/file.h"
#include "platform/library.h"

namespace tarv::platform {
namespace {

// Larger tables than these belong to no library that this system loads: the file is taken as broken.
constexpr size_t kLongestProgramHeaders = 256;
constexpr size_t kLongestDynamicSection = 64 * 1024;
constexpr size_t kLongestStringTable = 16 * 1024 * 1024;
constexpr size_t kLongestName = 4096;

template <class Record>
std::optional<std::vector<Record>> read_records(int file, uint64_t offset, uint64_t count) {
    std::vector<Record> records(count);
    const std::span<char> bytes(reinterpret_cast<char*>(records.data()), count * sizeof(Record));
    if (read_at(file, bytes, static_cast<int64_t>(offset)).value_or(0) != bytes.size()) return std::nullopt;
    return records;
}

/// Where the byte that the program sees at `address` lies in the file.
std::optional<uint64_t> file_offset(const std::vector<Elf64_Phdr>& segments, uint64_t address) {
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz)
            return segment.p_offset + (address - segment.p_vaddr);
    }
    return std::nullopt;
}

}  // namespace

std::optional<LibraryDependencies> library_dependencies(const std::string& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::nullopt;
    const auto header = read_records<Elf64_Ehdr>(file.number(), 0, 1);
    if (!header) return std::nullopt;
    const Elf64_Ehdr& elf = header->front();
    if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64 ||
        elf.e_ident[EI_DATA] != ELFDATA2LSB || elf.e_phentsize != sizeof(Elf64_Phdr) ||
        elf.e_phnum > kLongestProgramHeaders)
        return std::nullopt;
    const auto segments = read_records<Elf64_Phdr>(file.number(), elf.e_phoff, elf.e_phnum);
    if (!segments) return std::nullopt;
    const auto dynamic_segment =
        std::ranges::find_if(*segments, [](const Elf64_Phdr& segment) { return segment.p_type == PT_DYNAMIC; });
    if (dynamic_segment == segments->end()) return LibraryDependencies();
    if (dynamic_segment->p_filesz > kLongestDynamicSection) return std::nullopt;
    const auto dynamic = read_records<Elf64_Dyn>(file.number(), dynamic_segment->p_offset,
                                                 dynamic_segment->p_filesz / sizeof(Elf64_Dyn));
    if (!dynamic) return std::nullopt;

    LibraryDependencies dependencies;
    uint64_t strings_at = 0, strings_size = 0;
    std::vector<uint64_t> names;
    for (const Elf64_Dyn& entry : *dynamic) {
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_STRTAB) strings_at = entry.d_un.d_ptr;
        if (entry.d_tag == DT_STRSZ) strings_size = entry.d_un.d_val;
        if (entry.d_tag == DT_NEEDED) names.push_back(entry.d_un.d_val);
        if (entry.d_tag == DT_RPATH || entry.d_tag == DT_RUNPATH) dependencies.searched_own_way = true;
    }
    if (names.empty()) return dependencies;
    const std::optional<uint64_t> strings_offset = file_offset(*segments, strings_at);
    if (!strings_offset || strings_size == 0 || strings_size > kLongestStringTable) return std::nullopt;
    // The names usually lead the table, which the names of all the library's symbols follow.
    const uint64_t last_name = std::ranges::max(names);
    if (last_name >= strings_size) return std::nullopt;
    const auto strings =
        read_records<char>(file.number(), *strings_offset, std::min(strings_size, last_name + kLongestName + 1));
    if (!strings) return std::nullopt;

    for (const uint64_t name : names) {
        const auto begin = strings->begin() + static_cast<ptrdiff_t>(name),
                   end = std::find(begin, strings->end(), '\0');
        if (end == strings->end()) return std::nullopt;
        dependencies.needed.emplace_back(begin, end);
    }
    return dependencies;
}

}  // namespace tarv::platform
