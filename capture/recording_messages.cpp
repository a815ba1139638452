#include "capture/recording_messages.h"

#include "platform/desktop/message_box.h"

namespace orv {
namespace {

RecordingMessageSink& Sink() {
    static RecordingMessageSink sink;  // user-interface thread only
    return sink;
}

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

}  // namespace

void SetRecordingMessageSink(RecordingMessageSink sink) {
    Sink() = std::move(sink);
}

void ShowRecordingMessage(const std::string& text) {
    if (Sink()) {
        Sink()(text);
    } else {
        desktop::ShowMessageBox(BoxText(text), "");
    }
}

}  // namespace orv
