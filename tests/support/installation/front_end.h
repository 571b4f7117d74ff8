#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/programs.h"

namespace tarv::test {

/// The installation front end of an administration program: it edits the installation file with xmlstarlet, as the
/// installer's answers come, and runs the program over it.
class InstallationFrontEnd {
public:
    InstallationFrontEnd(const Environment& environment, std::string program)
        : environment_(environment), program_(std::move(program)), file_(environment.path("dbadm.xml")) {}

    ProgramResult run(std::vector<std::string> arguments) const { return environment_.run(program_, arguments); }
    const std::string& file() const { return file_; }
    std::string text() const;

    /// xmlstarlet ed's operations, applied in place.
    void edit(std::vector<std::string> operations) const;
    /// What xmlstarlet sel finds at the path.
    std::string value(const std::string& path) const;

    static std::string in_set(const std::string& id, const std::string& path) {
        return "//OPTION_SET[@ID='" + id + "']/" + path;
    }
    static std::string in_local(const std::string& path) { return in_set("10", path); }

    /// The file's environment, and the option set that the installer chose.
    void choose(const std::string& id) const;
    void set(const std::string& kind, const std::string& name, const std::string& value,
             const std::string& id = "10") const;
    /// The password, enciphered as the front end stores it.
    void set_password(const std::string& name, const std::string& password, const std::string& id = "10") const;
    void add_file(const std::string& name, const std::string& path, int size, const std::string& id = "10") const;
    void queue(std::initializer_list<std::string> actions) const;

private:
    const Environment& environment_;
    std::string program_;
    std::string file_;
};

}  // namespace tarv::test
