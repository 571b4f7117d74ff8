#include "console/tasks.h"

#include <map>
#include <span>

#include "console/resources.h"

namespace tarv::console {
namespace {

constexpr int32_t kFirstComputerTask = 10;

struct TaskText {
    int32_t text;
    int32_t help;
    const char* image;
    int32_t command;
};

constexpr TaskText kServiceTasks[] = {
    {res::kTaskInstall, res::kTaskInstallHelp, "install.gif", 0},
    {res::kTaskStart, res::kTaskStartHelp, "start.gif", 1},
    {res::kTaskStop, res::kTaskStopHelp, "stop.gif", 2},
    {res::kTaskRemove, res::kTaskRemoveHelp, "remove.gif", 3},
};
constexpr TaskText kComputerTasks[] = {
    {res::kTaskStartAll, res::kTaskStartAllHelp, "start.gif", 1},
    {res::kTaskStopAll, res::kTaskStopAllHelp, "stop.gif", 2},
};
constexpr TaskText kEnvironmentTasks[] = {
    {res::kTaskStartQrv, res::kTaskStartQrvHelp, "start.gif", 1},
    {res::kTaskStopQrv, res::kTaskStopQrvHelp, "stop.gif", 2},
};

bool installed(int32_t state) {
    return state >= 1 && state <= 4;
}

/// Whether the service's task at this place is offered in this state.
bool offered(int32_t task, int32_t state) {
    switch (task) {
        case 0: return !installed(state);
        case 1: return state == 1;
        case 2: return state == 4;
        case 3: return installed(state);
        default: return false;
    }
}

/// The texts of every task by their numbers, taken once for the module's life.
struct TaskTexts {
    bool loaded = false;
    std::map<int32_t, std::string> texts;
};

TaskTexts& task_texts() {
    static TaskTexts texts;
    return texts;
}

const std::string& task_text(int32_t id) {
    TaskTexts& texts = task_texts();
    if (!texts.loaded) load_task_texts();
    return texts.texts[id];
}

Task task_of(const TaskText& text) {
    return {.display = TaskDisplay::bitmap,
            .mouse_off_image = task_image_folder() + text.image,
            .text = task_text(text.text),
            .help = task_text(text.help),
            .action = TaskAction::id,
            .command = text.command};
}

}  // namespace

void load_task_texts() {
    TaskTexts& texts = task_texts();
    texts.texts.clear();
    for (const std::span<const TaskText> family :
         {std::span<const TaskText>(kServiceTasks), std::span<const TaskText>(kComputerTasks),
          std::span<const TaskText>(kEnvironmentTasks)}) {
        for (const TaskText& text : family) {
            texts.texts[text.text] = resources().text(text.text);
            texts.texts[text.help] = resources().text(text.help);
        }
    }
    texts.loaded = true;
}

void free_task_texts() {
    task_texts() = TaskTexts();
}

std::string task_image_folder() {
    return "file://" + resources().directory() + "/html/";
}

Result TaskList::next(Task& task) {
    const TaskText* text = nullptr;
    switch (kind_) {
        case TaskKind::computer:
            if (position_ == 0) position_ = kFirstComputerTask;
            if (position_ >= kFirstComputerTask && position_ < kFirstComputerTask + 2) {
                text = &kComputerTasks[position_ - kFirstComputerTask];
            }
            break;
        case TaskKind::environment:
            if ((position_ == 0 && flag_) || position_ == 1) text = &kEnvironmentTasks[position_];
            break;
        case TaskKind::service:
            while (position_ >= 0 && position_ < 4 && !offered(position_, flag_)) ++position_;
            if (position_ >= 0 && position_ < 4) text = &kServiceTasks[position_];
            break;
    }
    if (!text) return Result::no;
    task = task_of(*text);
    ++position_;
    return Result::ok;
}

Result TaskList::skip(int32_t count) {
    if (kind_ == TaskKind::computer && position_ == 0) position_ = kFirstComputerTask;
    position_ += count;
    return Result::ok;
}

Result TaskList::reset() {
    position_ = 0;
    return Result::ok;
}

Result TaskList::clone(std::unique_ptr<TaskEnumerator>& out) {
    out = std::make_unique<TaskList>(name_, kind_, position_, flag_);
    return Result::ok;
}

}  // namespace tarv::console
