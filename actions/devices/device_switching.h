// The "Capture Size" round buttons and the "Video Device" choice: each tears the camera down and
// builds a new one at the wanted device and size. User-interface thread.
#pragma once

class Fl_Widget;

namespace orv {

// Callback of the ten "Capture Size" buttons; widget is the clicked button.
void OnCaptureSize(Fl_Widget* widget, void* data);

// Callback of "Video Device": reopens the camera on the chosen device at 320 x 240 and shows
// that size as after start-up: "100K" selected, "Record" active, a separate video window
// 320 x 240. A running recording is ended first (its file completed, "Record" up, the controls
// active).
void OnVideoDevice(Fl_Widget* widget, void* data);

// After "Video Device" was refilled: when it selects a camera that the current camera does not
// run on (the chosen camera is back after it was unplugged), opens it again at the current
// capture size, as a click on the selected "Capture Size" button would. While a message box,
// a recording or a property sheet holds the camera, it tries again a quarter of a second later.
void ReopenReturnedCamera();

}  // namespace orv
