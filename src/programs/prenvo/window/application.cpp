/*
 * Runs the print program behind its window: start-up, printing, preview, printer setup and
 * mailing. InitInstance has to come first, as it makes the fonts, barcodes and renderer that
 * printing and preview use; for a mail or print command it also does the work and gives the exit
 * status. The printing methods let a PrintJob pick the printer and plan the pages, set the fonts
 * to the printer's resolution and then draw through the shared renderer. Dialog choices go back
 * into the document's options.
 */
#include "programs/prenvo/window/application.h"

#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>

#include <filesystem>
#include <fstream>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/library.h"
#include "platform/process.h"
#include "print/locale_setup.h"
#include "print/print_job.h"
#include "print/strings.h"
#include "programs/prenvo/window/dialogs.h"
#include "programs/prenvo/window/pdf_output.h"
#include "util/strings.h"

namespace tarv::print {

namespace {

constexpr uint32_t kLogFlags = kLogFile;

// The boxes get no parent, so they can appear before the main window exists.
class QtMessageBoxes : public MessageBoxes {
public:
    Answer show(std::u16string_view text, std::u16string_view caption, BoxKind kind) override {
        return show_message_box(nullptr, text, caption, kind);
    }
};

QtMessageBoxes message_boxes;

constexpr const char* kUsage =
    "usage: prenvo [/s] [/r] [/m] [file.qzw]\n"
    "       prenvo [/s] [/r] /p file.qzw\n"
    "       prenvo [/s] [/r] /pt file.qzw printer [driver [port]]\n"
    "\n"
    "  /p    print the file on the printer that it names, or the default printer, without a window\n"
    "  /pt   print the file on the given printer\n"
    "  /s    silent: every message goes to the log\n"
    "  /r    remove the file once it is done with\n"
    "  /m    mail the file\n";

// XDG_DATA_HOME when it is set and not empty, else .local/share under HOME: /home/user gives
// /home/user/.local/share. With neither variable the result is empty, and register_document_type
// then writes nothing.
std::string user_data_directory() {
    if (const char* data = platform::get_variable("XDG_DATA_HOME"); data != nullptr && *data != '\0') return data;
    const char* home = platform::get_variable("HOME");
    return home != nullptr ? std::string(home) + "/.local/share" : std::string();
}

/// Writes a file unless it holds the text already; a failure is no reason not to go on.
void write_if_changed(const std::filesystem::path& path, const std::string& text) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty string and so counts as different. Equal text returns early
    // and leaves the file's modification time alone.
    const std::string old((std::istreambuf_iterator<char>(in)), {});
    if (old == text) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

// The settings are handed the store, so the store has to be declared before them in the class:
// members are built in the order of declaration, not of this list.
CPrenvoApp::CPrenvoApp() : store(reg_is_admin), settings(store) {}

CPrenvoApp::~CPrenvoApp() {
    (void)recent_files.save(store);  // a list that cannot be kept is no reason to fail the end
    // The fatal hook captures this object, so it has to be gone before the members that it uses
    // are destroyed.
    al_set_fatal_hook({});
    set_tss_messages(nullptr);
    free_language_library();
}

void CPrenvoApp::register_document_type() {
    const std::string data = user_data_directory();
    if (data.empty()) return;
    write_if_changed(std::filesystem::path(data) / "mime/packages/prenvo-qzw.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"application/x-prenvo-document\">\n"
                     "    <comment>Prenvo Document</comment>\n"
                     "    <glob pattern=\"*.qzw\"/>\n"
                     "    <glob pattern=\"*.QZW\"/>\n"
                     "  </mime-type>\n"
                     "</mime-info>\n");
    // The entry holds the program's current path, so a program that was moved rewrites it at its
    // next start. NoDisplay keeps it out of the menus.
    write_if_changed(std::filesystem::path(data) / "applications/prenvo.desktop",
                     "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Prenvo\n"
                     "Comment=Prenvo Document\n"
                     "Exec=" +
                         platform::program_path() +
                         " %f\n"
                         "MimeType=application/x-prenvo-document;\n"
                         "NoDisplay=true\n");
}

// Parses into a command of its own, so it can run before the QApplication exists; InitInstance
// parses the arguments again. Help ends with status 0, an unknown option with kNotPrinted.
std::optional<int> answer_usage(int argc, char** argv) {
    CCustomCmdLine command;
    command.parse({argv + 1, argv + argc});
    if (command.action == CCustomCmdLine::Action::kHelp) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!command.unknown.empty()) {
        std::fprintf(stderr, "prenvo: unknown option '%s'\n%s", command.unknown.c_str(), kUsage);
        return kNotPrinted;
    }
    return std::nullopt;
}

// The messages and their boxes are in place before a document is opened, and the renderer is made
// last because it takes the document, settings, fonts and barcodes. Without a mail or print
// command no document is opened here.
std::optional<int> CPrenvoApp::InitInstance(int argc, char** argv) {
    command.parse({argv + 1, argv + argc});
    log_set_progname("Prenvo", kLogFlags);
    al_set_fatal_hook([this](const char* file, int line, const char* text) {
        const std::string shown = formatted("File %s, line %d: %s", file, line, text);
        // The text is passed as an argument to "%s", so a percent sign in it is not taken for a
        // format.
        if (messages.silent()) return log_mesg(kLogArea, 0, "%s", shown.c_str());
        messages.report({from_utf8(shown), nullptr}, BoxKind::kOk);
        return 0;
    });
    load_language_library(std::filesystem::path(platform::module_path()).parent_path().string() + "/res");
    store.load_use_user_specifics();
    recent_files.load(store);
    register_document_type();
    messages.set_silent(command.silent);
    messages.set_boxes(&message_boxes);
    document.messages = &messages;
    initialise_text_support();

    const Resolution screen{96, 96};
    fonts = std::make_unique<FontVariants>(settings, font_maker, Resolution{300, 300}, screen);
    barcodes = std::make_unique<Barcodes>(settings, al_get_qrv() + "/lib/barcode_types");
    renderer = std::make_unique<PageRenderer>(document, settings, *fonts, barcodes.get(), messages);

    // /m comes before /p and /pt: when a command asks for both, the file is mailed and not
    // printed.
    if (command.mail) return mail();
    if (command.action == CCustomCmdLine::Action::kPrint || command.action == CCustomCmdLine::Action::kPrintTo)
        return print_direct();
    return std::nullopt;
}

// Mails the file without a window. remove_file is settled before DeleteContents, and /r takes
// effect only when send_mail succeeded.
int CPrenvoApp::mail() {
    if (document.OnOpenDocument(command.file) != LoadError::kNone) return kNotPrinted;
    recent_files.add(command.file);
    const bool sent = send_mail();
    document.remove_file = command.remove_file && sent;
    document.DeleteContents();
    return sent ? kPrinted : kNotPrinted;
}

// True means that the mail program was started, not that the mail went out. An empty document
// gives false without a message.
bool CPrenvoApp::send_mail() {
    if (document.empty) return false;
    // The mail program reads the attachment after this program has ended: it gets a copy of its own.
    const char* runtime = platform::get_variable("XDG_RUNTIME_DIR");
    const std::filesystem::path directory = runtime != nullptr && *runtime != '\0'
                                                ? std::filesystem::path(runtime)
                                                : std::filesystem::temp_directory_path();
    // The process id keeps the copies of running instances apart: process 4711 with
    // /home/user/bill.qzw gives prenvo-4711-bill.qzw. Mailing the same file again in one run
    // writes to the same name.
    const std::filesystem::path copy = directory / ("prenvo-" + std::to_string(platform::process_id()) + "-" +
                                                    std::filesystem::path(document.opened_file).filename().string());
    if (!document.Save(copy.string())) {
        messages.report({u"Failed to create file %1 (error %2)", "Failed to create file %s (error %s)"},
                        BoxKind::kError, from_utf8(copy.string()), from_utf8(std::strerror(errno)));
        return false;
    }
    // A missing xdg-email becomes an ENOENT error in the same result type as a failed start, so
    // the one test below covers both.
    const auto mailer = platform::find_program("xdg-email");
    const auto started =
        mailer ? platform::ChildProcess::start({.program = *mailer, .arguments = {"--attach", copy.string()}})
               : platform::Result<platform::ChildProcess>(platform::Error{ENOENT});
    if (!started) {
        messages.report({u"Cannot mail '%1': xdg-email does not start.", "Cannot mail '%s': xdg-email does not start."},
                        BoxKind::kError, from_utf8(document.opened_file));
        return false;
    }
    return true;
}

int CPrenvoApp::print_direct() {
    const LoadError error = document.OnOpenDocument(command.file);
    if (error != LoadError::kNone) {
        const std::u16string file = from_utf8(command.file);
        if (error == LoadError::kTooLarge)
            messages.report({u"The file %1 is too large: 4 GB or more.", "The file %s is too large: 4 GB or more."},
                            BoxKind::kError, file);
        else
            messages.report({u"Cannot open the file %1.", "Cannot open the file %s."}, BoxKind::kError, file);
        return kNotPrinted;
    }
    recent_files.add(command.file);
    // Only /pt replaces the printer that the document names, and it must do so before SetupPrinter
    // runs. For /p, or an empty name, the document's own choice stands.
    if (command.action == CCustomCmdLine::Action::kPrintTo && !command.printer.empty())
        document.options.printer_name = from_utf8(command.printer);
    settings.set_device_name(document.options.device_name);
    settings.load_bins();
    settings.load_auto_default_printer();
    settings.load_barcode_switches();
    if (document.options.code_set != current_print_locale())
        InitLocaleAndFonts(document.options.code_set, settings, *fonts, messages);

    PrintJob job(document, settings, printers, messages);
    const auto printer = job.SetupPrinter(true);
    // Without a printer or a plan this value stays, and the clean-up at the end still runs.
    int status = kNotPrinted;
    if (printer) {
        if (const auto plan = job.prepare(*printer)) {
            fonts->set_printer(font_maker, {printer->resolution_x, printer->resolution_y});
            // A refused job gives 255, so a caller can tell it from a failed print, which gives 1.
            // OnEndPrinting is then not called.
            if (job.OnBeginPrinting(*printer) == CheckResult::kQuit) {
                status = kQuitByCheck;
            } else {
                PdfOutput output;
                status = job.print(*printer, *plan, output, *renderer, *fonts) ? kPrinted : kNotPrinted;
                job.OnEndPrinting();
            }
        }
    }
    // A file that did not print stays for another try.
    document.remove_file = command.remove_file && status == kPrinted;
    document.DeleteContents();
    return status;
}

std::optional<PrinterInfo> CPrenvoApp::take_dialog(const QPrinter& chosen) {
    const std::string name = chosen.printerName().toStdString();
    std::optional<PrinterInfo> printer = printers.info(name);
    if (!printer) {
        messages.report({u"Printer '%1' not found.", "Printer '%s' not found."}, BoxKind::kError, from_utf8(name));
        return std::nullopt;
    }
    // A document that names no printer stays that way; the choice is then held only through
    // SelectPrinter below.
    if (!document.options.printer_name.empty() && to_utf8(document.options.printer_name) != printer->name)
        document.options.printer_name = from_utf8(printer->name);
    document.options.orientation =
        chosen.pageLayout().orientation() == QPageLayout::Landscape ? kOrientationLandscape : kOrientationPortrait;
    // The dialog's choice is the application's printer from now on, held as the default when it is that.
    const std::optional<PrinterInfo> system_default = printers.default_printer();
    printers.SelectPrinter(*printer, system_default && system_default->name == printer->name);
    return printer;
}

// Plans the job twice: the first plan fills the dialog with copies and pages, the second follows
// once the user's choices are in the document, as they can change the pages.
void CPrenvoApp::print_with_dialog(QWidget* parent) {
    if (document.empty) return;
    PrintJob job(document, settings, printers, messages);
    const std::optional<PrinterInfo> proposed = job.SetupPrinter(false);
    if (!proposed) return;
    const std::optional<JobPlan> first = job.prepare(*proposed);
    if (!first) return;
    QPrinter chosen;
    chosen.setPrinterName(QString::fromStdString(proposed->name));
    // The dialog needs at least one copy: a plan with 0 or -1 copies shows 1.
    chosen.setCopyCount(std::max(first->copies, 1));
    chosen.setCollateCopies(first->collate);
    QPrintDialog dialog(&chosen, parent);
    dialog.setMinMax(1, first->page_count);
    // Both options are off because the QPrinter is never drawn on; it only carries the choices,
    // and the output goes through PdfOutput.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (!document.options.all_pages) {
        dialog.setFromTo(first->first_page, first->last_page);
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    }
    if (dialog.exec() != QDialog::Accepted) return;
    const std::optional<PrinterInfo> printer = take_dialog(chosen);
    if (!printer) return;
    document.options.all_pages = chosen.printRange() != QPrinter::PageRange;
    if (!document.options.all_pages) {
        document.options.from_page = chosen.fromPage();
        document.options.to_page = chosen.toPage();
    }
    document.copies = chosen.copyCount();
    document.options.collate = chosen.collateCopies() ? 1 : 0;
    const std::optional<JobPlan> plan = job.prepare(*printer);
    if (!plan) return;
    fonts->set_printer(font_maker, {printer->resolution_x, printer->resolution_y});
    PdfOutput output;
    if (!job.print(*printer, *plan, output, *renderer, *fonts)) job.ShowLastError(u"OnPrint", true);
    job.OnEndPrinting();
}

// Draws each page with the renderer that also prints, at the resolution of the preview's own
// target. Empty and PostScript documents are left out without a message.
void CPrenvoApp::print_preview(QWidget* parent) {
    if (document.empty || document.postscript) return;
    PrintJob job(document, settings, printers, messages);
    const std::optional<PrinterInfo> printer = job.SetupPrinter(false);
    if (!printer) return;
    QPrinter preview(QPrinter::HighResolution);
    preview.setPrinterName(QString::fromStdString(printer->name));
    QPrintPreviewDialog dialog(&preview, parent);
    // Qt emits this again whenever the preview has to be laid out anew, so the handler sets the
    // fonts from the target and draws the whole document each time.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* target) {
        const Resolution resolution{target->resolution(), target->resolution()};
        fonts->set_printer(font_maker, resolution);
        QPainter painter(target);
        bool first_page = true;
        for (CQzwPage& page : document.pages) {
            const int32_t orientation =
                page.orientation != kOrientationUnset ? page.orientation : document.options.orientation;
            target->setPageOrientation(orientation == kOrientationLandscape ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
            // The painter starts on the first page by itself, so three pages need two calls; one
            // before the first would put out a blank sheet.
            if (!first_page) target->newPage();
            first_page = false;
            const QRectF area = target->pageRect(QPrinter::DevicePixel);
            PainterCanvas canvas(painter, resolution, true);
            canvas.set_preview(true);
            // The renderer takes its width in twips, 1440 to the inch: 9600 pixels at 1200 dpi are
            // 8 inches, or 11520 twips.
            renderer->set_printable_width(device_to_twips(static_cast<int32_t>(area.width()), resolution.x));
            renderer->RenderPage(page, canvas, document.options.start_font, document.options.left_margin, {0, 0},
                                 {0, 0, static_cast<int32_t>(area.width()), static_cast<int32_t>(area.height())});
        }
    });
    dialog.exec();
}

bool CPrenvoApp::print_setup(QWidget* parent) {
    PrintJob job(document, settings, printers, messages);
    const std::optional<PrinterInfo> proposed = job.SetupPrinter(false);
    if (!proposed) return false;
    QPrinter chosen;
    chosen.setPrinterName(QString::fromStdString(proposed->name));
    QPrintDialog dialog(&chosen, parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    // A cancelled dialog changes nothing, but the view is set up again as after a choice.
    if (dialog.exec() != QDialog::Accepted) return true;
    const std::optional<PrinterInfo> printer = take_dialog(chosen);
    if (!printer) return false;
    // The copy count is reset only when the printer really changes; choosing the same one again
    // keeps it.
    if (printer->name != proposed->name) document.copies = -1;
    document.options.collate = chosen.collateCopies() ? 1 : 0;
    // Drops the fonts made for the former printer. The FontVariants object itself stays, since the
    // renderer was built with it.
    fonts->delete_all();
    return true;
}

}  // namespace tarv::print
