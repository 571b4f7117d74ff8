#pragma once

#include <QApplication>
#include <cstdlib>

namespace tarv::print {

/// The one application of the test program, offscreen unless the run names a platform of its own. Never destroyed:
/// Qt's own statics may go first at the end of the process.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "prenvo_test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace tarv::print
