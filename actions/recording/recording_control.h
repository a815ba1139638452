// The "Record" toggle button: starts a recording of camera and microphone into an AVI file in
// the video folder, and ends it. User-interface thread.
#pragma once

class Fl_Widget;

namespace orv {

// Callback of "Record" (runs on every change of its value): value 1 starts a recording,
// anything else ends the running one. A start that fails puts the button up again, so the
// button is down exactly while a recording graph runs; the graph's message then names the file
// the start leaves, should the graph have recorded into it before it failed (a file that holds
// nothing goes). The file never replaces another: a name already taken gets " (2)", " (3)"...
// A video folder too long for the path, or one that takes no file, is refused with a message
// before anything is made.
void OnRecord(Fl_Widget* widget, void* data);

// Ends the running recording: completes its file (the graph is drained for as long as it
// makes progress, the button reading "Finishing file..." meanwhile; a file the drain could not
// finish is repaired), puts "Record" up with its label, makes the controls active again,
// rebuilds the preview at the recorded size and fits the video window. Every way a recording
// ends goes through here. Without a running recording it only puts the button up. True when
// the file is complete (always true without a recording).
bool StopRecording();

}  // namespace orv
