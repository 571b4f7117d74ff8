#include "programs/valmord/asm/schema.h"

#include "env/log/log.h"
#include "programs/valmord/asm/debug_log.h"
#include "util/strings.h"

namespace tarv::asm_manager {
namespace {

constexpr size_t kNameWidth = 30;

bool is_occurrence(std::string_view value) {
    return equal_ignoring_case(value, "unique") || equal_ignoring_case(value, "multiple");
}

bool is_startup(std::string_view value) {
    return equal_ignoring_case(value, "manual") || equal_ignoring_case(value, "automatic");
}

using R = DefinitionReader;

const std::vector<AttributeRule> kEnvironmentAttributes = {
    {"name", kExactlyOne}, {"system", kExactlyOne}, {"directory", kExactlyOne}};
std::vector<AttributeRule> type_command_attributes(bool executable_required) {
    return {{"executable", executable_required ? kExactlyOne : kZeroOrOne},
            {"exeparameters", kZeroOrOne},
            {"sessioncode", kZeroOrOne},
            {"sessionparameters", kZeroOrOne}};
}
const std::vector<AttributeRule> kOverrideAttributes = {{"exeparameters", kZeroOrOne},
                                                        {"extra_exeparameters", kZeroOrOne},
                                                        {"sessionparameters", kZeroOrOne},
                                                        {"extra_sessionparameters", kZeroOrOne}};

const SchemaEntry kTypeStart{"start", kExactlyOne, type_command_attributes(true), {}, &R::read_type_start};
const SchemaEntry kTypeStop{"stop", kZeroOrOne, type_command_attributes(false), {}, &R::read_type_stop};
const SchemaEntry kGenericService{
    "service", kAnyNumber, {{"type", kExactlyOne}}, {&kTypeStart, &kTypeStop}, &R::read_generic_type, &R::recover_type};
const SchemaEntry kSpecificService{
    "service",       kOneOrMore, {{"type", kExactlyOne}}, {&kTypeStart, &kTypeStop}, &R::read_specific_type,
    &R::recover_type};
const SchemaEntry kTypeEnvironment{
    "environment",          kAnyNumber, kEnvironmentAttributes, {&kSpecificService}, &R::read_type_environment,
    &R::recover_environment};
const SchemaEntry kGenericTypes{"GenericServiceTypes", kZeroOrOne, {}, {&kGenericService}};
const SchemaEntry kSpecificTypes{"SpecificServiceTypes", kZeroOrOne, {}, {&kTypeEnvironment}};
const SchemaEntry kTypeRoot{"ServiceTypeDef", kExactlyOne, {}, {&kTypeEnvironment, &kGenericTypes, &kSpecificTypes}};

const SchemaEntry kInstanceStart{"start", kZeroOrOne, kOverrideAttributes, {}, &R::read_instance_start};
const SchemaEntry kInstanceStop{"stop", kZeroOrOne, kOverrideAttributes, {}, &R::read_instance_stop};
const SchemaEntry kInstance{"instance",
                            kOneOrMore,
                            {{"servicename", kExactlyOne},
                             {"servicetype", kExactlyOne},
                             {"occurrence", kZeroOrOne, is_occurrence},
                             {"occurance", kZeroOrOne, is_occurrence},
                             {"startup", kExactlyOne, is_startup},
                             {"user", kZeroOrOne},
                             {"password", kZeroOrOne}},
                            {&kInstanceStart, &kInstanceStop},
                            &R::read_instance,
                            &R::recover_instance};
const SchemaEntry kInstanceEnvironment{
    "environment",          kAnyNumber, kEnvironmentAttributes, {&kInstance}, &R::read_instance_environment,
    &R::recover_environment};
const SchemaEntry kInstanceRoot{"InstanceDef", kExactlyOne, {}, {&kInstanceEnvironment}};

std::optional<std::string> value_of(const Attributes& attributes, std::string_view name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    return found->second;
}

ServiceCommand command_of(const Attributes& attributes) {
    return {value_of(attributes, "executable"), value_of(attributes, "exeparameters"),
            value_of(attributes, "sessioncode"), value_of(attributes, "sessionparameters")};
}

CommandOverrides overrides_of(const Attributes& attributes) {
    return {value_of(attributes, "exeparameters"), value_of(attributes, "extra_exeparameters"),
            value_of(attributes, "sessionparameters"), value_of(attributes, "extra_sessionparameters")};
}

std::string name_of(const xml_node& node) {
    return std::string(node.text().substr(0, kNameWidth));
}

size_t element_children(const xml_node& node) {
    size_t count = 0;
    for (const xml_node* child = node.first_child; child; child = child->next) {
        count += child->type == XmlType::kElement;
    }
    return count;
}

size_t required_children(const SchemaEntry& entry) {
    size_t count = 0;
    for (const SchemaEntry* child : entry.children) count += child->rule == kExactlyOne || child->rule == kOneOrMore;
    return count;
}

/// The element's attributes as it carries them, the first of a repeated name: an error handler looks at these, as
/// the check may have failed before it had read them all.
Attributes own_attributes(const xml_node& node) {
    Attributes found;
    for (const xml_attribute* attribute = node.attributes; attribute; attribute = attribute->next) {
        found.emplace(std::string(attribute->name()), std::string(attribute->value()));
    }
    return found;
}

const SchemaEntry* child_entry(const SchemaEntry& entry, std::string_view name) {
    for (const SchemaEntry* child : entry.children) {
        if (name == child->name) return child;
    }
    return nullptr;
}

}  // namespace

bool DefinitionReader::check_count(int count, int rule, std::string& text) const {
    switch (rule) {
        case kExactlyOne: text = "One occurrence required"; return count == 1;
        case kZeroOrOne: text = "Zero or one occurrence allowed"; return count <= 1;
        case kOneOrMore: text = "One or more occurrences required"; return count >= 1;
        case kAnyNumber: text.clear(); return true;
        default: text = "Internal error: invalid mode supplied"; return false;
    }
}

bool DefinitionReader::read(xml_node& root, const std::string& file_name, SchemaFile file) {
    file_name_ = file_name;
    counts_.clear();
    environment_ = nullptr;
    type_list_ = nullptr;
    type_ = nullptr;
    return check(root, file == SchemaFile::kTypes ? kTypeRoot : kInstanceRoot, "", "") != Outcome::kFailed;
}

DefinitionReader::Outcome DefinitionReader::check(xml_node& node, const SchemaEntry& entry,
                                                  const std::string& parent_attributes, const std::string& path) {
    const std::string name = name_of(node);
    const char* const file = file_name_.c_str();
    const char* const parents = parent_attributes.c_str();
    if (name != entry.name) {
        log_mesg("CheckAndReadXmlFile()", kLogWarning,
                 "Warning: Skipping unexpected tag: %s<%s> (attributes of parent tag: %s), found in file: %s.\n",
                 path.c_str(), name.c_str(), parents, file);
        return Outcome::kFailed;
    }
    const int occurrence = ++counts_[&entry];
    for (const SchemaEntry* child : entry.children) counts_[child] = 0;

    Attributes attributes;
    std::string attribute_text;
    const void* added_here = nullptr;
    bool failed = false;
    bool skipped = false;

    if (element_children(node) < required_children(entry)) {
        log_mesg("CheckAndReadXmlFile()", 0,
                 "Error in %s: Found %d sub tag(s) where at least %d sub tag(s) are required for tag: %s<%s>. "
                 "Attribute(s) of parent tag: %s.\n",
                 file, static_cast<int>(element_children(node)), static_cast<int>(required_children(entry)),
                 path.c_str(), name.c_str(), parents);
        failed = true;
    }

    std::map<const AttributeRule*, int> attribute_counts;
    for (const xml_attribute* attribute = node.attributes; attribute && !failed; attribute = attribute->next) {
        const std::string key(attribute->name());
        const std::string value(attribute->value());
        const AttributeRule* rule = nullptr;
        for (const AttributeRule& candidate : entry.attributes) {
            if (key == candidate.name) rule = &candidate;
        }
        if (!rule) {
            asm_debug("Attribute %s is unknown, skipping it...\n", key.c_str());
            log_mesg("CheckAndReadXmlFile()", kLogWarning,
                     "Warning: Skipping unexpected attribute <%s> of tag: %s<%s> (parent tag attributes: %s), found "
                     "in file: %s.\n",
                     key.c_str(), path.c_str(), name.c_str(), parents, file);
            continue;
        }
        if (attributes.count(key)) {
            log_mesg("CheckAndReadXmlFile()", 0,
                     "Error in %s: Multiple occurrence of attribute <%s> found for tag: %s<%s>. Value of previous "
                     "attribute was already set to: %s\n",
                     file, key.c_str(), path.c_str(), name.c_str(),
                     key == "password" ? "********" : attributes[key].c_str());
            failed = true;
            break;
        }
        attributes[key] = value;
        ++attribute_counts[rule];
        // The messages never show a password, not even enciphered.
        const char* const shown = key == "password" ? "********" : value.c_str();
        asm_debug("Attribute %15s = %s\n", key.c_str(), shown);
        attribute_text += formatted(attribute_text.empty() ? "%s=%s" : ", %s=%s", key.c_str(), shown);
        if (rule->accepts && !rule->accepts(value)) {
            log_mesg("CheckAndReadXmlFile()", 0,
                     "Error: Invalid value specified for attribute <%s> (=%s) of tag %s<%s> (parent tag "
                     "attribute(s): %s) in file: %s.\n",
                     key.c_str(), shown, path.c_str(), name.c_str(), parents, file);
            failed = true;
        }
    }
    for (const AttributeRule& rule : entry.attributes) {
        if (failed) break;
        std::string text;
        const int count = attribute_counts[&rule];
        if (!check_count(count, rule.rule, text)) {
            log_mesg("CheckAndReadXmlFile()", 0,
                     "Error in %s: Invalid number of occurrences (%d) of attribute <%s> for tag %s<%s>: %s. Tag "
                     "attribute(s): %s.\n",
                     file, count, rule.name, path.c_str(), name.c_str(), text.c_str(), attribute_text.c_str());
            failed = true;
        }
    }

    if (!failed) {
        int handled = 0;
        if (entry.read) {
            asm_debug("Call callback function for tag %s<%s>\n", path.c_str(), name.c_str());
            added_ = nullptr;
            handled = (this->*entry.read)(attributes);
            added_here = added_;
        }
        if (handled == kHandlerSkip) {
            skipped = true;
        } else if (handled != 0) {
            log_mesg("CheckAndReadXmlFile()", 0,
                     "Check of tag %s<%s> failed. Node attributes: %s, parent attributes: %s (file: %s).", path.c_str(),
                     name.c_str(), attribute_text.c_str(), parents, file);
            failed = true;
        } else if (std::string text; !check_count(occurrence, entry.rule, text)) {
            log_mesg("CheckAndReadXmlFile()", 0,
                     "Error in %s: Invalid number of occurrences (%d) of tag: %s<%s>: %s. Tag attribute(s): %s.\n",
                     file, occurrence, path.c_str(), name.c_str(), text.c_str(), attribute_text.c_str());
            failed = true;
        }
    }

    const std::string child_path = path + "<" + name + ">/";
    for (xml_node* child = node.first_child; child && !failed && !skipped; child = child->next) {
        if (child->type != XmlType::kElement) continue;
        const std::string child_name = name_of(*child);
        const SchemaEntry* const child_schema = child_entry(entry, child_name);
        if (!child_schema) {
            log_mesg("CheckAndReadXmlFile()", kLogWarning,
                     "Warning: Skipping unexpected tag: %s<%s> (attributes of parent tag: %s), found in file: %s.\n",
                     child_path.c_str(), child_name.c_str(), attribute_text.c_str(), file);
            continue;
        }
        failed = check(*child, *child_schema, attribute_text, child_path) == Outcome::kFailed;
    }

    if (!failed) {
        asm_debug(skipped ? "Checked node with warning(s): %s<%s>\n" : "Checked node: %s<%s>\n", path.c_str(),
                  name.c_str());
        return skipped ? Outcome::kSkipped : Outcome::kDone;
    }
    if (entry.recover) {
        asm_debug("Call error handler for tag %s<%s>\n", path.c_str(), name.c_str());
        added_ = added_here;
        if ((this->*entry.recover)(own_attributes(node))) {
            std::string known;
            for (const AttributeRule& rule : entry.attributes)
                known += (known.empty() ? "" : ", ") + std::string(rule.name);
            log_mesg("CheckAndReadXmlFile()", kLogWarning,
                     "Error: Recovering from previous error, tag %s<%s> is ignored. Known attribute(s) for tag: %s. "
                     "Parent tag attributes: %s. Please check file: %s.\n",
                     path.c_str(), name.c_str(), known.c_str(), parents, file);
            asm_debug("Recovering from previous error for tag %s<%s>\n", path.c_str(), name.c_str());
            return Outcome::kSkipped;
        }
        log_mesg("CheckAndReadXmlFile()", 0, "Error: Error handler for tag %s<%s> failed (file: %s).", path.c_str(),
                 name.c_str(), file);
        asm_debug(
            "Failed to recover from error while processing tag %s<%s>. Check log and/or event viewer for more "
            "information.\n",
            path.c_str(), name.c_str());
    }
    return Outcome::kFailed;
}

int DefinitionReader::read_type_environment(const Attributes& attributes) {
    const std::string system = attributes.at("system");
    const std::string directory = attributes.at("directory");
    if (!is_this_host_(system)) {
        asm_debug("Skipping environment path '%s' for different host: %s\n", directory.c_str(), system.c_str());
        return kHandlerSkip;
    }
    if (definitions_.find_environment(directory)) {
        log_mesg("SvcEnvironmentTagCallback()", kLogWarning,
                 "Error: Duplicate environment path %s found, please check the configuration files.\n",
                 directory.c_str());
        return kHandlerFailed;
    }
    definitions_.environments.push_front({attributes.at("name"), system, directory, {}, {}});
    environment_ = &definitions_.environments.front();
    added_ = environment_;
    return 0;
}

int DefinitionReader::read_instance_environment(const Attributes& attributes) {
    const std::string system = attributes.at("system");
    const std::string directory = attributes.at("directory");
    if (!is_this_host_(system)) {
        asm_debug("Skipping qrv '%s ' for different host: %s\n", directory.c_str(), system.c_str());
        return kHandlerSkip;
    }
    environment_ = definitions_.find_environment(directory);
    if (!environment_) {
        definitions_.environments.push_front({attributes.at("name"), system, directory, {}, {}});
        environment_ = &definitions_.environments.front();
        added_ = environment_;
    }
    return 0;
}

int DefinitionReader::add_type(std::list<ASMServiceType>& list, const Attributes& attributes, bool search_generic) {
    const std::string& name = attributes.at("type");
    auto holds = [&name](const std::list<ASMServiceType>& types) {
        for (const ASMServiceType& type : types) {
            if (type.name == name) return true;
        }
        return false;
    };
    // The newest environment: the one that this element is in, or for a generic type the last one kept.
    const AsmEnvironment* const newest =
        definitions_.environments.empty() ? nullptr : &definitions_.environments.front();
    if ((newest && holds(newest->types)) || (search_generic && holds(definitions_.generic_types))) {
        log_mesg("SvcTagCallback()", kLogWarning,
                 "Error: Duplicate service type %s found, please check the configuration files.\n", name.c_str());
        return kHandlerFailed;
    }
    list.push_front({name, {}, {}});
    type_list_ = &list;
    type_ = &list.front();
    added_ = type_;
    return 0;
}

int DefinitionReader::read_generic_type(const Attributes& attributes) {
    return add_type(definitions_.generic_types, attributes, true);
}

int DefinitionReader::read_specific_type(const Attributes& attributes) {
    return environment_ ? add_type(environment_->types, attributes, false) : kHandlerFailed;
}

int DefinitionReader::read_type_start(const Attributes& attributes) {
    if (!type_ || !attributes.count("executable")) return kHandlerFailed;
    type_->start = command_of(attributes);
    return 0;
}

int DefinitionReader::read_type_stop(const Attributes& attributes) {
    if (!type_) return kHandlerFailed;
    type_->stop = command_of(attributes);
    return 0;
}

int DefinitionReader::read_instance(const Attributes& attributes) {
    if (!environment_) return kHandlerFailed;
    const std::string& name = attributes.at("servicename");
    const std::string& type_name = attributes.at("servicetype");
    for (const ASMInstance& instance : environment_->instances) {
        if (instance.name == name) {
            log_mesg("InsTagCallback()", kLogWarning,
                     "Error: Duplicate instance '%s' found for environment with path: %s.\n", name.c_str(),
                     environment_->directory.c_str());
            return kHandlerFailed;
        }
    }
    const ASMServiceType* type = nullptr;
    for (const std::list<ASMServiceType>* list : {&environment_->types, &definitions_.generic_types}) {
        for (const ASMServiceType& candidate : *list) {
            if (!type && candidate.name == type_name) type = &candidate;
        }
    }
    if (!type) {
        log_mesg("InsTagCallback()", 0, "Error: Instance '%s', type '%s' not found for environment with path: %s.\n",
                 name.c_str(), type_name.c_str(), environment_->directory.c_str());
        return kHandlerFailed;
    }
    std::optional<std::string> occurrence = value_of(attributes, "occurrence");
    if (!occurrence) occurrence = value_of(attributes, "occurance");
    const std::optional<std::string> startup = value_of(attributes, "startup");
    if (!occurrence || !startup || !is_occurrence(*occurrence) || !is_startup(*startup)) {
        log_mesg("InsTagCallback()", 0, "Internal error: No callback defined <occurrence> and/or <startup> tag.\n");
        return kHandlerFailed;
    }
    ASMInstance instance;
    instance.name = name;
    instance.type = type;
    instance.occurrence = equal_ignoring_case(*occurrence, "unique") ? Occurrence::kUnique : Occurrence::kMultiple;
    instance.startup = equal_ignoring_case(*startup, "automatic") ? Startup::kAutomatic : Startup::kManual;
    instance.user = value_of(attributes, "user");
    instance.password = value_of(attributes, "password");
    environment_->instances.push_front(std::move(instance));
    added_ = &environment_->instances.front();
    return 0;
}

int DefinitionReader::read_instance_start(const Attributes& attributes) {
    if (!environment_ || environment_->instances.empty()) return kHandlerFailed;
    environment_->instances.front().start = overrides_of(attributes);
    return 0;
}

int DefinitionReader::read_instance_stop(const Attributes& attributes) {
    if (!environment_ || environment_->instances.empty()) return kHandlerFailed;
    environment_->instances.front().stop = overrides_of(attributes);
    return 0;
}

bool DefinitionReader::recover_environment(const Attributes& attributes) {
    if (!attributes.count("name") || !attributes.count("system") || !attributes.count("directory")) return false;
    std::list<AsmEnvironment>& list = definitions_.environments;
    if (!list.empty() && added_ == &list.front()) {
        if (environment_ == &list.front()) environment_ = nullptr;
        list.pop_front();
    }
    return true;
}

bool DefinitionReader::recover_type(const Attributes& attributes) {
    if (!attributes.count("type")) return false;
    if (type_list_ && !type_list_->empty() && added_ == &type_list_->front()) {
        type_list_->pop_front();
        type_ = nullptr;
    }
    return true;
}

bool DefinitionReader::recover_instance(const Attributes& attributes) {
    if (!attributes.count("servicename")) return false;
    if (environment_ && !environment_->instances.empty() && added_ == &environment_->instances.front()) {
        environment_->instances.pop_front();
    }
    return true;
}

}  // namespace tarv::asm_manager
