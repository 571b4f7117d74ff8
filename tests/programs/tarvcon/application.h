#pragma once

#include <QApplication>

namespace tarv::tarvcon {

/// The one application of the test program, offscreen, made at its first use and never destroyed: Qt's own statics
/// may go first at the end of the process.
QApplication& application();

}  // namespace tarv::tarvcon
