// Reference load for the preview CPU measurement: an FLTK GL window of 640 x 480 that draws one
// textured quad 32 times a second, with no camera. Runs until killed.
//   gl_window_reference            the bare window: the 640 x 480 corner of the texture
//   gl_window_reference W H        draws the W x H corner of the texture with the depth test on,
//                                  as the program's video window draws a W x H capture size
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr float kTextureSize = 2048;

class QuadWindow : public Fl_Gl_Window {
  public:
    QuadWindow(int pictureWidth, int pictureHeight, bool depthTest)
        : Fl_Gl_Window(640, 480, "GL reference"),
          s_(pictureWidth / kTextureSize),
          t_(pictureHeight / kTextureSize),
          depthTest_(depthTest) {}

  private:
    void draw() override {
        if (!valid()) {
            glViewport(0, 0, w(), h());
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, 640, 0, 480, -1000, 10000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        }
        if (texture_ == 0) {
            std::vector<unsigned char> pixels(2048 * 2048 * 4, 128);
            glGenTextures(1, &texture_);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexImage2D(GL_TEXTURE_2D, 0, 4, 2048, 2048, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            if (depthTest_) {
                glEnable(GL_DEPTH_TEST);
            }
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(0, 0, 0);
        glTexCoord2f(0, t_);
        glVertex3f(0, 480, 0);
        glTexCoord2f(s_, t_);
        glVertex3f(640, 480, 0);
        glTexCoord2f(s_, 0);
        glVertex3f(640, 0, 0);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    GLuint texture_ = 0;
    const float s_;
    const float t_;
    const bool depthTest_;
};

void Redraw(void* window) {
    static_cast<QuadWindow*>(window)->redraw();
    Fl::repeat_timeout(1.0 / 32, Redraw, window);
}

}  // namespace

int main(int argc, char** argv) {
    const bool likeProgram = argc == 3;
    const int width = likeProgram ? std::atoi(argv[1]) : 640;
    const int height = likeProgram ? std::atoi(argv[2]) : 480;
    QuadWindow window(width, height, likeProgram);
    window.mode(FL_RGB | FL_DOUBLE | FL_DEPTH);
    window.show();
    Fl::add_timeout(1.0 / 32, Redraw, &window);
    return Fl::run();
}
