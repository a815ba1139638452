// What the video window shows of a detailed camera picture, drawn the earlier way and the way
// the program draws now, read back from the window and compared pixel by pixel.
//   earlier: the frame resampled (nearest) to the capture size W x H, uploaded bottom row first
//            and drawn as the texture's W x H corner into 640 x 480 (depth buffer on);
//   now:     the frame uploaded at its own size top row first (resampled, nearest, to 640 x 480
//            first when it is larger) and turned upright by the texture coordinates.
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

namespace {

constexpr int kTextureSize = 2048;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

struct Case {
    int frameWidth;
    int frameHeight;
    int captureWidth;
    int captureHeight;
};

constexpr Case kCases[] = {
    {640, 480, 320, 240},   {640, 480, 640, 480},   {640, 480, 800, 600}, {640, 480, 1280, 960},
    {640, 480, 1600, 1200}, {640, 480, 2048, 1536}, {320, 240, 320, 240}, {1600, 1200, 1600, 1200},
};

// The camera picture, top row first, red, green, blue, alpha: gradients, fine stripes, a
// checkerboard and noise, so that every resampling shows.
std::vector<uint8_t> CameraPicture(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(((x / 3 + y / 3) % 2) * 160 + (noise >> 28));
            p[2] = static_cast<uint8_t>((x % 7 < 3 ? 200 : 40) + y * 50 / height);
            p[3] = 255;
        }
    }
    return pixels;
}

int Sample(int i, int outputCount, int sourceCount) {
    const int index = static_cast<int>((static_cast<double>(i) / outputCount) * sourceCount);
    return std::min(index, sourceCount - 1);
}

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

std::vector<uint8_t> ReadWindow() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void Upload(const std::vector<uint8_t>& pixels, int width, int height) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
}

// The earlier way: the capture-size picture, bottom row first, sampled from the bottom.
std::vector<uint8_t> Earlier(const Case& c, const std::vector<uint8_t>& frame) {
    const int W = c.captureWidth;
    const int H = c.captureHeight;
    const bool same = W == c.frameWidth && H == c.frameHeight;
    std::vector<uint8_t> picture(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y) {
        const int sy = same ? y : Sample(y, H, c.frameHeight);
        for (int x = 0; x < W; ++x) {
            const int sx = same ? x : Sample(x, W, c.frameWidth);
            const uint8_t* source =
                &frame[(static_cast<size_t>(c.frameHeight - 1 - sy) * c.frameWidth + sx) * 4];
            std::copy(source, source + 4, &picture[(static_cast<size_t>(y) * W + x) * 4]);
        }
    }
    Upload(picture, W, H);
    DrawQuad(static_cast<float>(W) / kTextureSize, static_cast<float>(H) / kTextureSize, false);
    return ReadWindow();
}

// The way the program draws now.
std::vector<uint8_t> Now(const Case& c, const std::vector<uint8_t>& frame) {
    int W = c.frameWidth;
    int H = c.frameHeight;
    std::vector<uint8_t> picture = frame;
    if (W > kWindowWidth || H > kWindowHeight) {
        W = std::min(W, kWindowWidth);
        H = std::min(H, kWindowHeight);
        picture.assign(static_cast<size_t>(W) * H * 4, 0);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const uint8_t* source =
                    &frame[(static_cast<size_t>(Sample(y, H, c.frameHeight)) * c.frameWidth +
                            Sample(x, W, c.frameWidth)) *
                           4];
                std::copy(source, source + 4, &picture[(static_cast<size_t>(y) * W + x) * 4]);
            }
        }
    }
    Upload(picture, W, H);
    DrawQuad(static_cast<float>(W) / kTextureSize, static_cast<float>(H) / kTextureSize, true);
    return ReadWindow();
}

void WritePpm(const std::string& path, const std::vector<uint8_t>& bottomUpRgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kWindowWidth, kWindowHeight);
    for (int y = kWindowHeight - 1; y >= 0; --y) {
        std::fwrite(&bottomUpRgb[static_cast<size_t>(y) * kWindowWidth * 3], 1,
                    static_cast<size_t>(kWindowWidth) * 3, file);
    }
    std::fclose(file);
}

class CompareWindow : public Fl_Gl_Window {
  public:
    explicit CompareWindow(const char* folder)
        : Fl_Gl_Window(kWindowWidth, kWindowHeight, "round trip"), folder_(folder) {}

  private:
    void draw() override {
        if (done_) {
            return;
        }
        done_ = true;
        glViewport(0, 0, w(), h());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWindowWidth, 0, kWindowHeight, -1000, 10000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        std::printf("%-11s %-10s %9s %9s %8s\n", "camera", "capture", "differing", "largest",
                    "mean");
        for (const Case& c : kCases) {
            const std::vector<uint8_t> frame = CameraPicture(c.frameWidth, c.frameHeight);
            const std::vector<uint8_t> earlier = Earlier(c, frame);
            const std::vector<uint8_t> now = Now(c, frame);
            int differing = 0;
            int largest = 0;
            long long sum = 0;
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
            std::printf("%-11s %-10s %9d %9d %8.3f\n", frameSize.c_str(), captureSize.c_str(),
                        differing, largest, static_cast<double>(sum) / earlier.size());
            if (folder_ != nullptr) {
                const std::string stem =
                    std::string(folder_) + "/" + frameSize + "-at-" + captureSize;
                WritePpm(stem + "-earlier.ppm", earlier);
                WritePpm(stem + "-now.ppm", now);
            }
        }
        std::fflush(stdout);
        Fl::add_timeout(0.0, [](void*) { std::exit(0); });
    }

    const char* folder_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    CompareWindow window(argc > 1 ? argv[1] : nullptr);
    window.mode(FL_RGB | FL_DOUBLE | FL_DEPTH);
    window.show();
    return Fl::run();
}
