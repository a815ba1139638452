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
#include "display/picture/nearest_sample.h"
#include "display/picture/pixel_rows.h"
#include "display/picture/window_fill.h"
#include "display/picture/window_plan.h"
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
ShownPicture shownPicture{320, 240, false, 0, 320, 0, 240};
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

// A camera frame as the display reads it: a held preview frame, or the recording callback's
// frame copy (red, green, blue, alpha, rows stride bytes apart).
struct CameraFrame {
    const media::HeldFrame* held = nullptr;
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;

    int Width() const { return held != nullptr ? held->Width() : width; }
    int Height() const { return held != nullptr ? held->Height() : height; }
    bool IsRgba() const { return held == nullptr || held->IsRgba(); }
    const uint8_t* Data() const { return held != nullptr ? held->Data() : pixels; }
    size_t Stride() const { return held != nullptr ? held->Stride() : stride; }
};

// The frame's pixels at columns x rows; a frame in another layout has only those converted,
// into converter. False when they cannot be had.
bool PickPixels(const CameraFrame& frame, const std::vector<int>& columns,
                const std::vector<int>& rows, media::RgbaPicture* converter, Picks* picks) {
    if (frame.IsRgba()) {
        if (frame.Stride() % kPixelBytes != 0) {
            return false;
        }
        *picks = {frame.Data(), frame.Stride(), &columns, &rows};
        return true;
    }
    if (!converter->Sample(*frame.held, columns, rows)) {
        return false;
    }
    *picks = {converter->Data(), converter->Stride(), &converter->ColumnPositions(),
              &converter->RowPositions()};
    return true;
}

bool Allocate(std::vector<uint8_t>* pixels, int width, int height) {
    try {
        pixels->resize(kPixelBytes * static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// What the window shows of frames of one size at one capture size and window size: the plan
// (made anew when a size changes), its converters and buffers.
class WindowPainter {
  public:
    // Makes the picture the texture takes for frame; stampText, when not null, is drawn into
    // the capture-size picture first. False when nothing can be shown.
    bool Paint(const CameraFrame& frame, int W, int H, int windowWidth, int windowHeight,
               const char* stampText, Picture* picture) {
        const int fw = frame.Width();
        const int fh = frame.Height();
        if (fw <= 0 || fh <= 0 || W <= 0 || H <= 0 || windowWidth <= 0 || windowHeight <= 0) {
            return false;
        }
        const bool stamped = stampText != nullptr;
        const Key key{fw, fh, W, H, windowWidth, windowHeight, stamped};
        if (!(key == key_)) {
            plan_ = PlanWindow(fw, fh, W, H, windowWidth, windowHeight, stamped);
            key_ = key;
        }
        if (plan_.width > kVideoTextureSize || plan_.height > kVideoTextureSize) {
            return false;
        }
        switch (plan_.kind) {
            case ShownKind::kFrame:
                if (!WholeFrame(frame, picture)) {
                    return false;
                }
                break;
            case ShownKind::kCapturePicture: {
                Picks picks;
                if (!PickPixels(frame, plan_.columns, plan_.rows, &converter_, &picks) ||
                    !Allocate(&pixels_, W, H)) {
                    return false;
                }
                FillCapturePicture(picks, W, H, pixels_.data());
                *picture = {pixels_.data(), W, H, kPixelBytes * static_cast<size_t>(W)};
                break;
            }
            case ShownKind::kWindowPicture:
                return WindowPicture(frame, W, H, stampText, picture);
        }
        if (stamped && stamp_.Draw(*picture, stampText)) {
            stampedRows_ = stamp_.Rows();
        } else {
            stampedRows_ = 0;
        }
        return true;
    }

    const WindowPlan& Plan() const { return plan_; }
    // The stamped top rows of the last picture, to be uploaded over it (0: none).
    int StampedRows() const { return plan_.kind == ShownKind::kWindowPicture ? 0 : stampedRows_; }
    Picture Stamped(int width) const { return stamp_.Drawn(width); }

  private:
    struct Key {
        int fw, fh, W, H, windowWidth, windowHeight;
        bool stamped;
        bool operator==(const Key& other) const {
            return fw == other.fw && fh == other.fh && W == other.W && H == other.H &&
                   windowWidth == other.windowWidth && windowHeight == other.windowHeight &&
                   stamped == other.stamped;
        }
    };

    bool WholeFrame(const CameraFrame& frame, Picture* picture) {
        if (frame.IsRgba()) {
            if (frame.Stride() % kPixelBytes != 0) {
                return false;
            }
            *picture = {frame.Data(), frame.Width(), frame.Height(), frame.Stride()};
            return true;
        }
        if (!whole_.Convert(*frame.held) || whole_.Stride() % kPixelBytes != 0) {
            return false;
        }
        *picture = {whole_.Data(), whole_.Width(), whole_.Height(), whole_.Stride()};
        return true;
    }

    // The stamp's rows of the capture-size picture, W wide, stamped, into band_.
    int StampedBand(const CameraFrame& frame, int W, int H, const char* text) {
        const CvFont font = CaptureFont(W, H);
        const int rows = StampBand::RowsFor(font, text, H);
        bandColumns_.assign(plan_.columnPlace.size(), 0);
        const bool sameSize = frame.Width() == W && frame.Height() == H;
        for (int x = 0; x < W; ++x) {
            bandColumns_[static_cast<size_t>(x)] = sameSize ? x : SampleIndex(x, W, frame.Width());
        }
        bandRows_.resize(static_cast<size_t>(rows));
        for (int y = 0; y < rows; ++y) {
            bandRows_[static_cast<size_t>(y)] =
                sameSize ? y : frame.Height() - 1 - SampleIndex(H - 1 - y, H, frame.Height());
        }
        Picks picks;
        if (!PickPixels(frame, bandColumns_, bandRows_, &bandConverter_, &picks) ||
            !Allocate(&band_, W, rows)) {
            return 0;
        }
        FillCapturePicture(picks, W, rows, band_.data());
        const Picture top{band_.data(), W, H, kPixelBytes * static_cast<size_t>(W)};
        if (!stamp_.Draw(top, text) || stamp_.Rows() != rows) {
            return 0;
        }
        const Picture drawn = stamp_.Drawn(W);
        std::memcpy(band_.data(), drawn.pixels, drawn.stride * static_cast<size_t>(rows));
        return rows;
    }

    bool WindowPicture(const CameraFrame& frame, int W, int H, const char* stampText,
                       Picture* picture) {
        const int rows = stampText != nullptr ? StampedBand(frame, W, H, stampText) : 0;
        Picks picks;
        if (!PickPixels(frame, plan_.columns, plan_.rows, &converter_, &picks) ||
            !Allocate(&pixels_, plan_.width, plan_.height)) {
            return false;
        }
        filler_.Fill(plan_, picks, band_.data(), rows, W, pixels_.data());
        *picture = {pixels_.data(), plan_.width, plan_.height,
                    kPixelBytes * static_cast<size_t>(plan_.width)};
        return true;
    }

    static CvFont CaptureFont(int W, int H) {
        CvFont font{};
        InitOverlayFont(&font, W, H);
        return font;
    }

    Key key_{0, 0, 0, 0, 0, 0, false};
    WindowPlan plan_;
    media::RgbaPicture converter_;
    media::RgbaPicture bandConverter_;
    media::RgbaPicture whole_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> band_;
    std::vector<int> bandColumns_;
    std::vector<int> bandRows_;
    TextureStamp stamp_;
    WindowFiller filler_;
    int stampedRows_ = 0;
};

void NoteShown(const WindowPlan& plan) {
    shownPicture = {plan.width, plan.height, plan.nearest, plan.left,
                    plan.right, plan.top,    plan.bottom};
}

// Shown only while there is a display image of the capture size for snapshots to be made in.
bool PreviewStep(const Orv_Camera& camera, int windowWidth, int windowHeight) {
    static WindowPainter painter;
    AppGlobals& app = App();
    const IplImage* image = app.displayImage;
    if (image == nullptr || image->width != app.captureWidth ||
        image->height != app.captureHeight || camera.heldFrame == nullptr) {
        return false;
    }
    const bool stamped = app.showTimeButton->value() != 0;
    if (stamped) {
        FormatTimeText(desktop::LocalTimeNow(), app.timeText, sizeof app.timeText);
    }
    CameraFrame frame;
    frame.held = camera.heldFrame.get();
    Picture picture{};
    if (!painter.Paint(frame, app.captureWidth, app.captureHeight, windowWidth, windowHeight,
                       stamped ? app.timeText : nullptr, &picture)) {
        return false;
    }
    UploadToTexture(picture, 0, picture.height);
    if (painter.StampedRows() > 0) {
        UploadToTexture(painter.Stamped(picture.width), 0, painter.StampedRows());
    }
    if (stamped) {
        std::memcpy(shownTime, app.timeText, sizeof shownTime);
    }
    NoteShown(painter.Plan());
    shownFrame = camera.heldFrame;
    shownStamped = stamped;
    displayImageBehind = true;
    cameraPictureShown = true;
    return true;
}

// The recorded frame copy as a preview frame is shown (its stamp is in it already). Each copy
// is uploaded once: the number the callback gave the copy uploaded is kept.
FrameStepResult RecordingStep(const Orv_Camera& camera, int windowWidth, int windowHeight) {
    static WindowPainter painter;
    static const VideoGrabCBClass* shownCallback = nullptr;
    static uint64_t shownCopy = 0;
    const AppGlobals& app = App();
    FrameStepResult result = FrameStepResult::kNothingShown;
    camera.recordCallback->WithNewestCopy(
        [&](const uint8_t* pixels, int width, int height, uint64_t number) {
            if (shownCallback == camera.recordCallback && shownCopy == number) {
                result = FrameStepResult::kNoNewFrame;
                return;
            }
            CameraFrame frame;
            frame.pixels = pixels;
            frame.width = width;
            frame.height = height;
            frame.stride = kPixelBytes * static_cast<size_t>(width);
            Picture picture{};
            if (!painter.Paint(frame, app.captureWidth, app.captureHeight, windowWidth,
                               windowHeight, nullptr, &picture)) {
                return;
            }
            UploadToTexture(picture, 0, picture.height);
            NoteShown(painter.Plan());
            shownCallback = camera.recordCallback;
            shownCopy = number;
            result = FrameStepResult::kShown;
        });
    return result;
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
    if (camera.recordCallback != nullptr) {
        return RecordingStep(camera, windowWidth, windowHeight);
    }
    const bool shown =
        camera.frameBuffer != nullptr && PreviewStep(camera, windowWidth, windowHeight);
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

void ReplaceShownFrame(const std::shared_ptr<const media::HeldFrame>& frame,
                       std::shared_ptr<const media::HeldFrame> replacement) {
    if (shownFrame == nullptr) {
        return;
    }
    shownFrame = shownFrame == frame ? std::move(replacement) : shownFrame->OwnCopy();
}

bool DisplayImageHoldsCameraPicture() {
    return cameraPictureShown;
}

}  // namespace orv
