#include "programs/prenvo/application.h"

#include <QMessageBox>

#include <filesystem>
#include <fstream>

#include "env/log/log.h"
#include "env/settings/registry.h"
#include "platform/process.h"
#include "print/locale_setup.h"
#include "print/print_job.h"
#include "programs/prenvo/window/pdf_output.h"

namespace tarv::print {

namespace {

constexpr uint32_t kLogFlags = kLogFile;

class QtMessageBoxes : public MessageBoxes {
public:
    Answer show(std::u16string_view text, std::u16string_view caption, BoxKind kind) override {
        const QString body = QString::fromStdU16String(std::u16string(text));
        const QString title =
            caption.empty() ? QStringLiteral("Prenvo") : QString::fromStdU16String(std::u16string(caption));
        switch (kind) {
            case BoxKind::kOkCancel:
                return QMessageBox::question(nullptr, title, body, QMessageBox::Ok | QMessageBox::Cancel) ==
                               QMessageBox::Ok
                           ? Answer::kOk
                           : Answer::kCancel;
            case BoxKind::kError: QMessageBox::critical(nullptr, title, body); return Answer::kOk;
            case BoxKind::kInformation: QMessageBox::information(nullptr, title, body); return Answer::kOk;
            default: QMessageBox::warning(nullptr, title, body); return Answer::kOk;
        }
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
    const std::string old((std::istreambuf_iterator<char>(in)), {});
    if (old == text) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

CPrenvoApp::CPrenvoApp() : store(reg_is_admin), settings(store) {}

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

std::optional<int> CPrenvoApp::InitInstance(int argc, char** argv) {
    command.parse({argv + 1, argv + argc});
    log_set_progname("Prenvo", kLogFlags);
    log_set_callback([this](std::string_view text) {
        const std::string line(text);
        if (messages.silent())
            log_mesg(kLogArea, 0, "File %s, line %d: %s", "prenvo", 0, line.c_str());
        else
            messages.report({from_utf8(line), nullptr}, BoxKind::kOk);
    });
    store.load_use_user_specifics();
    register_document_type();
    messages.set_silent(command.silent);
    messages.set_boxes(&message_boxes);
    document.messages = &messages;
    initialise_text_support();

    const Resolution screen{96, 96};
    fonts = std::make_unique<FontVariants>(settings, font_maker, Resolution{300, 300}, screen);
    barcodes = std::make_unique<Barcodes>(settings, al_get_qrv() + "/lib/barcode_types");
    renderer = std::make_unique<PageRenderer>(document, settings, *fonts, barcodes.get(), messages);

    if (command.mail) return mail();
    if (command.action == CCustomCmdLine::Action::kPrint || command.action == CCustomCmdLine::Action::kPrintTo)
        return print_direct();
    return std::nullopt;
}

int CPrenvoApp::mail() {
    if (document.OnOpenDocument(command.file) != LoadError::kNone) return kNotPrinted;
    // The mail program reads the attachment after this program has ended: it gets a copy of its own.
    const char* runtime = platform::get_variable("XDG_RUNTIME_DIR");
    const std::filesystem::path directory = runtime != nullptr && *runtime != '\0'
                                                ? std::filesystem::path(runtime)
                                                : std::filesystem::temp_directory_path();
    const std::filesystem::path copy = directory / ("prenvo-" + std::to_string(platform::process_id()) + "-" +
                                                    std::filesystem::path(command.file).filename().string());
    if (!document.Save(copy.string())) {
        messages.log("Failed to create file %s (error %s)", from_utf8(copy.string()), from_utf8(std::strerror(errno)));
        return kNotPrinted;
    }
    const auto mailer = platform::find_program("xdg-email");
    if (!mailer) {
        messages.log("Cannot mail '%s': xdg-email is not installed", from_utf8(command.file));
        return kNotPrinted;
    }
    platform::Command start{.program = *mailer, .arguments = {"--attach", copy.string()}};
    const auto started = platform::ChildProcess::start(start);
    if (!started) {
        messages.log("Cannot mail '%s': xdg-email did not start", from_utf8(command.file));
        return kNotPrinted;
    }
    document.remove_file = command.remove_file;
    document.DeleteContents();
    return kPrinted;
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
    int status = kNotPrinted;
    if (printer) {
        if (const auto plan = job.prepare(*printer)) {
            fonts->set_printer(font_maker, {printer->resolution_x, printer->resolution_y});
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

}  // namespace tarv::print
