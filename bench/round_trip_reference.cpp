// What the video window shows of a detailed camera picture, drawn the earlier way and the way
// the program draws now, read back from the window and compared pixel by pixel.
//   earlier: the frame resampled (nearest) to the capture size W x H, uploaded bottom row first
//            and drawn as the texture's W x H corner into 640 x 480 (depth buffer on);
//   now:     as the program's window plan says (display/picture/window_plan.h): the frame
//            itself, the capture-size picture, or the window's own pixels made as the linear
//            filter makes them, uploaded top row first and drawn with the plan's texture
//            coordinates and filter.
// Prints one line per case: pixels that differ, the largest and the mean channel difference.
//   round_trip_reference [folder]   also writes each case's two pictures there as PPM files
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/picture/window_fill.h"
#include "display/picture/window_plan.h"

namespace {

// Side of the square texture in texels. An uploaded picture must fit in it, and texture
// coordinates are pixel counts divided by it: 640 pixels end at 640 / 2048 = 0.3125.
constexpr int kTextureSize = 2048;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

struct Case {
    int frameWidth;
    int frameHeight;
    int captureWidth;
    int captureHeight;
};

// Each entry is the camera's frame size, then the capture size. They cover equal sizes, enlarging,
// reducing and a change of proportions, such as 352 x 288 shown at 640 x 480.
constexpr Case kCases[] = {
    {640, 480, 320, 240},     {640, 480, 640, 480},     {640, 480, 800, 600},
    {640, 480, 1280, 960},    {640, 480, 1600, 1200},   {640, 480, 2048, 1536},
    {320, 240, 320, 240},     {1600, 1200, 1600, 1200}, {352, 288, 640, 480},
    {176, 144, 320, 240},     {1280, 720, 1280, 960},   {1920, 1080, 2048, 1536},
    {3264, 2448, 2048, 1536}, {3264, 2448, 640, 480},
};

// The camera picture, top row first, red, green, blue, alpha: gradients, fine stripes, a
// checkerboard and noise, so that every resampling shows.
std::vector<uint8_t> CameraPicture(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The unsigned product wraps at 32 bits, which is well defined, and the fixed start
            // value gives the same picture on each run. Only the top four bits are used below, so
            // the noise adds 0 to 15.
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(((x / 3 + y / 3) % 2) * 160 + (noise >> 28));
            // The largest sum is 200 + 49 = 249, and green reaches at most 160 + 15 = 175, so
            // neither wraps in its byte.
            p[2] = static_cast<uint8_t>((x % 7 < 3 ? 200 : 40) + y * 50 / height);
            p[3] = 255;
        }
    }
    return pixels;
}

// Nearest-neighbour index, rounded down: output 3 of 800 from 640 source pixels gives 2.4, so 2.
// The minimum keeps the index inside the source should the floating-point product round up to
// sourceCount.
int Sample(int i, int outputCount, int sourceCount) {
    const int index = static_cast<int>((static_cast<double>(i) / outputCount) * sourceCount);
    return std::min(index, sourceCount - 1);
}

// Draws the texture's s x t corner over the whole window. The flag says which end of the uploaded
// picture lies at t = 0, and swaps the two t values so that the picture stands upright either way.
void DrawQuad(float s, float t, bool topRowFirst) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    const float bottom = topRowFirst ? t : 0;
    const float top = topRowFirst ? 0 : t;
    glBegin(GL_QUADS);
    glTexCoord2f(0, bottom);
    glVertex3f(0, 0, 0);
    glTexCoord2f(0, top);
    glVertex3f(0, kWindowHeight, 0);
    glTexCoord2f(s, top);
    glVertex3f(kWindowWidth, kWindowHeight, 0);
    glTexCoord2f(s, bottom);
    glVertex3f(kWindowWidth, 0, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// Returns tightly packed RGB rows, bottom row first, as OpenGL delivers them. It must run inside
// draw(), where the context is current and the back buffer just drawn has not yet been swapped.
std::vector<uint8_t> ReadWindow() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Replaces only the width x height corner of the bound texture; the other texels stay as they
// were. RGBA rows are multiples of 4 bytes, so this alignment expects no padding between them.
void Upload(const std::vector<uint8_t>& pixels, int width, int height) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
}

// The earlier way: the capture-size picture, bottom row first, sampled from the bottom.
std::vector<uint8_t> Earlier(const Case& c, const std::vector<uint8_t>& frame) {
    const int W = c.captureWidth;
    const int H = c.captureHeight;
    // Equal sizes copy each pixel by its own index, with no detour through floating point.
    const bool same = W == c.frameWidth && H == c.frameHeight;
    std::vector<uint8_t> picture(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y) {
        const int sy = same ? y : Sample(y, H, c.frameHeight);
        for (int x = 0; x < W; ++x) {
            const int sx = same ? x : Sample(x, W, c.frameWidth);
            // sy counts from the bottom while the frame is stored top row first, hence the
            // reversal. For 640 x 480 at 320 x 240, output row 0 takes stored row 479 and output
            // row 1, with sy = 2, takes row 477.
            const uint8_t* source =
                &frame[(static_cast<size_t>(c.frameHeight - 1 - sy) * c.frameWidth + sx) * 4];
            std::copy(source, source + 4, &picture[(static_cast<size_t>(y) * W + x) * 4]);
        }
    }
    // This drawing sets no filter itself and relies on the linear one that draw() sets and
    // DrawPlan puts back.
    Upload(picture, W, H);
    DrawQuad(static_cast<float>(W) / kTextureSize, static_cast<float>(H) / kTextureSize, false);
    return ReadWindow();
}

// Draws the uploaded picture with the edges and filter of the plan. The edges are in texels and
// become texture coordinates here. The filter belongs to the texture object, so it outlasts this
// call unless it is changed back.
void DrawPlan(const orv::WindowPlan& plan) {
    const GLint filter = plan.nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    const auto texel = [](double pixels) { return static_cast<float>(pixels / kTextureSize); };
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(texel(plan.left), texel(plan.bottom));
    glVertex3f(0, 0, 0);
    glTexCoord2f(texel(plan.left), texel(plan.top));
    glVertex3f(0, kWindowHeight, 0);
    glTexCoord2f(texel(plan.right), texel(plan.top));
    glVertex3f(kWindowWidth, kWindowHeight, 0);
    glTexCoord2f(texel(plan.right), texel(plan.bottom));
    glVertex3f(kWindowWidth, 0, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    // The next case starts with Earlier, which would otherwise sample with the nearest filter
    // after a plan that asked for it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

// The way the program draws now (an RGBA frame: its picks are its own pixels).
std::vector<uint8_t> Now(const Case& c, const std::vector<uint8_t>& frame) {
    const orv::WindowPlan plan =
        orv::PlanWindow(c.frameWidth, c.frameHeight, c.captureWidth, c.captureHeight, kWindowWidth,
                        kWindowHeight, false);
    // Holds pointers to the frame and to the plan's columns and rows, so both must outlive it.
    const orv::Picks picks{frame.data(), static_cast<size_t>(c.frameWidth) * 4, &plan.columns,
                           &plan.rows};
    std::vector<uint8_t> picture;
    // Each branch must leave width x height RGBA pixels of the plan in picture, because Upload
    // reads that many. The fill functions get a bare pointer, so the buffer is sized before they
    // are called.
    switch (plan.kind) {
        case orv::ShownKind::kFrame:
            picture = frame;
            break;
        case orv::ShownKind::kCapturePicture:
            picture.resize(static_cast<size_t>(plan.width) * plan.height * 4);
            orv::FillCapturePicture(picks, plan.width, plan.height, picture.data());
            break;
        case orv::ShownKind::kWindowPicture: {
            picture.resize(static_cast<size_t>(plan.width) * plan.height * 4);
            orv::WindowFiller filler;
            filler.Fill(plan, picks, nullptr, 0, c.captureWidth, picture.data());
            break;
        }
    }
    Upload(picture, plan.width, plan.height);
    DrawPlan(plan);
    return ReadWindow();
}

// A file that cannot be opened is skipped silently and the comparison goes on; the folder is not
// created here.
void WritePpm(const std::string& path, const std::vector<uint8_t>& bottomUpRgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kWindowWidth, kWindowHeight);
    // PPM stores the top row first, the opposite of the rows read from the window, so they are
    // written from 479 down to 0.
    for (int y = kWindowHeight - 1; y >= 0; --y) {
        std::fwrite(&bottomUpRgb[static_cast<size_t>(y) * kWindowWidth * 3], 1,
                    static_cast<size_t>(kWindowWidth) * 3, file);
    }
    std::fclose(file);
}

// Does the whole comparison in its first draw(), where FLTK has made the OpenGL context current,
// then ends the process. The cases share one texture and one window: each drawing is read back
// into its own vector before the next replaces it.
class CompareWindow : public Fl_Gl_Window {
  public:
    explicit CompareWindow(const char* folder)
        : Fl_Gl_Window(kWindowWidth, kWindowHeight, "round trip"), folder_(folder) {}

  private:
    void draw() override {
        // FLTK may ask for another drawing before the exit timeout runs; the cases must not run
        // and print twice.
        if (done_) {
            return;
        }
        done_ = true;
        glViewport(0, 0, w(), h());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel of the requested window size, with the origin at the bottom left,
        // so the quads' corners at 640 and 480 meet the window's edges.
        glOrtho(0, kWindowWidth, 0, kWindowHeight, -1000, 10000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The null pointer reserves storage without filling it; Upload supplies the pixels case by
        // case.
        glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        std::printf("%-11s %-10s %9s %9s %8s  %s\n", "camera", "capture", "differing", "largest",
                    "mean", "drawn now as");
        for (const Case& c : kCases) {
            const std::vector<uint8_t> frame = CameraPicture(c.frameWidth, c.frameHeight);
            const std::vector<uint8_t> earlier = Earlier(c, frame);
            const std::vector<uint8_t> now = Now(c, frame);
            int differing = 0;
            int largest = 0;
            long long sum = 0;
            // Steps by pixel, three channels at a time. Differences of 0, 3 and 6 count as one
            // differing pixel, raise largest to at least 6 and add 9 to sum.
            for (size_t p = 0; p < earlier.size(); p += 3) {
                bool differs = false;
                for (size_t i = p; i < p + 3; ++i) {
                    const int d = std::abs(int(earlier[i]) - int(now[i]));
                    largest = std::max(largest, d);
                    sum += d;
                    differs = differs || d != 0;
                }
                differing += differs;
            }
            const std::string frameSize =
                std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight);
            const std::string captureSize =
                std::to_string(c.captureWidth) + "x" + std::to_string(c.captureHeight);
            // Made again from the same arguments as in Now, only to name the way the picture was
            // drawn.
            const orv::WindowPlan plan =
                orv::PlanWindow(c.frameWidth, c.frameHeight, c.captureWidth, c.captureHeight,
                                kWindowWidth, kWindowHeight, false);
            // Indexed by the plan's kind, so the order must follow the enumerators of ShownKind.
            const char* kinds[] = {"the frame", "the capture-size picture", "the window's pixels"};
            std::printf("%-11s %-10s %9d %9d %8.3f  %s%s\n", frameSize.c_str(), captureSize.c_str(),
                        differing, largest, static_cast<double>(sum) / earlier.size(),
                        kinds[int(plan.kind)], plan.nearest ? ", nearest" : "");
            if (folder_ != nullptr) {
                const std::string stem =
                    std::string(folder_) + "/" + frameSize + "-at-" + captureSize;
                WritePpm(stem + "-earlier.ppm", earlier);
                WritePpm(stem + "-now.ppm", now);
            }
        }
        std::fflush(stdout);
        // The exit waits for the event loop, so draw() can return and FLTK can finish this frame
        // first.
        Fl::add_timeout(0.0, [](void*) { std::exit(0); });
    }

    // Points into argv, which lasts as long as the process; null means that no pictures are
    // written.
    const char* folder_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    CompareWindow window(argc > 1 ? argv[1] : nullptr);
    // Set before show(), so that the window is created with the double and depth buffers that the
    // drawing uses.
    window.mode(FL_RGB | FL_DOUBLE | FL_DEPTH);
    window.show();
    return Fl::run();
}
