#include "env/files/class_path.h"

#include "env/files/local_files.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr size_t kClassPathLimit = 8192;
constexpr char kSeparator = ':';

bool append_element(std::string& class_path, std::string_view element) {
    if (class_path.size() + 1 + element.size() >= kClassPathLimit) return false;
    if (!class_path.empty()) class_path += kSeparator;
    class_path += element;
    return true;
}

bool is_jar(const DirectoryEntry& entry) {
    return entry.name.ends_with(".jar") && al_base_name(entry.name) != ".jar";
}

}  // namespace

void AddJarFilesFromDirToClassPath(const std::string& directory, std::string& class_path) {
    const auto files = find_files_recursive(directory, 1, kEntryFile);
    if (!files) return;
    append_element(class_path, directory);
    for (const DirectoryEntry& file : *files) {
        if (is_jar(file) && !append_element(class_path, file.name)) {
            log_mesg("AddJarFilesFromDirToClassPath", 0, "Unable to append %s to classpath", file.name.c_str());
        }
    }
}

std::string PrependJavaFilesToClassPath(const std::string& java_directory) {
    std::string class_path;
    const std::string own_elements = al_getenv("QRV_CLASSPATH").value_or("");
    for (const std::string_view given : split(own_elements, ';')) {
        const std::string element = al_to_slashes(given);
        if (is_directory(element)) {
            AddJarFilesFromDirToClassPath(element, class_path);
        } else if (!element.empty() && !append_element(class_path, element)) {
            log_mesg("PrependJavaFilesToClassPath", 0,
                     "Unable to prepend %s from QRV_CLASSPATH environment var to classpath", element.c_str());
        }
    }
    AddJarFilesFromDirToClassPath(java_directory, class_path);
    if (const auto inherited = al_getenv_nonempty("CLASSPATH"); inherited && !append_element(class_path, *inherited)) {
        log_mesg("PrependJavaFilesToClassPath", 0, "Unable to append CLASSPATH environment var to classpath");
    }
    return class_path;
}

}  // namespace tarv
