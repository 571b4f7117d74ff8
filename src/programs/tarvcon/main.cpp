// The console host of the service manager: it opens the module registered for the snap-in's class and shows it.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "env/log/log.h"
#include "env/system/startup.h"
#include "platform/library.h"
#include "programs/tarvcon/window/boxes.h"
#include "programs/tarvcon/window/console_window.h"
#include "programs/tarvcon/window/module.h"
#include "util/short_options.h"

using namespace tarv;
using namespace tarv::tarvcon;

namespace {

void print_usage(std::FILE* stream) {
    const char* program = al_get_program_name().c_str();
    std::fprintf(stream,
                 "usage: %s [--register FILE | --unregister FILE]\n"
                 "  (no option)          open the service manager registered on this machine\n"
                 "  --register FILE      register the module FILE\n"
                 "  --unregister FILE    remove the module FILE's registration\n"
                 "Without a display the console runs offscreen.\n",
                 program);
}

/// Boxes of no window, for what the module reports outside the console.
class HostDesktop final : public console::Desktop {
public:
    console::BoxAnswer message_box(std::string_view text, std::string_view caption, console::BoxStyle style) override {
        return show_box(nullptr, text, caption, style);
    }
};

// Any option other than --register counts as unregistering, so the caller must pass just the two
// spellings that main() has checked. A module that does not load and a registration that fails
// both end with status 1.
int run_registration(const char* option, const char* file) {
    std::string error;
    std::optional<Module> module = Module::load(file, error);
    if (!module) {
        std::fprintf(stderr, "%s: %s\n", option, error.c_str());
        return 1;
    }
    const bool registering = std::strcmp(option, "--register") == 0;
    const console::Result result = registering ? module->register_server() : module->unregister_server();
    if (!console::succeeded(result)) {
        std::fprintf(stderr, "%s %s failed: %s\n", option, file, result_text(result).c_str());
        return 1;
    }
    return 0;
}

// Resolves the snap-in's class to a module file, makes one snap-in from it and runs the event loop
// over it. The return value is Qt's exit status, or 1 where a step before the loop failed.
int run_console(int argc, char** argv) {
    // This must come before QApplication is constructed, because Qt picks its platform plugin
    // there. A variable that is set but empty still counts as set.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const std::optional<std::string> path = registered_module(kSnapInClass);
    if (!path) {
        std::fprintf(stderr, "No module is registered for the class %s\n", std::string(kSnapInClass).c_str());
        return 1;
    }
    std::string error;
    std::optional<Module> module = Module::load(*path, error);
    if (!module) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // snap_in is declared after module, so an early return destroys the object before the module
    // that made it.
    console::ClassObject* factory = nullptr;
    std::unique_ptr<console::SnapIn> snap_in;
    const console::Result found = module->class_object(*console::parse_guid(kSnapInClass), factory);
    // Without a factory the lookup's own result is reported. A successful result that still left
    // snap_in empty is refused as well.
    const console::Result made = factory ? factory->create_snap_in(snap_in) : found;
    if (!console::succeeded(made) || !snap_in) {
        std::fprintf(stderr, "%s made no snap-in: %s\n", path->c_str(), result_text(made).c_str());
        return 1;
    }
    QApplication application(argc, argv);
    HostDesktop desktop;
    // desktop is a local that dies before module does, so each return from here on first sets the
    // module's desktop back to null.
    module->set_desktop(&desktop);
    int status = 0;
    {
        // The window keeps a reference to *snap_in, so it lives in a block of its own and is gone
        // before snap_in is reset.
        ConsoleWindow window(*snap_in, platform::module_path());
        const console::Result opened = window.open();
        if (!console::succeeded(opened)) {
            std::fprintf(stderr, "The snap-in did not open: %s\n", result_text(opened).c_str());
            module->set_desktop(nullptr);
            return 1;
        }
        window.show();
        status = application.exec();
        window.close_console();
    }
    // The host lets go of its snap-in first, so that can_unload() is asked when this function no
    // longer owns one.
    snap_in.reset();
    module->set_desktop(nullptr);
    if (!module->can_unload()) std::fprintf(stderr, "%s still holds objects at the end\n", path->c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    log_set_progname(argv[0], kLogStderr);
    answer_help({argv, static_cast<size_t>(argc)}, print_usage);
    // Both forms need exactly one file. With --register alone argc is 2, so the call falls through
    // to the unknown option message, the usage text and status 1.
    if (argc == 3 && (std::strcmp(argv[1], "--register") == 0 || std::strcmp(argv[1], "--unregister") == 0)) {
        return run_registration(argv[1], argv[2]);
    }
    if (argc > 1) {
        std::fprintf(stderr, "%s: unknown option %s\n", al_get_program_name().c_str(), argv[1]);
        print_usage(stderr);
        return 1;
    }
    return run_console(argc, argv);
}
