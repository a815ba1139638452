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

// Tells the user text (lines separated by "\r\n"), or keeps it while messages are held.
void ShowRecordingMessage(const std::string& text);

// From now on keeps the message told instead of showing it, until ShowHeldRecordingMessage:
// what the caller learns after the graph failed belongs in the same box.
void HoldRecordingMessages();

// Ends the hold and tells the message kept meanwhile, if one was told, with addition (when not
// empty) as a paragraph of its own after it.
void ShowHeldRecordingMessage(const std::string& addition);

}  // namespace orv
