#pragma once

// What a database module may read and change in the installation file. Results are 0 for success and 1 for failure
// unless a function says otherwise. Each function traces ">>" and its name on entry and "<<" and its name on a normal
// return. A value read from the file is refused as missing when it is longer than kValueLimit.
//
// A scope of 1 means every option set of the file; any other selects the one whose ID it is. The functions that read
// or mark a parameter work on the active option set, which exists only while queued actions are carried out; without
// it they end the run with exit code 15.

#include <span>
#include <string>
#include <string_view>

#include "driver/admin/installation.h"

namespace tarv::dbadm {

constexpr int kAllOptionSets = 1;
constexpr int kLocalOptionSet = 10, kRemoteOptionSet = 11;
/// Oracle's: an instance by its SID, and a database by its service name.
constexpr int kOracleLocalOptionSet = 101, kOracleRemoteOptionSet = 102;

// Authentication types.
constexpr int kCurrentUser = 1, kGroup = 2, kDba = 4;
// Connection parameter types.
constexpr int kPlainValue = 2, kChosenValue = 5;
// Configuration parameter types.
constexpr int kYeno = 1, kChar = 2, kInt = 3, kUint = 4, kDropdown = 5, kDropdownList = 6;
// Help-id kinds: 1 the root's OPTION_SET_HELP_ID, 2 to 8 the option sets' attributes.
constexpr int kOptionSetHelp = 1, kAuthenticationHelp = 2, kConnectHelp = 3, kConfigurationHelp = 4, kStorageHelp = 5,
              kResourceHelp = 6, kStorageFileHelp = 7, kParamFileHelp = 8;
// Validation kinds.
constexpr int kConnectParameter = 0, kConfigParameter = 1, kAuthParameter = 2, kStorageParameter = 3;

/// Choices end with the span or at an empty one.
using Choices = std::span<const std::string_view>;

// The root.
int dbadmAttributeGet(std::string_view name, std::string& value);
/// Sets UNICODE_SUPPORTED to "TRUE".
int dbadmAttributeSet();
/// 1 when MULTI_BYTE is "1", else 0.
int dbadmMultibyteInstall();
int dbadmRdbmsPutValue(const char* text);
int dbadmDriverStringPutValue(const char* text);
/// STORAGE_FILE_NAME is QRV/lib/`directory`/`file`.
int dbadmStorageFilePutValue(std::string_view directory, std::string_view file);
int dbadmDatabaseExists(int flag);
int dbadmDatabaseValidateConf(int flag);
int dbadmHelpIdPutValue(int kind, int help_id);

/// Kind 10, 11, 101 or 102; without a root the run ends with exit code 14.
int dbadmOptionSetCreate(int kind);

// Authentication parameters. The password is enciphered in the file; `password` of the get is the clear one.
int dbadmAuthParamAdd(int scope, std::string_view name, const char* value, const char* password, int type,
                      int changeable, int needed_for_uninstall);
int dbadmAuthParamGet(std::string_view name, std::string* value, std::string* password, std::string* enciphered);
int dbadmSetAuthParamValid(std::string_view name);

// Connection parameters.
int _dbadmConnectParamAdd(int scope, std::string_view name, const char* value, Choices choices, int type);
int dbadmConnectParamAdd(int scope, std::string_view name, const char* value);
int dbadmConnectParamAddDropdown(int scope, std::string_view name, Choices choices);
int dbadmConnectParamGet(std::string_view name, std::string& value);
int dbadmSetConnectParamValid(std::string_view name);

/// What a configuration parameter offers. For the two choice types the minimum is empty and the choices count.
struct ConfigOffer {
    const char* current = nullptr;
    const char* proposed = nullptr;  // the default
    const char* minimum = nullptr;
    const char* maximum = nullptr;
    Choices choices{};
    int type = kChar;
    int advanced = 0;
};

int dbadmConfigParamAdd(int scope, std::string_view name, const ConfigOffer& offer);
int dbadmConfigParamAddFixed(int scope, std::string_view name, const ConfigOffer& offer, int fixed);
int dbadmConfigParamAddYeno(int scope, std::string_view name);
int dbadmConfigParamAddDropdown(int scope, std::string_view name, const char* current, const char* proposed,
                                Choices choices, int advanced);
int dbadmConfigParamAddDropdownList(int scope, std::string_view name, const char* current, const char* proposed,
                                    Choices choices, int advanced);
/// The further outputs may be null.
int dbadmConfigParamGet(std::string_view name, std::string& value, std::string* current, std::string* proposed,
                        std::string* minimum, std::string* maximum);
int dbadmSetConfigParamValid(std::string_view name);
int dbadmConfigParamDelete(int scope, std::string_view name);

// Storage parameters: each file is a FILEINFO child.
int dbadmStorageParamAdd(int scope, std::string_view name, int max_names, const char* default_file, int default_size,
                         int minimum_size, int maximum_size, const char* raw_device);
int dbadmStorageParamPut(int scope, std::string_view name, std::string_view file, int size, int protect);
int dbadmStorageParamClear(int scope, std::string_view name, int protect);
/// The index-th file; the further outputs may be null.
int dbadmStorageParamGet(std::string_view name, int index, std::string& file, int* size, std::string* raw_device,
                         int* protect);
int dbadmSetStorageParamValid(std::string_view name, int index);
int dbadmStorageParamDelete(int scope, std::string_view name);

int dbadmParamDelete(int scope, std::string_view element, std::string_view value);
/// Marks a parameter of the kind invalid; a storage parameter's index-th file.
int dbadmValidationFailed(int kind, std::string_view name, int index);

// Messages for the front end, and the module's private attributes. A null code or message is left as it was.
int dbadmMessagePut(int severity, const char* code, const char* message);
int dbadmMessageNumberPut(int number);
int dbadmMessageLog(int severity, std::string_view text);
int dbadmPrivateAttributePut(std::string_view name, std::string_view value);
int dbadmPrivateAttributeGet(std::string_view name, std::string& value);
int dbadmPrivateAttributeDelete(std::string_view name);

}  // namespace tarv::dbadm
