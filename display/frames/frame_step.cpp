#include "display/frames/frame_step.h"

#include <FL/Fl_Button.H>
#include <FL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "capture/orv_camera.h"
#include "display/frames/video_grab_cb.h"
#include "display/picture/display_image.h"
#include "display/picture/nearest_sample.h"
#include "display/picture/pixel_rows.h"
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

// Pixels picked from a frame, red, green, blue, alpha: pick (i, j) of the plan's lists is at
// data + rowAt[j] * stride + 4 * columnAt[i].
struct Picks {
    const uint8_t* data = nullptr;
    size_t stride = 0;
    const std::vector<int>* columnAt = nullptr;
    const std::vector<int>* rowAt = nullptr;

    const uint8_t* Row(int j) const {
        return data + static_cast<size_t>((*rowAt)[static_cast<size_t>(j)]) * stride;
    }
    size_t Column(int i) const {
        return kPixelBytes * static_cast<size_t>((*columnAt)[static_cast<size_t>(i)]);
    }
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

// The capture-size picture, W x H, from its picks (one per column and row).
void FillCapturePicture(const Picks& picks, int W, int H, uint8_t* out) {
    for (int y = 0; y < H; ++y) {
        const uint8_t* row = picks.Row(y);
        for (int x = 0; x < W; ++x, out += kPixelBytes) {
            std::memcpy(out, row + picks.Column(x), kPixelBytes);
        }
    }
}

// a and b (four bytes each) mixed with b's weight in 256ths, the four bytes at once.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t redBlue =
        (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t greenAlpha =
        (((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight + 0x800080u) & 0xFF00FF00u;
    return redBlue | greenAlpha;
}

inline uint32_t Load(const uint8_t* pixel) {
    uint32_t value;
    std::memcpy(&value, pixel, sizeof value);
    return value;
}

// One window row's source: a row of the capture-size picture's pixels and, per window column,
// the byte offsets of the two pixels the filter blends there and the second one's weight
// (0 where both are one pixel).
struct TapRow {
    const uint8_t* pixels;
    const std::vector<size_t>* first;
    const std::vector<size_t>* second;
    const std::vector<int>* weight;
};

// Per window column, the byte offsets of the two blended pixels within a row whose pixels are
// placed by place (capture column -> pixel index; null: the capture column itself).
void ColumnTaps(const FilterTaps& across, const std::vector<int>* place, std::vector<size_t>* first,
                std::vector<size_t>* second, std::vector<int>* weight) {
    const size_t count = across.first.size();
    first->resize(count);
    second->resize(count);
    weight->resize(count);
    for (size_t x = 0; x < count; ++x) {
        const int c0 = across.first[x];
        const int c1 = across.second[x];
        const int at0 = place != nullptr ? (*place)[static_cast<size_t>(c0)] : c0;
        const int at1 = place != nullptr ? (*place)[static_cast<size_t>(c1)] : c1;
        (*first)[x] = kPixelBytes * static_cast<size_t>(at0);
        (*second)[x] = kPixelBytes * static_cast<size_t>(at1);
        (*weight)[x] = at0 == at1 ? 0 : across.weight[x];
    }
}

void FillRow(const TapRow& row, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, out += kPixelBytes) {
        const size_t i = static_cast<size_t>(x);
        const int weight = (*row.weight)[i];
        const uint32_t a = Load(row.pixels + (*row.first)[i]);
        const uint32_t value = weight == 0 ? a
                                           : Mix(a, Load(row.pixels + (*row.second)[i]),
                                                 static_cast<uint32_t>(weight));
        std::memcpy(out, &value, sizeof value);
    }
}

void FillRows(const TapRow& upper, const TapRow& lower, uint32_t rowWeight, int width,
              uint8_t* out) {
    for (int x = 0; x < width; ++x, out += kPixelBytes) {
        const size_t i = static_cast<size_t>(x);
        const auto tap = [i](const TapRow& row) {
            const int weight = (*row.weight)[i];
            const uint32_t a = Load(row.pixels + (*row.first)[i]);
            return weight == 0
                       ? a
                       : Mix(a, Load(row.pixels + (*row.second)[i]), static_cast<uint32_t>(weight));
        };
        const uint32_t value = Mix(tap(upper), tap(lower), rowWeight);
        std::memcpy(out, &value, sizeof value);
    }
}

// The window's pixels as the linear filter makes them from the capture-size picture, whose
// top bandRows rows (W pixels each) are in band, the others among the picks.
class WindowFiller {
  public:
    void Fill(const WindowPlan& plan, const Picks& picks, const uint8_t* band, int bandRows, int W,
              uint8_t* out) {
        pickColumn_.resize(plan.columnPlace.size());
        for (size_t c = 0; c < pickColumn_.size(); ++c) {
            pickColumn_[c] = plan.columnPlace[c] >= 0
                                 ? (*picks.columnAt)[static_cast<size_t>(plan.columnPlace[c])]
                                 : 0;
        }
        ColumnTaps(plan.across, &pickColumn_, &pickFirst_, &pickSecond_, &pickWeight_);
        if (bandRows > 0) {
            ColumnTaps(plan.across, nullptr, &bandFirst_, &bandSecond_, &bandWeight_);
        }
        const auto rowOf = [&](int r) {
            if (r < bandRows) {
                return TapRow{band + kPixelBytes * static_cast<size_t>(W) * static_cast<size_t>(r),
                              &bandFirst_, &bandSecond_, &bandWeight_};
            }
            const int place = plan.rowPlace[static_cast<size_t>(r)];
            return TapRow{picks.Row(place), &pickFirst_, &pickSecond_, &pickWeight_};
        };
        const size_t rowBytes = kPixelBytes * static_cast<size_t>(plan.width);
        for (int y = 0; y < plan.height; ++y, out += rowBytes) {
            const size_t i = static_cast<size_t>(y);
            const TapRow upper = rowOf(plan.down.first[i]);
            const TapRow lower = rowOf(plan.down.second[i]);
            const int weight = plan.down.weight[i];
            if (weight == 0 || (upper.pixels == lower.pixels && upper.first == lower.first)) {
                FillRow(upper, plan.width, out);
            } else {
                FillRows(upper, lower, static_cast<uint32_t>(weight), plan.width, out);
            }
        }
    }

  private:
    std::vector<int> pickColumn_;
    std::vector<size_t> pickFirst_, pickSecond_, bandFirst_, bandSecond_;
    std::vector<int> pickWeight_, bandWeight_;
};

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
            bandRows_[static_cast<size_t>(y)] = sameSize ? y : SampleIndex(y, H, frame.Height());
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

bool DisplayImageHoldsCameraPicture() {
    return cameraPictureShown;
}

}  // namespace orv
