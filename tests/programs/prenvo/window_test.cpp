#include "programs/prenvo/window/main_window.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>

#include "env/files/directories.h"
#include "print/settings_store.h"
#include "print/strings.h"
#include "programs/prenvo/qt_application.h"
#include "programs/prenvo/window/dialogs.h"
#include "support/paths.h"
#include "text/support/text_environment.h"

// Fontconfig keeps its configuration, and D-Bus its connection to an X session, until the process ends; Qt never
// gives them back.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by name when it starts and reads one pattern from each
    // line. Default visibility keeps the symbol findable even where the build hides symbols.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace tarv::print {
namespace {

// Runs the queue more than once because handling one event, such as a resize, can post others,
// such as a layout or a repaint. It does not wait, so a timer that is not yet due stays pending.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Makes the folder first because QImage::save does not create missing directories. The name is
// given without its extension.
std::string grab_path(const std::string& name) {
    const std::string folder = test::build_path("test/output/prenvo");
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
}

// Stands in for real message boxes: it keeps the text and answers OK at once, so no modal loop
// holds up the test. The title and the kind are dropped.
class Boxes : public MessageBoxes {
public:
    Answer show(std::u16string_view text, std::u16string_view, BoxKind) override {
        shown.emplace_back(text);
        return Answer::kOk;
    }
    std::vector<std::u16string> shown;
};

// The members are built in the order they are declared, before the constructor's body runs: the
// settings need the store, and the window needs nearly everything else. The window is therefore
// only a null pointer until the body has called application(), since Qt allows no widget before
// the application object exists.
struct Window : testing::Test {
    Window() {
        application();
        store.SetSettingsHive(SettingsHive::kUser);
        settings.reload_fonts();
        window =
            std::make_unique<MainWindow>(document, settings, messages, environment.path("lib/barcode_types"), printer);
        messages.set_boxes(&boxes);
        window->resize(800, 600);
        window->show();
        settle();
    }
    ~Window() override {
        // The window goes before the document is emptied, so that no view is left to draw pages
        // that are being deleted.
        window.reset();
        document.DeleteContents();
    }

    std::string write(std::string_view name, std::string_view bytes) { return environment.write(name, bytes); }

    test::TextEnvironment environment;
    SettingsStore store{[] { return true; }};
    PrintSettings settings{store};
    Boxes boxes;
    MessageSink messages{false};
    // The printer's lambda reads this flag at each call, so a test can make the printer
    // unavailable halfway through by clearing it.
    bool printing = true;
    ViewPrinter printer{.available = [this] { return printing; }, .bins = {}};
    CPrenvoDoc document;
    std::unique_ptr<MainWindow> window;
};

/// The share of the image's pixels that are of this colour.
double share_of(const QImage& image, QRgb colour) {
    size_t count = 0;
    // The alpha byte is masked off and the colour must match exactly, so the blended pixels at the
    // edges of smoothed glyphs do not count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    // An empty image gives 0/0, which is NaN; a greater-than expectation on it fails rather than
    // passes.
    return static_cast<double>(count) / (image.width() * image.height());
}

TEST_F(Window, ShowsThePagesOnGreyWithTheirText) {
    // The form feed parts the two pages, and the quoted words of the first line come back as the
    // window's title below.
    ASSERT_TRUE(window->open(write("two.qzw", "\x1b@-r \"Two pages\"\nFirst page, first line\n\fSecond page\n")));
    window->resize(1200, 600);  // wider than a page
    settle();
    EXPECT_EQ(window->windowTitle(), "Two pages - prenvo");
    EXPECT_EQ(window->document().pages.size(), 2u);
    const QImage shot = window->view().viewport()->grab().toImage();
    shot.save(QString::fromStdString(grab_path("two_pages")));
    // These are low floors, not measurements, so they hold across fonts and styles. Of a viewport
    // of 1000 by 500 pixels, 0.0002 is just 100 black pixels.
    EXPECT_GT(share_of(shot, 0xFFFFFF), 0.3);     // the page
    EXPECT_GT(share_of(shot, 0x808080), 0.02);    // around it
    EXPECT_GT(share_of(shot, 0x000000), 0.0002);  // the text
    // The page's right edge is a black line, grey beyond it.
    int right = 0;
    while (right < shot.width() && (shot.pixel(right, 50) & 0xFFFFFF) != 0x808080u) ++right;
    // Without a grey pixel in row 50 the scan ends at the image's width, and the pixels checked
    // next would say nothing about the page's edge. With the first grey at 700, for example, 699
    // has to be black and 698 white.
    ASSERT_LT(right, shot.width());
    EXPECT_EQ(shot.pixel(right - 1, 50) & 0xFFFFFF, 0x000000u) << right;
    EXPECT_EQ(shot.pixel(right - 2, 50) & 0xFFFFFF, 0xFFFFFFu) << right;
    EXPECT_NE(window->menuBar()->actions().size(), 0);
    // Menu entries are found by position, and separators count as actions too, so an entry put in
    // ahead of this one shifts the index.
    EXPECT_FALSE(window->menuBar()->actions()[0]->menu()->actions()[4]->isEnabled());  // printing is not plugged in
    EXPECT_EQ(window->findChild<QToolBar*>("tools")->actions().size(), 6);

    // The key's action, as the focus of an X server's window is not the test's to give.
    const auto actions = window->actions();
    const auto fresh = std::find_if(actions.begin(), actions.end(),
                                    [](QAction* action) { return action->shortcut() == QKeySequence::New; });
    ASSERT_NE(fresh, actions.end());
    // The editing and pane keys stand, and stay disabled.
    for (const QKeySequence& keys :
         {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace"), QKeySequence("Ctrl+X"), QKeySequence("Shift+Del"),
          QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins"), QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins"),
          QKeySequence("F6"), QKeySequence("Shift+F6")}) {
        // Searches the full shortcut list of each action, not just its primary shortcut, because
        // one action may carry two of these keys as alternatives.
        const auto key = std::find_if(actions.begin(), actions.end(),
                                      [&](QAction* action) { return action->shortcuts().contains(keys); });
        ASSERT_NE(key, actions.end()) << keys.toString().toStdString();
        EXPECT_FALSE((*key)->isEnabled()) << keys.toString().toStdString();
    }
    (*fresh)->trigger();
    // The action takes effect within trigger(), so the document can be checked at once without
    // settling.
    EXPECT_TRUE(window->document().empty);
    EXPECT_EQ(window->windowTitle(), "Untitled - prenvo");
}

/// A grab of the first page of `bytes` in a view of its own on a page whose printable area is `printable` (twips),
/// an inch in from the page's top left corner.
QImage first_page_of(Window& window, std::string_view bytes, int32_t printable_width, int32_t printable_height) {
    CPrenvoDoc document;
    document.Load({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    const PageMetrics page{.printable_width = printable_width,
                           .printable_height = printable_height,
                           .offset_x = kTwipsPerInch,
                           .offset_y = kTwipsPerInch};
    // The lambda ignores the page it is asked about and gives the same metrics for each. It refers
    // to the local `page`, which is declared earlier and so outlives both the printer and the
    // view.
    ViewPrinter printer{.available = [] { return true; }, .bins = {}, .metrics = [&](int32_t) { return page; }};
    PrenvoView view(document, window.settings, window.messages, window.environment.path("lib/barcode_types"), printer);
    // With no frame and no scroll bars the viewport fills the whole view, so the grab below starts
    // at the page's corner and is not narrowed.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(900, 1200);
    view.show();
    // The document was loaded before this view existed, so the view has to be told of it
    // explicitly.
    view.document_loaded();
    settle();
    // Converts twips to pixels. At 96 dots an inch, a page 11906 twips wide gives 11906 * 96 /
    // 1440, about 794 pixels, which fits in the 900 the view was given.
    const int32_t width = mul_div(page.physical_width, view.screen().x, kTwipsPerInch);
    const int32_t height = mul_div(page.physical_height, view.screen().y, kTwipsPerInch);
    // The image holds its own pixels, so it stays valid after the view and the document are gone.
    QImage shot = view.viewport()->grab(QRect(0, 0, width, height)).toImage();
    document.DeleteContents();
    return shot;
}

/// Whether a pixel is dark, as text and strokes are.
bool dark(const QImage& image, int x, int y) {
    // The limit keeps the grey around the page out: 0x808080 has a grey value of exactly 128 and
    // so is not dark.
    return qGray(image.pixel(x, y)) < 128;
}

TEST_F(Window, TheScreenDrawsThePrintableAreaAloneAndARightToLeftPageWhole) {
    // Lines wider and more than the printable area of three by four inches holds.
    std::string body;
    for (int line = 0; line < 90; ++line) body += std::string(160, 'M') + "\n";
    const int32_t width = 3 * kTwipsPerInch, height = 4 * kTwipsPerInch;
    const QImage clipped = first_page_of(*this, "\x1b@-r clipped\n" + body, width, height);
    // The same page with its printable area as far as the page goes: drawn as it would be unclipped.
    const QImage whole = first_page_of(*this, "\x1b@-r clipped\n" + body, 11906 - kTwipsPerInch, 16838 - kTwipsPerInch);
    // Only the option in the first line and the title differ from the clipped rendering; the
    // printable area is the same, so what shows below that area comes from the page's direction.
    const QImage mirrored = first_page_of(*this, "\x1b@-M -r mirrored\n" + body, width, height);
    clipped.save(QString::fromStdString(grab_path("clipped")));
    mirrored.save(QString::fromStdString(grab_path("mirrored")));
    ASSERT_EQ(clipped.size(), whole.size());
    // The inch of offset is 96 pixels, and three by four inches are 288 by 384. The area therefore
    // covers columns 96 to 383 and rows 96 to 479, and bottom() returns 479.
    const QRect area(96, 96, 288, 384);  // at 96 dots an inch
    size_t inside = 0, outside = 0, beyond = 0, below = 0, differing = 0;
    // The page's edges are the view's own, and stay out.
    for (int y = 1; y < clipped.height() - 1; ++y) {
        for (int x = 1; x < clipped.width() - 1; ++x) {
            if (area.contains(x, y)) {
                inside += dark(clipped, x, y);
                // Inside the area the two renderings must agree pixel for pixel, which also
                // catches text that clipping has shifted rather than cut.
                differing += clipped.pixel(x, y) != whole.pixel(x, y);
            } else {
                outside += dark(clipped, x, y);
                // Counted on the unclipped page as a control: if the lines never left the area,
                // finding nothing outside it on the clipped page would prove nothing.
                beyond += dark(whole, x, y);
            }
            // Counts from row 480 down over the full width, without regard to which columns the
            // mirrored text falls in.
            below += y > area.bottom() && dark(mirrored, x, y);
        }
    }
    EXPECT_GT(inside, 1000u);
    EXPECT_EQ(differing, 0u);  // everything inside is drawn
    EXPECT_GT(beyond, 1000u);  // the lines reach past the area
    EXPECT_EQ(outside, 0u);    // and nothing of them is drawn there
    EXPECT_GT(below, 1000u);   // a right-to-left page is drawn whole
}

TEST_F(Window, MenusAndTheToolBarTakeTheLabelsOfALanguageLibrary) {
    constexpr LabelEntry kGerman[] = {{u"&File", u"&Datei"}, {u"E&xit", u"&Beenden"}, {u"Print Preview", u"Vorschau"}};
    const StringTable table{{}, kGerman};
    // The table is in force only while the window is built, which is when the labels are taken. It
    // is withdrawn straight after because it is a local object, and because later tests expect the
    // built-in labels.
    use_string_table(&table);
    MainWindow german(document, settings, messages, environment.path("lib/barcode_types"), printer);
    use_string_table(nullptr);
    QMenu* file = german.menuBar()->actions().at(0)->menu();
    EXPECT_EQ(file->title(), "&Datei");
    EXPECT_EQ(file->actions().back()->text(), "&Beenden");
    // The table has no entry for this label, so the built-in text stays.
    EXPECT_EQ(german.menuBar()->actions().at(1)->menu()->title(), "&Help");
    EXPECT_EQ(german.findChild<QToolBar*>("tools")->actions().at(3)->text(), "Vorschau");
}

TEST_F(Window, TheKeysScrollByPagesLinesAndToEitherEnd) {
    std::string pages;
    for (int page = 0; page < 6; ++page) pages += "page\f";
    ASSERT_TRUE(window->open(write("six.qzw", pages)));
    window->resize(400, 300);  // narrower than a page
    settle();
    QScrollBar* vertical = window->view().verticalScrollBar();
    QScrollBar* horizontal = window->view().horizontalScrollBar();
    // The range must be longer than one page step, or Page Down would stop at the maximum and the
    // exact values below would not hold.
    ASSERT_GT(vertical->maximum(), vertical->pageStep());
    ASSERT_GT(horizontal->maximum(), 0);
    QTest::keyClick(&window->view(), Qt::Key_PageDown);
    EXPECT_EQ(vertical->value(), vertical->pageStep());
    QTest::keyClick(&window->view(), Qt::Key_Up);
    // Each key carries on from where the last one left the view. With a page step of 280 and a
    // line step of 20, Page Down gives 280 and Up brings it to 260.
    EXPECT_EQ(vertical->value(), vertical->pageStep() - vertical->singleStep());
    QTest::keyClick(&window->view(), Qt::Key_Right);
    EXPECT_EQ(horizontal->value(), horizontal->singleStep());
    QTest::keyClick(&window->view(), Qt::Key_End);
    EXPECT_EQ(vertical->value(), vertical->maximum());
    EXPECT_EQ(horizontal->value(), horizontal->maximum());
    QTest::keyClick(&window->view(), Qt::Key_PageUp);
    // End has just moved to the bottom, so this step is counted back from the maximum.
    EXPECT_EQ(vertical->value(), vertical->maximum() - vertical->pageStep());
    QTest::keyClick(&window->view(), Qt::Key_Home);
    EXPECT_EQ(vertical->value(), 0);
    EXPECT_EQ(horizontal->value(), 0);
}

TEST_F(Window, AFileDroppedOnTheWindowOpens) {
    const std::string path = write("dropped.qzw", "dropped\n");
    // The events keep only a pointer to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the window without a real drag. sendEvent returns only after the handler
    // has run, so the results can be read on the next line.
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(window->document().opened_file, path);
    EXPECT_EQ(window->document().pages.size(), 1u);

    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared by hand, so that an accepted state afterwards could only come from the window
    // itself.
    refused.setAccepted(false);
    QApplication::sendEvent(window.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(Window, TheTestDocumentsOpenAndGoWhenTheNextReplacesThem) {
    window->font_test();
    const std::string font_test = test_document_directory() + "/fonttest.qzw";
    ASSERT_EQ(window->document().opened_file, font_test);
    EXPECT_EQ(window->document().pages.size(), 1u);
    // This flag marks the generated file for deletion. The checks below follow it: the file goes
    // when the next document replaces it, and the last one goes when the window closes.
    EXPECT_TRUE(window->document().remove_file);
    EXPECT_TRUE(std::filesystem::exists(font_test));

    window->bin_test();
    EXPECT_FALSE(std::filesystem::exists(font_test));
    const CPrenvoDoc& bins = window->document();
    ASSERT_EQ(bins.pages.size(), 10u);
    EXPECT_FALSE(bins.options.all_pages);
    EXPECT_EQ(bins.options.to_page, 5);
    for (size_t page = 0; page < 10; ++page) {
        // The bins run through 0 to 4 twice, first with no orientation set and then in landscape.
        // Page 7, for example, has bin 2 and is landscape.
        EXPECT_EQ(bins.pages[page].bin, static_cast<int32_t>(page % 5)) << page;
        EXPECT_EQ(bins.pages[page].orientation, page < 5 ? kOrientationUnset : kOrientationLandscape) << page;
    }

    window->view().commands().run(kBarcodeTest, {});
    EXPECT_EQ(window->document().opened_file, test_document_directory() + "/barcode.qzw");
    EXPECT_GT(window->document().pages.size(), 3u);
    settings.set_barcodes_enabled(true, false);
    window->view().commands().run(kBarcode2dTest, {});
    // Both barcode tests write to the same name, so this path alone does not tell which of them
    // ran.
    EXPECT_EQ(window->document().opened_file, test_document_directory() + "/barcode.qzw");

    window->single_font_test(24);
    EXPECT_EQ(window->document().opened_file, test_document_directory() + "/fonttest24.qzw");
    window->close();
    EXPECT_FALSE(std::filesystem::exists(test_document_directory() + "/fonttest24.qzw"));
}

TEST_F(Window, TheSettingsMenuOpensOnPagesAndOnlyWithAPrinter) {
    ASSERT_TRUE(window->open(write("menu.qzw", "\x1b@-c 3\nSome text\n")));
    settle();
    PrenvoView& view = window->view();
    // The printable area's top left corner, turned from twips into pixels; 720 twips at 96 dots an
    // inch would be 48. The few pixels added below put the point inside the first character.
    const int32_t top = mul_div(view.page().offset_y, view.screen().y, kTwipsPerInch);
    const int32_t left = mul_div(view.page().offset_x, view.screen().x, kTwipsPerInch);
    std::optional<ViewHit> hit;
    // Returns the entries the menu would have, without opening it, and fills `hit` with what lies
    // under the point. An empty list means that no menu opens there.
    const auto states = view.menu_at(QPoint(left + 3, top + 3), &hit);
    ASSERT_EQ(states.size(), 40u);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->target.font_hit);
    EXPECT_EQ(hit->target.font, 3);
    const auto change_font = std::find_if(states.begin(), states.end(), [](auto& s) { return s.id == kChangeFont; });
    EXPECT_EQ(change_font->text, u"Change &font 3 (old name: middle, default: 12 CPI, 6 LPI)");
    EXPECT_TRUE(change_font->enabled);

    // The pitch is the distance from the top of one page to the top of the next. The document has
    // a single page, so a point just past one pitch is beyond it.
    EXPECT_TRUE(view.menu_at(QPoint(left + 3, page_pitch(view.page(), view.screen()) + 5)).empty());  // below
    printing = false;
    EXPECT_TRUE(view.menu_at(QPoint(left + 3, top + 3)).empty());
}

/// A view whose dialogs tell what they were opened for.
class AskedView : public PrenvoView {
public:
    using PrenvoView::PrenvoView;
    // An empty result stands for a cancelled dialog, so the double click changes nothing and the
    // text asked about is all that remains.
    std::optional<int32_t> choose_bin(std::u16string_view bin_name, int32_t, bool) override {
        asked.push_back(std::u16string(bin_name));
        return std::nullopt;
    }
    std::optional<LogFont> choose_font(const LogFont&, std::u16string_view title, bool) override {
        asked.emplace_back(title);
        return std::nullopt;
    }
    std::vector<std::u16string> asked;
};

TEST_F(Window, ADoubleClickOpensTheDialogOfWhatLiesUnderIt) {
    // A hex escape in a literal runs on for as long as hex digits follow. The last one here ends
    // because `s` is not one; a word beginning with a letter from a to f would be swallowed into
    // it.
    const std::string_view text = "\x1b@-c 2\nfirst\n\f\x1b\x13\x23second\n";
    document.Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    AskedView view(document, settings, messages, environment.path("lib/barcode_types"), printer);
    // Tall enough to show both pages and some space below them without scrolling. An A4 page at 96
    // dots an inch is about 1123 pixels high, so two take about 2246.
    view.resize(900, 2500);
    view.show();
    view.document_loaded();
    settle();
    const int32_t pitch = page_pitch(view.page(), view.screen());
    const int32_t left = mul_div(view.page().offset_x, view.screen().x, kTwipsPerInch) + 2;
    const int32_t top = mul_div(view.page().offset_y, view.screen().y, kTwipsPerInch) + 2;
    // With Shift held, the click asks for the bin of the page under it; the plain click on the
    // text asks for its font. The third click hits no page and must ask for nothing, which is why
    // exactly two entries are expected, in the order of the clicks.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(left, pitch + 500));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(left, top));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(left, 2 * pitch + 5));  // below
    settle();
    ASSERT_EQ(view.asked.size(), 2u);
    EXPECT_EQ(view.asked[0], u"Bin3");  // the second page's bin
    EXPECT_EQ(view.asked[1], u"Change font 2 (old name: small, default: 17.14 CPI, 6 LPI)");
}

TEST_F(Window, AMarginConfirmedWithEnterIsTaken) {
    PositionDialog dialog(window.get(), {u"Change position", {300, false}, 484, 16328});
    dialog.show();
    settle();
    dialog.margin_edit()->setFocus();
    // Selecting everything makes the typed text replace the old value instead of joining it.
    dialog.margin_edit()->selectAll();
    QTest::keyClicks(dialog.margin_edit(), "0.5");
    QTest::keyClick(dialog.margin_edit(), Qt::Key_Return);
    settle();
    // The entry is read in inches: 0.5 * 1440 is 720 twips. The dialog started from 300, so an
    // entry that was ignored would show.
    EXPECT_EQ(dialog.result(), (Position{720, false}));
}

TEST_F(Window, ThePaperSizeSetUpStartsFromTheFormInForce) {
    ASSERT_TRUE(window->open(write("form.qzw", "\x1b@-s 8\nSome text\n")));  // A3
    settle();
    // Queued before the call that blocks: the dialog's own event loop fires the timer, which
    // accepts the dialog untouched. The number returned is then the form the dialog started from.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    EXPECT_EQ(window->view().choose_paper_size(), 8);
}

TEST(FontDialog, AChosenSizeInPointsBecomesPixelsOfTheScreensResolution) {
    QFont chosen(QStringLiteral("Liberation Mono"));
    chosen.setPointSizeF(12);
    chosen.setBold(true);
    for (const int32_t dpi : {96, 120, 144}) {
        const LogFont font = chosen_font_record(chosen, DefaultFont(3, kDefaultCharset), dpi);
        // The height is negative, by the LOGFONT convention for a character height. Twelve points
        // give -16, -20 and -24 at the three resolutions, each without a remainder.
        EXPECT_EQ(font.height, -12 * dpi / 72) << dpi;
        EXPECT_EQ(font.weight, kWeightBold);
        EXPECT_EQ(font.face, u"Liberation Mono");
    }
}

/// The title and the texts of the dialog that `open` shows, which is then closed.
std::vector<QString> texts_of_next_dialog(const std::function<void()>& open) {
    std::vector<QString> texts;
    // `open` has to block until its dialog closes. The timer then fires inside that dialog's event
    // loop, while the locals it refers to are still alive.
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // With no dialog up, nothing is recorded, and the callers stop at their check for an empty
        // list.
        if (dialog == nullptr) return;
        texts.push_back(dialog->windowTitle());
        // The search covers nested widgets as well. The title was added first, so it is always at
        // index 0, while the callers look for labels anywhere in the list.
        for (const QLabel* label : dialog->findChildren<QLabel*>()) texts.push_back(label->text());
        dialog->accept();
    });
    open();
    return texts;
}

TEST_F(Window, TheAboutBoxesShowTheReleaseAndTheKitsVersions) {
    const auto about = texts_of_next_dialog([this] { window->about(); });
    ASSERT_FALSE(about.empty());
    EXPECT_EQ(about[0], "About prenvo");
    for (const char* text : {"Karnet", "Karnet Number", "Type", "Unicode"})
        EXPECT_NE(std::find(about.begin(), about.end(), text), about.end()) << text;
    const auto kit = texts_of_next_dialog([this] { window->about_barcodes(); });
    ASSERT_FALSE(kit.empty());
    EXPECT_EQ(kit[0], "About zint");
    const QString version = QString::fromStdString(kit_version_text(ZBarcode_Version()));
    EXPECT_EQ(std::count(kit.begin(), kit.end(), version), 2);
    // Both sides of the count come from the same function, so this rules out a match on the
    // fallback text.
    EXPECT_NE(version, "Unknown");
}

TEST_F(Window, AMessageBoxShowsTheIconOfItsKindAndAnswersWithTheButtonPressed) {
    struct Case {
        BoxKind kind;
        QMessageBox::Icon icon;
        bool press_ok;
        Answer answer;
    };
    // A box with only an OK button still answers OK when it is dismissed. Only the kind with a
    // Cancel button tells the two apart, so it is tried both ways.
    for (const Case& k : {Case{BoxKind::kOk, QMessageBox::NoIcon, false, Answer::kOk},
                          Case{BoxKind::kWarning, QMessageBox::Warning, false, Answer::kOk},
                          Case{BoxKind::kError, QMessageBox::Critical, false, Answer::kOk},
                          Case{BoxKind::kOkCancel, QMessageBox::Question, true, Answer::kOk},
                          Case{BoxKind::kOkCancel, QMessageBox::Question, false, Answer::kCancel}}) {
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        // Stays empty if no box came up. For the kind without an icon this is what shows that a
        // box appeared, as `shown` already starts out as NoIcon.
        QString title;
        QTimer::singleShot(100, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            shown = box->icon();
            title = box->windowTitle();
            if (k.press_ok)
                box->button(QMessageBox::Ok)->click();
            else
                box->reject();
        });
        EXPECT_EQ(show_message_box(window.get(), u"text", u"", k.kind), k.answer) << static_cast<int>(k.kind);
        EXPECT_EQ(shown, k.icon) << static_cast<int>(k.kind);
        EXPECT_EQ(title, "Prenvo");
    }
}

TEST_F(Window, AMissingHelpFileIsNamed) {
    // Nothing has been written to this folder, so the help file cannot be found and the message
    // reaches the recording boxes instead of the screen.
    window->set_program_directory(environment.path("bin"));
    window->help();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              u"Could not find Html Help file \"" + from_utf8(environment.path("bin/prenvo.html")) + u"\".");
    // The number packs its parts in decimal digits: 21100 is 2 * 10000 + 11 * 100 + 0, and the
    // last two digits give the two final zeros. Zero stands for no known version.
    EXPECT_EQ(kit_version_text(21100), "2.11.0.0");
    EXPECT_EQ(kit_version_text(0), "Unknown");
}

}  // namespace
}  // namespace tarv::print
