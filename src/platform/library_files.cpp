// Where a library's code lies and what a library file is built for, apart from loading, which a library that loads
// another needs without these.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "platform/descriptor.h"
#include "platform/library.h"
#include "platform/process.h"

namespace tarv::platform {

std::string module_path() {
    Dl_info symbol;
    link_map* module = nullptr;
    ::dladdr1(reinterpret_cast<void*>(&module_path), &symbol, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP);
    std::array<char, PATH_MAX> path;
    const bool in_library = module && module->l_name[0] != '\0' && ::realpath(module->l_name, path.data());
    return in_library ? path.data() : program_path();
}

std::optional<uint16_t> machine_of_file(const std::string& path) {
    constexpr size_t kMachineOffset = offsetof(Elf64_Ehdr, e_machine);
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<char, kMachineOffset + 2> header;
    if (read_some(file.number(), header).value_or(0) != header.size()) return std::nullopt;
    if (std::string_view(header.data(), SELFMAG) != ELFMAG) return std::nullopt;
    const uint8_t first = header[kMachineOffset], second = header[kMachineOffset + 1];
    return header[EI_DATA] == ELFDATA2MSB ? first << 8 | second : second << 8 | first;
}

std::string_view machine_name(uint16_t machine) {
    switch (machine) {
        case EM_NONE: return "EM_NONE";
        case EM_386: return "EM_386";
        case EM_MIPS: return "EM_MIPS";
        case EM_PPC: return "EM_PPC";
        case EM_PPC64: return "EM_PPC64";
        case EM_S390: return "EM_S390";
        case EM_ARM: return "EM_ARM";
        case EM_IA_64: return "EM_IA_64";
        case EM_X86_64: return "EM_X86_64";
        case EM_AARCH64: return "EM_AARCH64";
        case EM_RISCV: return "EM_RISCV";
        default: return "BAD_IMAGE_FILE_MACHINE";
    }
}

}  // namespace tarv::platform
