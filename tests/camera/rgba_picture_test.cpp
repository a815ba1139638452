// Frames the grabber passes in a decoder's layout, turned into red, green, blue, alpha: a still
// gets the bytes the graph's own converter gives, a preview the nearest pixels of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/picture/nearest_sample.h"
#include "platform/media/grabber/rgba_picture.h"
#include "platform/media/grabber/sample_grabber.h"
#include "platform/media/graph/filter.h"
#include "platform/media/graph/graph.h"
#include "platform/media/graph/pin.h"
#include "platform/media/media.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/support/test_env.h"

namespace orv::media {
namespace {

// The same frame twice: as a decoded grabber holds it and as an RGBA grabber right after it
// holds it, converted by the converter the graph puts between them.
struct FramePair {
    std::shared_ptr<const HeldFrame> decoded;
    std::shared_ptr<const HeldFrame> rgba;
};

// A camera and the layout its frames reach a grabber in that passes decoded video as it comes
// (the test camera's JPEG decodes to RGB; a camera's usual 4:2:2 JPEG to I420).
struct Camera {
    const char* devices;
    const char* decoded;
};
const Camera kCameras[] = {
    {"camera:Jpeg=MJPG:1600x1200@30", "RGB"},       {"camera:Planar=I420:640x480@30", "I420"},
    {"camera:Packed=YUY2:640x480@30", "YUY2"},      {"camera:Bgrx=BGRx:320x240@30", "BGRx"},
    {"camera:Interlaced=YUY2:640x480i@25", "YUY2"},  // an analogue capture card's two fields
};

// Runs camera -> decoded grabber -> RGBA grabber -> null renderer until both grabbers hold the
// same frame (every frame passes both, one after the other, on one thread). The decoded
// grabber is held to the decoder's layout: else the converter in front of it would already
// give the RGBA that the grabber after it asks for.
bool GrabPair(const Camera& source, FramePair* pair) {
    test::UseTestDevices(source.devices);
    auto graph = Graph::Create();
    Filter camera = BindDevice(DeviceCategory::VideoInput, 0);
    Filter decodedFilter = CreateSampleGrabber();
    Filter rgbaFilter = CreateSampleGrabber();
    Filter renderer = CreateFilter(FilterKind::NullRenderer);
    std::shared_ptr<SampleGrabber> decoded = QuerySampleGrabber(decodedFilter);
    std::shared_ptr<SampleGrabber> rgba = QuerySampleGrabber(rgbaFilter);
    if (graph == nullptr || camera == nullptr || decoded == nullptr || rgba == nullptr) {
        return false;
    }
    MediaType decodedType;
    decodedType.detail = std::string("video/x-raw,format=") + source.decoded;
    decoded->SetMediaType(decodedType);
    rgba->SetMediaType(VideoType(kSubtypeRgba, 0, 0));
    decoded->SetBufferSamples(true);
    rgba->SetBufferSamples(true);
    if (!graph->AddFilter(camera, "Capture Filter") || !graph->AddFilter(decodedFilter, "A") ||
        !graph->AddFilter(rgbaFilter, "B") || !graph->AddFilter(renderer, "NullRenderer") ||
        !graph->Connect(GetPin(camera, 0), GetPin(decodedFilter, 0)) ||
        !graph->Connect(GetPin(decodedFilter, 1), GetPin(rgbaFilter, 0)) ||
        !graph->Connect(GetPin(rgbaFilter, 1), GetPin(renderer, 0)) || !graph->Run()) {
        return false;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool same = false;
    while (!same && std::chrono::steady_clock::now() < limit) {
        pair->rgba = rgba->HoldNewestFrame();
        pair->decoded = decoded->HoldNewestFrame();
        same = pair->rgba != nullptr && pair->decoded != nullptr &&
               pair->rgba->Number() == pair->decoded->Number();
        if (!same) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    graph->Stop();
    return same;
}

TEST(RgbaPicture, AStillGetsTheBytesOfTheGraphsConverter) {
    for (const Camera& source : kCameras) {
        SCOPED_TRACE(source.devices);
        FramePair pair;
        ASSERT_TRUE(GrabPair(source, &pair));
        EXPECT_FALSE(pair.decoded->IsRgba());
        ASSERT_TRUE(pair.rgba->IsRgba());
        RgbaPicture still;
        ASSERT_TRUE(still.Convert(*pair.decoded));
        ASSERT_EQ(still.Width(), pair.rgba->Width());
        ASSERT_EQ(still.Height(), pair.rgba->Height());
        const size_t rowBytes = size_t(still.Width()) * 4;
        int differingRows = 0;
        for (int y = 0; y < still.Height(); ++y) {
            differingRows +=
                std::memcmp(still.Data() + size_t(y) * still.Stride(),
                            pair.rgba->Data() + size_t(y) * pair.rgba->Stride(), rowBytes) != 0;
        }
        EXPECT_EQ(differingRows, 0);
    }
}

// The RGBA bytes of a frame, rows packed.
std::vector<uint8_t> RgbaBytes(const HeldFrame& frame) {
    RgbaPicture picture;
    if (!picture.Convert(frame)) {
        return {};
    }
    std::vector<uint8_t> bytes;
    const size_t rowBytes = size_t(picture.Width()) * 4;
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.Data() + size_t(y) * picture.Stride();
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

// A frame kept after its graph stopped, in the program's own memory (so that it holds no
// device), is the same picture in every layout: planes, strides and number as the original.
TEST(RgbaPicture, AFramesOwnCopyIsTheSamePictureInOtherMemory) {
    for (const Camera& source : kCameras) {
        SCOPED_TRACE(source.devices);
        FramePair pair;
        ASSERT_TRUE(GrabPair(source, &pair));
        for (const auto& original : {pair.decoded, pair.rgba}) {
            std::shared_ptr<const HeldFrame> copy = original->OwnCopy();
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy->Data(), original->Data());
            EXPECT_EQ(copy->Width(), original->Width());
            EXPECT_EQ(copy->Height(), original->Height());
            EXPECT_EQ(copy->Stride(), original->Stride());
            EXPECT_EQ(copy->Number(), original->Number());
            EXPECT_EQ(copy->IsRgba(), original->IsRgba());
            const std::vector<uint8_t> expected = RgbaBytes(*original);
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(RgbaBytes(*copy) == expected) << "the copy shows another picture";
        }
    }
}

// A grabber that dropped its kept sample hands out none, neither held nor copied.
TEST(RgbaPicture, ADroppedSampleIsNotHandedOut) {
    test::UseTestDevices("camera:Bgrx=BGRx:320x240@30");
    auto graph = Graph::Create();
    Filter camera = BindDevice(DeviceCategory::VideoInput, 0);
    Filter grabberFilter = CreateSampleGrabber();
    Filter renderer = CreateFilter(FilterKind::NullRenderer);
    std::shared_ptr<SampleGrabber> grabber = QuerySampleGrabber(grabberFilter);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(grabber, nullptr);
    grabber->SetMediaType(VideoType(kSubtypeRgba, 0, 0));
    grabber->SetBufferSamples(true);
    ASSERT_TRUE(graph->AddFilter(camera, "Capture Filter") &&
                graph->AddFilter(grabberFilter, "G") &&
                graph->AddFilter(renderer, "NullRenderer") &&
                graph->Connect(GetPin(camera, 0), GetPin(grabberFilter, 0)) &&
                graph->Connect(GetPin(grabberFilter, 1), GetPin(renderer, 0)) && graph->Run());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (grabber->NewestNumber() == 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    graph->Stop();
    ASSERT_NE(grabber->NewestNumber(), 0u);
    grabber->DropKeptSample();
    EXPECT_EQ(grabber->NewestNumber(), 0u);
    EXPECT_EQ(grabber->HoldNewestFrame(), nullptr);
    int32_t size = -1;
    EXPECT_FALSE(grabber->GetCurrentBuffer(&size, nullptr));
    EXPECT_EQ(size, 0);
}

// The window's picture: any pixels of the frame, picked by lists of columns and rows that
// repeat and skip pixels, have exactly the bytes the graph's converter gives them, also where
// a pixel's chroma neighbours differ (the test picture's quadrant borders).
TEST(RgbaPicture, APreviewGetsThePickedPixelsOfTheConvertedFrame) {
    struct Case {
        int camera;  // in kCameras
        int width;   // picked by the nearest rule to this size
        int height;
    };
    const Case cases[] = {
        {0, 640, 480}, {0, 1600, 1200}, {1, 320, 240}, {1, 500, 300}, {1, 1280, 960}, {2, 320, 240},
        {2, 500, 300}, {2, 1600, 1200}, {3, 200, 100}, {4, 320, 240}, {4, 640, 480},
    };
    for (const Case& c : cases) {
        const Camera& source = kCameras[c.camera];
        SCOPED_TRACE(std::string(source.devices) + " to " + std::to_string(c.width));
        FramePair pair;
        ASSERT_TRUE(GrabPair(source, &pair));
        std::vector<int> columns;
        std::vector<int> rows;
        for (int x = 0; x < c.width; ++x) {
            columns.push_back(SampleIndex(x, c.width, pair.rgba->Width()));
        }
        for (int y = 0; y < c.height; ++y) {
            rows.push_back(SampleIndex(y, c.height, pair.rgba->Height()));
        }
        RgbaPicture shown;
        ASSERT_TRUE(shown.Sample(*pair.decoded, columns, rows));
        ASSERT_EQ(shown.ColumnPositions().size(), columns.size());
        ASSERT_EQ(shown.RowPositions().size(), rows.size());
        int differing = 0;
        for (size_t j = 0; j < rows.size(); ++j) {
            const uint8_t* from = pair.rgba->Data() + size_t(rows[j]) * pair.rgba->Stride();
            const uint8_t* row = shown.Data() + size_t(shown.RowPositions()[j]) * shown.Stride();
            for (size_t i = 0; i < columns.size(); ++i) {
                differing += std::memcmp(row + size_t(shown.ColumnPositions()[i]) * 4,
                                         from + size_t(columns[i]) * 4, 4) != 0;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_FALSE(shown.Sample(*pair.decoded, {pair.rgba->Width()}, {0}))
            << "a column outside the frame";
    }
}

}  // namespace
}  // namespace orv::media
