// The media layer's graph parts on the test devices: the sample grabber's two modes, intelligent
// connect, request pins, stream configuration and the drained stop of a multiplexing graph.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/avi/interleaving.h"
#include "platform/media/formats/crossbar.h"
#include "platform/media/formats/stream_config.h"
#include "platform/media/grabber/sample_grabber.h"
#include "platform/media/graph/capture_graph_builder.h"
#include "platform/media/graph/filter.h"
#include "platform/media/graph/graph.h"
#include "platform/media/graph/pin.h"
#include "platform/media/media.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/fixtures/testdevices/test_picture.h"
#include "tests/support/test_env.h"

namespace orv::media {
namespace {

// Polls until the condition holds or ten seconds are over. The condition is asked before the
// clock, so one that already holds returns at once, and a late success after the last sleep still
// counts. It may run many times, so a condition that passes an in-out argument has to set it
// afresh on each call.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Gives the position BindDevice expects. An encoder's position depends on what else the category
// lists, so tests look it up by its friendly name; a name that is not listed gives -1.
int IndexOf(DeviceCategory category, const std::string& friendlyName) {
    const std::vector<DeviceDescription> members = ListDevices(category);
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].friendlyName == friendlyName) {
            return int(i);
        }
    }
    return -1;
}

// A grabber of the type, added to the graph under name.
struct Grabber {
    // The type is set before the filter joins the graph, so it is in force by the time a test
    // connects either pin.
    Grabber(Graph& graph, const std::string& name, const MediaType& type) {
        filter = CreateSampleGrabber();
        control = QuerySampleGrabber(filter);
        control->SetMediaType(type);
        added = graph.AddFilter(filter, name);
    }
    // Position 0 is the grabber's input and 1 its output; DirectionsPositionsAndRequestPins holds
    // that order fixed.
    Pin In() const { return GetPin(filter, 0); }
    Pin Out() const { return GetPin(filter, 1); }
    Filter filter;
    std::shared_ptr<SampleGrabber> control;
    bool added = false;
};

// The first test camera at its current format, added as "Capture Filter".
Filter AddCamera(Graph& graph, const std::string& devices) {
    // The device list has to be in place before BindDevice, which picks position 0 from it. The
    // checks below are EXPECT because gtest's ASSERT macros cannot return from a function that
    // gives back a value.
    test::UseTestDevices(devices);
    Filter camera = BindDevice(DeviceCategory::VideoInput, 0);
    EXPECT_NE(camera, nullptr);
    EXPECT_TRUE(graph.AddFilter(camera, "Capture Filter"));
    return camera;
}

TEST(SampleGrabber, CopiesOnlyIntoABufferThatHoldsTheFrame) {
    auto graph = Graph::Create();
    Filter camera = AddCamera(*graph, "camera:Small=YUY2:160x120@30");
    // The camera delivers YUY2 but the grabber accepts RGB32 only, so Connect has to bring in a
    // conversion. A frame here is 160 * 120 * 4 = 76800 bytes, not the camera's 38400.
    Grabber grabber(*graph, "Grabber", VideoType(kSubtypeRgb32, 160, 120));
    Filter renderer = CreateFilter(FilterKind::NullRenderer);
    ASSERT_TRUE(graph->AddFilter(renderer, "NullRenderer"));
    ASSERT_TRUE(graph->Connect(GetPin(camera, 0), grabber.In()));
    ASSERT_TRUE(graph->Connect(grabber.Out(), GetPin(renderer, 0)));
    grabber.control->SetBufferSamples(true);
    EXPECT_FALSE(grabber.control->SetMediaType(MediaType{})) << "a type of no known kind";

    // Starts at -1 so that the 0 expected below must have been written by the call, although it
    // returned false.
    int32_t size = -1;
    EXPECT_FALSE(grabber.control->GetCurrentBuffer(&size, nullptr));
    EXPECT_EQ(size, 0) << "no frame before the graph ran";

    ASSERT_TRUE(graph->Run());
    // A null buffer asks for the size alone, so this waits for the first kept frame without
    // copying it.
    ASSERT_TRUE(WaitFor([&] { return grabber.control->GetCurrentBuffer(&size, nullptr); }));
    const int32_t frameBytes = 160 * 120 * 4;
    EXPECT_EQ(size, frameBytes);

    // The 16 spare bytes and the 0xAB fill make stray writes visible, both on a refused copy and
    // past the end of a successful one.
    std::vector<uint8_t> buffer(frameBytes + 16, 0xAB);
    // One byte short of a frame: 76799 of the 76800 needed. The copy is refused as a whole, not
    // cut to fit.
    int32_t capacity = frameBytes - 1;
    EXPECT_FALSE(grabber.control->GetCurrentBuffer(&capacity, buffer.data()));
    EXPECT_EQ(buffer[0], 0xAB) << "a buffer too small stays untouched";

    // The capacity goes in as the room available and comes back as the frame's size, here 76816 in
    // and 76800 out. It therefore has to be set again before another copy.
    capacity = frameBytes + 16;
    ASSERT_TRUE(grabber.control->GetCurrentBuffer(&capacity, buffer.data()));
    EXPECT_EQ(capacity, frameBytes);
    EXPECT_EQ(buffer[size_t(frameBytes)], 0xAB) << "nothing written past the frame";
    // Bottom row first: the first pixel is the bottom-left one, blue.
    EXPECT_EQ(buffer[0], test::kPictureBlue[0]);
    EXPECT_EQ(buffer[2], test::kPictureBlue[2]);

    // Each kept frame has the next number, so a reader can tell a new frame from a seen one.
    uint64_t first = 0;
    capacity = frameBytes;
    ASSERT_TRUE(grabber.control->GetCurrentBuffer(&capacity, buffer.data(), &first));
    EXPECT_GE(first, 1u);
    uint64_t later = 0;
    EXPECT_TRUE(WaitFor([&] {
        // Declared inside the lambda because the call overwrites it; each poll starts with the
        // full room again. The comparison with first runs only after a successful call has filled
        // in later.
        int32_t room = frameBytes;
        return grabber.control->GetCurrentBuffer(&room, buffer.data(), &later) && later > first;
    }));
    int32_t sizeOnly = 0;
    uint64_t asked = 0;
    // The graph is still running, so a newer frame may arrive between the two calls. The number
    // may then be higher than later, but never lower.
    ASSERT_TRUE(grabber.control->GetCurrentBuffer(&sizeOnly, nullptr, &asked));
    EXPECT_GE(asked, later) << "the size query tells the number too";
    graph->Stop();
}

// Puts two grabbers in a row: the first changes each frame in its callback, the second keeps what
// reaches it. Reading the second one's buffer proves that the change was made in the frame itself,
// before it was passed on.
TEST(SampleGrabber, CallbackSeesEveryFrameWritableBeforeItGoesOn) {
    auto graph = Graph::Create();
    Filter camera = AddCamera(*graph, "camera:Small=YUY2:160x120@30");
    Grabber drawing(*graph, "Drawing", VideoType(kSubtypeRgb24, 160, 120));
    Grabber after(*graph, "After", VideoType(kSubtypeRgb24, 160, 120));
    Filter renderer = CreateFilter(FilterKind::NullRenderer);
    ASSERT_TRUE(graph->AddFilter(renderer, "NullRenderer"));
    ASSERT_TRUE(graph->Connect(GetPin(camera, 0), drawing.In()));
    ASSERT_TRUE(graph->Connect(drawing.Out(), after.In()));
    ASSERT_TRUE(graph->Connect(after.Out(), GetPin(renderer, 0)));

    // The callback runs on a thread other than the test's, so what the two share is atomic. The
    // callback only records a verdict, which the test thread checks later.
    std::atomic<int> frames{0};
    std::atomic<bool> wellFormed{true};
    const std::thread::id caller = std::this_thread::get_id();
    drawing.control->SetCallback([&](const FrameView& frame) {
        // A row is 160 * 3 = 480 bytes, already a multiple of four, so it carries no padding. The
        // thread comparison makes sure the callback does not run on the thread that built the
        // graph.
        const bool ok = frame.width == 160 && frame.height == 120 && frame.stride == 480 &&
                        frame.size >= size_t(frame.stride) * 120 &&
                        std::this_thread::get_id() != caller;
        if (!ok) {
            // Set to false and never back to true, so a single bad frame still shows at the end.
            wellFormed = false;
        }
        // Paints the top row white: what the filters after the grabber receive must show it.
        std::memset(frame.data, 0xFF, size_t(frame.width) * 3);
        // Counted after the painting, so a count of three means three frames were completely
        // painted.
        ++frames;
    });
    after.control->SetBufferSamples(true);
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitFor([&] { return frames >= 3; }));
    EXPECT_TRUE(wellFormed);

    int32_t size = 0;
    ASSERT_TRUE(WaitFor([&] { return after.control->GetCurrentBuffer(&size, nullptr); }));
    ASSERT_EQ(size, 160 * 120 * 3);
    std::vector<uint8_t> frame(size_t(size), 0);
    ASSERT_TRUE(after.control->GetCurrentBuffer(&size, frame.data()));
    // With the bottom row first, the top row is the last one: row 119 starts at byte 57120 of
    // 57600.
    const uint8_t* topRow = frame.data() + size_t(119) * 480;  // bottom row first
    EXPECT_EQ(std::vector<uint8_t>(topRow, topRow + 480), std::vector<uint8_t>(480, 0xFF));
    // The row just below the painted one must still show the picture's red, which proves that only
    // the top row was changed. Bytes run blue, green, red, so index 2 is red and index 0 blue.
    const uint8_t* secondRow = frame.data() + size_t(118) * 480;
    EXPECT_EQ(secondRow[2], test::kPictureRed[2]);
    EXPECT_EQ(secondRow[0], test::kPictureRed[0]);

    drawing.control->SetCallback(nullptr);
    // Read after the callback was removed; the equality further down then shows that it was not
    // called again.
    const int seen = frames;
    // Frames painted earlier may still be on their way, so this polls. topRow points into frame,
    // which each copy refreshes in place; its first byte is blue, 255 while painted and 0 once the
    // red picture is back.
    ASSERT_TRUE(WaitFor([&] {
        int32_t capacity = size;
        return after.control->GetCurrentBuffer(&capacity, frame.data()) && topRow[0] == 0;
    })) << "without the callback the top row shows the picture again";
    EXPECT_EQ(frames, seen);
    graph->Stop();
}

TEST(Graph, ConnectFailsWhereNothingMakesTheFormatsMeetAndLeavesThePinsFree) {
    auto graph = Graph::Create();
    test::UseTestDevices("webcam");
    Filter microphone = BindDevice(DeviceCategory::AudioInput, 0);
    ASSERT_TRUE(graph->AddFilter(microphone, "Microphone"));
    Grabber video(*graph, "Video Grabber", VideoType(kSubtypeRgb32, 320, 240));
    // Only the major type is set, so the microphone's own audio format is accepted without being
    // named.
    MediaType anyAudio;
    anyAudio.majorType = MajorType::Audio;
    Grabber audio(*graph, "Audio Grabber", anyAudio);
    const Pin output = GetPin(microphone, 0);
    // Audio cannot be converted into video, so Connect has to fail. The order of the next calls
    // matters: the same output must then still join the audio grabber, and only after that is it
    // refused for being taken.
    EXPECT_FALSE(graph->Connect(output, video.In()));
    EXPECT_TRUE(graph->Connect(output, audio.In())) << "the failed attempt left the pin free";
    EXPECT_FALSE(graph->Connect(output, video.In())) << "a joined pin cannot be joined again";
    EXPECT_FALSE(graph->Connect(nullptr, video.In()));
    EXPECT_FALSE(graph->Connect(video.In(), audio.Out())) << "directions are checked";

    auto other = Graph::Create();
    Grabber outside(*other, "Outside", VideoType(kSubtypeRgb32, 0, 0));
    EXPECT_FALSE(graph->Connect(video.Out(), outside.In())) << "pins of another graph";
}

// A name is taken once per graph and a filter is added once. A refused name does not use up the
// filter: second fails as "NullRenderer" and then joins as "Second".
TEST(Graph, FiltersJoinOneGraphUnderOneName) {
    auto graph = Graph::Create();
    Filter first = CreateFilter(FilterKind::NullRenderer);
    Filter second = CreateFilter(FilterKind::NullRenderer);
    EXPECT_TRUE(graph->AddFilter(first, "NullRenderer"));
    EXPECT_EQ(first->Name(), "NullRenderer");
    EXPECT_FALSE(graph->AddFilter(second, "NullRenderer"));
    EXPECT_FALSE(graph->AddFilter(first, "Again"));
    EXPECT_FALSE(graph->AddFilter(nullptr, "Nothing"));
    EXPECT_TRUE(graph->AddFilter(second, "Second"));
}

TEST(Pins, DirectionsPositionsAndRequestPins) {
    Filter mux = CreateFilter(FilterKind::AviMux);
    ASSERT_NE(mux, nullptr);
    // GetPin counts inputs and outputs together. A new multiplexer has just its output, at 0, and
    // position 1 stays empty until a pin is requested.
    const Pin output = GetPin(mux, 0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->Direction(), PinDirection::Output);
    EXPECT_EQ(GetPin(mux, 1), nullptr);
    // The request names a pad template, and GStreamer puts a number in place of %u. Video and
    // audio are numbered separately, so both start at 0.
    const Pin video = RequestPin(mux, "video_%u");
    const Pin audio = RequestPin(mux, "audio_%u");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->Direction(), PinDirection::Input);
    EXPECT_EQ(video->Name(), "video_0");
    EXPECT_EQ(audio->Name(), "audio_0");
    EXPECT_NE(GetPin(mux, 1), nullptr) << "a requested pin counts among the filter's pins";
    EXPECT_EQ(RequestPin(mux, "subtitle_%u"), nullptr);
    // The renderer's input is there from the start, so it cannot be requested; the result is null,
    // as for a template the multiplexer does not have.
    EXPECT_EQ(RequestPin(CreateFilter(FilterKind::NullRenderer), "sink"), nullptr);
    EXPECT_EQ(GetPin(nullptr, 0), nullptr);
    EXPECT_EQ(GetPin(mux, -1), nullptr);

    Filter grabber = CreateSampleGrabber();
    EXPECT_EQ(GetPin(grabber, 0)->Direction(), PinDirection::Input);
    EXPECT_EQ(GetPin(grabber, 1)->Direction(), PinDirection::Output);
}

TEST(StreamConfig, OffersTheDeviceFormatsAndKeepsTheChosenOne) {
    test::UseTestDevices("twoformats");
    Filter camera = BindDevice(DeviceCategory::VideoInput, 0);
    ASSERT_NE(camera, nullptr);
    const Pin output = GetPin(camera, 0);
    const std::vector<MediaType> types = output->MediaTypes();
    ASSERT_EQ(types.size(), 3u);
    // The expected order is the device's own: its formats are neither sorted nor merged, so 640
    // wide appears twice, with different subtypes.
    const char* subtypes[] = {kSubtypeYuy2, kSubtypeRgb32, kSubtypeYuy2};
    const int widths[] = {640, 640, 320};
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i].majorType, MajorType::Video);
        EXPECT_EQ(types[i].formatType, FormatType::VideoInfo);
        EXPECT_EQ(types[i].subtype, subtypes[i]);
        EXPECT_EQ(types[i].width, widths[i]);
    }
    // YUY2 takes two bytes a pixel and RGB32 four: 614400 and 1228800 bytes for 640x480.
    EXPECT_EQ(types[0].sampleSize, 640 * 480 * 2);
    EXPECT_EQ(types[1].sampleSize, 640 * 480 * 4);

    auto config = QueryStreamConfig(output);
    ASSERT_NE(config, nullptr);
    // Only a capture device's output can be configured; a grabber's output gives null.
    EXPECT_EQ(QueryStreamConfig(GetPin(CreateSampleGrabber(), 1)), nullptr);
    MediaType current;
    ASSERT_TRUE(config->GetFormat(&current));
    EXPECT_EQ(current.subtype, kSubtypeYuy2);
    EXPECT_EQ(current.width, 640);
    EXPECT_TRUE(config->SetFormat(types[2]));
    ASSERT_TRUE(config->GetFormat(&current));
    EXPECT_EQ(current.width, 320);
    // MJPG is not among the three types offered. The format read back must still be the 320 wide
    // one set just before.
    EXPECT_FALSE(config->SetFormat(VideoType(kSubtypeMjpg, 640, 480)));
    ASSERT_TRUE(config->GetFormat(&current));
    EXPECT_EQ(current.width, 320) << "a refused format changes nothing";
}

TEST(Graph, StoppingAMultiplexingGraphCompletesTheFile) {
    const std::string path = test::MakeSubfolder("drain") + "/drained.avi";
    auto graph = Graph::Create();
    // The microphone is listed together with the camera because AddCamera sets the device list,
    // and the BindDevice below takes the microphone from that same list.
    Filter camera = AddCamera(*graph, "camera:Small=YUY2:160x120@30;microphone:Small Microphone");
    Filter microphone = BindDevice(DeviceCategory::AudioInput, 0);
    ASSERT_TRUE(graph->AddFilter(microphone, "AudioSource"));
    Grabber video(*graph, "VideoGrabber", VideoType(kSubtypeRgb24, 160, 120));
    MediaType anyAudio;
    anyAudio.majorType = MajorType::Audio;
    Grabber audio(*graph, "AudioGrabber", anyAudio);
    Filter videoEncoder =
        BindDevice(DeviceCategory::VideoCompressor,
                   IndexOf(DeviceCategory::VideoCompressor, "JPEG image encoder"));
    Filter audioEncoder =
        BindDevice(DeviceCategory::AudioCompressor,
                   IndexOf(DeviceCategory::AudioCompressor, "A Law audio encoder"));
    ASSERT_TRUE(graph->AddFilter(videoEncoder, "Compressor"));
    ASSERT_TRUE(graph->AddFilter(audioEncoder, "AudioCompressor"));

    CaptureGraphBuilder builder;
    Filter mux;
    Filter writer;
    EXPECT_FALSE(builder.SetOutputFileName(path, &mux, &writer)) << "no graph yet";
    builder.SetFiltergraph(graph);
    ASSERT_TRUE(builder.SetOutputFileName(path, &mux, &writer));
    ASSERT_NE(QueryConfigInterleaving(mux), nullptr);
    EXPECT_EQ(QueryConfigInterleaving(writer), nullptr);
    EXPECT_TRUE(QueryConfigInterleaving(mux)->PutMode(InterleavingMode::Full));
    EXPECT_TRUE(QueryConfigInterleaving(mux)->PutInterleaving(10000000, 10000000));
    EXPECT_EQ(QueryConfigInterleaving(mux)->Mode(), InterleavingMode::Full);

    // These count within one direction only, unlike GetPin, so input 1 of the multiplexer is its
    // second input whatever outputs it has.
    const auto input = [](const Filter& filter, int n) {
        return GetPinOfDirection(filter, PinDirection::Input, n);
    };
    const auto output = [](const Filter& filter, int n) {
        return GetPinOfDirection(filter, PinDirection::Output, n);
    };
    // The multiplexer shows a single unconnected input. Once video has taken input 0, a new free
    // one appears as input 1, which is why the audio branch connects there and has to come second.
    EXPECT_EQ(input(mux, 1), nullptr) << "one free input at a time";
    ASSERT_TRUE(graph->Connect(output(camera, 0), video.In()));
    ASSERT_TRUE(graph->Connect(video.Out(), input(videoEncoder, 0)));
    ASSERT_TRUE(graph->Connect(output(videoEncoder, 0), input(mux, 0)));
    // The free input gets its name from what is connected to it: encoded video makes it video_0,
    // audio makes the next one audio_0.
    EXPECT_EQ(input(mux, 0)->Name(), "video_0");
    ASSERT_TRUE(graph->Connect(output(microphone, 0), audio.In()));
    ASSERT_TRUE(graph->Connect(audio.Out(), input(audioEncoder, 0)));
    ASSERT_TRUE(graph->Connect(output(audioEncoder, 0), input(mux, 1)));
    EXPECT_EQ(input(mux, 1)->Name(), "audio_0");

    std::atomic<int> frames{0};
    video.control->SetCallback([&](const FrameView&) { ++frames; });
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitFor([&] { return frames >= 10; }));
    // Stop lets the data still under way reach the file and the multiplexer finish it. The file is
    // read only after this returns, since before that its index may be missing.
    graph->Stop();
    EXPECT_FALSE(graph->HasFailed()) << graph->ErrorMessage() << " " << graph->ErrorDetail();

    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // Must be ASSERT: with fewer than eight bytes, the substr(8, 4) below would throw.
    ASSERT_GT(bytes.size(), 12u);
    // A RIFF file starts with "RIFF", four bytes of size and then the form type, hence offsets 0
    // and 8.
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "AVI ");
    EXPECT_NE(bytes.find("vids"), std::string::npos);
    EXPECT_NE(bytes.find("auds"), std::string::npos);
    EXPECT_NE(bytes.find("idx1"), std::string::npos) << "the drained file has its index";
}

TEST(Graph, AFreeInputComesBackWhenItsConnectionFails) {
    auto graph = Graph::Create();
    Filter mux = CreateFilter(FilterKind::AviMux);
    ASSERT_TRUE(graph->AddFilter(mux, "AVI Mux"));
    Filter renderer = CreateFilter(FilterKind::NullRenderer);
    ASSERT_TRUE(graph->AddFilter(renderer, "NullRenderer"));
    const Pin freeInput = GetPinOfDirection(mux, PinDirection::Input, 0);
    ASSERT_NE(freeInput, nullptr);
    EXPECT_EQ(freeInput->Direction(), PinDirection::Input);
    // The multiplexer's own output cannot feed one of its inputs (avi into avi).
    EXPECT_FALSE(graph->Connect(GetPinOfDirection(mux, PinDirection::Output, 0), freeInput));
    // Still unnamed, so the failed attempt did not turn it into a video or audio input.
    EXPECT_EQ(freeInput->Name(), "");
    // The failure must not leave an extra input behind either: there is one free input, as before.
    EXPECT_EQ(GetPinOfDirection(mux, PinDirection::Input, 1), nullptr);
    EXPECT_EQ(GetPinOfDirection(renderer, PinDirection::Input, 1), nullptr);
    EXPECT_EQ(GetPinOfDirection(renderer, PinDirection::Output, 0), nullptr);
}

TEST(Crossbar, EveryCompositeInputIsRoutedInTurnSoTheLastStays) {
    using C = PhysicalConnector;
    struct Case {
        std::vector<C> inputs;
        std::vector<int> routed;
    };
    const Case cases[] = {
        {{}, {}},
        {{C::Tuner, C::SVideo}, {}},
        {{C::Composite}, {0}},
        {{C::Tuner, C::Composite, C::SVideo, C::Composite}, {1, 3}},
    };
    // In the last case the composite inputs stand at 1 and 3; routing them in that order leaves 3
    // connected.
    for (const Case& c : cases) {
        EXPECT_EQ(CompositeInputsToRoute(c.inputs), c.routed);
    }
    // The input's type is looked at first: 1 is a tuner. Type 2 covers the other connectors, so
    // there the name decides, and a name that fits neither composite nor S-Video counts as a
    // camera.
    EXPECT_EQ(ConnectorOfInput(1 /* tuner */, "Television"), C::Tuner);
    EXPECT_EQ(ConnectorOfInput(2 /* camera */, "Composite1"), C::Composite);
    EXPECT_EQ(ConnectorOfInput(2, "CVBS"), C::Composite);
    EXPECT_EQ(ConnectorOfInput(2, "S-Video"), C::SVideo);
    EXPECT_EQ(ConnectorOfInput(2, "Camera 1"), C::Camera);

    EXPECT_FALSE(Crossbar("/dev/orvanta-test/video0").IsOpen()) << "test devices have none";
    EXPECT_FALSE(Crossbar("").IsOpen());
}

}  // namespace
}  // namespace orv::media
