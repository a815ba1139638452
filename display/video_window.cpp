/*
 * Builds an OpenGL window through the GLUT emulation as a child of the main window, registers its
 * display and reshape functions and creates its texture, whose name is kept in the shared
 * application globals. The window has to be created and shown before its context can be made
 * current, and the texture comes last because it needs that context.
 */
#include "display/video_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/gl.h>
#include <FL/glut.H>

#include "app/app_globals.h"

namespace orv {
namespace {

constexpr int kTextureSize = 2048;
constexpr int kWindowMargin = 5;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

}  // namespace

void CreateVideoTexture() {
    AppGlobals& app = App();
    glEnable(GL_DEPTH_TEST);
    glGenTextures(1, &app.videoTexture);
    glBindTexture(GL_TEXTURE_2D, app.videoTexture);
    // The null pointer reserves storage without filling it; the contents are undefined until
    // pixels are uploaded.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void VideoDisplay() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glutSwapBuffers();
}

void VideoReshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection stays 640 x 480 whatever the window's size, so drawing coordinates stretch
    // with the viewport.
    glOrtho(0, kDefaultWidth, 0, kDefaultHeight, -1000, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glutPostRedisplay();
}

void CreateStartupVideoWindow() {
    AppGlobals& app = App();
    // Between begin and end the main window is the current group, so the window created here
    // becomes its child.
    app.mainWindow->begin();
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kDefaultWidth, kDefaultHeight);
    glutInitWindowPosition(app.videoBox->x() + kWindowMargin, app.videoBox->y() + kWindowMargin);
    glutCreateWindow("glut");
    glut_window->show();
    app.mainWindow->end();
    Fl::scheme("plastic");
    glutDisplayFunc(VideoDisplay);
    glutReshapeFunc(VideoReshape);
    glut_window->make_current();
    CreateVideoTexture();
}

}  // namespace orv
