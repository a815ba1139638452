// The camera object: the catalogues of what the user can choose, the one graph it serves
// (preview or recording) and the newest frame handed to the display.
//
// A camera is built, used and destroyed on the user-interface thread. It serves one graph for
// its whole life: a change of device, size or mode stops the graph, destroys the camera and
// builds a new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/device_entry.h"
#include "capture/recording_request.h"
#include "platform/media/formats/media_type.h"
#include "platform/media/graph/handles.h"
#include "platform/media/media.h"

namespace orv {

class VideoGrabCBClass;

class Orv_Camera {
  public:
    Orv_Camera();
    // Releases every graph handle (the graph last, which stops it if it still runs) and the
    // camera's own frame buffer if StopGraph has not freed it.
    virtual ~Orv_Camera();
    Orv_Camera(const Orv_Camera&) = delete;
    Orv_Camera& operator=(const Orv_Camera&) = delete;

    // Refills the four catalogues, each emptied first; a category that cannot be listed stays
    // empty without touching the others.
    void EnumerateDevices();

    // Each binds a new filter into place; place is left unchanged when nothing binds. A
    // device is bound from its entry (the device the entry lists, whatever has been plugged
    // in or out since; nothing for an entry that names nothing); BindVideoDevice also notes
    // it in videoDevice. A compressor is bound from its catalogue position index (-1: nothing
    // selected), read from the system's stable order, so it needs no filled catalogue.
    void BindVideoDevice(const DeviceEntry& device, media::Filter* place);
    void BindVideoCompressor(int index, media::Filter* place);
    void BindAudioDevice(const DeviceEntry& device, media::Filter* place);
    void BindAudioCompressor(int index, media::Filter* place);

    // The preview graph "Capture Filter" -> "Grabber" -> "NullRenderer" on the device of
    // videoDevices[deviceIndex] (this camera's own catalogue, listed first when empty), at width x
    // height when the device offers exactly that size, else at its current format. True when the
    // whole graph is built and connected; it is not running yet (the first FetchFrame starts it). A
    // failure leaves what was made for StopGraph and the destructor. Called on a new camera only.
    bool BuildPreviewGraph(int32_t deviceIndex, int32_t width, int32_t height);
    // The same on device, found by its identity in this camera's catalogue (listed first when
    // empty): a device no longer listed binds nothing, and the graph then fails.
    bool BuildPreviewGraph(const DeviceEntry& device, int32_t width, int32_t height);

    // The recording graph "Source" -> "VideoGrabber" -> "Compressor" -> AVI multiplexer <-
    // "AudioCompressor" <- "AudioGrabber" <- "AudioSource", the multiplexer writing
    // request.filePath. The video grabber hands every frame to a new recordCallback (stamp and
    // display copy) before the compressor. True when the graph runs and data reaches the file;
    // frameWidth x frameHeight are then the request's size when the device offered it (0 x 0
    // otherwise). False after the step that failed has told the user why (a few fail without a
    // message); what was made stays for StopGraph and the destructor. Called on a new camera
    // only.
    bool BuildRecordingGraph(RecordingRequest request);

    // Stops whatever graph the camera runs (a recording graph is drained first, which
    // completes its file), releases the preview filters and interfaces (the pins and the
    // recording filters stay for the destructor), the frame memory and the recording callback.
    // Harmless on a camera whose graph never ran or was never (completely) built.
    void StopGraph();

    // Makes frameBuffer point at the newest frame. Preview: runs the graph (the first call
    // starts it) and holds the newest sample as the grabber passed it, without a copy
    // (heldFrame: 4 bytes per pixel red, green, blue, alpha; top row first; frameBuffer points
    // at its first row and frameBufferSize counts its bytes); false before the first sample and
    // after the graph failed (device lost, not negotiated); a sample held by an earlier call is
    // kept. Recording: the newest frame stays with recordCallback, read under its lock;
    // frameBuffer is null and the result is true. frameIsNew tells whether the frame is one
    // that no earlier call handed out.
    bool FetchFrame();

    std::vector<DeviceEntry> videoDevices;
    std::vector<DeviceEntry> audioDevices;
    std::vector<DeviceEntry> videoCompressors;
    std::vector<DeviceEntry> audioCompressors;
    // One "%dx%d" text per size the video source offers, in its order; a size offered in two
    // formats stands twice.
    std::vector<std::string> captureSizes;
    int32_t frameBufferSize = 0;
    const uint8_t* frameBuffer = nullptr;  // into heldFrame, or null
    // The preview frame frameBuffer shows, shared with whoever still shows it (the display).
    std::shared_ptr<const media::HeldFrame> heldFrame;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    // The device the graph's video source was bound from; names nothing before that.
    DeviceEntry videoDevice;
    bool frameIsNew = false;  // set by each successful FetchFrame
    // Whether the user has been told that this camera stopped delivering (user-interface
    // thread; see TellWhenCameraStopped).
    bool stopReported = false;
    // The recording graph's callback object, owned: made by BuildRecordingGraph, freed by
    // StopGraph once the graph no longer calls it (or by the destructor after a failed build).
    // Null in preview.
    VideoGrabCBClass* recordCallback = nullptr;

    // Graph handles, null until the graph that uses them is built. Declaration order is the
    // release order reversed: graph goes last.
    std::shared_ptr<media::Graph> graph;
    media::Filter videoSource;
    media::Filter audioSource;
    media::Filter videoCompressor;
    media::Filter audioCompressor;
    std::shared_ptr<media::MediaControl> mediaControl;
    media::Filter videoGrabberFilter;
    media::Filter audioGrabberFilter;
    std::shared_ptr<media::SampleGrabber> videoGrabber;
    std::shared_ptr<media::SampleGrabber> audioGrabber;
    media::Pin grabberInPin;
    media::Pin grabberOutPin;
    media::Pin sourceOutPin;
    std::shared_ptr<media::MediaEvents> mediaEvents;
    media::Filter nullRenderer;
    media::Pin nullRendererInPin;
    std::shared_ptr<media::CaptureGraphBuilder> captureBuilder2;
    std::shared_ptr<media::CaptureGraphBuilder> captureBuilder;
    media::Filter aviMux;
    media::Filter fileSink;
    media::Filter fileWriter;

  private:
    void ListCategory(media::DeviceCategory category, std::vector<DeviceEntry>* catalogue);
    void RouteCompositeInput();
    bool FetchPreviewFrame();
    bool FetchRecordedFrame();
    bool SelectRecordingSize(const media::Pin& sourceOut, float width, float height,
                             media::MediaType* held);
    void SetRecordingFormat(media::StreamConfig& streamConfig, const media::MediaType* held);
    bool BuildVideoChain(const RecordingRequest& request);
    bool BuildAudioChain(const RecordingRequest& request);
    bool StartRecordingGraph();
    void FreeRecordCallback();

    // The grabber's number of the sample in frameBuffer (preview) or the callback's count of
    // frames copied (recording) at the last fetch; 0: none.
    uint64_t frameNumber_ = 0;
};

}  // namespace orv
