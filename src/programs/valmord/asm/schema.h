// The built-in schema of the two definition files and the reader that walks a document through it. Each element has
// an occurrence rule among its parent's children, each attribute one on its element; where needed a value check, a
// read handler that stores the element and an error handler that takes it out again.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "programs/valmord/asm/definitions.h"
#include "xml/node.h"

namespace tarv::asm_manager {

// Occurrence rules.
inline constexpr int kExactlyOne = 1;
inline constexpr int kZeroOrOne = 2;
inline constexpr int kOneOrMore = 4;
inline constexpr int kAnyNumber = 8;

// What a read handler answers besides 0.
inline constexpr int kHandlerFailed = 1;
inline constexpr int kHandlerSkip = 2;

enum class SchemaFile { kTypes, kInstances };

/// An element's attributes as found, by name.
using Attributes = std::map<std::string, std::string, std::less<>>;

class DefinitionReader;

struct AttributeRule {
    const char* name;
    int rule;
    bool (*accepts)(std::string_view value) = nullptr;
};

struct SchemaEntry {
    const char* name;
    int rule;
    std::vector<AttributeRule> attributes;
    std::vector<const SchemaEntry*> children;
    int (DefinitionReader::*read)(const Attributes&) = nullptr;
    bool (DefinitionReader::*recover)(const Attributes&) = nullptr;
};

class DefinitionReader {
public:
    DefinitionReader(AsmDefinitions& definitions, HostCheck is_this_host)
        : definitions_(definitions), is_this_host_(is_this_host) {}

    /// CheckAndReadXmlFile from the root of one file; false when the root failed.
    bool read(xml_node& root, const std::string& file_name, SchemaFile file);

    int read_type_environment(const Attributes& attributes);
    int read_instance_environment(const Attributes& attributes);
    int read_generic_type(const Attributes& attributes);
    int read_specific_type(const Attributes& attributes);
    int read_type_start(const Attributes& attributes);
    int read_type_stop(const Attributes& attributes);
    int read_instance(const Attributes& attributes);
    int read_instance_start(const Attributes& attributes);
    int read_instance_stop(const Attributes& attributes);

    bool recover_environment(const Attributes& attributes);
    bool recover_type(const Attributes& attributes);
    bool recover_instance(const Attributes& attributes);

private:
    enum class Outcome { kDone, kSkipped, kFailed };

    Outcome check(xml_node& node, const SchemaEntry& entry, const std::string& parent_attributes,
                  const std::string& path);
    bool check_count(int count, int rule, std::string& text) const;
    int add_type(std::list<ASMServiceType>& list, const Attributes& attributes, bool search_generic);

    AsmDefinitions& definitions_;
    HostCheck is_this_host_;
    std::string file_name_;
    std::map<const SchemaEntry*, int> counts_;
    AsmEnvironment* environment_ = nullptr;
    std::list<ASMServiceType>* type_list_ = nullptr;
    ASMServiceType* type_ = nullptr;
    // What the element being read added, so that its error handler takes out that and nothing older.
    const void* added_ = nullptr;
};

}  // namespace tarv::asm_manager
