#include "display/frames/frame_step.h"

#include <FL/Fl_Button.H>
#include <FL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "capture/orv_camera.h"
#include "capture/video_grab_cb.h"
#include "display/picture/display_image.h"
#include "display/picture/frame_resampler.h"
#include "display/picture/pixel_rows.h"
#include "display/stamp/overlay_text.h"
#include "display/stamp/stamp_band.h"
#include "display/window/texture_extent.h"
#include "platform/desktop/local_time.h"
#include "platform/media/grabber/rgba_picture.h"
#include "platform/media/grabber/sample_grabber.h"
#include "state/app_globals.h"

namespace orv {
namespace {

constexpr size_t kPixelBytes = 4;  // red, green, blue, alpha, as the texture takes them

// User-interface thread only, as everything here.
ShownPicture shownPicture{320, 240};
std::shared_ptr<const media::HeldFrame> shownFrame;  // the last preview frame shown, unstamped
bool shownStamped = false;                           // ... with the text in shownTime
char shownTime[sizeof AppGlobals::timeText] = "";
bool displayImageBehind = false;  // shownFrame is newer than displayImage
bool cameraPictureShown = false;  // a camera frame was shown since displayImage was made

// A picture in the texture's layout, top row first.
struct Picture {
    const uint8_t* pixels;
    int width;
    int height;
    size_t stride;
};

// Rows firstRow .. firstRow + rows - 1 of the texture (the picture's top row is texture row
// 0; VideoDisplay turns it upright with its texture coordinates).
void UploadToTexture(const Picture& picture, int firstRow, int rows) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, App().videoTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, kPixelBytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(picture.stride / kPixelBytes));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, picture.width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture.pixels + static_cast<size_t>(firstRow) * picture.stride);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glDisable(GL_TEXTURE_2D);
}

// The stamp as the window shows it: drawn at the size of the picture in the texture, with the
// font the capture-size rule gives that size, so that it keeps its place and size on the
// screen whatever size the picture has.
class TextureStamp {
  public:
    // Draws text over the picture's top rows into rows_ (the picture stays as it is). False
    // when nothing could be drawn.
    bool Draw(const Picture& picture, const char* text) {
        if (picture.width != fontWidth_ || picture.height != fontHeight_) {
            InitOverlayFont(&font_, picture.width, picture.height);
            fontWidth_ = picture.width;
            fontHeight_ = picture.height;
        }
        const size_t rowBytes = kPixelBytes * static_cast<size_t>(picture.width);
        try {
            rows_.resize(rowBytes * static_cast<size_t>(picture.height));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return band_.Draw(
            font_, text, picture.width, picture.height,
            [&](int r, uint8_t* bgr) {
                RgbaRowToBgr(picture.pixels + static_cast<size_t>(r) * picture.stride,
                             picture.width, bgr);
            },
            [&](int r, const uint8_t* bgr) {
                BgrRowToRgba(bgr, picture.width, rows_.data() + static_cast<size_t>(r) * rowBytes);
            });
    }
    // The drawn rows, the picture's top rows first.
    Picture Drawn(int width) const {
        return {rows_.data(), width, band_.Rows(), kPixelBytes * static_cast<size_t>(width)};
    }
    int Rows() const { return band_.Rows(); }

  private:
    CvFont font_{};
    int fontWidth_ = 0;
    int fontHeight_ = 0;
    StampBand band_;
    std::vector<uint8_t> rows_;
};

// A frame in a decoder's layout, converted and reduced to W x H in one pass.
bool DecodedPictureForWindow(const media::HeldFrame& frame, int W, int H, Picture* picture) {
    static media::RgbaPicture converted;
    if (!converted.Reduce(frame, W, H) || converted.Stride() % kPixelBytes != 0) {
        return false;
    }
    *picture = {converted.Data(), W, H, converted.Stride()};
    return true;
}

// The frame as the texture takes it: the frame itself when it fits the window (and the
// texture), else resampled down to the window's size into reduced. A frame in a decoder's
// layout is converted at the size the texture takes.
bool PictureForWindow(const media::HeldFrame& frame, int windowWidth, int windowHeight,
                      Picture* picture) {
    static FrameResampler resampler;
    static std::vector<uint8_t> reduced;
    const int width = frame.Width();
    const int height = frame.Height();
    const int maxWidth = std::clamp(windowWidth, 1, kVideoTextureSize);
    const int maxHeight = std::clamp(windowHeight, 1, kVideoTextureSize);
    const int W = std::min(width, maxWidth);
    const int H = std::min(height, maxHeight);
    if (!frame.IsRgba()) {
        return DecodedPictureForWindow(frame, W, H, picture);
    }
    if (frame.Stride() % kPixelBytes != 0) {
        return false;
    }
    if (width <= maxWidth && height <= maxHeight) {
        *picture = {frame.Data(), width, height, frame.Stride()};
        return true;
    }
    const size_t rowBytes = kPixelBytes * static_cast<size_t>(W);
    try {
        reduced.resize(rowBytes * static_cast<size_t>(H));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!resampler.Convert(frame.Data(), frame.Size(), width, height, frame.Stride(),
                           reduced.data(), W, H, rowBytes)) {
        return false;
    }
    *picture = {reduced.data(), W, H, rowBytes};
    return true;
}

// Shown only while there is a display image of the capture size for snapshots to be made in.
bool PreviewStep(const Orv_Camera& camera, int windowWidth, int windowHeight) {
    static TextureStamp stamp;
    AppGlobals& app = App();
    const IplImage* image = app.displayImage;
    Picture picture{};
    if (image == nullptr || image->width != app.captureWidth ||
        image->height != app.captureHeight || camera.heldFrame == nullptr ||
        !PictureForWindow(*camera.heldFrame, windowWidth, windowHeight, &picture)) {
        return false;
    }
    UploadToTexture(picture, 0, picture.height);
    const bool stamped = app.showTimeButton->value() != 0;
    if (stamped) {
        FormatTimeText(desktop::LocalTimeNow(), app.timeText, sizeof app.timeText);
        if (stamp.Draw(picture, app.timeText)) {
            UploadToTexture(stamp.Drawn(picture.width), 0, stamp.Rows());
        }
        std::memcpy(shownTime, app.timeText, sizeof shownTime);
    }
    shownPicture = {picture.width, picture.height};
    shownFrame = camera.heldFrame;
    shownStamped = stamped;
    displayImageBehind = true;
    cameraPictureShown = true;
    return true;
}

// Frames larger than the texture show their top-left part.
bool RecordingStep(const Orv_Camera& camera) {
    return camera.recordCallback->WithNewestFrame([](const uint8_t* pixels, int width, int height) {
        const Picture picture{pixels, std::min(width, kVideoTextureSize),
                              std::min(height, kVideoTextureSize),
                              kPixelBytes * static_cast<size_t>(width)};
        UploadToTexture(picture, 0, picture.height);
        shownPicture = {picture.width, picture.height};
    });
}

}  // namespace

ShownPicture CurrentShownPicture() {
    return shownPicture;
}

// What is uploaded follows the camera, not the "Record" button: a preview camera that replaced
// a recording one while the button stayed down (a device change during a recording) goes on
// showing the live picture.
FrameStepResult RunFrameStep(int windowWidth, int windowHeight) {
    Orv_Camera& camera = *App().camera;
    if (!camera.FetchFrame()) {
        return FrameStepResult::kNothingShown;
    }
    if (!camera.frameIsNew) {
        return FrameStepResult::kNoNewFrame;
    }
    const bool shown =
        camera.recordCallback != nullptr
            ? RecordingStep(camera)
            : camera.frameBuffer != nullptr && PreviewStep(camera, windowWidth, windowHeight);
    return shown ? FrameStepResult::kShown : FrameStepResult::kNothingShown;
}

// A frame in a decoder's layout is converted at its own size first, into the bytes an RGBA
// grabber would have held.
void BringDisplayImageUpToDate() {
    if (!displayImageBehind || shownFrame == nullptr) {
        return;
    }
    media::RgbaPicture converted;
    FramePixels frame{shownFrame->Data(), shownFrame->Size(), shownFrame->Width(),
                      shownFrame->Height(), shownFrame->Stride()};
    if (!shownFrame->IsRgba()) {
        if (!converted.Convert(*shownFrame)) {
            return;
        }
        frame = {converted.Data(), converted.Size(), converted.Width(), converted.Height(),
                 converted.Stride()};
    }
    AppGlobals& app = App();
    if (MakeDisplayImage(frame, shownStamped ? &app.overlayFont : nullptr, shownTime,
                         app.displayImage)) {
        displayImageBehind = false;
    }
}

void ForgetShownPicture() {
    displayImageBehind = false;
    cameraPictureShown = false;
    shownFrame.reset();
}

bool DisplayImageHoldsCameraPicture() {
    return cameraPictureShown;
}

}  // namespace orv
