// The live video window: one OpenGL window made with the toolkit's GLUT emulation, embedded in
// the control window ("default") or standing alone as "Video Window" ("outside").
// Everything here runs on the user-interface thread.
#pragma once

class Fl_Widget;

namespace orv {

// Creates the first video window inside the control window at 132, 105, 640 x 480, applies the
// "plastic" scheme, installs the display, reshape and idle functions and makes the texture.
// The control window must be shown already.
void CreateStartupVideoWindow();

// Makes the window's 2048 x 2048 texture in the current GL context.
void CreateVideoTexture();

// GLUT display function: one textured quad over a 640 x 480 projection.
void VideoDisplay();

// GLUT reshape function.
void VideoReshape(int width, int height);

// One pass of the video loop: the countdown step, then either a frame step (when more than
// 30 ms passed since the last one began) with a redraw request when it brought a new picture,
// or, while recording, the renderer-window step. Passes are paced by a timer (see
// InstallVideoIdle), not run back to back.
void VideoIdle();

// Starts the paced video loop. Calling it again is harmless.
void InstallVideoIdle();

// GLUT mouse function: a left-button press selects "default" again.
void VideoMouse(int button, int state, int x, int y);

// Callback of the two "Video Position" round buttons; widget is the clicked button.
void RecreateVideoWindow(Fl_Widget* widget, void* data);

// Re-applies the window size rule: 640 x 480 in the "default" place, the capture size outside.
void FitVideoWindow();

}  // namespace orv
