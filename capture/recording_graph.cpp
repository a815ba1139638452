// The recording graph: "Source" -> "VideoGrabber" -> "Compressor" -> AVI multiplexer input 0;
// "AudioSource" -> "AudioGrabber" -> "AudioCompressor" -> input 1; the multiplexer -> file
// writer.
#include <chrono>
#include <memory>

#include "capture/orv_camera.h"
#include "capture/recording_messages.h"
#include "capture/video_grab_cb.h"
#include "platform/desktop/directories.h"
#include "platform/media/avi/interleaving.h"
#include "platform/media/formats/capture_order.h"
#include "platform/media/formats/stream_config.h"
#include "platform/media/grabber/sample_grabber.h"
#include "platform/media/graph/capture_graph_builder.h"
#include "platform/media/graph/graph.h"
#include "platform/media/graph/pin.h"

namespace orv {
namespace {

constexpr const char* kNoGraph = "Could not create a graph";
constexpr const char* kNoCaptureBuilder = "Could not setup capture graph";
constexpr const char* kNoSource = "Could not load source filter for file";
constexpr const char* kNoGrabber = "Could not create SampleGrabber from Qedit.dll";
constexpr const char* kNoGrabberType = "Could not set sample grabber's media type";
constexpr const char* kNoMuxAndWriter = "Cannot set up MUX and File Writer";
constexpr const char* kNoVideoGrabberInGraph = "Could not add VideoGrabber to the graph";
constexpr const char* kNoVideoCompressor =
    "Could not add selected Videocompressor to the graph.\r\n\r\n"
    "The input file format may not be compatible with the selected encoder.\r\n"
    "Some encoders (like Windows Media encoders or DRM-enabled encoders)\r\n"
    "cannot be used without appropriate licensing.";
constexpr const char* kNoAudioCompressor =
    "Could not add selected Audiocompressor to the graph.\r\n\r\n"
    "The input file format may not be compatible with the selected encoder.\r\n"
    "Some encoders (like Windows Media encoders or DRM-enabled encoders)\r\n"
    "cannot be used without appropriate licensing.";
constexpr const char* kNoVideoChain = "Cannot connect up video chain";
constexpr const char* kNoVideoToCompressor =
    "Could not connect video to selected compressor.\r\n\r\n"
    "The input file format may not be compatible with the\r\n"
    "selected encoder.  Not all encoders are compatible.";
constexpr const char* kNoCompressorToMux =
    "Could not connect Video compressor to mux.\r\n\r\n"
    "The selected compressor may not be compatible with this content.\r\n"
    "Some encoders (like Windows Media encoders or DRM-enabled encoders)\r\n"
    "cannot be used without appropriate licensing.";
constexpr const char* kNoAudioGrabberInGraph = "Could not add audio filter to graph";
constexpr const char* kNoAudioSourceToGrabber = "Could not connect audio source to grabber";
constexpr const char* kNoAudioToCompressor = "Could not connect audio to Compressor";
constexpr const char* kNoAudioCompressorToMux = "Could not connect Compressor to mux";
constexpr const char* kNoInterleavingMode = "Could not set interleaving mode";
constexpr const char* kNoInterleaveTime = "Could not put interleave time";
constexpr const char* kNotRunning = "Could not run compression graph";

// Interleaving: full, in portions of one second, one second of preroll (100 ns units).
constexpr int64_t kInterleaveTime = 10000000;
constexpr int64_t kPrerollTime = 10000000;

// How long the started graph may take until data reaches the file.
constexpr auto kStartLimit = std::chrono::seconds(15);

bool Fail(const char* message) {
    ShowRecordingMessage(message);
    return false;
}

media::Pin Input(const media::Filter& filter, int n) {
    return media::GetPinOfDirection(filter, media::PinDirection::Input, n);
}

media::Pin Output(const media::Filter& filter, int n) {
    return media::GetPinOfDirection(filter, media::PinDirection::Output, n);
}

media::MediaType AnyAudio() {
    media::MediaType type;
    type.majorType = media::MajorType::Audio;
    return type;
}

// Hands the callback every frame of the recording's size; a frame of another size (a device
// that ignored the size asked for) goes on to the compressor untouched, since the callback's
// stamp and copy are laid out for its own size.
media::FrameCallback FrameCallbackOf(VideoGrabCBClass* callback) {
    const int32_t stride = (callback->Width() * 3 + 3) & ~3;
    return [callback, stride](const media::FrameView& frame) {
        if (frame.width == callback->Width() && frame.height == callback->Height() &&
            frame.stride == stride) {
            callback->BufferCB(frame.sampleTime, frame.data, static_cast<long>(frame.size));
        }
    };
}

}  // namespace

// Size selection: the first offered format of exactly the wanted size, if any. Otherwise the
// camera delivers the largest offered size within the wanted one (the smallest offered when
// none fits), its current size here, and frameWidth and frameHeight stay 0.
bool Orv_Camera::SelectRecordingSize(const media::Pin& sourceOut, float width, float height,
                                     media::MediaType* held) {
    const std::vector<media::MediaType> types = sourceOut->MediaTypes();
    for (const media::MediaType& type : types) {
        if (type.formatType == media::FormatType::VideoInfo &&
            static_cast<float>(type.width) == width && static_cast<float>(type.height) == height) {
            *held = type;
            frameWidth = static_cast<int32_t>(width);
            frameHeight = static_cast<int32_t>(height);
            return true;
        }
    }
    return media::NearestCaptureType(types, static_cast<int32_t>(width),
                                     static_cast<int32_t>(height), held);
}

// Format setting: the held format, then RGB24 of the current format where the device offers
// it (results ignored: a device without RGB24 keeps its own subtype and the connection puts a
// converter in front of the grabber).
void Orv_Camera::SetRecordingFormat(media::StreamConfig& streamConfig,
                                    const media::MediaType* held) {
    if (held != nullptr) {
        streamConfig.SetFormat(*held);
    }
    media::MediaType current;
    if (streamConfig.GetFormat(&current)) {
        current.majorType = media::MajorType::Video;
        current.subtype = media::kSubtypeRgb24;
        current.formatType = media::FormatType::VideoInfo;
        current.detail.clear();
        streamConfig.SetFormat(current);
    }
}

bool Orv_Camera::BuildVideoChain(const RecordingRequest& request) {
    if (!graph->AddFilter(videoGrabberFilter, "VideoGrabber")) {
        return Fail(kNoVideoGrabberInGraph);
    }
    if (!graph->AddFilter(videoCompressor, "Compressor")) {
        return Fail(kNoVideoCompressor);
    }
    if (!graph->AddFilter(audioCompressor, "AudioCompressor")) {
        return Fail(kNoAudioCompressor);
    }
    const media::Pin sourceOut = Output(videoSource, 0);
    const media::Pin grabberIn = Input(videoGrabberFilter, 0);
    const media::Pin grabberOut = Output(videoGrabberFilter, 0);
    const media::Pin compressorIn = Input(videoCompressor, 0);
    const media::Pin compressorOut = Output(videoCompressor, 0);
    const media::Pin muxIn = Input(aviMux, 0);
    if (sourceOut == nullptr) {
        return Fail(kNoVideoChain);
    }
    media::MediaType held;
    const bool found = SelectRecordingSize(sourceOut, request.width, request.height, &held);
    std::shared_ptr<media::StreamConfig> streamConfig = media::QueryStreamConfig(sourceOut);
    if (streamConfig == nullptr) {
        return false;
    }
    SetRecordingFormat(*streamConfig, found ? &held : nullptr);
    if (!graph->Connect(sourceOut, grabberIn)) {
        return Fail(kNoVideoChain);
    }
    if (!graph->Connect(grabberOut, compressorIn)) {
        return Fail(kNoVideoToCompressor);
    }
    if (!graph->Connect(compressorOut, muxIn)) {
        return Fail(kNoCompressorToMux);
    }
    return true;
}

// The microphone records in its own format (its channels and rate), not in whatever a
// compressor that takes anything would negotiate it down to; the connection converts it only
// for a compressor that cannot take it.
void Orv_Camera::KeepDeviceSoundFormat(const media::Pin& sourceOut) {
    std::shared_ptr<media::StreamConfig> streamConfig =
        sourceOut != nullptr ? media::QueryStreamConfig(sourceOut) : nullptr;
    if (streamConfig == nullptr) {
        return;
    }
    const std::vector<media::MediaType> offered = sourceOut->MediaTypes();
    if (!offered.empty()) {
        streamConfig->SetFormat(offered.front());
    }
}

bool Orv_Camera::BuildAudioChain(const RecordingRequest& request) {
    if (request.audioDevice.member != nullptr) {
        BindAudioDevice(request.audioDevice, &audioSource);
        graph->AddFilter(audioSource, "AudioSource");
        KeepDeviceSoundFormat(Output(audioSource, 0));
    }
    audioGrabberFilter = media::CreateSampleGrabber();
    if (audioGrabberFilter == nullptr) {
        return Fail(kNoGrabber);
    }
    audioGrabber = media::QuerySampleGrabber(audioGrabberFilter);
    if (audioGrabber != nullptr) {
        audioGrabber->SetMediaType(AnyAudio());
    }
    if (!graph->AddFilter(audioGrabberFilter, "AudioGrabber")) {
        return Fail(kNoAudioGrabberInGraph);
    }
    if (!graph->Connect(Output(audioSource, 0), Input(audioGrabberFilter, 0))) {
        return Fail(kNoAudioSourceToGrabber);
    }
    if (!graph->Connect(Output(audioGrabberFilter, 0), Input(audioCompressor, 0))) {
        return Fail(kNoAudioToCompressor);
    }
    // The multiplexer offers its next input once the video is connected.
    if (!graph->Connect(Output(audioCompressor, 0), Input(aviMux, 1))) {
        return Fail(kNoAudioCompressorToMux);
    }
    return true;
}

bool Orv_Camera::StartRecordingGraph() {
    mediaControl = std::make_shared<media::MediaControl>(graph);
    mediaEvents = std::make_shared<media::MediaEvents>(graph);
    std::shared_ptr<media::ConfigInterleaving> interleaving =
        media::QueryConfigInterleaving(aviMux);
    if (interleaving == nullptr || !interleaving->PutMode(media::InterleavingMode::Full)) {
        return Fail(kNoInterleavingMode);
    }
    if (!interleaving->PutInterleaving(kInterleaveTime, kPrerollTime)) {
        return Fail(kNoInterleaveTime);
    }
    // Running means data reaches the file; a graph whose formats never meet fails here.
    if (!mediaControl->Run() || !mediaControl->WaitUntilPlaying(kStartLimit)) {
        return Fail(kNotRunning);
    }
    return true;
}

bool Orv_Camera::BuildRecordingGraph(RecordingRequest request) {
    graph = media::Graph::Create();
    if (graph == nullptr) {
        return Fail(kNoGraph);
    }
    captureBuilder = std::make_shared<media::CaptureGraphBuilder>();
    captureBuilder->SetFiltergraph(graph);
    BindVideoDevice(request.videoDevice, &videoSource);
    if (videoSource == nullptr) {
        return Fail(kNoSource);
    }
    graph->AddFilter(videoSource, "Source");
    if (request.videoCompressorIndex >= 0) {
        BindVideoCompressor(request.videoCompressorIndex, &videoCompressor);
    }
    if (request.audioCompressorIndex >= 0) {
        BindAudioCompressor(request.audioCompressorIndex, &audioCompressor);
    }
    videoGrabberFilter = media::CreateSampleGrabber();
    if (videoGrabberFilter == nullptr) {
        return Fail(kNoGrabber);
    }
    videoGrabber = media::QuerySampleGrabber(videoGrabberFilter);
    if (videoGrabber == nullptr) {
        return false;
    }
    const bool typeSet = videoGrabber->SetMediaType(
        media::VideoType(media::kSubtypeRgb24, static_cast<int32_t>(request.width),
                         static_cast<int32_t>(request.height)));
    videoGrabber->SetBufferSamples(true);
    recordCallback =
        new VideoGrabCBClass(request.showTime, request.font, request.width, request.height);
    videoGrabber->SetCallback(FrameCallbackOf(recordCallback));
    if (!typeSet) {
        return Fail(kNoGrabberType);
    }
    // The file system takes the path with '/' where the folder text has '\'.
    const std::string path = desktop::FileSystemPath(request.filePath);
    if (!captureBuilder->SetOutputFileName(path, &aviMux, &fileSink)) {
        return Fail(kNoMuxAndWriter);
    }
    fileWriter = fileSink;
    return BuildVideoChain(request) && BuildAudioChain(request) && StartRecordingGraph();
}

}  // namespace orv
