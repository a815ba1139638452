#include "capture/recording_messages.h"

#include "platform/desktop/message_box.h"

namespace orv {
namespace {

RecordingMessageSink& Sink() {
    static RecordingMessageSink sink;  // user-interface thread only
    return sink;
}

// While held: the message told since (empty before one is). User-interface thread only.
bool holding = false;
std::string held;

// The box takes '\n' as its line break; "\r\n" becomes one.
std::string BoxText(const std::string& text) {
    std::string lines;
    for (char c : text) {
        if (c != '\r') {
            lines += c;
        }
    }
    return lines;
}

void Tell(const std::string& text) {
    if (Sink()) {
        Sink()(text);
    } else {
        desktop::ShowMessageBox(BoxText(text), "");
    }
}

}  // namespace

void SetRecordingMessageSink(RecordingMessageSink sink) {
    Sink() = std::move(sink);
}

void ShowRecordingMessage(const std::string& text) {
    if (holding) {
        held = text;
    } else {
        Tell(text);
    }
}

void HoldRecordingMessages() {
    holding = true;
    held.clear();
}

void ShowHeldRecordingMessage(const std::string& addition) {
    holding = false;
    std::string text;
    text.swap(held);
    if (!text.empty()) {
        Tell(addition.empty() ? text : text + "\r\n\r\n" + addition);
    }
}

}  // namespace orv
