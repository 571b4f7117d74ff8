// The version page in the file manager's properties dialog, offscreen: the dialog finds the plugin in the build's
// plugin folder, as a file manager finds it in its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <KFileItem>
#include <KPageWidget>
#include <KPageWidgetModel>
#include <KPropertiesDialog>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/paths.h"

// Fontconfig keeps its configuration, D-Bus its connection and Qt its offscreen screen until the process ends; the
// properties dialog leaves an object of its own behind at each construction, also for files that no plugin is
// offered.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook by name. Each line is one pattern, and a leak is dropped when
    // a frame of its allocation stack matches, here by library file name.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libKF5KIOWidgets.so\n"
           "leak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libQt5Core.so\n";
}

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Builds the one QApplication of the process at the first call and returns the same one
// afterwards. It is never deleted, and its arguments are static because Qt keeps references to
// argc and argv for as long as the application lives.
QApplication& application() {
    static int argc = 1;
    static char name[] = "skarvex_test";
    static char* argv[] = {name, nullptr};
    // The initializer runs once. The environment has to be set before the constructor, since Qt
    // picks its platform there and a later change would have no effect.
    static QApplication* instance = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The dialog keeps its size in the user's configuration, and the libraries under it their caches.
        for (const char* kind : {"CONFIG", "CACHE", "DATA"}) {
            // CONFIG, for example, gives the folder home/CONFIG in the test output and the
            // variable XDG_CONFIG_HOME, so nothing is read from or written to the real home.
            const std::string home = test::build_path("test/output/skarvex/home/") + kind;
            std::filesystem::create_directories(home);
            ::setenv((std::string("XDG_") + kind + "_HOME").c_str(), home.c_str(), 1);
        }
        auto* made = new QApplication(argc, argv);
        // Added before any dialog is built, because plugins are searched for along the library
        // paths when the dialog is constructed.
        QCoreApplication::addLibraryPath(QString::fromStdString(test::build_path("plugins")));
        return made;
    }();
    return *instance;
}

/// An ELF file holding these version records.
std::string version_file(const std::string& path, std::initializer_list<std::string_view> records) {
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first one, after 7 bytes instead of 20.
    std::string bytes("\177ELF\2\1\1\0\0\0\0\0\0\0\0\0\3\0>\0", 20);
    for (std::string_view record : records) {
        // "KarnetNumber KN-1" becomes "@(#)KarnetNumber KN-1" and a zero byte. The zero ends the
        // record, so the next one does not run into its value.
        bytes.append("@(#)").append(record);
        bytes.push_back('\0');
    }
    test::write_file(path, bytes);
    return path;
}

// Gives each test an empty folder of its own and an English locale. A test that wants another
// language sets LC_ALL again before it opens its dialog.
class VersionPageTest : public testing::Test {
protected:
    void SetUp() override {
        application();
        folder_ = test::build_path("test/output/skarvex/files/") +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder is emptied before the test and not after it, so the files of the last run
        // stay there to be looked at.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    void TearDown() override {
        ::unsetenv("LC_ALL");
        // No event loop runs in these tests, so objects handed to deleteLater go away only when
        // their events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string file(const std::string& name) const { return folder_ + "/" + name; }

    /// The properties dialog of these files, as the file manager opens it.
    std::unique_ptr<KPropertiesDialog> properties(std::initializer_list<std::string> files) const {
        // The caller owns the dialog. Widgets found in it belong to it, so pointers from page()
        // end with it.
        KFileItemList items;
        for (const std::string& path : files)
            items.append(KFileItem(QUrl::fromLocalFile(QString::fromStdString(path))));
        return std::make_unique<KPropertiesDialog>(items);
    }

    // Searches the whole widget tree by object name and gives null if the dialog has no version
    // page, which is how the tests tell that none was offered.
    static QWidget* page(const KPropertiesDialog& dialog) { return dialog.findChild<QWidget*>("version_page"); }

    // The page's widgets carry their numbers as object names. The lookup is not checked, so the
    // page must be known to exist first, hence the ASSERT_NE before each use.
    static std::string field(const QWidget& page, int id) {
        return page.findChild<QLineEdit*>(QString::number(id))->text().toStdString();
    }
    static QComboBox& names(const QWidget& page) { return *page.findChild<QComboBox*>("204"); }
    static std::vector<std::string> listed(const QWidget& page) {
        std::vector<std::string> items;
        for (int i = 0; i < names(page).count(); ++i) items.push_back(names(page).itemText(i).toStdString());
        return items;
    }
    static std::string shown_value(const QWidget& page) {
        return page.findChild<QPlainTextEdit*>("205")->toPlainText().toStdString();
    }

    /// The titles of the dialog's pages, and the one titled so made current.
    static std::vector<std::string> titles(KPropertiesDialog& dialog, const QString& current = {}) {
        // Walks the top rows of the page model. With the default argument the name compared is
        // empty, so no titled page is selected and the call just lists.
        auto* pages = dialog.findChild<KPageWidget*>();
        auto* model = qobject_cast<KPageWidgetModel*>(pages->model());
        std::vector<std::string> found;
        for (int row = 0; row < model->rowCount(); ++row) {
            KPageWidgetItem* item = model->item(model->index(row, 0));
            found.push_back(item->name().toStdString());
            if (item->name() == current) dialog.setCurrentPage(item);
        }
        return found;
    }

    std::string folder_;
};

// Records without a prefix count for the single translation. The 040704b0 comment belongs to
// another table and is left out, while the prefix 040904B0 matches despite its capital. Field
// names do mind case: "fileversion" lands in the list and leaves field 202 at 8.6.1.3.
TEST_F(VersionPageTest, ShowsTheFieldsAndTheOtherValuesOfTheTranslationSortedWithoutRegardToCase) {
    const std::string program =
        version_file(file("ntvekta"), {"Translation 040904b0", "FileDescription Tarv runtime", "CompanyName Tarv",
                                       "buildNote nightly", "InternalName ntvekta", "FileVersion 8.6.1.3",
                                       "KarnetNumber KN-4047", "fileversion not the field",
                                       "040704b0\\Comments nicht hier", "040904B0\\LegalCopyright (c) Tarv"});
    const std::unique_ptr<KPropertiesDialog> dialog = properties({program});
    QWidget* shown = page(*dialog);
    ASSERT_NE(shown, nullptr);

    EXPECT_EQ(field(*shown, 201), "ntvekta");
    EXPECT_EQ(field(*shown, 202), "8.6.1.3");
    EXPECT_EQ(field(*shown, 203), "KN-4047");
    // Byte order would put the capitals first and buildNote after LegalCopyright. The three values
    // that have fields of their own are not repeated here.
    EXPECT_THAT(listed(*shown),
                ElementsAre("buildNote", "CompanyName", "FileDescription", "fileversion", "LegalCopyright"));
    EXPECT_EQ(names(*shown).currentIndex(), 0);
    EXPECT_EQ(shown_value(*shown), "nightly");
    // Index 2 is FileDescription; choosing it must replace the text below the list.
    names(*shown).setCurrentIndex(2);
    EXPECT_EQ(shown_value(*shown), "Tarv runtime");

    // Besides checking the title, this call brings the page to the front, so that the picture
    // saved below shows it.
    EXPECT_THAT(titles(*dialog, "Zelto Properties"), testing::Contains("Zelto Properties"));
    dialog->resize(560, 620);
    dialog->show();
    // A few rounds of events let the layout and painting settle before the grab.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(test::build_path("test/output/skarvex/page.png"))));
}

// German selects 0407 from the two translations. The values then come from table 040704b0,
// although the file names 040704e4, and the unprefixed "english" is not shown. A missing
// FileVersion leaves its field empty without costing the page.
TEST_F(VersionPageTest, AFileOfSeveralTranslationsIsReadInTheUsersLanguageWithTheUnicodeCodePage) {
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::string library =
        version_file(file("tarvmsg.so"),
                     {"Translation 040904e4", "Translation 040704e4", "KarnetNumber english",
                      "040704b0\\KarnetNumber KN-30", "040704b0\\InternalName tarvmsg", "040704b0\\Note deutsch"});
    const std::unique_ptr<KPropertiesDialog> dialog = properties({library});
    QWidget* shown = page(*dialog);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(field(*shown, 201), "tarvmsg");
    EXPECT_EQ(field(*shown, 202), "");
    EXPECT_EQ(field(*shown, 203), "KN-30");
    EXPECT_THAT(listed(*shown), ElementsAre("Note"));
    EXPECT_EQ(shown_value(*shown), "deutsch");
}

TEST_F(VersionPageTest, APageWithoutOtherValuesSelectsNothingAndShowsNoValue) {
    const std::unique_ptr<KPropertiesDialog> dialog =
        properties({version_file(file("lumrin"), {"Translation 040904b0", "KarnetNumber KN-1"})});
    QWidget* shown = page(*dialog);
    ASSERT_NE(shown, nullptr);
    EXPECT_THAT(listed(*shown), IsEmpty());
    // QComboBox reports -1 when it has no current item.
    EXPECT_EQ(names(*shown).currentIndex(), -1);
    EXPECT_EQ(shown_value(*shown), "");
}

TEST_F(VersionPageTest, FilesThatGiveNoPage) {
    // Complete records, as in the tests that do get a page, so the cases using them fail for
    // another reason: the file's number, kind or absence. Declared this way, the list keeps its
    // backing array alive for the whole test.
    const std::initializer_list<std::string_view> product = {"Translation 040904b0", "InternalName x",
                                                             "KarnetNumber KN-1"};
    struct Case {
        const char* what;
        std::vector<std::string> files;
    };
    const std::string unreadable = version_file(file("gone.so"), product);
    // The remaining cases each spoil the records: a Karnet number that is missing, empty or in
    // table 0407 while the translation is 0409, no translation at all, or translations 040c and
    // 0407 for an English user.
    const std::vector<Case> cases = {
        {"a system library without a Karnet number",
         {version_file(file("libsystem.so"), {"Translation 040904b0", "FileVersion 1.0"})}},
        {"an empty Karnet number", {version_file(file("empty"), {"Translation 040904b0", "KarnetNumber "})}},
        {"no translation", {version_file(file("untranslated"), {"InternalName x", "KarnetNumber KN-1"})}},
        {"a Karnet number only in another table",
         {version_file(file("elsewhere"), {"Translation 040904b0", "040704b0\\KarnetNumber KN-1"})}},
        {"two translations and none in the user's language",
         {version_file(file("two"), {"Translation 040c04e4", "Translation 040704e4", "KarnetNumber KN-1"})}},
        {"no version records", {version_file(file("bare"), {})}},
        {"a file that cannot be read", {unreadable}},
        {"two files", {version_file(file("one"), product), version_file(file("other"), product)}},
        {"a file that is no program or library", {version_file(file("notes.txt"), product)}},
    };
    // The cases hold paths, not contents, so removing the file now makes it missing by the time
    // its dialog opens.
    std::filesystem::remove(unreadable);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // A vector cannot be turned into an initializer list, so a case must hold exactly one or
        // two files.
        const std::unique_ptr<KPropertiesDialog> dialog =
            each.files.size() == 1 ? properties({each.files[0]}) : properties({each.files[0], each.files[1]});
        EXPECT_EQ(page(*dialog), nullptr);
        EXPECT_THAT(titles(*dialog), testing::Not(testing::Contains("Zelto Properties")));
    }
}

}  // namespace
}  // namespace tarv
