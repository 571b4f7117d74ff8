#include <elf.h>
#include <gmock/gmock.h>
#include <link.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarv::test {
namespace {

/// A loaded library as its dynamic section describes it.
struct LoadedLibrary {
    std::string name;  // its soname, or the file's name where it has none
    std::vector<std::string> needs;
    std::set<std::string> defines;  // the global and weak symbols that it defines
};

std::string file_name(const char* path) {
    const std::string text = path;
    return text.substr(text.rfind('/') + 1);
}

/// The number of entries of the symbol table that a GNU hash table covers.
size_t symbol_count(const uint32_t* table) {
    const uint32_t buckets = table[0], first = table[1], bloom_words = table[2];
    const uint32_t* const bucket = table + 4 + bloom_words * (sizeof(ElfW(Addr)) / 4);
    const uint32_t* const chain = bucket + buckets;
    uint32_t last = 0;
    for (uint32_t at = 0; at < buckets; ++at) last = std::max(last, bucket[at]);
    if (last < first) return first;
    while (!(chain[last - first] & 1)) ++last;
    return last + 1;
}

LoadedLibrary described(const dl_phdr_info& info) {
    LoadedLibrary library{.name = file_name(info.dlpi_name)};
    const ElfW(Dyn)* dynamic = nullptr;
    for (int at = 0; at < info.dlpi_phnum; ++at) {
        if (info.dlpi_phdr[at].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[at].p_vaddr);
    }
    if (!dynamic) return library;
    // The loader has made most addresses of the section absolute, but not those of the kernel's own library.
    const auto address = [&](ElfW(Addr) value) { return value < info.dlpi_addr ? value + info.dlpi_addr : value; };
    const char* strings = nullptr;
    const ElfW(Sym)* symbols = nullptr;
    const uint32_t* hash = nullptr;
    std::vector<ElfW(Xword)> needed;
    ElfW(Xword) soname = 0;
    bool named = false;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(address(entry->d_un.d_ptr));
        if (entry->d_tag == DT_SYMTAB) symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr));
        if (entry->d_tag == DT_GNU_HASH) hash = reinterpret_cast<const uint32_t*>(address(entry->d_un.d_ptr));
        if (entry->d_tag == DT_NEEDED) needed.push_back(entry->d_un.d_val);
        if (entry->d_tag == DT_SONAME) soname = entry->d_un.d_val, named = true;
    }
    if (!strings) return library;
    if (named) library.name = file_name(strings + soname);
    for (const ElfW(Xword) need : needed) library.needs.push_back(file_name(strings + need));
    if (!symbols || !hash) return library;
    for (size_t at = 1; at < symbol_count(hash); ++at) {
        const ElfW(Sym)& symbol = symbols[at];
        const int binding = ELF64_ST_BIND(symbol.st_info);
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS || !symbol.st_name) continue;
        if (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE)
            library.defines.insert(strings + symbol.st_name);
    }
    return library;
}

std::map<std::string, LoadedLibrary> loaded_libraries() {
    std::map<std::string, LoadedLibrary> found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* into) {
            LoadedLibrary library = described(*info);
            if (!library.name.empty())
                static_cast<std::map<std::string, LoadedLibrary>*>(into)->emplace(library.name, library);
            return 0;
        },
        &found);
    return found;
}

/// `from` and every library that it needs, directly or through another.
std::set<std::string> load_of(const std::map<std::string, LoadedLibrary>& libraries, const std::string& from) {
    std::set<std::string> load;
    std::vector<std::string> next{from};
    while (!next.empty()) {
        const std::string name = next.back();
        next.pop_back();
        if (!load.insert(name).second || !libraries.contains(name)) continue;
        for (const std::string& need : libraries.at(name).needs) next.push_back(need);
    }
    return load;
}

// The stand-in names the libraries that libpq needs ahead of libpq, so that the loader finds their symbols sooner. That
// binds every symbol where libpq's own order did only while none of those libraries defines a symbol that another
// library of the load defines: in either order the first that defines it is the only one.
TEST(Load, NoLibraryThatTheStandInBringsDefinesASymbolThatAnotherOfItsLoadDefines) {
    const auto libraries = loaded_libraries();
    ASSERT_TRUE(libraries.contains("db2cli.so"));
    const std::set<std::string> load = load_of(libraries, "db2cli.so");
    // Those that the stand-in names ahead of libpq: libpq's own, which the C library does not need.
    std::set<std::string> brought = load_of(libraries, "libpq.so.5");
    for (const std::string& name : load_of(libraries, "libc.so.6")) brought.erase(name);
    ASSERT_TRUE(brought.contains("libcrypto.so.3"));

    std::map<std::string, std::set<std::string>> definers;
    for (const std::string& name : load) {
        if (!libraries.contains(name)) continue;
        for (const std::string& symbol : libraries.at(name).defines) definers[symbol].insert(name);
    }
    std::vector<std::string> shared;
    for (const auto& [symbol, names] : definers) {
        const bool moved = std::ranges::any_of(names, [&](const std::string& name) { return brought.contains(name); });
        if (names.size() > 1 && moved) shared.push_back(symbol + " in " + *names.begin() + " and " + *names.rbegin());
    }
    EXPECT_THAT(shared, testing::IsEmpty());
    EXPECT_GT(definers.size(), 10000u);  // the tables were read
}

}  // namespace
}  // namespace tarv::test
