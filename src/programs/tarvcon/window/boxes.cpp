/*
 * Shows message boxes for the console and turns the pressed button into a console answer. show_box
 * either asks the answer_box hook, in which case no widget is made, or runs a modal QMessageBox.
 * Both ways end by adding the box with its answer to the shared list in host_hooks().
 */
#include "programs/tarvcon/window/boxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarv::tarvcon {

using console::BoxAnswer;
using console::BoxButtons;
using console::BoxIcon;

// The one instance is built at the first call and shared by all callers, so a change made through
// the reference is seen by the next box.
HostHooks& host_hooks() {
    static HostHooks hooks;
    return hooks;
}

namespace {

QMessageBox::Icon icon_of(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::error: return QMessageBox::Critical;
        case BoxIcon::warning: return QMessageBox::Warning;
        case BoxIcon::information: return QMessageBox::Information;
        case BoxIcon::question: return QMessageBox::Question;
        case BoxIcon::none: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonOfAnswer {
    QMessageBox::StandardButton button;
    BoxAnswer answer;
};

// Read from button to answer after a box has run. A button that buttons_of can offer needs its
// line here, or pressing it would count as closing the box.
constexpr ButtonOfAnswer kButtons[] = {
    {QMessageBox::Ok, BoxAnswer::ok},         {QMessageBox::Cancel, BoxAnswer::cancel},
    {QMessageBox::Abort, BoxAnswer::abort},   {QMessageBox::Retry, BoxAnswer::retry},
    {QMessageBox::Ignore, BoxAnswer::ignore}, {QMessageBox::Yes, BoxAnswer::yes},
    {QMessageBox::No, BoxAnswer::no},
};

QMessageBox::StandardButtons buttons_of(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::ok: return QMessageBox::Ok;
        case BoxButtons::ok_cancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case BoxButtons::abort_retry_ignore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case BoxButtons::yes_no_cancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case BoxButtons::yes_no: return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// The answer for a box that ended with none of the buttons in kButtons: a yes_no box gives no, for
// example, and a yes_no_cancel box gives cancel.
BoxAnswer closed_answer(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::ok: return BoxAnswer::ok;
        case BoxButtons::yes_no: return BoxAnswer::no;
        default: return BoxAnswer::cancel;
    }
}

}  // namespace

BoxAnswer show_box(QWidget* parent, std::string_view text, std::string_view caption, console::BoxStyle style) {
    HostHooks& hooks = host_hooks();
    ShownBox box{std::string(caption), std::string(text), style};
    if (hooks.answer_box) {
        box.answer = hooks.answer_box(box);
    } else {
        QMessageBox message(icon_of(style.icon), QString::fromStdString(box.caption), QString::fromStdString(box.text),
                            buttons_of(style.buttons), parent);
        const int clicked = message.exec();
        box.answer = closed_answer(style.buttons);
        for (const ButtonOfAnswer& each : kButtons) {
            if (clicked == each.button) box.answer = each.answer;
        }
    }
    // Added after the answer is known, so a second box opened while this one was running stands
    // before it in the list.
    hooks.boxes.push_back(box);
    return box.answer;
}

}  // namespace tarv::tarvcon
