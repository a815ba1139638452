// Where the recording graph's failure messages go: by default a message box with the
// desktop's default caption and an OK button; camera-level tests take them instead.
// User-interface thread.
#pragma once

#include <functional>
#include <string>

namespace orv {

using RecordingMessageSink = std::function<void(const std::string& text)>;

// Replaces where the messages go; an empty sink brings the message box back.
void SetRecordingMessageSink(RecordingMessageSink sink);

// Tells the user text (lines separated by "\r\n").
void ShowRecordingMessage(const std::string& text);

}  // namespace orv
