// The parameters of the option sets: authentication, connection, configuration and storage.
#include <cstdio>

#include "driver/admin/dbadm.h"
#include "driver/admin/option_sets.h"
#include "env/users/password.h"
#include "util/strings.h"
#include "xml/accessors.h"
#include "xml/tree.h"

namespace tarv::dbadm {
namespace {

constexpr size_t kCipherRoom = kValueLimit + 1;
constexpr size_t kRawDeviceRoom = 15;

constexpr std::string_view kConfigTypes[] = {"YENO", "CHAR", "INT", "UINT", "DROPDOWN", "DROPDOWNLIST"};

std::string_view text_or_empty(const char* text) {
    return text ? text : "";
}

std::string_view authentication_type(int type) {
    switch (type) {
        case kCurrentUser: return "CURRENT_USER";
        case kGroup: return "GROUP";
        case kDba: return "DBA";
        default: return "OTHER";
    }
}

void add_choices(xml_node* parameter, Choices choices) {
    for (const std::string_view choice : choices) {
        if (choice.empty()) break;
        xmlSetAttribute(xmlNewElement("DROPDOWN", parameter, *dbadm_run().context), "VALUE", choice);
    }
}

std::string decimal_or_empty(int number) {
    return number == 0 ? "" : std::to_string(number);
}

/// Sets VALID "FALSE" on the parameter of the active option set.
int mark_invalid(std::string_view function, std::string_view element, std::string_view name) {
    trace_entry(function);
    xml_node* parameter = active_parameter(element, name);
    if (!parameter || !xmlSetAttribute(parameter, "VALID", "FALSE")) return 1;
    return trace_return(function);
}

/// The index-th FILEINFO of a storage parameter, counting only those.
xml_node* file_info(xml_node* parameter, int index) {
    for (xml_node* child = parameter ? parameter->first_child : nullptr; child; child = child->next) {
        if (child->is_named("FILEINFO") && index-- == 0) return child;
    }
    return nullptr;
}

std::optional<std::string> enciphered(std::string_view password) {
    if (CipherResult tagged = user_pwd_encrypt(password, kCryptA1, CryptTag::kWrite, kCipherRoom)) {
        return std::move(tagged.text);
    }
    return user_pwd_encode_plain(password);
}

}  // namespace

int dbadmAuthParamAdd(int, std::string_view name, const char* value, const char* password, int type, int changeable,
                      int needed_for_uninstall) {
    trace_entry("dbadmAuthParamAdd");
    std::string cipher;
    if (password && *password) {
        const auto made = enciphered(password);
        if (!made || made->size() > kValueLimit) {
            std::printf("Failed to encrypt password, buffer too small?\n");
            return 1;
        }
        cipher = *made;
    }
    const int result = for_each_option_set(kAllOptionSets, [&](xml_node* set) {
        xml_node* parameter = xmlNewElement("AUTHENTICATION_PARAMETER", set, *dbadm_run().context);
        if (!parameter) return 1;
        xmlSetAttribute(parameter, "VALID", "TRUE");
        xmlSetAttribute(parameter, "NAME", name);
        xmlSetAttribute(parameter, "TYPE", authentication_type(type));
        xmlSetAttribute(parameter, "VALUE", text_or_empty(value));
        xmlSetAttribute(parameter, "PASSWORD", cipher);
        xmlSetAttribute(parameter, "PASSWORD_CURRENT_USER_CHANGEBLE", true_or_false(changeable != 0));
        xmlSetAttribute(parameter, "NEEDED_FOR_UNINSTALL", true_or_false(needed_for_uninstall != 0));
        return 0;
    });
    if (result != 0) return result;
    return trace_return("dbadmAuthParamAdd");
}

int dbadmAuthParamGet(std::string_view name, std::string* value, std::string* password, std::string* enciphered_out) {
    trace_entry("dbadmAuthParamGet");
    xml_node* parameter = active_parameter("AUTHENTICATION_PARAMETER", name);
    if (!parameter) return 1;
    std::string own_value, stored;
    if (value) copy_attribute(parameter, "VALUE", *value);
    if (!copy_attribute(parameter, "PASSWORD", stored)) stored.clear();
    if (enciphered_out) *enciphered_out = stored;
    CipherResult clear = user_pwd_decrypt(stored, kCryptPlain, kCipherRoom);
    if (password) password->clear();
    if (!clear || clear.text.size() > kValueLimit) {
        std::printf("Decryption failed\n");
        return 1;
    }
    if (password) *password = std::move(clear.text);
    std::printf("\tValue of '%s' is '%s'\n", "VALUE", value ? value->c_str() : "");
    std::printf("\tValue of '%s' is '%s'\n", "PASSWORD", "<<HIDDEN>>");
    return trace_return("dbadmAuthParamGet");
}

int dbadmSetAuthParamValid(std::string_view name) {
    return mark_invalid("dbadmSetAuthParamValid", "AUTHENTICATION_PARAMETER", name);
}

int _dbadmConnectParamAdd(int scope, std::string_view name, const char* value, Choices choices, int type) {
    trace_entry("_dbadmConnectParamAdd");
    if (type != kPlainValue && type != kChosenValue) return 1;
    const int result = for_each_option_set(scope, [&](xml_node* set) {
        xml_node* parameter = xmlNewElement("CONNECT_PARAMETER", set, *dbadm_run().context);
        if (!parameter) return 1;
        xmlSetAttribute(parameter, "VALID", "TRUE");
        xmlSetAttribute(parameter, "NAME", name);
        xmlSetAttribute(parameter, "VALUE", text_or_empty(value));
        xmlSetAttribute(parameter, "FIXEDVALUE", "FALSE");
        if (type == kChosenValue) add_choices(parameter, choices);
        return 0;
    });
    if (result != 0) return result;
    return trace_return("_dbadmConnectParamAdd");
}

int dbadmConnectParamAdd(int scope, std::string_view name, const char* value) {
    return _dbadmConnectParamAdd(scope, name, value, {}, kPlainValue);
}

int dbadmConnectParamAddDropdown(int scope, std::string_view name, Choices choices) {
    return _dbadmConnectParamAdd(scope, name, "", choices, kChosenValue);
}

int dbadmConnectParamGet(std::string_view name, std::string& value) {
    trace_entry("dbadmConnectParamGet");
    if (!copy_attribute(active_parameter("CONNECT_PARAMETER", name), "VALUE", value)) return 1;
    return trace_return("dbadmConnectParamGet");
}

int dbadmSetConnectParamValid(std::string_view name) {
    return mark_invalid("dbadmSetConnectParamValid", "CONNECT_PARAMETER", name);
}

int dbadmConfigParamAddFixed(int scope, std::string_view name, const ConfigOffer& offer, int fixed) {
    trace_entry("dbadmConfigParamAdd");
    if (offer.type < kYeno || offer.type > kDropdownList) return 1;
    const bool chosen = offer.type == kDropdown || offer.type == kDropdownList;
    const std::string_view current = text_or_empty(offer.current), proposed = text_or_empty(offer.proposed);
    const std::string_view minimum = chosen ? "" : text_or_empty(offer.minimum), maximum = text_or_empty(offer.maximum);
    const bool is_fixed = fixed != 0 || (!minimum.empty() && !maximum.empty() && minimum == maximum &&
                                         minimum == current && minimum == proposed);
    const int result = for_each_option_set(scope, [&](xml_node* set) {
        xml_node* parameter = parameter_in(set, "CONFIGURATION_PARAMETER", name);
        if (!parameter) {
            parameter = xmlNewElement("CONFIGURATION_PARAMETER", set, *dbadm_run().context);
            if (!parameter) return 1;
            xmlSetAttribute(parameter, "VALID", "TRUE");
            xmlSetAttribute(parameter, "NAME", name);
            std::printf("\tAdded node '%s' with attribute '%s' having value '%.*s'\n", "CONFIGURATION_PARAMETER",
                        "NAME", static_cast<int>(name.size()), name.data());
        }
        xmlSetAttribute(parameter, "VALUE", current.empty() ? proposed : current);
        xmlSetAttribute(parameter, "FIXEDVALUE", true_or_false(is_fixed));
        xmlSetAttribute(parameter, "CURRENTVALUE", current);
        xmlSetAttribute(parameter, "DEFAULTVALUE", proposed);
        xmlSetAttribute(parameter, "MINIMUM", minimum);
        xmlSetAttribute(parameter, "MAXIMUM", maximum);
        xmlSetAttribute(parameter, "TYPE", kConfigTypes[offer.type - kYeno]);
        if (chosen) add_choices(parameter, offer.choices);
        xmlSetAttribute(parameter, "ADVANCED", true_or_false(offer.advanced == 1));
        return 0;
    });
    if (result != 0) return result;
    return trace_return("dbadmConfigParamAdd");
}

int dbadmConfigParamAdd(int scope, std::string_view name, const ConfigOffer& offer) {
    return dbadmConfigParamAddFixed(scope, name, offer, 0);
}

int dbadmConfigParamAddYeno(int scope, std::string_view name) {
    return dbadmConfigParamAdd(scope, name, {.current = "FALSE", .proposed = "FALSE", .type = kYeno, .advanced = 1});
}

int dbadmConfigParamAddDropdown(int scope, std::string_view name, const char* current, const char* proposed,
                                Choices choices, int advanced) {
    return dbadmConfigParamAdd(
        scope, name,
        {.current = current, .proposed = proposed, .choices = choices, .type = kDropdown, .advanced = advanced});
}

int dbadmConfigParamAddDropdownList(int scope, std::string_view name, const char* current, const char* proposed,
                                    Choices choices, int advanced) {
    return dbadmConfigParamAdd(
        scope, name,
        {.current = current, .proposed = proposed, .choices = choices, .type = kDropdownList, .advanced = advanced});
}

int dbadmConfigParamGet(std::string_view name, std::string& value, std::string* current, std::string* proposed,
                        std::string* minimum, std::string* maximum) {
    trace_entry("dbadmConfigParamGet");
    xml_node* parameter = active_parameter("CONFIGURATION_PARAMETER", name);
    if (!copy_attribute(parameter, "VALUE", value)) return 1;
    const std::pair<std::string*, std::string_view> outputs[] = {
        {current, "CURRENTVALUE"}, {proposed, "DEFAULTVALUE"}, {minimum, "MINIMUM"}, {maximum, "MAXIMUM"}};
    for (const auto& [output, attribute] : outputs) {
        if (output && !copy_attribute(parameter, attribute, *output)) output->clear();
    }
    return trace_return("dbadmConfigParamGet");
}

int dbadmSetConfigParamValid(std::string_view name) {
    return mark_invalid("dbadmSetConfigParamValid", "CONFIGURATION_PARAMETER", name);
}

int dbadmConfigParamDelete(int scope, std::string_view name) {
    return dbadmParamDelete(scope, "CONFIGURATION_PARAMETER", name);
}

int dbadmStorageParamAdd(int scope, std::string_view name, int max_names, const char* default_file, int default_size,
                         int minimum_size, int maximum_size, const char* raw_device) {
    trace_entry("dbadmStorageParamAdd");
    const std::string_view file = text_or_empty(default_file);
    const int result = for_each_option_set(scope, [&](xml_node* set) {
        xml_node* parameter = parameter_in(set, "STORAGE_PARAMETER", name);
        if (!parameter) {
            parameter = xmlNewElement("STORAGE_PARAMETER", set, *dbadm_run().context);
            if (!parameter) return 1;
            xmlSetAttribute(parameter, "NAME", name);
            if (!file.empty()) {
                xml_node* info = xmlNewElement("FILEINFO", parameter, *dbadm_run().context);
                xmlSetAttribute(info, "VALID", "TRUE");
                xmlSetAttribute(info, "VALUE", file);
                xmlSetAttribute(info, "SIZE", std::to_string(default_size));
            }
            std::printf("\tAdded node '%s' with attribute '%s' having value '%.*s'\n", "STORAGE_PARAMETER", "NAME",
                        static_cast<int>(name.size()), name.data());
        }
        xmlSetAttribute(parameter, "DEFAULTVALUE", file);
        xmlSetAttribute(parameter, "FIXEDVALUE", "FALSE");
        xmlSetAttribute(parameter, "DEFAULTSIZE", std::to_string(default_size));
        xmlSetAttribute(parameter, "FIXEDSIZE", "FALSE");
        xmlSetAttribute(parameter, "MINIMUMSIZE", decimal_or_empty(minimum_size));
        xmlSetAttribute(parameter, "MAXIMUMSIZE", decimal_or_empty(maximum_size));
        xmlSetAttribute(parameter, "MAXNAMES", std::to_string(max_names));
        if (raw_device && *raw_device) xmlSetAttribute(parameter, "RAWDEVICE", raw_device);
        return 0;
    });
    if (result != 0) return result;
    return trace_return("dbadmStorageParamAdd");
}

int dbadmStorageParamPut(int scope, std::string_view name, std::string_view file, int size, int protect) {
    trace_entry("dbadmStorageParamPut");
    const int result =
        for_each_option_set(scope,
                            [&](xml_node* set) {
                                xml_node* parameter = parameter_in(set, "STORAGE_PARAMETER", name);
                                if (!parameter) return 1;
                                xml_node* info = nullptr;
                                for (xml_node* child = parameter->first_child; child && !info; child = child->next) {
                                    if (child->is_named("FILEINFO") && dbadm_attribute(child, "VALUE") == file)
                                        info = child;
                                }
                                if (!info) info = xmlNewElement("FILEINFO", parameter, *dbadm_run().context);
                                if (!info) return 1;
                                xmlSetAttribute(info, "VALID", "TRUE");
                                xmlSetAttribute(info, "VALUE", file);
                                xmlSetAttribute(info, "SIZE", std::to_string(size));
                                xmlSetAttribute(info, "PROTECTED", true_or_false(protect != 0));
                                return 0;
                            },
                            {.all = "\tPut to all '%d' Option Sets\n"});
    if (result != 0) return result;
    return trace_return("dbadmStorageParamPut");
}

int dbadmStorageParamClear(int scope, std::string_view name, int protect) {
    trace_entry("dbadmStorageParamClear");
    const std::string_view cleared = true_or_false(protect != 0);
    const int result = for_each_option_set(
        scope,
        [&](xml_node* set) {
            xml_node* parameter = parameter_in(set, "STORAGE_PARAMETER", name);
            if (!parameter) return 1;
            for (xml_node *child = parameter->first_child, *next = nullptr; child; child = next) {
                next = child->next;
                if (!child->is_named("FILEINFO") || dbadm_attribute(child, "PROTECTED") != cleared) continue;
                std::printf("\tClear '%s'\n", dbadm_attribute(child, "VALUE").value_or("").c_str());
                xmlDeleteList(XmlRange::only(xmlUnlinkList(XmlRange::only(child))), *dbadm_run().context);
            }
            return 0;
        },
        {.all = "\tClear all '%d' Option Sets\n", .single = "\tClear a single Option Set\n"});
    if (result != 0) return result;
    return trace_return("dbadmStorageParamClear");
}

int dbadmStorageParamGet(std::string_view name, int index, std::string& file, int* size, std::string* raw_device,
                         int* protect) {
    trace_entry("dbadmStorageParamGet");
    xml_node* parameter = active_parameter("STORAGE_PARAMETER", name);
    if (!parameter) return 1;
    xml_node* info = parameter->first_child;
    if (!info) {
        std::printf("\tNo first FILEINFO node found\n");
        return 1;
    }
    for (int i = 0; i < index; ++i) {
        info = info->next;
        if (!info) {
            std::printf("\t%d FILEINFO node not found\n", index);
            return 1;
        }
    }
    if (!info->is_named("FILEINFO")) {
        std::printf("\tFatal: name %s not equal %s\n", std::string(info->text()).c_str(), "FILEINFO");
        return 1;
    }
    if (!copy_attribute(info, "VALUE", file)) return 1;
    if (size) *size = parse_integer<int>(dbadm_attribute(info, "SIZE").value_or("0")).value_or(0);
    if (raw_device) {
        raw_device->clear();
        const std::string raw = dbadm_attribute(parameter, "RAWDEVICE").value_or("");
        if (raw.size() <= kRawDeviceRoom) *raw_device = raw;
    }
    if (protect) *protect = dbadm_attribute(info, "PROTECTED") == "TRUE" ? 1 : 0;
    return trace_return("dbadmStorageParamGet");
}

int dbadmSetStorageParamValid(std::string_view name, int index) {
    trace_entry("dbadmSetStorageParamValid");
    xml_node* info = file_info(active_parameter("STORAGE_PARAMETER", name), index);
    const bool marked = info && xmlSetAttribute(info, "VALID", "FALSE");
    std::printf("<<dbadmSetStorageParamValid, return value is: %s\n", marked ? "SUCCESS" : "FAIL");
    return marked ? 0 : 1;
}

int dbadmStorageParamDelete(int scope, std::string_view name) {
    return dbadmParamDelete(scope, "STORAGE_PARAMETER", name);
}

int dbadmParamDelete(int scope, std::string_view element, std::string_view value) {
    trace_entry("dbadmParamDelete");
    const std::string kind(element), text(value);
    int failed = 0;
    const int result = for_each_option_set(
        scope,
        [&](xml_node* set) {
            xml_node* parameter = parameter_in(set, element, value);
            if (!parameter) return 0;
            std::printf("\tDeleting parameter of type '%s' named '%s' with value '%s'\n", kind.c_str(), "NAME",
                        text.c_str());
            if (!xmlDeleteList(XmlRange::only(xmlUnlinkList(XmlRange::only(parameter))), *dbadm_run().context)) {
                std::printf("\tDeletion of XML node failed\n");
                failed = 1;
            }
            return 0;
        },
        {.all = "\tDelete from all '%d' Option Sets\n", .single = "\tDelete from single Option Set\n"});
    if (result != 0 || failed != 0) return 1;
    return trace_return("dbadmParamDelete");
}

int dbadmValidationFailed(int kind, std::string_view name, int index) {
    switch (kind) {
        case kConnectParameter: return dbadmSetConnectParamValid(name);
        case kConfigParameter: return dbadmSetConfigParamValid(name);
        case kAuthParameter: return dbadmSetAuthParamValid(name);
        case kStorageParameter: return dbadmSetStorageParamValid(name, index);
        default: return 1;
    }
}

}  // namespace tarv::dbadm
