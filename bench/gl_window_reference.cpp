// Reference load for the preview CPU measurement: an FLTK GL window of 640 x 480 that draws one
// textured quad 32 times a second, with no camera. Runs until killed.
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

#include <vector>

namespace {

class QuadWindow : public Fl_Gl_Window {
  public:
    QuadWindow() : Fl_Gl_Window(640, 480, "GL reference") {}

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
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(0, 0, 0);
        glTexCoord2f(0, 0.234375f);
        glVertex3f(0, 480, 0);
        glTexCoord2f(0.3125f, 0.234375f);
        glVertex3f(640, 480, 0);
        glTexCoord2f(0.3125f, 0);
        glVertex3f(640, 0, 0);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    GLuint texture_ = 0;
};

void Redraw(void* window) {
    static_cast<QuadWindow*>(window)->redraw();
    Fl::repeat_timeout(1.0 / 32, Redraw, window);
}

}  // namespace

int main() {
    QuadWindow window;
    window.mode(FL_RGB | FL_DOUBLE | FL_DEPTH);
    window.show();
    Fl::add_timeout(1.0 / 32, Redraw, &window);
    return Fl::run();
}
