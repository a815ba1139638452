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

}  // namespace orv
