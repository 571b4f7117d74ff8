// Printing from the window's commands: the print dialog's choice of printer, copies and range reaches the job.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <fstream>

#include "print/support/print_server.h"
#include "programs/prenvo/qt_application.h"
#include "programs/prenvo/window/application.h"
#include "support/environment.h"

// Fontconfig keeps its configuration, and D-Bus its connection, until the process ends; Qt never gives them back.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace tarv::print {
namespace {

/// Accepts the dialog that the next command opens, as a user who presses OK.
void accept_next_dialog() {
    QTimer::singleShot(200, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
}

/// Cancels the dialog that the next command opens.
void reject_next_dialog() {
    QTimer::singleShot(200, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
}

TEST(DialogPrinting, ThePrintCommandSendsTheJobThatTheDialogChose) {
    application();
    test::Environment environment;
    test::PrintServer server(environment.path("cups"));
    const std::string path = environment.path("tmp/dialog.qzw");
    std::ofstream(path, std::ios::binary) << "\x1b@-p pdf -a 2 -k 1\none\ftwo\fthree\f";
    CPrenvoApp prenvo;
    char name[] = "prenvo";
    char* argv[] = {name, nullptr};
    ASSERT_FALSE(prenvo.InitInstance(1, argv));
    ASSERT_EQ(prenvo.document.OnOpenDocument(path), LoadError::kNone);
    accept_next_dialog();
    prenvo.print_with_dialog(nullptr);
    const auto jobs = server.wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u) << environment.logs();
    EXPECT_EQ(jobs[0].printer, "pdf");
    EXPECT_EQ(jobs[0].copies, 2);
    EXPECT_EQ(jobs[0].option("collate"), "true");

    // The preview draws the pages on the printer's preview, and sends nothing.
    accept_next_dialog();
    prenvo.print_preview(nullptr);
    server.wait_until_idle();
    EXPECT_EQ(server.jobs().size(), 1u);

    accept_next_dialog();
    EXPECT_TRUE(prenvo.print_setup(nullptr));
    EXPECT_EQ(prenvo.document.options.printer_name, u"pdf");
    // A cancelled set-up leaves the document as it was, and the view is set up again all the same.
    prenvo.document.copies = 4;
    reject_next_dialog();
    EXPECT_TRUE(prenvo.print_setup(nullptr));
    EXPECT_EQ(prenvo.document.copies, 4);
    prenvo.document.DeleteContents();
}

}  // namespace
}  // namespace tarv::print
