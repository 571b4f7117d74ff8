/*
 * Builds the frame around one document and routes its commands. The constructor creates the view
 * and lets the menus and tool bar capture the window, so their handlers reach the document, the
 * view and the message sink when they fire. Files from the dialogs, from a drop and from the
 * generated tests go through `open`, which loads the document, refreshes the title and the view,
 * and then tells the caller's `opened` hook. The document, the settings and the sink are held by
 * reference and must outlive the window. Print, preview, setup and send come in as callbacks, and
 * an empty one leaves its item disabled.
 */
#include "programs/prenvo/window/main_window.h"

#include <zint.h>

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "env/system/version.h"
#include "print/strings.h"
#include "programs/prenvo/window/dialogs.h"
#include "programs/prenvo/window/texts.h"

namespace tarv::print {

namespace {

constexpr const char* kNoHelpFileLog = "Could not find Html Help file \"%s\".";
// Shared by opening and saving: %1 is the path, and %2 is the system's error text after a failed
// open but the plain word "save" after a failed save.
constexpr Message kCannotOpen = {u"Cannot open %1 (error %2)", "Cannot open %s (error %s)"};

}  // namespace

std::string kit_version_text(int version) {
    if (version <= 0) return "Unknown";
    // The kit numbers its releases as major × 10000 + minor × 100 + release.
    return std::to_string(version / 10000) + "." + std::to_string(version / 100 % 100) + "." +
           std::to_string(version % 100) + ".0";
}

// `actions` is a parameter and ends with the constructor, so `opened_` and the menu handlers keep
// copies of the callbacks they need.
MainWindow::MainWindow(CPrenvoDoc& document, PrintSettings& settings, MessageSink& messages,
                       const std::string& catalogue, ViewPrinter printer, FrameActions actions)
    : settings_(settings), opened_(actions.opened), messages_(messages), document_(document) {
    // The document keeps a plain pointer to the sink, set before the view is built on that
    // document.
    document_.messages = &messages;
    view_ = new PrenvoView(document_, settings, messages, catalogue, std::move(printer), this);
    view_->on_barcode_test = [this](BarcodeKind kind) { barcode_test(kind); };
    setCentralWidget(view_);
    make_menus(actions);
    make_tool_bar(actions);
    statusBar()->showMessage(label(u"Ready"));
    // From here on the sink shows its boxes over this window; the destructor has to take the
    // registration back.
    messages_.set_boxes(&boxes_);
    resize(900, 700);
    setAcceptDrops(true);
    update_title();
    // The program may have loaded a file before the window existed; the view is told here, as
    // `open` was not involved.
    if (!document_.opened_file.empty()) view_->document_loaded();
}

// The sink outlives the window, while `boxes_` is a member of it. The body runs before the members
// are destroyed, so the sink does not keep a pointer to a dead object.
MainWindow::~MainWindow() {
    messages_.set_boxes(nullptr);
}

// `actions` is a reference that ends with the constructor, so a handler that runs later must
// capture a copy of the callback or a value taken from it, not the reference.
void MainWindow::make_menus(const FrameActions& actions) {
    QMenu* file = menuBar()->addMenu(label(u"&File"));
    // A new document is an empty one; the key has no item of its own.
    auto* fresh = new QAction(this);
    fresh->setShortcut(QKeySequence::New);
    connect(fresh, &QAction::triggered, [this] {
        document_.DeleteContents();
        // With no file name, Save does nothing and the title cannot fall back to the old file's
        // name.
        document_.opened_file.clear();
        update_title();
        view_->document_loaded();
    });
    // Added to the window itself, since a shortcut works only once its action belongs to a widget.
    addAction(fresh);
    // The editing and pane keys of the frame's accelerators; the program has no handler for them.
    const QKeySequence unhandled[][2] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)},
        {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
        {QKeySequence(Qt::Key_F6), {}},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), {}}};
    for (const auto& keys : unhandled) {
        auto* disabled = new QAction(this);
        // The F6 pairs have an empty second sequence, which is left out of the list rather than
        // registered as a key.
        disabled->setShortcuts(keys[1].isEmpty() ? QList<QKeySequence>{keys[0]}
                                                 : QList<QKeySequence>{keys[0], keys[1]});
        disabled->setEnabled(false);
        addAction(disabled);
    }
    file->addAction(label(u"&Open..."), QKeySequence::Open, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, label(u"Open"), {}, label(u"Prenvo Files (*.qzw);;All files (*)"));
        if (!path.isEmpty()) open(path.toStdString());
    });
    file->addAction(label(u"&Save"), QKeySequence::Save, [this] {
        if (!document_.opened_file.empty() && !document_.Save(document_.opened_file))
            messages_.report(kCannotOpen, BoxKind::kError, from_utf8(document_.opened_file), u"save");
    });
    file->addAction(label(u"Save &As..."), [this] {
        const QString path = QFileDialog::getSaveFileName(this, label(u"Save As"), {}, label(u"Prenvo Files (*.qzw)"));
        if (!path.isEmpty() && !document_.Save(path.toStdString()))
            messages_.report(kCannotOpen, BoxKind::kError, from_utf8(path.toStdString()), u"save");
    });
    file->addSeparator();
    // The outer lambda captures by reference because it is used only while the menu is built; the
    // inner one copies `action` because it lives as long as the menu item. Disabling the item for
    // an empty callback matters, as calling an empty std::function throws.
    const auto job = [&](std::u16string_view text, QKeySequence keys, const std::function<void()>& action) {
        QAction* added = file->addAction(label(text), keys, [action] { action(); });
        added->setEnabled(static_cast<bool>(action));
        return added;
    };
    job(u"&Print...", QKeySequence::Print, actions.print);
    job(u"Print Pre&view", {}, actions.preview);
    job(u"P&rint Setup...", {}, actions.setup);
    file->addSeparator();
    // Kept in a member because its state is decided anew when the File menu opens.
    send_ = job(u"Sen&d...", {}, actions.send);
    file->addSeparator();
    file->addAction(label(u"E&xit"), [this] { close(); });

    QMenu* help = menuBar()->addMenu(label(u"&Help"));
    help->addAction(label(u"&Help Topics"), [this] { this->help(); });
    help->addSeparator();
    help->addAction(label(u"&Font Test"), [this] { font_test(); });
    QMenu* single = help->addMenu(label(u"&Single Font Test"));
    // The mnemonic is the digit itself for fonts 0 to 9 and a letter from 10 on: font 10 gets 'a',
    // font 23 gets 'a' + 13 = 'n'. The last label is spelled out with the 'o' that follows, so a
    // larger font count would need a new case here.
    for (int font = 0; font < kFontCount; ++font) {
        const QString text = font < 10   ? label(u"Test font &%1").arg(font)
                             : font < 24 ? label(u"Test font %1 (&%2)").arg(font).arg(QChar('a' + font - 10))
                                         : label(u"Test font 24 (&o)");
        single->addAction(text, [this, font] { single_font_test(font); });
    }
    help->addAction(label(u"Paper &Bin Test"), [this] { bin_test(); });
    QAction* test_1d = help->addAction(label(u"&1D-Barcode Test"), [this] { view_->commands().run(kBarcodeTest, {}); });
    QAction* test_2d =
        help->addAction(label(u"&2D-Barcode Test"), [this] { view_->commands().run(kBarcode2dTest, {}); });
    // The result of `find_command` is used unchecked, so both barcode tests must stay in the
    // command table.
    test_1d->setStatusTip(label(find_command(kBarcodeTest)->status));
    test_2d->setStatusTip(label(find_command(kBarcode2dTest)->status));
    // The settings can change while the window is open, so both items are checked again when the
    // menu is about to show.
    connect(help, &QMenu::aboutToShow, [this, test_1d, test_2d] {
        test_1d->setEnabled(settings_.barcodes_enabled(false));
        test_2d->setEnabled(settings_.barcodes_enabled(true));
    });
    help->addSeparator();
    help->addAction(label(u"About &zint Barcode"), [this] { about_barcodes(); });
    help->addSeparator();
    help->addAction(label(u"&About Prenvo..."), [this] { about(); });
    // Reduced to a bool, which the handler below can hold after `actions` is gone. Send then needs
    // both a callback and a document that is not empty.
    const bool can_send = static_cast<bool>(actions.send);
    connect(file, &QMenu::aboutToShow, [this, can_send] { send_->setEnabled(can_send && !document_.empty); });
}

// Offers a few of the menu's commands as buttons. As in the menus, the callbacks are copied into
// the handlers, and a button without one is disabled so that the empty function is not called.
void MainWindow::make_tool_bar(const FrameActions& actions) {
    QToolBar* bar = addToolBar(label(u"Standard"));
    bar->setObjectName("tools");
    bar->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), label(u"Open"), [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, label(u"Open"), {}, label(u"Prenvo Files (*.qzw);;All files (*)"));
        if (!path.isEmpty()) open(path.toStdString());
    });
    bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), label(u"Save"), [this] {
        if (!document_.opened_file.empty()) std::ignore = document_.Save(document_.opened_file);
    });
    bar->addSeparator();
    QAction* preview = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), label(u"Print Preview"),
                                      [action = actions.preview] { action(); });
    preview->setEnabled(static_cast<bool>(actions.preview));
    QAction* print = bar->addAction(style()->standardIcon(QStyle::SP_DriveFDIcon), label(u"Print"),
                                    [action = actions.print] { action(); });
    print->setEnabled(static_cast<bool>(actions.print));
    bar->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), label(u"About"), [this] { about(); });
}

// Has to be called after a change of the document or its file name, as nothing watches them. A
// document without a title from "/tmp/a.qzw" shows "a.qzw - prenvo".
void MainWindow::update_title() {
    // As the frame of one document shows it: the document's title, else its file's name, and the window's title.
    QString document = "Untitled";
    if (!document_.options.title.empty())
        document = qtext(document_.options.title);
    else if (!document_.opened_file.empty())
        document = QFileInfo(QString::fromStdString(document_.opened_file)).fileName();
    setWindowTitle(document + " - prenvo");
}

// Title and view are refreshed after a failure too, since the attempt may have changed the
// document they show. The `opened` hook runs last and only on success, when the window already
// shows the new file.
bool MainWindow::open(const std::string& path) {
    if (document_.OnOpenDocument(path) != LoadError::kNone) {
        messages_.report(kCannotOpen, BoxKind::kError, from_utf8(path), from_utf8(std::strerror(errno)));
        update_title();
        view_->document_loaded();
        return false;
    }
    update_title();
    view_->document_loaded();
    if (opened_) opened_(path);
    return true;
}

// When the file cannot be written, it returns before `open`, so the current document stays as it
// was.
bool MainWindow::open_test_document(const std::string& name, const std::string& bytes) {
    const auto written = write_test_document(test_document_directory() + "/" + name, bytes, messages_);
    if (!written) return false;
    const bool opened = open(*written);
    // Set after `open`, so that it marks the file of the test document and not that of the
    // document being replaced.
    document_.remove_file = true;
    return opened;
}

void MainWindow::font_test() {
    open_test_document(all_fonts_test_name(), all_fonts_test_document());
}

// The document's contents are made with the path it will be written to, so this path must be
// joined in the same way as in `open_test_document`.
void MainWindow::single_font_test(int font) {
    const std::string name = font_test_name(font);
    open_test_document(name, font_test_document(font, test_document_directory() + "/" + name));
}

void MainWindow::bin_test() {
    open_test_document(bin_test_name(), bin_test_document());
}

// Reached through the view's `on_barcode_test` hook. The names come from the view's barcode types,
// and a type unknown there gets an empty name. The lookup holds a reference to the view's object,
// which is enough because it is used only within this call.
void MainWindow::barcode_test(BarcodeKind kind) {
    Barcodes& barcodes = view_->barcodes();
    const BarcodeNames names{[&barcodes](int32_t type) {
                                 const BarcodeType* known = barcodes.type(type);
                                 return known ? known->name : std::u16string();
                             },
                             {}};
    open_test_document(barcode_test_name(kind), barcode_test_document(kind, names));
}

// Existence is checked first because `startDetached` tells only whether xdg-open was started, not
// whether it found the file. Needs `set_program_directory` to have been called.
void MainWindow::help() {
    const std::string path = program_directory_ + "/prenvo.html";
    if (!QFileInfo::exists(QString::fromStdString(path)) ||
        !QProcess::startDetached("xdg-open", {QString::fromStdString(path)})) {
        messages_.report({resource_text(kStrNoHelpFile), kNoHelpFileLog}, BoxKind::kOk, from_utf8(path));
    }
}

void MainWindow::about() {
    // The dialog lives on the stack and owns its rows and buttons; `exec` blocks until it is
    // closed, so they go together on return.
    QDialog box(this);
    box.setWindowTitle(label(u"About prenvo"));
    auto* form = new QFormLayout(&box);
    form->addRow(label(u"Karnet"), new QLabel(version_field(kVersionRelease), &box));
    form->addRow(label(u"Karnet Number"), new QLabel(version_field(kVersionBuildStamp), &box));
    form->addRow(label(u"Type"), new QLabel(label(u"Unicode"), &box));
    form->addRow(new QLabel(version_field(kVersionNotice), &box));
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    form->addRow(ok);
    box.exec();
}

void MainWindow::about_barcodes() {
    QDialog box(this);
    box.setWindowTitle(label(u"About zint"));
    auto* form = new QFormLayout(&box);
    // One library draws both kinds of barcode, so a single version serves both rows.
    const QString version = QString::fromStdString(kit_version_text(ZBarcode_Version()));
    form->addRow(label(u"zint - 1D barcodes"), new QLabel(version, &box));
    form->addRow(label(u"zint - 2D barcodes"), new QLabel(version, &box));
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    form->addRow(ok);
    box.exec();
}

// Joins the sink, which knows only the `MessageBoxes` interface, to the Qt dialog with this window
// as its parent.
Answer MainWindow::Boxes::show(std::u16string_view text, std::u16string_view caption, BoxKind kind) {
    return show_message_box(&window_, text, caption, kind);
}

namespace {

// Returns the first URL that names a local file and skips others, such as web links. No data or no
// local file gives nullopt.
std::optional<std::string> dropped_file(const QMimeData* data) {
    if (data == nullptr) return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) return url.toLocalFile().toStdString();
    }
    return std::nullopt;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted on entering, so both handlers apply the
    // same test.
    if (dropped_file(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<std::string> file = dropped_file(event->mimeData());
    if (!file) return;
    event->acceptProposedAction();
    open(*file);
}

// Also reached from Exit, which calls `close`. The document belongs to the program and outlives
// the window, so its contents are dropped here explicitly; the close is then accepted without a
// question.
void MainWindow::closeEvent(QCloseEvent* event) {
    document_.DeleteContents();
    event->accept();
}

}  // namespace tarv::print
