#include "display/window/video_window.h"
#include "display/window/texture_extent.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/gl.h>
#include <FL/glut.H>

#include <algorithm>
#include <cstring>

#include "actions/snapshot/timer_shot.h"
#include "display/frames/camera_stopped.h"
#include "display/frames/frame_step.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/process_clock.h"
#include "platform/desktop/window_adoption.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr int kWindowMargin = 5;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kVideoWindowNumber = 1;
constexpr int kFrameIntervalMs = 30;  // a frame step runs when strictly more has passed
constexpr double kFramePeriodMs = kFrameIntervalMs + 1.25;
constexpr double kShortestPassDelayMs = 0.25;
constexpr double kFrameRetryMs = 2.0;     // while a due frame step waits for a new frame
constexpr double kWaitForFrameMs = 40.0;  // ... for up to this long after it was due
constexpr const char* kRendererWindowTitle = "ActiveMovie Window";
// The desktop's windows are searched for the renderer window this often while recording, not
// on every pass (a search walks the whole window tree).
constexpr int kRendererSearchIntervalMs = 500;

bool IsLabel(Fl_Widget* widget, const char* label) {
    return widget->label() != nullptr && std::strcmp(widget->label(), label) == 0;
}

bool Recording() {
    return App().recordButton->value() != 0;
}

void DoNothingMotion(int, int) {}

// The renderer-window step: while recording in the "default" place, a top-level window titled
// "ActiveMovie Window" is stripped of its frame, laid over the video box and made a child of
// the control window.
void RendererWindowStep() {
    static int lastSearchTick = 0;
    const int now = desktop::ProcessClockMs();
    if (lastSearchTick != 0 && now - lastSearchTick < kRendererSearchIntervalMs) {
        return;
    }
    lastSearchTick = now;
    AppGlobals& app = App();
    Fl_Group* group = app.videoPositionGroup;
    for (int i = 0; i < group->children(); ++i) {
        auto* button = static_cast<Fl_Button*>(group->child(i));
        if (button->value() == 1 && IsLabel(button, "default")) {
            desktop::AdoptTopLevelWindow(kRendererWindowTitle, app.mainWindow, app.videoBox->x(),
                                         app.videoBox->y(), app.videoBox->w(), app.videoBox->h());
        }
    }
}

// Start, on the precise process clock, of the pass that ran the last frame step, and whether
// a pass since then found the camera with no new frame yet.
double lastFrameStepStartMs = 0.0;
bool waitingForFrame = false;

// Milliseconds until the next pass is due. A pass comes when the next frame step is due: a
// frame period after the last one's start (a quarter millisecond over the rule, so that the
// millisecond clock never rounds the period down to 30), or at once when the step took longer
// than the period. A due pass that finds no new frame yet is repeated every couple of
// milliseconds for a while, so that a frame is taken soon after it arrives, whatever the
// camera's phase and jitter; a camera that delivers nothing for that long is asked once a
// period again. While recording, a pass also comes in between, so that the renderer-window
// step gets its turn. While no frame step can run (no camera or window yet, a message box
// holds the loop) a pass comes once a period.
double NextPassDelayMs() {
    const bool stepsCanRun =
        App().camera != nullptr && glut_window != nullptr && !desktop::MessageBoxShown();
    const double sinceStep = desktop::ProcessClockMsPrecise() - lastFrameStepStartMs;
    double untilFrame = kFramePeriodMs;
    if (stepsCanRun && !waitingForFrame) {
        untilFrame = kFramePeriodMs - sinceStep;
    } else if (stepsCanRun && sinceStep < kFramePeriodMs + kWaitForFrameMs) {
        untilFrame = kFrameRetryMs;
    }
    const double limit = Recording() ? kFrameIntervalMs / 2.0 : kFramePeriodMs;
    return std::clamp(untilFrame, kShortestPassDelayMs, limit);
}

void PassTimer(void*) {
    VideoIdle();
    Fl::add_timeout(NextPassDelayMs() / 1000.0, PassTimer);  // from now: a pass comes when due
}

// No keyboard or special-key function: the GLUT window would take every key it is handed,
// Escape included, which must reach the control window and end the program.
void InstallWindowFunctions() {
    glutDisplayFunc(VideoDisplay);
    glutReshapeFunc(VideoReshape);
    glutKeyboardFunc(nullptr);
    glutSpecialFunc(nullptr);
    glutMotionFunc(DoNothingMotion);
    glutMouseFunc(VideoMouse);
    InstallVideoIdle();
}

void DeleteVideoTexture() {
    if (glut_window != nullptr) {
        glut_window->make_current();
    }
    if (glIsTexture(App().videoTexture)) {
        glDeleteTextures(1, &App().videoTexture);
    }
}

// A new GLUT window "glut" of width x height at the video box's corner plus the margin, in the
// current group (the control window, or none for a top-level window).
void CreateGlutWindow(int width, int height) {
    AppGlobals& app = App();
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);  // one flat quad: no depth buffer
    glutInitWindowSize(width, height);
    glutInitWindowPosition(app.videoBox->x() + kWindowMargin, app.videoBox->y() + kWindowMargin);
    glutCreateWindow("glut");
}

void CreateWindowAt(int width, int height) {
    CreateGlutWindow(width, height);
    glut_window->label("Video Window");
}

void PlaceInside() {
    AppGlobals& app = App();
    DeleteVideoTexture();
    glutDestroyWindow(kVideoWindowNumber);
    app.mainWindow->begin();
    CreateWindowAt(kDefaultWidth, kDefaultHeight);
    app.mainWindow->end();
    glut_window->show();
}

// Selects "default" and runs its callback, which brings the video window into the control
// window.
void SelectDefaultPlace() {
    Fl_Group* group = App().videoPositionGroup;
    for (int i = 0; i < group->children(); ++i) {
        auto* child = static_cast<Fl_Button*>(group->child(i));
        if (IsLabel(child, "default")) {
            child->value(1);
            child->do_callback();
        }
    }
}

// Runs after the close request's event is done with the window, which this destroys.
void ReturnInside(void*) {
    SelectDefaultPlace();
}

// Callback of the separate window, which the toolkit runs for its close button and for an
// Escape that nothing in the window takes. The window is never just hidden, or the picture
// would be lost while "outside" stays selected: Escape leaves it as it is, and the close button
// brings the picture back into the control window, as a left click does.
void OnOutsideWindowClose(Fl_Widget*, void*) {
    if (Fl::event() == FL_CLOSE) {
        Fl::add_timeout(0.0, ReturnInside);
    }
}

void PlaceOutside() {
    AppGlobals& app = App();
    DeleteVideoTexture();
    if (glut_window != nullptr) {
        app.mainWindow->remove(glut_window);
    }
    glutDestroyWindow(kVideoWindowNumber);
    Fl_Group::current(nullptr);
    CreateWindowAt(app.captureWidth, app.captureHeight);
    glut_window->callback(OnOutsideWindowClose);
    glut_window->hide();
    glut_window->set_non_modal();
    glut_window->show();
}

// The one-of-a-group rule; false when the clicked button was already the selected one.
bool SelectInGroup(Fl_Button* clicked) {
    Fl_Group* group = clicked->parent();
    for (int i = 0; i < group->children(); ++i) {
        auto* child = static_cast<Fl_Button*>(group->child(i));
        if (child != clicked && child->value() == 0) {
            for (int j = 0; j < group->children(); ++j) {
                static_cast<Fl_Button*>(group->child(j))->value(0);
            }
            clicked->value(1);
            return false;
        }
        child->value(0);
    }
    clicked->value(1);
    return true;
}

}  // namespace

void CreateVideoTexture() {
    AppGlobals& app = App();
    glGenTextures(1, &app.videoTexture);
    glBindTexture(GL_TEXTURE_2D, app.videoTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kVideoTextureSize, kVideoTextureSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void VideoDisplay() {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, App().videoTexture);
    const ShownPicture shown = CurrentShownPicture();
    const GLint filter = shown.nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    const auto texel = [](double pixels) { return static_cast<float>(pixels / kVideoTextureSize); };
    // The picture's top row is the texture's row 0: t runs down the window.
    glBegin(GL_QUADS);
    glTexCoord2f(texel(shown.left), texel(shown.bottom));
    glVertex3f(0, 0, 0);
    glTexCoord2f(texel(shown.left), texel(shown.top));
    glVertex3f(0, kDefaultHeight, 0);
    glTexCoord2f(texel(shown.right), texel(shown.top));
    glVertex3f(kDefaultWidth, kDefaultHeight, 0);
    glTexCoord2f(texel(shown.right), texel(shown.bottom));
    glVertex3f(kDefaultWidth, 0, 0);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D);
    glutSwapBuffers();
}

void VideoReshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kDefaultWidth, 0, kDefaultHeight, -1000, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glutPostRedisplay();
}

// The frame step is timed from the start of its pass, not from its end, so that frame steps
// come once a period however long each takes (up to a period), and a camera of up to 32 frames
// a second has every frame shown. The "more than 30 ms" rule counts the steps that took a
// frame (or failed to); one that found the camera with no new frame yet leaves the next free
// to come sooner. The window is redrawn only when a step brought a new picture; exposure,
// resizing and a new window redraw it through the toolkit.
void VideoIdle() {
    // A message box holds the loop while it is shown, as the desktop's own boxes do.
    if (desktop::MessageBoxShown() || glut_window == nullptr) {
        return;
    }
    AppGlobals& app = App();
    CountdownStep();
    const double passStart = desktop::ProcessClockMsPrecise();
    const int passStartTick = static_cast<int>(passStart);  // as desktop::ProcessClockMs()
    if (app.camera != nullptr && passStartTick - app.lastFrameTick > kFrameIntervalMs) {
        glut_window->make_current();
        const FrameStepResult result = RunFrameStep(glut_window->w(), glut_window->h());
        // A step that found no new frame took none: the next may come before 30 ms are up.
        waitingForFrame = result == FrameStepResult::kNoNewFrame;
        if (!waitingForFrame) {
            app.lastFrameTick = passStartTick;
            lastFrameStepStartMs = passStart;
        }
        if (result == FrameStepResult::kShown) {
            // Drawn before the next pass: a pass that came late has the toolkit run the next
            // one in the same round of timeouts, before it draws, and a picture uploaded in
            // between would never be drawn.
            glutPostRedisplay();
            Fl::flush();
        } else if (result == FrameStepResult::kNothingShown) {
            TellWhenCameraStopped(*app.camera);
        }
        return;
    }
    if (Recording()) {
        RendererWindowStep();
    }
}

void InstallVideoIdle() {
    Fl::remove_timeout(PassTimer);
    Fl::add_timeout(0.0, PassTimer);
}

void VideoMouse(int button, int state, int, int) {
    if (button == GLUT_LEFT_BUTTON && state == GLUT_DOWN) {
        SelectDefaultPlace();
    }
}

void RecreateVideoWindow(Fl_Widget* widget, void*) {
    auto* clicked = static_cast<Fl_Button*>(widget);
    if (!SelectInGroup(clicked)) {
        return;
    }
    if (IsLabel(clicked, "default")) {
        PlaceInside();
    } else if (IsLabel(clicked, "outside")) {
        PlaceOutside();
    } else {
        return;
    }
    Fl::scheme("plastic");
    InstallWindowFunctions();
    glut_window->make_current();
    CreateVideoTexture();
}

void FitVideoWindow() {
    AppGlobals& app = App();
    Fl_Group* group = app.videoPositionGroup;
    if (glut_window == nullptr) {
        return;
    }
    for (int i = 0; i < group->children(); ++i) {
        auto* child = static_cast<Fl_Button*>(group->child(i));
        if (child->value() != 1) {
            continue;
        }
        if (IsLabel(child, "default")) {
            glut_window->size(kDefaultWidth, kDefaultHeight);
        } else {
            glut_window->size(app.captureWidth, app.captureHeight);
        }
    }
}

void CreateStartupVideoWindow() {
    AppGlobals& app = App();
    app.mainWindow->begin();
    CreateGlutWindow(kDefaultWidth, kDefaultHeight);
    glut_window->show();
    app.mainWindow->end();
    Fl::scheme("plastic");
    glutDisplayFunc(VideoDisplay);
    glutReshapeFunc(VideoReshape);
    InstallVideoIdle();
    glut_window->make_current();
    CreateVideoTexture();
}

}  // namespace orv
