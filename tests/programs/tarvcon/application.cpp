#include "application.h"

#include <cstdlib>

// Fontconfig keeps its configuration, and D-Bus its connection to an X session, until the process ends; Qt never
// gives them back.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace tarv::tarvcon {

QApplication& application() {
    static int argc = 1;
    static char name[] = "tarvcon_test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace tarv::tarvcon
