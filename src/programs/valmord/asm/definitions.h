// What the application service manager knows of services: the service types (asmtypedef.xml) and the instances of
// each environment (asminsdef.xml), read at the daemon's start and only read afterwards. Every element and attribute
// of the two files is checked against a schema; an element that fails is left out with a warning, and only a failure
// that reaches the root rejects a file.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::asm_manager {

inline constexpr std::string_view kTypeFileName = "asmtypedef.xml";
inline constexpr std::string_view kInstanceFileName = "asminsdef.xml";

/// The program of a start or a stop, and its arguments.
struct ServiceCommand {
    std::optional<std::string> executable;
    std::optional<std::string> exeparameters;
    std::optional<std::string> sessioncode;
    std::optional<std::string> sessionparameters;
};

/// ASMServiceType.
struct ASMServiceType {
    std::string name;
    ServiceCommand start;
    ServiceCommand stop;
};

/// What an instance puts in place of its type's arguments, and adds to them.
struct CommandOverrides {
    std::optional<std::string> exeparameters;
    std::optional<std::string> extra_exeparameters;
    std::optional<std::string> sessionparameters;
    std::optional<std::string> extra_sessionparameters;
};

enum class Occurrence { kUnique = 1, kMultiple = 2 };
enum class Startup { kAutomatic = 1, kManual = 2 };

inline constexpr size_t kNoSlot = SIZE_MAX;

/// ASMInstance.
struct ASMInstance {
    std::string name;
    const ASMServiceType* type = nullptr;
    Occurrence occurrence = Occurrence::kUnique;
    Startup startup = Startup::kManual;
    std::optional<std::string> user;
    std::optional<std::string> password;  // enciphered
    CommandOverrides start;
    CommandOverrides stop;
    size_t slot = kNoSlot;  // its status slot, once it has one
};

struct AsmEnvironment {
    std::string name;
    std::string system;
    std::string directory;
    std::list<ASMServiceType> types;   // specific to it, newest first
    std::list<ASMInstance> instances;  // newest first
};

struct AsmDefinitions {
    std::list<AsmEnvironment> environments;   // newest first
    std::list<ASMServiceType> generic_types;  // newest first

    /// By its directory, without case.
    AsmEnvironment* find_environment(std::string_view directory);
    size_t instance_count() const;
};

// Results of asm_read_definitions.
inline constexpr int kDefinitionsRead = 0;
inline constexpr int kDefinitionsUnparsable = 1;
inline constexpr int kDefinitionsMissing = 2;
inline constexpr int kDefinitionsRejected = 3;

/// Whether a host name or address names this computer.
using HostCheck = bool (*)(const std::string& name);

/// Reads the two files of `home`/lib into `definitions`, after merging the named merge files (either may be empty)
/// into them. Whatever was read before a failure stays.
int asm_read_definitions(const std::string& home, const std::string& merge_types, const std::string& merge_instances,
                         AsmDefinitions& definitions, HostCheck is_this_host);

/// The path of a definition file of `home`.
std::string asm_definition_path(const std::string& home, std::string_view file_name);

/// Merges the XML file `source` into `destination`, which is made when it does not exist: 0, or -1.
int asm_merge_file(const std::string& source, const std::string& destination);

/// CompareHostName: 0 when the name or dotted address names this computer, else non-zero (also on any failure).
int CompareHostName(const std::string& name);

}  // namespace tarv::asm_manager
