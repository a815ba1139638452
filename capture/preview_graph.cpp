// The preview graph: "Capture Filter" -> "Grabber" -> "NullRenderer".
#include <string>

#include "capture/orv_camera.h"
#include "platform/media/formats/capture_order.h"
#include "platform/media/formats/crossbar.h"
#include "platform/media/formats/stream_config.h"
#include "platform/media/grabber/sample_grabber.h"
#include "platform/media/graph/capture_graph_builder.h"
#include "platform/media/graph/graph.h"
#include "platform/media/graph/pin.h"

namespace orv {
namespace {

std::string SizeText(const media::MediaType& type) {
    return std::to_string(type.width) + "x" + std::to_string(type.height);
}

std::vector<std::string> OfferedSizes(const media::Pin& pin) {
    std::vector<std::string> sizes;
    for (const media::MediaType& type : pin->MediaTypes()) {
        if (type.formatType == media::FormatType::VideoInfo) {
            sizes.push_back(SizeText(type));
        }
    }
    return sizes;
}

// The first offered format of exactly width x height, if any.
bool FindExactSize(const std::vector<media::MediaType>& types, int32_t width, int32_t height,
                   media::MediaType* found) {
    for (const media::MediaType& type : types) {
        if (type.formatType == media::FormatType::VideoInfo && type.width == width &&
            type.height == height) {
            *found = type;
            return true;
        }
    }
    return false;
}

}  // namespace

bool Orv_Camera::BuildPreviewGraph(int32_t deviceIndex, int32_t width, int32_t height) {
    frameBuffer = nullptr;
    if (videoDevices.empty()) {
        EnumerateDevices();
    }
    if (videoDevices.empty() || deviceIndex > static_cast<int32_t>(videoDevices.size())) {
        return false;
    }
    graph = media::Graph::Create();
    if (graph == nullptr) {
        return false;
    }
    captureBuilder2 = std::make_shared<media::CaptureGraphBuilder>();
    captureBuilder2->SetFiltergraph(graph);
    videoGrabberFilter = media::CreateSampleGrabber();
    mediaControl = std::make_shared<media::MediaControl>(graph);
    mediaEvents = std::make_shared<media::MediaEvents>(graph);
    nullRenderer = media::CreateFilter(media::FilterKind::NullRenderer);
    if (videoGrabberFilter == nullptr || !graph->AddFilter(nullRenderer, "NullRenderer")) {
        return false;
    }
    videoGrabber = media::QuerySampleGrabber(videoGrabberFilter);
    if (videoGrabber == nullptr) {
        return false;
    }
    // The layout the video texture takes as it is, so that a frame goes from the converter to the
    // texture with no further pass.
    videoGrabber->SetMediaType(media::VideoType(media::kSubtypeRgba, width, height));
    if (!graph->AddFilter(videoGrabberFilter, "Grabber")) {
        return false;
    }
    if (deviceIndex >= 0 && deviceIndex < static_cast<int32_t>(videoDevices.size())) {
        BindVideoDevice(videoDevices[static_cast<size_t>(deviceIndex)], &videoSource);
    }
    if (!graph->AddFilter(videoSource, "Capture Filter")) {
        return false;
    }
    sourceOutPin = media::GetPin(videoSource, 0);
    grabberInPin = media::GetPin(videoGrabberFilter, 0);
    grabberOutPin = media::GetPin(videoGrabberFilter, 1);
    nullRendererInPin = media::GetPin(nullRenderer, 0);
    if (sourceOutPin == nullptr || grabberInPin == nullptr || grabberOutPin == nullptr ||
        nullRendererInPin == nullptr) {
        return false;
    }
    captureSizes = OfferedSizes(sourceOutPin);
    // A size the camera lacks gives the largest offered size within it (the smallest offered
    // one when none fits), at its best format: that is the camera's current size here.
    const std::vector<media::MediaType> types = sourceOutPin->MediaTypes();
    media::MediaType wanted;
    const bool offered = FindExactSize(types, width, height, &wanted) ||
                         media::NearestCaptureType(types, width, height, &wanted);
    std::shared_ptr<media::StreamConfig> streamConfig = media::QueryStreamConfig(sourceOutPin);
    if (streamConfig == nullptr) {
        return false;
    }
    if (offered) {
        streamConfig->SetFormat(wanted);
    }
    // Frames reach the grabber in the camera's own layout (a compressed format's as the decoder
    // gives them): the frame step converts only the pixels the window shows, and a still
    // converts the whole frame.
    if (offered) {
        videoGrabber->PassDecodedVideo();
    }
    media::MediaType delivered;
    if (streamConfig->GetFormat(&delivered)) {
        frameWidth = delivered.width;
        frameHeight = delivered.height;
    }
    if (!graph->Connect(sourceOutPin, grabberInPin) ||
        !graph->Connect(grabberOutPin, nullRendererInPin)) {
        return false;
    }
    videoGrabber->SetOneShot(false);
    videoGrabber->SetBufferSamples(true);
    RouteCompositeInput();
    return true;
}

void Orv_Camera::RouteCompositeInput() {
    std::unique_ptr<media::Crossbar> crossbar = captureBuilder2->FindCrossbar(videoSource);
    if (crossbar == nullptr) {
        return;
    }
    int outputs = 0;
    int inputs = 0;
    crossbar->GetPinCounts(&outputs, &inputs);
    std::vector<media::PhysicalConnector> connectors;
    for (int input = 0; input < inputs; ++input) {
        connectors.push_back(crossbar->InputConnector(input));
    }
    for (int input : media::CompositeInputsToRoute(connectors)) {
        crossbar->Route(0, input);
    }
}

void Orv_Camera::StopGraph() {
    if (mediaControl != nullptr) {
        mediaControl->Stop();
    }
    FreeRecordCallback();
    // The kept sample would outlive the graph in the grabber (its pin stays), and with it the
    // device it came from.
    if (videoGrabber != nullptr) {
        videoGrabber->DropKeptSample();
    }
    captureBuilder2.reset();
    graph.reset();
    videoSource.reset();
    mediaControl.reset();
    videoGrabberFilter.reset();
    videoGrabber.reset();
    mediaEvents.reset();
    nullRenderer.reset();
    heldFrame.reset();
    frameBufferSize = 0;
    frameBuffer = nullptr;
}

bool Orv_Camera::BuildPreviewGraph(const DeviceEntry& device, int32_t width, int32_t height) {
    if (videoDevices.empty()) {
        EnumerateDevices();
    }
    return BuildPreviewGraph(CatalogueIndexOf(videoDevices, device), width, height);
}

}  // namespace orv
