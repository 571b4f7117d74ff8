#pragma once

#include <QPrinter>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "print/command_line.h"
#include "print/document.h"
#include "print/fonts.h"
#include "print/messages.h"
#include "print/printers.h"
#include "print/recent_files.h"
#include "print/renderer.h"
#include "print/settings_store.h"
#include "print/settings_tables.h"
#include "programs/prenvo/window/painter_canvas.h"

// The print program's one application: its command line, document, settings, printers, fonts and renderer.

namespace tarv::print {

// Exit statuses of a print from the command line.
inline constexpr int kPrinted = 0;
inline constexpr int kNotPrinted = 1;
inline constexpr int kQuitByCheck = 255;  // the check of the printer refused the job

/// The usage for --help, or a message on an unknown switch; the exit status, or none to go on.
std::optional<int> answer_usage(int argc, char** argv);

class CPrenvoApp {
public:
    CPrenvoApp();
    /// Takes its hooks back from the log and the text support.
    ~CPrenvoApp();
    CPrenvoApp(const CPrenvoApp&) = delete;
    CPrenvoApp& operator=(const CPrenvoApp&) = delete;

    /// The start-up and the command's work; returns the exit status, or none when the window is to run.
    std::optional<int> InitInstance(int argc, char** argv);

    /// Prints the document without a dialog; the exit status.
    int print_direct();
    /// Prints the document with the print dialog over `parent`.
    void print_with_dialog(QWidget* parent);
    /// Shows the pages as the printer will print them.
    void print_preview(QWidget* parent);
    /// Mails a copy of the document through the desktop's mail program; false after the message.
    bool send_mail();
    /// Chooses the document's printer with the print dialog; true when the view is to be set up again: after a
    /// choice, and after the dialog was cancelled. False when no dialog could be offered or no printer was taken.
    bool print_setup(QWidget* parent);

    CCustomCmdLine command;
    MessageSink messages;
    SettingsStore store;
    RecentFiles recent_files;  // read at the start, written at the end
    PrintSettings settings;
    CPrenvoDoc document;
    Printers printers;
    PainterFontMaker font_maker;
    std::unique_ptr<FontVariants> fonts;
    std::unique_ptr<Barcodes> barcodes;
    std::unique_ptr<PageRenderer> renderer;

private:
    int mail();
    /// The printer that the dialog chose, put back into the document and held; none after the message.
    std::optional<PrinterInfo> take_dialog(const QPrinter& chosen);
    void register_document_type();
};

}  // namespace tarv::print
