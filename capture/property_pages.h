// The settings frames behind "Property" (the camera's) and the "..." beside "Video Compressor"
// (the selected compressor's). Each press disables the controls behind it, takes the filter on
// the user-interface thread and starts a worker thread that holds the filter while its frame is
// open; the frame itself lives on the user-interface thread, which also gets the controls back
// from the worker when the frame closes.
#pragma once

#include "platform/media/graph/handles.h"

class Fl_Widget;

namespace orv {

// Shows the settings frame of filter and returns once the user has closed it; returns at once
// when there is no filter, when it has no settings or when the program is ending. Worker
// thread only: it asks the user-interface thread to open the frame and waits, asleep, for it
// to close. The filter lives at least until then, whatever its camera does meanwhile.
void ShowPropertyPages(const media::Filter& filter);

// ShowPropertyPages for a camera's video source, taken from the camera on the user-interface
// thread. Worker thread.
void ShowSourcePages(const media::Filter& videoSource);

// ShowPropertyPages for a video compressor: the running recording's own, or a temporary bound
// from the "Video Compressor" choice, whose settings the compressor keeps for later binds.
// Worker thread.
void ShowCompressorPages(const media::Filter& videoCompressor);

// The workers: each shows its frame, then hands the re-enabling of its controls to the
// user-interface thread.
void SourcePagesThread(media::Filter videoSource);
void CompressorPagesThread(media::Filter videoCompressor);

// "Property": disables itself and "Video Device" until the camera's frame has closed.
void OnProperty(Fl_Widget* widget, void* data);
// "...": disables "Video Compressor" until the compressor's frame has closed. The button stays
// active, so several compressor frames can be open at once.
void OnCompressorSetup(Fl_Widget* widget, void* data);

// For the program's end: ends every frame that is open or about to open, refuses new ones and
// waits for the workers to finish, so that no worker outlives the camera or the process.
// User-interface thread.
void EndPropertyPages();

}  // namespace orv
