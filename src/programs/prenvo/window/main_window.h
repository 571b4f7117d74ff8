#pragma once

#include <QLabel>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "print/document.h"
#include "print/messages.h"
#include "print/settings_tables.h"
#include "print/test_documents.h"
#include "programs/prenvo/window/view.h"

// The print program's frame: its menus, tool bar and status bar, the help command, the about boxes, and the test
// documents of the Help menu, which open like a file of the user's.

namespace tarv::print {

/// What the frame hands to the print job.
struct FrameActions {
    std::function<void()> print;
    std::function<void()> preview;
    std::function<void()> setup;
    std::function<void()> send;
    std::function<void(const std::string& path)> opened;  // a document was opened from this file
};

class MainWindow : public QMainWindow {
public:
    /// The document is the program's, which the window shows and opens files into.
    MainWindow(CPrenvoDoc& document, PrintSettings& settings, MessageSink& messages, const std::string& catalogue,
               ViewPrinter printer, FrameActions actions = {});
    ~MainWindow() override;

    /// Opens a document as the current one; false after the failure was reported.
    bool open(const std::string& path);
    /// Writes a test document into the temporary directory and opens it; it goes when the next one replaces it.
    bool open_test_document(const std::string& name, const std::string& bytes);
    void font_test();
    void single_font_test(int font);
    void bin_test();
    void barcode_test(BarcodeKind kind);
    /// The help file, beside the program.
    void help();
    void about();
    void about_barcodes();

    CPrenvoDoc& document() { return document_; }
    PrenvoView& view() { return *view_; }
    /// The directory of the program's own file, where its help file lies.
    void set_program_directory(std::string directory) { program_directory_ = std::move(directory); }

    /// Shows the program's message boxes over the window.
    class Boxes : public MessageBoxes {
    public:
        explicit Boxes(QWidget& window) : window_(window) {}
        Answer show(std::u16string_view text, std::u16string_view caption, BoxKind kind) override;

    private:
        QWidget& window_;
    };

protected:
    void closeEvent(QCloseEvent* event) override;
    /// A file dropped from the desktop is opened, the first of several.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void make_menus(const FrameActions& actions);
    void make_tool_bar(const FrameActions& actions);
    void update_title();

    PrintSettings& settings_;
    std::function<void(const std::string& path)> opened_;
    MessageSink& messages_;
    Boxes boxes_{*this};
    CPrenvoDoc& document_;
    PrenvoView* view_;
    std::string program_directory_;
    QAction* send_ = nullptr;
};

/// The version of a barcode kit as "%d.%d.%d.%d", or "Unknown".
std::string kit_version_text(int version);

}  // namespace tarv::print
