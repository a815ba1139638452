// The sample grabber: a filter that passes its stream on and lets the program see the frames,
// either by keeping the newest one (buffer mode) or by calling the program for each
// (callback mode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/media/formats/media_type.h"
#include "platform/media/graph/handles.h"

namespace orv::media {

// One frame as it passes the grabber in callback mode: writable, top row first, rows stride
// bytes apart (for RGB24 the stride is 3 * width rounded up to 4, as in a bitmap).
struct FrameView {
    uint8_t* data = nullptr;
    size_t size = 0;  // bytes at data
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    double sampleTime = 0.0;  // seconds of stream time; 0 when the frame has none
};

// Called on the streaming thread for every frame, before the frame goes on downstream: what
// the callback writes into the frame is what the filters after the grabber receive. It must
// not block for long and must not call back into the graph.
using FrameCallback = std::function<void(const FrameView& frame)>;

// A kept video frame, held as the grabber passed it on (no copy): mapped for reading, top row
// first, in the grabber's type. Data, Size and Stride describe its first plane (rows stride
// bytes apart), the whole picture for RGBA; a frame in another layout (see PassDecodedVideo)
// is read through RgbaPicture. It stays valid as long as the object lives, after the graph and
// the grabber are gone too; but a frame that is a capture device's own buffer keeps that device
// open while it lives (OwnCopy lets go of it). Any thread.
class HeldFrame {
  public:
    struct Mapping;
    explicit HeldFrame(std::unique_ptr<Mapping> mapping);
    ~HeldFrame();
    HeldFrame(const HeldFrame&) = delete;
    HeldFrame& operator=(const HeldFrame&) = delete;

    const uint8_t* Data() const;
    size_t Size() const;  // bytes at Data(), at least stride * (height - 1) + the row's bytes
    int32_t Width() const;
    int32_t Height() const;
    size_t Stride() const;
    uint64_t Number() const;  // the frame's place among the samples kept (1 for the first)
    bool IsRgba() const;      // four bytes a pixel: red, green, blue, alpha, in one plane
    // The same picture and number in memory of the program's own, which holds no device; null
    // when it cannot be made.
    std::shared_ptr<const HeldFrame> OwnCopy() const;

    const Mapping& Mapped() const;  // for the layer's converters

  private:
    std::unique_ptr<Mapping> mapping_;
};

class SampleGrabber {
  public:
    struct State;
    SampleGrabber(Filter filter, std::shared_ptr<State> state);
    ~SampleGrabber();

    // The type the grabber passes: video of subtype RGBA (red, green, blue, alpha), RGB32
    // (blue, green, red, unused) or RGB24 (blue, green, red), converted to by the graph's Connect;
    // an audio type passes audio unchanged. Set it before the grabber is connected. False, changing
    // nothing, for a type that is neither video of a known subtype nor audio.
    bool SetMediaType(const MediaType& type);
    // Instead of a type: passes raw video in whatever layout arrives (a decoder's output, so
    // that no converter runs on every frame); see HeldFrame. Set it before the grabber is
    // connected.
    void PassDecodedVideo();
    // One shot: stop keeping samples after the first. Kept false by the program's graphs.
    void SetOneShot(bool oneShot);
    // Buffer mode: keep the newest sample for GetCurrentBuffer.
    void SetBufferSamples(bool bufferSamples);
    // Callback mode: called for every frame; an empty callback ends it. Any thread; the change
    // applies from the next frame.
    void SetCallback(FrameCallback callback);

    // The newest kept frame, bottom row first, rows of width * bytes-per-pixel bytes (RGB24
    // rows rounded up to 4 bytes). With buffer null: *size becomes the frame's byte size (0
    // when there is none) and the result tells whether there is one. With a buffer: *size is
    // its capacity in bytes; the frame is copied when it fits (a frame that grew since the
    // size was asked for does not, and fails without writing) and *size becomes the bytes
    // written. False when there is no frame. When number is not null and there is a frame,
    // *number becomes that frame's place among the samples kept (1 for the first), so that a
    // caller can tell a new frame from one it has seen. Any thread.
    bool GetCurrentBuffer(int32_t* size, uint8_t* buffer, uint64_t* number = nullptr);

    // The number of the newest kept sample (see GetCurrentBuffer), 0 when there is none yet.
    // Any thread.
    uint64_t NewestNumber() const;

    // The newest kept frame without a copy, top row first as it passed; null when there is
    // none, it is not raw video, or it cannot be mapped. Any thread.
    std::shared_ptr<const HeldFrame> HoldNewestFrame() const;

    // Lets go of the kept sample (GetCurrentBuffer and HoldNewestFrame find none until the next
    // one passes): a sample from a capture device keeps the device open while it is kept. Any
    // thread.
    void DropKeptSample();

  private:
    Filter filter_;
    std::shared_ptr<State> state_;
};

// A new sample grabber filter (buffer mode off, no callback, passes any video).
Filter CreateSampleGrabber();

// The grabber control of a filter made by CreateSampleGrabber; null for other filters.
std::shared_ptr<SampleGrabber> QuerySampleGrabber(const Filter& filter);

}  // namespace orv::media
