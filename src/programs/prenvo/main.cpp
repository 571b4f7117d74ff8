// The print program: shows a print document's pages as they will print, with the settings of its printer.
#include <QApplication>
#include <QPrinterInfo>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/system/startup.h"
#include "platform/library.h"
#include "print/fonts.h"
#include "print/settings_store.h"
#include "print/settings_tables.h"
#include "programs/prenvo/window/main_window.h"
#include "util/short_options.h"

using namespace tarv;
using namespace tarv::print;

namespace {

void print_usage(std::FILE* stream) {
    const char* program = al_get_program_name().c_str();
    std::fprintf(stream,
                 "usage: %s [FILE]\n"
                 "  FILE    a print document (.qzw), shown as it will print\n"
                 "Without a display the window runs offscreen.\n",
                 program);
}

ViewPrinter system_printer() {
    ViewPrinter printer;
    printer.available = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    return printer;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogStderr);
    al_display_alloc_symbols();
    answer_help({argv, static_cast<size_t>(argc)}, print_usage);
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with('-') || file) {
            std::fprintf(stderr, "%s: unknown option '%s'\n", al_get_program_name().c_str(), argv[i]);
            print_usage(stderr);
            return 1;
        }
        file = argv[i];
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication application(argc, argv);
    SettingsStore store;
    store.load_use_user_specifics();
    PrintSettings settings(store);
    settings.set_locale_charset(charset_of_converter(ansi_code_set()));
    settings.reload_fonts();
    MessageSink messages(false);
    CPrenvoDoc document;
    MainWindow window(document, settings, messages, get_qrv_dir() + "/lib/barcode_types", system_printer());
    window.set_program_directory(std::filesystem::path(platform::module_path()).parent_path());
    if (file) window.open(file);
    window.show();
    const int status = QApplication::exec();
    document.DeleteContents();
    return status;
}
