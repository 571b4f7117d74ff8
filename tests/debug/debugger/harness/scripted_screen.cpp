/*
 * Stands in for a display by feeding scripted input to the debugger and recording its output.
 * Windows are map entries under ids counted up from 101, and printing adds to both the window's
 * text and one shared transcript. Lines read are echoed there too, so it reads as a dialogue,
 * while events and keys leave no echo. Reads take from the front of their queues, so a test fills
 * these before the run.
 */
#include "debug/debugger/harness/scripted_screen.h"

namespace tarv::test {

int32_t ScriptedScreen::main_window(mir_process&, int32_t, std::string_view title, bool stack) {
    const int32_t id = ++next_id_;
    windows[id].title = title;
    if (stack) stack_window_id = id;
    // The first id given out stays the main window, even when it belongs to a stack window.
    if (!main_window_id) main_window_id = id;
    return id;
}

int32_t ScriptedScreen::current_window(mir_process&) {
    if (!main_window_id) main_window_id = ++next_id_;
    return main_window_id;
}

int32_t ScriptedScreen::new_group(mir_process&, std::span<const int32_t>) {
    return group;
}

int32_t ScriptedScreen::char_window(int32_t parent, int32_t, int32_t, int32_t, int32_t) {
    const int32_t id = ++next_id_;
    windows[id].parent = parent;
    return id;
}

int32_t ScriptedScreen::sub_window(int32_t parent, int32_t, int32_t, int32_t, int32_t, int32_t) {
    const int32_t id = ++next_id_;
    windows[id].parent = parent;
    return id;
}

void ScriptedScreen::print(int32_t window, std::string_view text) {
    windows[window].text += text;
    transcript += text;
}

DebuggerScreen::Input ScriptedScreen::read_line(mir_process&, int32_t, int32_t, int32_t, std::string_view, int32_t,
                                                std::string_view) {
    // Queued events go before lines: no line is read until this queue is empty.
    if (!events.empty()) {
        auto [code, event] = events.front();
        events.pop_front();
        // The real id is known only once the window exists, so it is filled in at reading time.
        if (event.data[0] == kStackWindow) event.data[0] = stack_window_id;
        return {.code = code, .text = "", .key = 0, .event = event};
    }
    if (lines.empty()) {
        DsEvent closed;
        closed.kind = DsNkeyPress;
        closed.data[0] = main_window_id;
        return {.code = 1, .text = "", .key = 1027, .event = closed};
    }
    std::string line = lines.front();
    lines.pop_front();
    transcript += "\n> " + line;
    return {.code = 1, .text = line, .key = 0, .event = {}};
}

DebuggerScreen::Input ScriptedScreen::read_in_place(mir_process&, int32_t, std::string_view preset, int32_t,
                                                    std::string_view) {
    // Shares the queue of read_line; with no line left, the preset is accepted unchanged.
    const std::string text = lines.empty() ? std::string(preset) : lines.front();
    if (!lines.empty()) lines.pop_front();
    transcript += "\n< " + text;
    return {.code = 1, .text = text, .key = 0, .event = {}};
}

int32_t ScriptedScreen::read_key(mir_process&, int32_t, std::string_view preset, std::string_view) {
    // The cast keeps high bytes positive, so byte 200 gives 200 and not -56.
    if (keys.empty()) return preset.empty() ? 0 : static_cast<uint8_t>(preset.front());
    const int32_t key = keys.front();
    keys.pop_front();
    return key;
}

std::string ScriptedScreen::plain_transcript() const {
    std::string plain;
    for (size_t at = 0; at < transcript.size(); ++at) {
        const auto byte = static_cast<uint8_t>(transcript[at]);
        if (byte == 27) {
            // With the loop's own step this drops the escape byte and the one after it.
            ++at;
        } else if (transcript.compare(at, 2, "\n\r") == 0 || transcript.compare(at, 2, "\r\n") == 0) {
            plain += '\n';
            // Passes the pair's second byte, so "a\n\rb" becomes "a\nb".
            ++at;
        } else if (byte == '\a' || byte == 139 || byte == 140 || byte == 143) {
            continue;
        } else {
            plain += transcript[at];
        }
    }
    return plain;
}

}  // namespace tarv::test
