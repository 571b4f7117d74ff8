#include "support/installation/front_end.h"

#include <gmock/gmock.h>

#include "env/users/password.h"
#include "platform/file.h"

namespace tarv::test {

std::string InstallationFrontEnd::text() const {
    return platform::read_file(file_).value_or("");
}

void InstallationFrontEnd::edit(std::vector<std::string> operations) const {
    operations.insert(operations.begin(), {"ed", "-L"});
    operations.push_back(file_);
    const ProgramResult result = run_program({.program = "xmlstarlet", .arguments = operations});
    ASSERT_EQ(result.status, 0) << result.errors;
}

std::string InstallationFrontEnd::value(const std::string& path) const {
    return run_program({.program = "xmlstarlet", .arguments = {"sel", "-t", "-v", path, file_}}).output;
}

void InstallationFrontEnd::choose(const std::string& id) const {
    std::string root = environment_.path("");
    while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    edit({"-u", "/RDBMS_INSTALLATION/@QRV", "-v", root, "-u", "//OPTION_SET[@ID='" + id + "']/@CURRENT", "-v", "TRUE"});
}

void InstallationFrontEnd::set(const std::string& kind, const std::string& name, const std::string& value,
                               const std::string& id) const {
    edit({"-u", in_set(id, kind + "[@NAME='" + name + "']/@VALUE"), "-v", value});
}

void InstallationFrontEnd::set_password(const std::string& name, const std::string& password,
                                        const std::string& id) const {
    edit({"-u", in_set(id, "AUTHENTICATION_PARAMETER[@NAME='" + name + "']/@PASSWORD"), "-v",
          user_pwd_encrypt(password, kCryptS2).text});
}

void InstallationFrontEnd::add_file(const std::string& name, const std::string& path, int size,
                                    const std::string& id) const {
    const std::string parameter = in_set(id, "STORAGE_PARAMETER[@NAME='" + name + "']");
    edit({"-s", parameter, "-t", "elem", "-n", "FILEINFO", "-v", "",     "-i", "$prev", "-t", "attr",
          "-n", "VALID",   "-v", "TRUE", "-i", "$prev/..", "-t", "attr", "-n", "VALUE", "-v", path});
    edit({"-s", parameter + "/FILEINFO[last()]", "-t", "attr", "-n", "SIZE", "-v", std::to_string(size)});
}

void InstallationFrontEnd::queue(std::initializer_list<std::string> actions) const {
    for (const std::string& action : actions) {
        edit({"-s", "/RDBMS_INSTALLATION/ACTION", "-t", "attr", "-n", action, "-v", ""});
    }
}

}  // namespace tarv::test
