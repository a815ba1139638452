// The ends of a recording that the user did not ask for: the graph failing (the camera or the
// microphone lost, a write error) and the disk of the video folder filling up. Each ends the
// recording through StopRecording, which completes the file, and tells the user once.
// User-interface thread.
#pragma once

#include <string>

namespace orv {

// Starts watching the recording that has just started (App().recordingPath): every quarter of
// a second, from the event loop, while it runs; the watch ends by itself once the recording
// has ended in any way.
void WatchRecording();

// After the recording graph has stopped: releases the file's lock and, should the file still
// lack its index and sizes (a drain that could not finish it), repairs it now. True when the
// file is complete afterwards.
bool CompleteRecordingFile();

// What the user is told of a file a recording leaves: its name and whether it holds everything
// recorded (complete) or waits for the repair at the next start.
std::string KeptFileText(const std::string& pathText, bool complete);

}  // namespace orv
