// The print program: shows a print document's pages as they will print, with the settings of its printer, and
// prints documents from the command line through CUPS.
#include <QApplication>
#include <QPrinterInfo>

#include <filesystem>

#include "env/settings/registry.h"
#include "platform/library.h"
#include "platform/process.h"
#include "print/paper_bins.h"
#include "print/strings.h"
#include "programs/prenvo/window/application.h"
#include "programs/prenvo/window/main_window.h"
#include "programs/prenvo/window/pdf_output.h"

using namespace tarv;
using namespace tarv::print;

namespace {

/// The document's printer, else the default one.
std::optional<PrinterInfo> document_printer(CPrenvoApp& prenvo) {
    PrinterInfo found;
    if (!prenvo.document.options.printer_name.empty() &&
        prenvo.printers.find(prenvo.document.options.printer_name, found) == Lookup::kFound)
        return found;
    return prenvo.printers.GetPrinterDeviceDefaults();
}

ViewPrinter system_printer(CPrenvoApp& prenvo) {
    ViewPrinter printer;
    printer.available = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    printer.bins = [&prenvo] {
        const auto chosen = document_printer(prenvo);
        return chosen ? paper_bins(*chosen) : std::vector<PaperBin>();
    };
    printer.metrics = [&prenvo](int32_t paper_form) -> std::optional<PageMetrics> {
        const auto chosen = document_printer(prenvo);
        if (!chosen) return std::nullopt;
        return PdfOutput().metrics(*chosen, paper_form, prenvo.document.options.orientation);
    };
    return printer;
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = platform::get_variable(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = answer_usage(argc, argv)) return *status;
    // Without a display the program runs on Qt's offscreen platform, as it does when it prints silently.
    if (!has_display() && platform::get_variable("QT_QPA_PLATFORM") == nullptr)
        (void)platform::set_variable("QT_QPA_PLATFORM", "offscreen");
    platform::ignore_broken_pipes();
    QApplication application(argc, argv);
    CPrenvoApp prenvo;
    if (const std::optional<int> status = prenvo.InitInstance(argc, argv)) return *status;

    prenvo.settings.set_locale_charset(charset_of_converter(ansi_code_set()));
    prenvo.settings.reload_fonts();
    const std::string directory = std::filesystem::path(platform::module_path()).parent_path();
    MainWindow* parent = nullptr;  // the window, once it is made
    const FrameActions actions{.print = [&] { prenvo.print_with_dialog(parent); },
                               .preview = [&] { prenvo.print_preview(parent); },
                               .setup =
                                   [&] {
                                       // Another printer has other pages.
                                       if (prenvo.print_setup(parent)) parent->view().initial_update();
                                   },
                               .send = [&] { prenvo.send_mail(); },
                               .opened = [&](const std::string& path) { prenvo.recent_files.add(path); }};
    MainWindow window(prenvo.document, prenvo.settings, prenvo.messages, al_get_qrv() + "/lib/barcode_types",
                      system_printer(prenvo), actions);
    parent = &window;
    window.set_program_directory(directory);
    // A file of the command line that cannot be opened ends the program, after its message.
    if (!prenvo.command.file.empty()) {
        if (!window.open(prenvo.command.file)) return kNotPrinted;
        prenvo.document.remove_file = prenvo.command.remove_file;
    }
    window.show();
    const int status = QApplication::exec();
    prenvo.document.DeleteContents();
    return status;
}
