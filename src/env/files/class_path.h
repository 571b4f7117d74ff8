#pragma once

#include <string>

namespace tarv {

/// The Java class path: $QRV_CLASSPATH, `java_directory` and $CLASSPATH, each directory of the first two followed by
/// its jar files. What would make it 8192 characters or longer is logged and left out.
std::string PrependJavaFilesToClassPath(const std::string& java_directory);

/// Appends `directory` and the jar files directly in it; nothing when it cannot be listed.
void AddJarFilesFromDirToClassPath(const std::string& directory, std::string& class_path);

}  // namespace tarv
