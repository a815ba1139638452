// The project's test devices as GStreamer shows them: what a device monitor lists for each
// ORV_TEST_DEVICES text, and what the devices' elements deliver.
#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/testdevices/frame_marks.h"
#include "tests/fixtures/testdevices/test_picture.h"
#include "tests/support/test_env.h"

namespace {

using orv::test::Bgr;

// Lists the test devices through a GStreamer device monitor and compares the list with expected
// summaries, then runs device elements in short pipelines and checks the frames, sound, timing and
// errors that arrive. Probe puts the wanted devices into the process-wide ORV_TEST_DEVICES before
// it starts a monitor, and its ProbedDevices result keeps the found devices alive while a test
// picks from them. CreateElement turns a device into an element, TestPipeline takes that over and
// links it to a chain ending in an appsink, and Pull hands samples back. BgrxFrame maps a video
// sample so that its pixels can be compared with the test picture.
constexpr GstClockTime kWaitLimit = 10 * GST_SECOND;

// Gives up one reference, so an ElementPtr must hold a reference of its own. This also frees an
// element whose reference is still floating because no bin ever took it.
struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;

// Samples and messages are mini objects, not GObjects, so gst_object_unref cannot release them and
// each needs a deleter of its own.
struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;

struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

// The devices one probe found, in the monitor's order.
class ProbedDevices {
  public:
    // Takes over the list and the reference it holds on each device. A null list is GLib's empty
    // list and is a valid result: All gives an empty vector and Nth gives null.
    explicit ProbedDevices(GList* devices) : devices_(devices) {}
    // A copy would free the same list and devices a second time.
    ProbedDevices(const ProbedDevices&) = delete;
    ProbedDevices& operator=(const ProbedDevices&) = delete;
    // Pointers handed out by All and Nth are borrowed, so they must not be used after this runs.
    // Tests therefore keep the ProbedDevices in a local variable while they create elements.
    ~ProbedDevices() { g_list_free_full(devices_, gst_object_unref); }

    std::vector<GstDevice*> All() const {
        std::vector<GstDevice*> all;
        for (GList* item = devices_; item != nullptr; item = item->next) {
            all.push_back(GST_DEVICE(item->data));
        }
        return all;
    }

    // The `index`-th device of class `deviceClass`, or null.
    GstDevice* Nth(const char* deviceClass, size_t index) const {
        for (GstDevice* device : All()) {
            // The count goes down only on a device of the right class, because && skips index--
            // for the others. With camera, microphone, camera listed, Nth("Video/Source", 1) tests
            // 1 at the first camera, passes over the microphone, and returns the second camera
            // with the index at 0.
            if (gst_device_has_classes(device, deviceClass) && index-- == 0) {
                return device;
            }
        }
        return nullptr;
    }

  private:
    GList* devices_;
};

// Lists the devices the way the program does, with `devices` as ORV_TEST_DEVICES (unset when
// nullopt).
std::unique_ptr<ProbedDevices> Probe(const std::optional<std::string>& devices) {
    // An unset variable and a text without devices are different cases: the list test expects the
    // webcam preset for nullopt, but no device for a text of blank items.
    if (devices) {
        orv::test::UseTestDevices(*devices);
    } else {
        unsetenv("ORV_TEST_DEVICES");
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    // Filters add up: a device is listed if it matches either one. Null caps leave the formats
    // open, so the device class alone decides.
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    // A GoogleTest ASSERT macro returns without a value, which this function cannot do, so a
    // failed start is recorded here and the probe goes on.
    EXPECT_TRUE(gst_device_monitor_start(monitor));
    // The caller owns the list and the device references in it, so they outlive the monitor, which
    // is stopped and released next.
    GList* found = gst_device_monitor_get_devices(monitor);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    return std::make_unique<ProbedDevices>(found);
}

// A null device, which Nth gives when too few are listed, becomes a null pointer without a call
// into GStreamer. A TestPipeline built from it is not Ready, so the test stops at that check.
ElementPtr CreateElement(GstDevice* device, const char* name) {
    return ElementPtr(device != nullptr ? gst_device_create_element(device, name) : nullptr);
}

// "30" for 30/1, "30|15" for a list of whole frame rates; "" for anything else.
std::string DescribeFrameRates(const GstStructure* structure) {
    // Without a framerate field the value is null, no rate is collected and the result is "".
    // DescribeFormat takes that as a sign that the structure is no camera format.
    const GValue* value = gst_structure_get_value(structure, "framerate");
    std::vector<const GValue*> rates;
    if (value != nullptr && GST_VALUE_HOLDS_FRACTION(value)) {
        rates.push_back(value);
    } else if (value != nullptr && GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            rates.push_back(gst_value_list_get_value(value, i));
        }
    }
    std::string text;
    for (const GValue* rate : rates) {
        // One rate that is not a whole number empties the whole text, not just its own entry: a
        // list of 30/1 and 15/2 gives "", not "30".
        if (!GST_VALUE_HOLDS_FRACTION(rate) || gst_value_get_fraction_denominator(rate) != 1) {
            return "";
        }
        // The order of the list is kept, so a camera set up with 15 | 30 is described as "15|30"
        // and does not equal "30|15".
        text += (text.empty() ? "" : "|") + std::to_string(gst_value_get_fraction_numerator(rate));
    }
    return text;
}

// "YUY2 640x480@30" (or "@30|15" for a list of rates) for a camera format, the caps text for
// anything else.
std::string DescribeFormat(const GstStructure* structure) {
    int width = 0;
    int height = 0;
    bool jpeg = gst_structure_has_name(structure, "image/jpeg");
    // JPEG caps carry no raw format name, so they get the name that ORV_TEST_DEVICES uses. For raw
    // caps the string belongs to the structure and must not be freed; it is null when the field is
    // missing.
    const char* fourcc = jpeg ? "MJPG" : gst_structure_get_string(structure, "format");
    const std::string rates = DescribeFrameRates(structure);
    // Sound caps have a format string too, so the structure's name has to be checked as well. A
    // video structure without a size or a usable rate also falls through to the full caps text,
    // which makes the odd field visible in a failed comparison.
    if ((jpeg || gst_structure_has_name(structure, "video/x-raw")) && fourcc != nullptr &&
        gst_structure_get_int(structure, "width", &width) &&
        gst_structure_get_int(structure, "height", &height) && !rates.empty()) {
        return std::string(fourcc) + " " + std::to_string(width) + "x" + std::to_string(height) +
               "@" + rates;
    }
    gchar* text = gst_structure_to_string(structure);
    std::string description = text;
    g_free(text);
    // GStreamer ends the serialised structure with a semicolon. MicrophoneCaps builds its text
    // without one, so it has to go before the two can be equal.
    if (!description.empty() && description.back() == ';') {
        description.pop_back();
    }
    return description;
}

// Takes over the reference to the caps and drops it at the end, so callers can pass the result of
// a query or getter directly. Null caps give an empty list.
std::vector<std::string> DescribeCaps(GstCaps* caps) {
    std::vector<std::string> formats;
    for (guint i = 0; caps != nullptr && i < gst_caps_get_size(caps); ++i) {
        formats.push_back(DescribeFormat(gst_caps_get_structure(caps, i)));
    }
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
    return formats;
}

// Holds copies of a device's data, so a summary stays valid after the ProbedDevices it came from
// is gone. Tests rely on this when they summarise a temporary probe.
struct DeviceSummary {
    std::string deviceClass;
    std::string name;
    std::string path;
    std::vector<std::string> formats;

    bool operator==(const DeviceSummary& other) const {
        // The format lists compare element by element, so the same formats in another order count
        // as a difference.
        return deviceClass == other.deviceClass && name == other.name && path == other.path &&
               formats == other.formats;
    }
};

// GoogleTest finds this function by its name and parameter types when it prints a failed
// comparison. Without it a summary would be shown as raw bytes.
void PrintTo(const DeviceSummary& device, std::ostream* out) {
    *out << "{" << device.deviceClass << " \"" << device.name << "\" " << device.path << " [";
    for (const std::string& format : device.formats) {
        *out << " " << format;
    }
    *out << " ]}";
}

DeviceSummary Summarise(GstDevice* device) {
    DeviceSummary summary;
    // Both getters return new strings that the caller must free. They are copied into the summary
    // before g_free.
    gchar* deviceClass = gst_device_get_device_class(device);
    gchar* name = gst_device_get_display_name(device);
    summary.deviceClass = deviceClass;
    summary.name = name;
    g_free(deviceClass);
    g_free(name);
    GstStructure* properties = gst_device_get_properties(device);
    const char* path =
        properties != nullptr ? gst_structure_get_string(properties, "device.path") : nullptr;
    // The path points into the properties structure, so it is copied before the structure is
    // freed. A device without properties or without device.path gets an empty path, which then
    // differs from the expected one.
    summary.path = path != nullptr ? path : "";
    if (properties != nullptr) {
        gst_structure_free(properties);
    }
    summary.formats = DescribeCaps(gst_device_get_caps(device));
    return summary;
}

std::vector<DeviceSummary> Summarise(const ProbedDevices& devices) {
    std::vector<DeviceSummary> summaries;
    for (GstDevice* device : devices.All()) {
        summaries.push_back(Summarise(device));
    }
    return summaries;
}

// The order is part of what is tested. The first entry is also what the webcam is expected to
// deliver when nothing downstream picks a format: 640x480.
const std::vector<std::string> kWebcamFormats{
    "YUY2 640x480@30", "YUY2 352x288@30", "YUY2 320x240@30", "YUY2 176x144@30", "YUY2 160x120@30"};
// A microphone's one fixed format.
std::string MicrophoneCaps(int channels, int rate) {
    // The text has to match GStreamer's serialisation to the letter, with its field order, types
    // and blanks. MicrophoneCaps(2, 44100) ends in "rate=(int)44100, channels=(int)2": the
    // arguments come in the other order than the fields.
    return "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)" +
           std::to_string(rate) + ", channels=(int)" + std::to_string(channels);
}

// The USB camera profiles, as v4l2src lists a USB 2 camera: raw first, each format's sizes
// largest first, rates fastest first; YUY2 is slow above 640 x 480, JPEG is not.
const std::vector<std::string> kUsbFormats{
    "YUY2 1920x1080@5",     "YUY2 1600x1200@5",    "YUY2 1280x960@5",     "YUY2 1280x720@10|5",
    "YUY2 1024x768@10|5",   "YUY2 800x600@10|5",   "YUY2 640x480@30|15",  "YUY2 352x288@30|15",
    "YUY2 320x240@30|15",   "YUY2 176x144@30|15",  "YUY2 160x120@30|15",  "MJPG 1920x1080@30|15",
    "MJPG 1600x1200@30|15", "MJPG 1280x960@30|15", "MJPG 1280x720@30|15", "MJPG 1024x768@30|15",
    "MJPG 800x600@30|15",   "MJPG 640x480@30|15",  "MJPG 352x288@30|15",  "MJPG 320x240@30|15",
    "MJPG 176x144@30|15",   "MJPG 160x120@30|15"};
// These are the lists of kUsbFormats without 1600x1200 and 1280x960, for YUY2 and for MJPG.
const std::vector<std::string> kUsbHdFormats{
    "YUY2 1920x1080@5",   "YUY2 1280x720@10|5",   "YUY2 1024x768@10|5",  "YUY2 800x600@10|5",
    "YUY2 640x480@30|15", "YUY2 352x288@30|15",   "YUY2 320x240@30|15",  "YUY2 176x144@30|15",
    "YUY2 160x120@30|15", "MJPG 1920x1080@30|15", "MJPG 1280x720@30|15", "MJPG 1024x768@30|15",
    "MJPG 800x600@30|15", "MJPG 640x480@30|15",   "MJPG 352x288@30|15",  "MJPG 320x240@30|15",
    "MJPG 176x144@30|15", "MJPG 160x120@30|15"};

// The index counts cameras alone, in listing order; microphones have a count of their own. For
// "usb;usb-hd" the paths are video0, audio0, video1, audio1.
DeviceSummary Camera(const std::string& name, int index, std::vector<std::string> formats) {
    return {"Video/Source", name, "/dev/orvanta-test/video" + std::to_string(index),
            std::move(formats)};
}

// The defaults are the format expected of a microphone whose item names no channels or rate: mono
// at 48000 Hz.
DeviceSummary Microphone(const std::string& name, int index, int channels = 1, int rate = 48000) {
    return {"Audio/Source",
            name,
            "/dev/orvanta-test/audio" + std::to_string(index),
            {MicrophoneCaps(channels, rate)}};
}

class TestDevicesTest : public testing::Test {
  protected:
    // Runs once before the first test of the suite. The variable is set before GStreamer starts,
    // and each Probe later replaces or removes it.
    static void SetUpTestSuite() {
        orv::test::UseTestDevices("webcam");
        gst_init(nullptr, nullptr);
    }
};

struct ListCase {
    const char* label;
    std::optional<std::string> devices;
    std::vector<DeviceSummary> expected;
};

// The texts also pin down how items are read. Blanks around items, names, formats and rates are
// ignored, lower-case bgr is accepted, and a missing rate means 30, so "bgr:160x120" is expected
// as "BGR 160x120@30". Numbering runs on across items: the webcam preset after My Cam and Desk Mic
// becomes video1 and audio1.
TEST_F(TestDevicesTest, MonitorListsTheDevicesOfEachConfigurationInOrder) {
    const std::vector<ListCase> cases{
        {"webcam preset",
         "webcam",
         {Camera("Orvanta Test Camera", 0, kWebcamFormats),
          Microphone("Orvanta Test Microphone", 0)}},
        {"unset means webcam",
         std::nullopt,
         {Camera("Orvanta Test Camera", 0, kWebcamFormats),
          Microphone("Orvanta Test Microphone", 0)}},
        {"two identical cameras",
         "two-webcams",
         {Camera("Orvanta Test Camera", 0, kWebcamFormats),
          Camera("Orvanta Test Camera", 1, kWebcamFormats),
          Microphone("Orvanta Test Microphone", 0)}},
        {"empty text", "", {}},
        {"only blank items", " ; ;\t", {}},
        {"the other presets",
         " large;wide ; mjpeg;twoformats;microphone ",
         {Camera("Orvanta Large Camera", 0, {"YUY2 1280x1024@30", "YUY2 640x480@30"}),
          Camera("Orvanta Wide Camera", 1, {"YUY2 800x480@30", "YUY2 640x600@30"}),
          Camera("Orvanta MJPEG Camera", 2, {"MJPG 640x480@30", "MJPG 320x240@30"}),
          Camera("Orvanta Twoformat Camera", 3,
                 {"YUY2 640x480@30", "BGRx 640x480@30", "YUY2 320x240@30"}),
          Microphone("Orvanta Test Microphone", 0)}},
        {"USB cameras with their stereo microphone",
         "usb;usb-hd",
         {Camera("Orvanta USB Camera", 0, kUsbFormats),
          Microphone("Orvanta USB Microphone", 0, 2, 48000),
          Camera("Orvanta HD Camera", 1, kUsbHdFormats),
          Microphone("Orvanta USB Microphone", 1, 2, 48000)}},
        {"frame-rate lists and microphone formats",
         "camera:Rates=MJPG:320x240@30|15|5,YUY2:160x120@ 15 | 30 ;"
         "microphone(channels=2, rate=44100):Stereo Mic;microphone(rate=8000):Phone Mic",
         {Camera("Rates", 0, {"MJPG 320x240@30|15|5", "YUY2 160x120@15|30"}),
          Microphone("Stereo Mic", 0, 2, 44100), Microphone("Phone Mic", 1, 1, 8000)}},
        {"own items",
         "camera(fail-after=5): My Cam = I420:320x240@15, bgr:160x120 ;microphone: Desk Mic;"
         "webcam",
         {Camera("My Cam", 0, {"I420 320x240@15", "BGR 160x120@30"}), Microphone("Desk Mic", 0),
          Camera("Orvanta Test Camera", 1, kWebcamFormats),
          Microphone("Orvanta Test Microphone", 1)}},
    };
    for (const ListCase& listCase : cases) {
        SCOPED_TRACE(listCase.label);
        // The temporary probe lives until the end of this full expression, which is long enough
        // for Summarise to copy what it needs.
        EXPECT_EQ(Summarise(*Probe(listCase.devices)), listCase.expected);
    }
}

struct WarningCollector {
    static void Collect(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* message,
                        gpointer collector) {
        // The pointer is the vector given to g_log_set_handler. The message is copied into it,
        // since GLib's text need not outlast the call.
        static_cast<std::vector<std::string>*>(collector)->push_back(message);
    }
};

TEST_F(TestDevicesTest, MalformedItemsAreSkippedWithAWarningNamingThem) {
    const std::vector<std::string> malformed{
        "camera:=YUY2:64x48",
        "camera:No Formats=",
        "camera:Bad Fourcc=ABCD:64x48",
        "camera:Zero Width=YUY2:0x48",
        "camera:Odd Yuy2=YUY2:63x48",
        "camera:Odd I420=I420:64x47",
        "camera:Zero Fps=BGRx:64x48@0",
        "camera:Huge=BGRx:99999x48",
        "camera:Missing Size=BGRx:64",
        "camera:Empty Rate=BGRx:64x48@30|",
        "camera:Zero In Rates=BGRx:64x48@30|0",
        "camera:Rate Range=BGRx:64x48@5-30",
        "camera(channels=2):Camera Channels=YUY2:64x48",
        "microphone(channels=3):Three Channels",
        "microphone(channels=0):No Channels",
        "microphone(rate=4000):Too Slow",
        "microphone(rate=48k):Rate Text",
        "microphone(frame-marks):Marked Mic",
        "camera(fail-after=x):Bad Option=YUY2:64x48",
        "camera(colour=red):Unknown Option=YUY2:64x48",
        "camera(fail-after=1:Unclosed=YUY2:64x48",
        "camera(fail-when=):Empty Trigger=YUY2:64x48",
        "microphone(fail-after=-1):Bad Count",
        "microphone(volume=3):Unknown Option",
        "camera Bad Separator=YUY2:64x48",
        "microphone:",
        "speaker:Bad Kind",
        "webcams",
    };
    // Well-formed items stand before and after the malformed ones. Expecting After as video1 shows
    // that a bad item neither ends the parsing nor uses up a device number.
    std::string devices = "camera:Good=YUY2:64x48";
    for (const std::string& item : malformed) {
        devices += ";" + item;
    }
    devices += ";camera:After=BGRx:64x48;microphone:Good Mic";

    std::vector<std::string> warnings;
    // The handler has to be in place before the probe, which is when the items are read. It must
    // be removed before the vector goes out of scope, because GLib keeps the pointer to it.
    guint handler = g_log_set_handler("orvtestdevices", G_LOG_LEVEL_WARNING,
                                      WarningCollector::Collect, &warnings);
    std::vector<DeviceSummary> listed = Summarise(*Probe(devices));
    g_log_remove_handler("orvtestdevices", handler);

    EXPECT_EQ(listed, (std::vector<DeviceSummary>{Camera("Good", 0, {"YUY2 64x48@30"}),
                                                  Camera("After", 1, {"BGRx 64x48@30"}),
                                                  Microphone("Good Mic", 0)}));
    // This has to stop the test on a mismatch: the loop below uses the same index for both
    // vectors.
    ASSERT_EQ(warnings.size(), malformed.size());
    for (size_t i = 0; i < malformed.size(); ++i) {
        // Warnings are matched by position, so one per item is required, in the order of the
        // items. The quotes make the whole item count: a short one such as "microphone:" cannot
        // match inside a longer one.
        EXPECT_NE(warnings[i].find("\"" + malformed[i] + "\""), std::string::npos) << warnings[i];
    }
}

// Buffers reach the test through the appsink's own lock, which the thread sanitizer cannot
// see. A probe before the sink and every pull mark the hand-over with an atomic it does see.
std::atomic<unsigned long> sampleHandovers{0};

GstPadProbeReturn MarkSampleHandover(GstPad*, GstPadProbeInfo*, gpointer) {
    // The release half runs on the streaming thread before the buffer enters the sink, and the
    // acquire half in Pull runs after it came out. Together they order the writes to a frame
    // before the test's reads. The counter's value is not used.
    sampleHandovers.fetch_add(1, std::memory_order_acq_rel);
    return GST_PAD_PROBE_OK;
}

// source ! <chain>, where the chain ends in "appsink name=sink".
class TestPipeline {
  public:
    // Takes over the source element. If the source is null or the chain cannot be parsed, the
    // constructor returns early with sink_ still null, and the caller learns of it through Ready.
    TestPipeline(ElementPtr source, const std::string& chain)
        : pipeline_(gst_pipeline_new(nullptr)) {
        GError* error = nullptr;
        // TRUE makes the bin expose the chain's unlinked pads as its own, which is what lets the
        // source be linked to the bin as a whole.
        GstElement* rest = gst_parse_bin_from_description(chain.c_str(), TRUE, &error);
        EXPECT_NE(rest, nullptr) << (error != nullptr ? error->message : "");
        g_clear_error(&error);
        if (source == nullptr || rest == nullptr) {
            return;
        }
        source_ = source.get();
        // Both elements must be in the same pipeline before they are linked. release() hands the
        // source over to the bin, so from here on source_ is a borrowed pointer.
        gst_bin_add_many(GST_BIN(pipeline_), source.release(), rest, nullptr);
        EXPECT_TRUE(gst_element_link(source_, rest));
        // The lookup returns a new reference, which sink_ has to give back. A chain without an
        // element called "sink" leaves the pipeline not Ready.
        sink_ = ElementPtr(gst_bin_get_by_name(GST_BIN(rest), "sink"));
        if (sink_ != nullptr) {
            GstPad* pad = gst_element_get_static_pad(sink_.get(), "sink");
            // The probe is added before any state change, so the first buffer is marked as well.
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, MarkSampleHandover, nullptr, nullptr);
            gst_object_unref(pad);
        }
    }
    TestPipeline(const TestPipeline&) = delete;
    TestPipeline& operator=(const TestPipeline&) = delete;
    ~TestPipeline() {
        // An element must be in the NULL state before its last reference goes. The change also
        // ends the streaming threads that could still be pushing buffers.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }

    // True when the source existed, the chain was parsed and it held the sink. Pull uses the sink
    // without checking, so tests ask this first.
    bool Ready() const { return sink_ != nullptr; }
    GstElement* Pipeline() const { return pipeline_; }
    GstElement* Source() const { return source_; }
    GstStateChangeReturn SetState(GstState state) {
        return gst_element_set_state(pipeline_, state);
    }

    // Gives null when the time runs out, at the end of the stream or when the pipeline is stopped.
    // The 10 s default lets a silent device fail a test instead of hanging it.
    SamplePtr Pull(GstClockTime timeout = kWaitLimit) {
        SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink_.get()), timeout));
        sampleHandovers.fetch_add(1, std::memory_order_acq_rel);
        return sample;
    }

    // Waits up to 10 s and returns null if no error comes. Messages of other kinds that come
    // before the error are taken off the bus and dropped.
    MessagePtr WaitForError() {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, kWaitLimit, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        return MessagePtr(message);
    }

    // The first error posted so far, or null.
    MessagePtr PendingError() {
        // Looks without waiting. An error found here is taken off the bus, so a later WaitForError
        // would not see it again.
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        return MessagePtr(message);
    }

  private:
    GstElement* pipeline_;
    // Borrowed: the pipeline holds the reference once the source has been added to it.
    GstElement* source_ = nullptr;
    ElementPtr sink_;
};

// A BGRx frame as the appsink received it.
class BgrxFrame {
  public:
    // Maps the sample's buffer for reading as long as this object lives. The mapping keeps its own
    // reference to the buffer. A sample in another format is not mapped, and Valid then returns
    // false.
    explicit BgrxFrame(GstSample* sample) {
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
            GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx ||
            !gst_video_frame_map(&frame_, &info, buffer, GST_MAP_READ)) {
            return;
        }
        mapped_ = true;
    }
    BgrxFrame(const BgrxFrame&) = delete;
    BgrxFrame& operator=(const BgrxFrame&) = delete;
    ~BgrxFrame() {
        // Unmapping a frame that was not mapped is an error, so the constructor's early return has
        // to be respected here.
        if (mapped_) {
            gst_video_frame_unmap(&frame_);
        }
    }

    bool Valid() const { return mapped_; }
    int Width() const { return GST_VIDEO_FRAME_WIDTH(&frame_); }
    int Height() const { return GST_VIDEO_FRAME_HEIGHT(&frame_); }
    // Rows start a stride apart, which can be more than 4 bytes per pixel times the width. Pixel x
    // = 2 begins at byte 8 of its row; bytes 8, 9 and 10 are blue, green and red, and the fourth
    // byte is left out. The position is not checked against the frame's size.
    Bgr At(int x, int y) const {
        const auto* row = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0)) +
                          static_cast<size_t>(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0);
        const uint8_t* pixel = row + static_cast<size_t>(x) * 4;
        return {pixel[0], pixel[1], pixel[2]};
    }

  private:
    // Zeroed so that Width and Height give 0 when the constructor returns before mapping. A test
    // that compares only the width then fails plainly.
    GstVideoFrame frame_{};
    bool mapped_ = false;
};

std::string ColourText(const Bgr& colour) {
    return "(b" + std::to_string(colour[0]) + " g" + std::to_string(colour[1]) + " r" +
           std::to_string(colour[2]) + ")";
}

// Corners, both sides of both borders and the quadrants' middles, `margin` away from the
// borders and `edgeMargin` from the edges.
std::vector<std::pair<int, int>> SamplePoints(int width, int height, int margin, int edgeMargin) {
    // For a size of 640 with both margins 0 this gives 0, 160, 319, 320, 480 and 639: the edges,
    // the quadrant middles and the two pixels that meet at the border. A margin of 2 would move
    // the middle pair to 317 and 322.
    auto along = [margin, edgeMargin](int size) {
        return std::vector<int>{edgeMargin,        size / 4,     size / 2 - 1 - margin,
                                size / 2 + margin, size * 3 / 4, size - 1 - edgeMargin};
    };
    std::vector<std::pair<int, int>> points;
    // Six positions on each axis make 36 points, listed row by row.
    for (int y : along(height)) {
        for (int x : along(width)) {
            points.emplace_back(x, y);
        }
    }
    return points;
}

// Checks the picture at the sample points; `tolerance` per channel.
void ExpectPicture(const BgrxFrame& frame, int cameraIndex, int margin, int edgeMargin,
                   int tolerance) {
    for (auto [x, y] : SamplePoints(frame.Width(), frame.Height(), margin, edgeMargin)) {
        Bgr expected = orv::test::TestPictureBgr(cameraIndex, x, y, frame.Width(), frame.Height());
        Bgr actual = frame.At(x, y);
        for (size_t channel = 0; channel < 3; ++channel) {
            if (std::abs(actual[channel] - expected[channel]) > tolerance) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << ColourText(actual)
                              << ", expected " << ColourText(expected);
                // One failure per pixel is enough, because the message already shows all three
                // channels.
                break;
            }
        }
    }
}

struct FrameCase {
    std::string devices;
    size_t camera;       // among the listed cameras
    const char* format;  // what a caps filter after the camera asks for; "" for none
    int width;
    int height;
    int borderMargin;  // kYuvBorderMargin for YUV formats: the pixels next to a border are blended
};

TEST_F(TestDevicesTest, CamerasDeliverThePictureInTheFormatDownstreamChooses) {
    constexpr int kYuv = orv::test::kYuvBorderMargin;
    // Camera C is third and offers two formats of different sizes, so taking the wrong device or
    // the wrong format shows up in the size of the frame.
    const std::string kMixed =
        "camera:A=I420:64x48;camera:B=BGRx:64x48;camera:C=I420:320x240,BGR:160x120";
    // Each filter text names just enough to settle the choice: asking camera C for BGR leaves
    // 160x120 as its single match. A row without a filter expects the first format the camera
    // lists.
    const std::vector<FrameCase> cases{
        {"webcam", 0, "video/x-raw,format=YUY2,width=640,height=480", 640, 480, kYuv},
        {"webcam", 0, "video/x-raw,format=YUY2,width=176,height=144", 176, 144, kYuv},
        {"webcam", 0, "video/x-raw,format=YUY2,width=160,height=120", 160, 120, kYuv},
        {"webcam", 0, "", 640, 480, kYuv},
        {"two-webcams", 1, "video/x-raw,format=YUY2,width=320,height=240", 320, 240, kYuv},
        {"twoformats", 0, "video/x-raw,format=BGRx", 640, 480, 0},
        {"large", 0, "video/x-raw,width=1280,height=1024", 1280, 1024, kYuv},
        {"wide", 0, "video/x-raw,width=640,height=600", 640, 600, kYuv},
        {kMixed, 2, "video/x-raw,format=I420", 320, 240, kYuv},
        {kMixed, 2, "video/x-raw,format=BGR", 160, 120, 0},
        {kMixed + ";camera:D=BGRx:64x48", 3, "", 64, 48, 0},
    };
    for (const FrameCase& frameCase : cases) {
        SCOPED_TRACE(frameCase.devices + " camera " + std::to_string(frameCase.camera) + " " +
                     frameCase.format);
        std::unique_ptr<ProbedDevices> devices = Probe(frameCase.devices);
        // With no format given, the capsfilter is left out and the camera negotiates with
        // videoconvert directly. Otherwise the text becomes, for example, "capsfilter
        // caps=video/x-raw,format=BGR ! " in front of the converter.
        std::string filter =
            *frameCase.format ? "capsfilter caps=" + std::string(frameCase.format) + " ! " : "";
        TestPipeline pipeline(
            CreateElement(devices->Nth("Video/Source", frameCase.camera), "camera"),
            filter + "videoconvert ! video/x-raw,format=BGRx ! appsink name=sink");
        ASSERT_TRUE(pipeline.Ready());
        pipeline.SetState(GST_STATE_PLAYING);
        SamplePtr sample = pipeline.Pull();
        ASSERT_NE(sample, nullptr) << "no frame";
        BgrxFrame frame(sample.get());
        ASSERT_TRUE(frame.Valid());
        EXPECT_EQ(frame.Width(), frameCase.width);
        EXPECT_EQ(frame.Height(), frameCase.height);
        // Edge margin and tolerance are 0, so the pixels must match exactly, right up to the
        // picture's edges. Only the pixels next to the inner borders get room, and only for YUV.
        ExpectPicture(frame, static_cast<int>(frameCase.camera), frameCase.borderMargin, 0, 0);
    }
}

TEST_F(TestDevicesTest, CameraSwitchesFormatWhenDownstreamAsksForAnotherWhilePlaying) {
    std::unique_ptr<ProbedDevices> devices = Probe("twoformats");
    TestPipeline pipeline(
        CreateElement(devices->Nth("Video/Source", 0), "camera"),
        "capsfilter name=choice caps=video/x-raw,format=YUY2,width=640,height=480 ! "
        "videoconvert ! video/x-raw,format=BGRx ! appsink name=sink");
    ASSERT_TRUE(pipeline.Ready());
    pipeline.SetState(GST_STATE_PLAYING);
    // The large format has to be streaming before the choice changes; otherwise this would merely
    // test the first negotiation.
    SamplePtr first = pipeline.Pull();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BgrxFrame(first.get()).Width(), 640);

    GstElement* choice = gst_bin_get_by_name(GST_BIN(pipeline.Pipeline()), "choice");
    ASSERT_NE(choice, nullptr);
    GstCaps* smaller = gst_caps_from_string("video/x-raw,format=YUY2,width=320,height=240");
    // Changing the caps of a running capsfilter makes it ask upstream for a new negotiation. The
    // property takes its own reference, so the local one is dropped right after.
    g_object_set(choice, "caps", smaller, nullptr);
    gst_caps_unref(smaller);
    gst_object_unref(choice);

    constexpr int kFramesToSwitch = 30;
    // Frames made before the switch can still arrive at 640x480, so up to 30 of them, one second
    // at 30 frames a second, are accepted before the test gives up.
    for (int i = 0; i < kFramesToSwitch; ++i) {
        SamplePtr sample = pipeline.Pull();
        ASSERT_NE(sample, nullptr);
        BgrxFrame frame(sample.get());
        ASSERT_TRUE(frame.Valid());
        if (frame.Width() == 320) {
            EXPECT_EQ(frame.Height(), 240);
            ExpectPicture(frame, 0, orv::test::kYuvBorderMargin, 0, 0);
            // The first small frame with the right picture ends the test as passed; running out of
            // the loop is the failure.
            return;
        }
    }
    ADD_FAILURE() << "still no 320x240 frame after " << kFramesToSwitch << " frames";
}

TEST_F(TestDevicesTest, CameraStreamsAgainAfterEachStop) {
    std::unique_ptr<ProbedDevices> devices = Probe("mjpeg");
    TestPipeline pipeline(CreateElement(devices->Nth("Video/Source", 0), "camera"),
                          "jpegdec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink");
    ASSERT_TRUE(pipeline.Ready());
    for (GstState stop : {GST_STATE_NULL, GST_STATE_READY, GST_STATE_PAUSED}) {
        SCOPED_TRACE(gst_element_state_get_name(stop));
        // Each round starts from the state the one before it stopped in, so the second round
        // resumes from NULL and the third from READY.
        pipeline.SetState(GST_STATE_PLAYING);
        for (int i = 0; i < 2; ++i) {
            SamplePtr sample = pipeline.Pull();
            ASSERT_NE(sample, nullptr) << "frame " << i;
            EXPECT_EQ(BgrxFrame(sample.get()).Width(), 640);
        }
        pipeline.SetState(stop);
    }
}

TEST_F(TestDevicesTest, MjpegCameraFramesDecodeToThePicture) {
    std::unique_ptr<ProbedDevices> devices = Probe("mjpeg");
    for (auto [width, height] : {std::pair{640, 480}, std::pair{320, 240}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TestPipeline pipeline(CreateElement(devices->Nth("Video/Source", 0), "camera"),
                              "capsfilter caps=image/jpeg,width=" + std::to_string(width) +
                                  ",height=" + std::to_string(height) +
                                  " ! jpegdec ! videoconvert ! video/x-raw,format=BGRx ! "
                                  "appsink name=sink");
        ASSERT_TRUE(pipeline.Ready());
        pipeline.SetState(GST_STATE_PLAYING);
        SamplePtr sample = pipeline.Pull();
        ASSERT_NE(sample, nullptr) << "no frame";
        BgrxFrame frame(sample.get());
        ASSERT_TRUE(frame.Valid());
        EXPECT_EQ(frame.Width(), width);
        EXPECT_EQ(frame.Height(), height);
        // JPEG is lossy and smears colours across block borders, so the points keep away from
        // borders and edges and each channel may differ by a tolerance.
        ExpectPicture(frame, 0, orv::test::kMjpegBorderMargin, orv::test::kMjpegBorderMargin,
                      orv::test::kMjpegTolerance);
    }
}

TEST_F(TestDevicesTest, CameraElementOffersExactlyTheDeviceFormatsInOrder) {
    std::unique_ptr<ProbedDevices> devices = Probe("twoformats;mjpeg");
    for (size_t camera = 0; camera < 2; ++camera) {
        GstDevice* device = devices->Nth("Video/Source", camera);
        ASSERT_NE(device, nullptr);
        // Two elements are made from one device to show that each call gives a new element and
        // that the given name is used.
        ElementPtr first = CreateElement(device, "first");
        ElementPtr second = CreateElement(device, "second");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first.get(), second.get());
        EXPECT_STREQ(GST_OBJECT_NAME(first.get()), "first");
        GstPad* pad = gst_element_get_static_pad(first.get(), "src");
        ASSERT_NE(pad, nullptr);
        // The pad is asked while the element is not linked or running, so nothing downstream
        // narrows its answer. DescribeCaps releases both sets of caps and keeps their order, which
        // is therefore compared too.
        EXPECT_EQ(DescribeCaps(gst_pad_query_caps(pad, nullptr)),
                  DescribeCaps(gst_device_get_caps(device)));
        gst_object_unref(pad);
    }
}

struct PacingCase {
    const char* devices;
    const char* chain;  // after the camera
    int fps;
    int frames;
};

// A camera offering several rates for a format delivers the first when downstream takes any,
// and the one downstream fixes otherwise, each paced as announced.
TEST_F(TestDevicesTest, CameraIsLiveAndPacedAtItsFrameRate) {
    // sync=false makes the sink pass buffers on as they arrive. Otherwise the sink itself would
    // hold them back until their timestamps, and the camera's own pacing would not be measured.
    constexpr const char* kAny = "appsink name=sink sync=false";
    constexpr const char* kListed = "camera:Listed=MJPG:64x48@30|15";
    for (const PacingCase& pacing :
         {PacingCase{"webcam", kAny, 30, 15}, PacingCase{"camera:Slow=BGRx:64x48@10", kAny, 10, 6},
          PacingCase{kListed, kAny, 30, 15},
          PacingCase{kListed,
                     "capsfilter caps=image/jpeg,framerate=15/1 ! appsink name=sink sync=false", 15,
                     8}}) {
        SCOPED_TRACE(std::string(pacing.devices) + " ! " + pacing.chain);
        const GstClockTime frameTime = GST_SECOND / pacing.fps;
        std::unique_ptr<ProbedDevices> devices = Probe(pacing.devices);
        TestPipeline pipeline(CreateElement(devices->Nth("Video/Source", 0), "camera"),
                              pacing.chain);
        ASSERT_TRUE(pipeline.Ready());
        // A live source produces nothing while paused, and GStreamer reports that with NO_PREROLL.
        // This is the first of the two checks that the camera is live.
        EXPECT_EQ(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
        pipeline.SetState(GST_STATE_PLAYING);

        std::vector<GstClockTime> stamps;
        auto firstArrival = std::chrono::steady_clock::now();
        for (int i = 0; i < pacing.frames; ++i) {
            SamplePtr sample = pipeline.Pull();
            ASSERT_NE(sample, nullptr) << "frame " << i;
            if (i == 0) {
                // Time is counted from the first frame, so the start of the pipeline does not make
                // a camera that is too fast look slow enough.
                firstArrival = std::chrono::steady_clock::now();
            }
            stamps.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample.get())));
        }
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - firstArrival;
        // Fifteen frames at 30 a second span 14 gaps, about 0.467 s, so at least 0.447 s must
        // pass. The 20 ms allow for a first frame that arrived late and so shortened the measured
        // time.
        EXPECT_GE(elapsed.count(), (pacing.frames - 1) * 1.0 / pacing.fps - 0.02);
        for (size_t i = 1; i < stamps.size(); ++i) {
            // Together with the sum checked below, this fixes each gap exactly: if none is shorter
            // than the frame time and the total is that many frame times, none can be longer. At
            // 30 a second the frame time is 33333333 ns, rounded down, and 14 gaps give 466666662
            // ns.
            EXPECT_GE(stamps[i], stamps[i - 1] + frameTime) << "frame " << i;
        }
        // Not slower than announced either: the slots follow each other at the frame time.
        EXPECT_EQ(stamps.back() - stamps.front(), (stamps.size() - 1) * frameTime)
            << "frames missed on an idle pipeline";

        GstQuery* latency = gst_query_new_latency();
        // The camera element itself is asked, so the answer holds no latency added by elements
        // after it.
        ASSERT_TRUE(gst_element_query(pipeline.Source(), latency));
        gboolean live = FALSE;
        GstClockTime minimum = 0;
        gst_query_parse_latency(latency, &live, &minimum, nullptr);
        gst_query_unref(latency);
        EXPECT_TRUE(live);
        EXPECT_GE(minimum, frameTime);
    }
}

// A driver sets only a format it offers, exactly: the camera refuses any other caps.
TEST_F(TestDevicesTest, CameraTakesOnlyAFormatItOffers) {
    std::unique_ptr<ProbedDevices> devices = Probe("camera:Picky=YUY2:320x240@30|15,MJPG:640x480");
    ElementPtr camera = CreateElement(devices->Nth("Video/Source", 0), "camera");
    ASSERT_NE(camera, nullptr);
    // READY is enough for calling set_caps, and it starts no streaming thread that could negotiate
    // at the same time.
    ASSERT_NE(gst_element_set_state(camera.get(), GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    // A rate counts only for the format it was listed with: 15/1 is taken for YUY2 but refused for
    // JPEG, which has just the default 30. The last row names two rates that are both offered and
    // is still refused, since caps with a choice left in them are not one format.
    const struct {
        const char* caps;
        bool taken;
    } cases[] = {
        {"video/x-raw,format=YUY2,width=320,height=240,framerate=15/1", true},
        {"video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", true},
        {"image/jpeg,width=640,height=480,framerate=30/1", true},
        {"video/x-raw,format=YUY2,width=320,height=240,framerate=20/1", false},
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", false},
        {"video/x-raw,format=BGRx,width=320,height=240,framerate=30/1", false},
        {"image/jpeg,width=640,height=480,framerate=15/1", false},
        {"video/x-raw,format=YUY2,width=320,height=240,framerate={30/1,15/1}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        GstCaps* caps = gst_caps_from_string(c.caps);
        ASSERT_NE(caps, nullptr);
        // What negotiation calls on the camera once downstream has fixed a format.
        EXPECT_EQ(
            GST_BASE_SRC_GET_CLASS(camera.get())->set_caps(GST_BASE_SRC(camera.get()), caps) !=
                FALSE,
            c.taken);
        gst_caps_unref(caps);
    }
    // The element is in no pipeline, so the test has to bring it back to NULL itself before the
    // last reference is dropped.
    gst_element_set_state(camera.get(), GST_STATE_NULL);
}

// When a microphone's sound comes, by the real clock: blocks of samples and when they came.
struct Delivery {
    double seconds;  // after the first block came
    long samples;    // in this block
};

std::vector<Delivery> DeliveriesFor(const std::string& microphone, double seconds) {
    std::unique_ptr<ProbedDevices> devices = Probe(microphone);
    // audioconvert changes channels and sample format but not the rate, so the 48000 Hz asked for
    // here have to come from the microphone. sync=false keeps the sink from evening out the
    // arrival times that are being measured.
    TestPipeline pipeline(CreateElement(devices->Nth("Audio/Source", 0), "microphone"),
                          "audioconvert ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                          "appsink name=sink "
                          "sync=false");
    std::vector<Delivery> deliveries;
    if (!pipeline.Ready()) {
        return deliveries;
    }
    pipeline.SetState(GST_STATE_PLAYING);
    std::optional<std::chrono::steady_clock::time_point> first;
    // The time runs from the first block, which is therefore recorded at 0 seconds, and start-up
    // is not counted. The loop also ends when no block comes within Pull's limit, so a silent
    // microphone yields an empty list.
    while (!first ||
           std::chrono::steady_clock::now() - *first < std::chrono::duration<double>(seconds)) {
        SamplePtr sample = pipeline.Pull();
        if (sample == nullptr) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!first) {
            first = now;
        }
        const long bytes =
            static_cast<long>(gst_buffer_get_size(gst_sample_get_buffer(sample.get())));
        // Mono 16-bit samples take 2 bytes each, so a block of 960 bytes counts as 480 samples, or
        // 10 ms.
        deliveries.push_back({std::chrono::duration<double>(now - *first).count(), bytes / 2});
    }
    return deliveries;
}

long SamplesIn(const std::vector<Delivery>& deliveries) {
    long samples = 0;
    for (const Delivery& delivery : deliveries) {
        samples += delivery.samples;
    }
    return samples;
}

double LongestPause(const std::vector<Delivery>& deliveries) {
    double longest = 0;
    // Starts at the second block, since a pause needs one before it. An empty list or a single
    // block gives 0.
    for (size_t i = 1; i < deliveries.size(); ++i) {
        longest = std::max(longest, deliveries[i].seconds - deliveries[i - 1].seconds);
    }
    return longest;
}

// Test microphones keep time as real ones do: one whose clock runs fast delivers more samples a
// real second (and its clock, the pipeline's here, runs fast with it), one that stalls
// delivers nothing for that long, one that batches delivers its sound all at once.
TEST_F(TestDevicesTest, MicrophonesKeepTheTimeOfTheirOwnClock) {
    constexpr double kSeconds = 2.5;
    constexpr long kRate = 48000;
    constexpr long kBlock = kRate / 100;  // each read is 10 ms
    {
        SCOPED_TRACE("steady");
        const std::vector<Delivery> deliveries = DeliveriesFor("microphone:Steady", kSeconds);
        ASSERT_FALSE(deliveries.empty());
        // The first block arrives at time 0 and holds sound from before the count began, so it is
        // subtracted. After 2.5 s about 120000 samples are due, give or take 1440, which is 30 ms.
        EXPECT_NEAR(SamplesIn(deliveries) - kBlock, deliveries.back().seconds * kRate, 3 * kBlock);
        EXPECT_LT(LongestPause(deliveries), 0.1);
    }
    {
        SCOPED_TRACE("5 % fast");
        const std::vector<Delivery> deliveries =
            DeliveriesFor("microphone(clock-ppm=50000):Fast", kSeconds);
        ASSERT_FALSE(deliveries.empty());
        // 50000 parts per million are 5 %: 2.5 s should bring about 126000 samples. That is 6000
        // more than a steady clock gives and far outside the 1440 allowed, so a clock without
        // drift would fail.
        EXPECT_NEAR(SamplesIn(deliveries) - kBlock, deliveries.back().seconds * kRate * 1.05,
                    3 * kBlock);
    }
    {
        SCOPED_TRACE("a stop of 1 s");
        const std::vector<Delivery> deliveries =
            DeliveriesFor("microphone(stall-at=500,stall-for=1000):Stalling", kSeconds);
        ASSERT_FALSE(deliveries.empty());
        EXPECT_NEAR(LongestPause(deliveries), 1.0, 0.08);
        // Sound from the stall is lost, not made up afterwards: 2.5 s with a stop of 1 s give
        // about 72000 samples. A microphone that caught up would reach about 120000.
        EXPECT_NEAR(SamplesIn(deliveries) - kBlock, (deliveries.back().seconds - 1.0) * kRate,
                    3 * kBlock);
    }
    {
        SCOPED_TRACE("200 ms at a time");
        const std::vector<Delivery> deliveries =
            DeliveriesFor("microphone(burst=200):Batching", kSeconds);
        ASSERT_FALSE(deliveries.empty());
        int batches = 1;
        for (size_t i = 1; i < deliveries.size(); ++i) {
            const double pause = deliveries[i].seconds - deliveries[i - 1].seconds;
            // Blocks of one batch follow each other almost at once, while batches are about 200 ms
            // apart. A pause between the two ranges would mean that the sound is not delivered in
            // batches.
            EXPECT_TRUE(pause < 0.03 || (pause > 0.15 && pause < 0.25)) << pause << " s";
            batches += pause > 0.1 ? 1 : 0;
        }
        // The count starts at 1 for the batch that holds the first block. If the last block came
        // at 2.4 s, 2.4 / 0.2 + 1 = 13 batches are expected, with one more or less allowed.
        EXPECT_NEAR(batches, deliveries.back().seconds / 0.2 + 1, 1);
    }
}

// A device made to fail stops as an unplugged one does: a read error from its streaming
// thread that names it, after exactly the buffers it was to deliver, or once the fail-when file
// appears (the device removes it).
TEST_F(TestDevicesTest, FailingDevicesPostAReadErrorFromTheirStreamingThread) {
    const std::string trigger = orv::test::MakeSubfolder("fail-when") + "/unplug";
    constexpr const char* kMicrophoneChain =
        "audioconvert ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! appsink name=sink";
    struct FailureCase {
        const char* label;
        std::string devices;
        const char* deviceClass;
        const char* chain;
        const char* name;  // named in the error's message
        int buffers;       // delivered before the error
        bool byFile;       // the trigger is made after `buffers` buffers were pulled
    };
    // Both fail-when cases use the same trigger path. That works because the device has to remove
    // the file, which is checked at the end of a round; a file left behind would make the next
    // device fail too early.
    const std::vector<FailureCase> cases = {
        {"camera, fail-after", "camera(fail-after=3):Flaky Cam=YUY2:160x120", "Video/Source",
         "appsink name=sink", "Flaky Cam", 3, false},
        {"camera, fail-when", "camera(fail-when=" + trigger + "):Unplugged Cam=YUY2:160x120",
         "Video/Source", "appsink name=sink", "Unplugged Cam", 4, true},
        {"microphone, fail-after", "microphone(fail-after=5):Flaky Mic", "Audio/Source",
         kMicrophoneChain, "Flaky Mic", 5, false},
        {"microphone, fail-when", "microphone( fail-when=" + trigger + " ):Unplugged Mic",
         "Audio/Source", kMicrophoneChain, "Unplugged Mic", 6, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<ProbedDevices> devices = Probe(c.devices);
        TestPipeline pipeline(CreateElement(devices->Nth(c.deviceClass, 0), "device"), c.chain);
        ASSERT_TRUE(pipeline.Ready());
        pipeline.SetState(GST_STATE_PLAYING);
        int buffers = 0;
        if (c.byFile) {
            while (buffers < c.buffers && pipeline.Pull() != nullptr) {
                ++buffers;
            }
            ASSERT_EQ(buffers, c.buffers);
            // No error may be waiting before the file exists; otherwise the error found below
            // could have another cause.
            EXPECT_EQ(pipeline.PendingError(), nullptr);
            ASSERT_TRUE(g_file_set_contents(trigger.c_str(), "", 0, nullptr));
        }

        MessagePtr message = pipeline.WaitForError();
        ASSERT_NE(message, nullptr) << "no error";
        // The message must come from the device's own element and not from one further down the
        // chain.
        EXPECT_EQ(GST_MESSAGE_SRC(message.get()), GST_OBJECT(pipeline.Source()));
        GError* error = nullptr;
        gst_message_parse_error(message.get(), &error, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ))
            << error->message;
        EXPECT_NE(std::string(error->message).find(c.name), std::string::npos) << error->message;
        g_error_free(error);
        // Buffers delivered before the error are still queued in the sink, so they are counted
        // only now. Half a second without another buffer, or the end of the stream, ends the
        // count.
        while (pipeline.Pull(GST_SECOND / 2) != nullptr) {
            ++buffers;
        }
        if (c.byFile) {
            // The device can deliver more buffers before it notices the file, so only a lower
            // bound holds here. With fail-after the number is exact.
            EXPECT_GE(buffers, c.buffers);
            EXPECT_FALSE(g_file_test(trigger.c_str(), G_FILE_TEST_EXISTS)) << "not removed";
        } else {
            EXPECT_EQ(buffers, c.buffers);
        }
    }
}

// The number a frame-marks camera wrote into a frame: one bit per block of the bottom row.
int MarkedNumber(const BgrxFrame& frame) {
    const int blocks = orv::test::kFrameMarkBits;
    int number = 0;
    for (int block = 0; block < blocks; ++block) {
        // This is the middle of the block, at (2 * block + 1) / (2 * blocks) of the width, well
        // away from edges where neighbouring blocks may blend. Multiplying before dividing avoids
        // adding up rounding errors along the row.
        const int x = (2 * block + 1) * frame.Width() / (2 * blocks);
        // The leftmost block is the highest bit. Bits 0, 1, 1 build the number as 0, 1, 3. Green
        // alone is read, since it tells a bright block from a dark one.
        number = number << 1 | (frame.At(x, frame.Height() - 1)[1] > 128 ? 1 : 0);
    }
    return number;
}

TEST_F(TestDevicesTest, FrameMarksNumberEachFrameInItsBottomRowsOnly) {
    for (const char* format : {"YUY2", "I420", "BGRx", "BGR"}) {
        SCOPED_TRACE(format);
        std::unique_ptr<ProbedDevices> devices =
            Probe(std::string("camera(frame-marks):Marked=") + format + ":320x240@30");
        TestPipeline pipeline(CreateElement(devices->Nth("Video/Source", 0), "camera"),
                              "videoconvert ! video/x-raw,format=BGRx ! appsink name=sink");
        ASSERT_TRUE(pipeline.Ready());
        pipeline.SetState(GST_STATE_PLAYING);
        std::vector<int> numbers;
        for (int i = 0; i < 3; ++i) {
            SamplePtr sample = pipeline.Pull();
            // Stopping here on a missing frame also guarantees the three entries that are compared
            // after the loop.
            ASSERT_NE(sample, nullptr) << "frame " << i;
            BgrxFrame frame(sample.get());
            ASSERT_TRUE(frame.Valid());
            numbers.push_back(MarkedNumber(frame));
            const Bgr black = frame.At(0, frame.Height() - 1);  // frame numbers stay below 2^15
            EXPECT_EQ(black, (Bgr{0, 0, 0})) << ColourText(black);
            // Above the marks the picture is untouched.
            const int y = frame.Height() - 1 - orv::test::kFrameMarkRows - 2;
            // Two rows are left between the marks and the tested pixel, so chroma shared between
            // rows cannot carry the marks into it. The size given to TestPictureBgr must stay the
            // same as in the probed text.
            EXPECT_EQ(frame.At(2, y), orv::test::TestPictureBgr(0, 2, y, 320, 240));
        }
        // Consecutive numbers show that no frame was skipped or repeated; the first one may have
        // any value.
        EXPECT_EQ(numbers[1], numbers[0] + 1);
        EXPECT_EQ(numbers[2], numbers[1] + 1);
    }
}

TEST_F(TestDevicesTest, UnavailableCameraIsListedButMakesNoElement) {
    std::unique_ptr<ProbedDevices> devices =
        Probe("camera(unavailable):Gone Cam=YUY2:160x120; webcam");
    GstDevice* gone = devices->Nth("Video/Source", 0);
    ASSERT_NE(gone, nullptr);
    gchar* name = gst_device_get_display_name(gone);
    EXPECT_STREQ(name, "Gone Cam");
    g_free(name);
    // The monitor still lists the camera and it keeps its place as the first one; the failure
    // shows only when an element is asked for.
    EXPECT_EQ(gst_device_create_element(gone, nullptr), nullptr);
    GstElement* webcam = gst_device_create_element(devices->Nth("Video/Source", 1), nullptr);
    EXPECT_NE(webcam, nullptr);
    // A new element has a floating reference. It is claimed first and then dropped, which frees
    // the element.
    gst_object_unref(gst_object_ref_sink(webcam));
}

// The channels and rate a negotiated microphone element delivers.
std::pair<int, int> DeliveredSound(GstDevice* device, const std::string& chain) {
    TestPipeline pipeline(CreateElement(device, "microphone"), chain);
    EXPECT_TRUE(pipeline.Ready());
    pipeline.SetState(GST_STATE_PLAYING);
    SamplePtr sample = pipeline.Pull();
    if (sample == nullptr) {
        // The pair of zeros equals no expected format, so the caller's comparison fails as well.
        ADD_FAILURE() << "no sound through " << chain;
        return {0, 0};
    }
    // The numbers are read from the caps of the delivered sample, not from the request, so they
    // show what was really negotiated.
    const GstStructure* delivered = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
    int channels = 0;
    int rate = 0;
    gst_structure_get_int(delivered, "channels", &channels);
    gst_structure_get_int(delivered, "rate", &rate);
    return {channels, rate};
}

// A microphone's device tells its one format, fixed; its element, like a sound server's
// source, gives that format when asked for it, and settles on mono 44.1 kHz when left to
// negotiate, as pulsesrc does.
TEST_F(TestDevicesTest, MicrophoneTellsItsOwnFormatAndGivesWhatASoundServerGives) {
    std::unique_ptr<ProbedDevices> devices =
        Probe("microphone(channels=2,rate=48000):Stereo Mic;microphone(rate=96000):Studio Mic");
    // The rows are in the order of the microphones in the probed text, because the loop uses one
    // index for both.
    const struct {
        int channels;
        int rate;
    } formats[] = {{2, 48000}, {1, 96000}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        GstDevice* device = devices->Nth("Audio/Source", i);
        ASSERT_NE(device, nullptr);
        GstCaps* deviceCaps = gst_device_get_caps(device);
        // With fixed caps, the capsfilter built from them below leaves the element no choice.
        ASSERT_TRUE(gst_caps_is_fixed(deviceCaps));
        gchar* own = gst_caps_to_string(deviceCaps);
        gst_caps_unref(deviceCaps);
        EXPECT_EQ(DeliveredSound(
                      device, std::string("capsfilter caps=\"") + own + "\" ! appsink name=sink"),
                  std::make_pair(formats[i].channels, formats[i].rate));
        g_free(own);
        // Both microphones are expected to settle on the same format here, although their own
        // formats differ.
        EXPECT_EQ(DeliveredSound(device, "appsink name=sink"), std::make_pair(1, 44100));
    }
}

TEST_F(TestDevicesTest, MicrophoneDeliversLiveAudio) {
    std::unique_ptr<ProbedDevices> devices = Probe("microphone");
    TestPipeline pipeline(CreateElement(devices->Nth("Audio/Source", 0), "microphone"),
                          "audioconvert ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! "
                          "appsink name=sink");
    ASSERT_TRUE(pipeline.Ready());
    // As with the cameras, NO_PREROLL shows that the source is live and gives no sound until it
    // plays.
    EXPECT_EQ(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
    pipeline.SetState(GST_STATE_PLAYING);
    for (int i = 0; i < 3; ++i) {
        SamplePtr sample = pipeline.Pull();
        ASSERT_NE(sample, nullptr) << "buffer " << i;
        EXPECT_GT(gst_buffer_get_size(gst_sample_get_buffer(sample.get())), 0u);
    }
    EXPECT_EQ(pipeline.PendingError(), nullptr);
}

// A provider of "real" hardware, as the host's v4l2 or PulseAudio providers would be.
struct HostProvider {
    // The parent must be the first member: GObject treats a pointer to this struct as a pointer to
    // its parent. The three structs below follow the same rule.
    GstDeviceProvider parent;
};
struct HostProviderClass {
    GstDeviceProviderClass parent_class;
};
struct HostDevice {
    GstDevice parent;
};
struct HostDeviceClass {
    GstDeviceClass parent_class;
};

// The macro defines host_device_get_type and refers to the class and instance init functions below
// by name, so both must exist even though they do nothing.
G_DEFINE_TYPE(HostDevice, host_device, GST_TYPE_DEVICE)
void host_device_class_init(HostDeviceClass* /*klass*/) {}
void host_device_init(HostDevice* /*self*/) {}

G_DEFINE_TYPE(HostProvider, host_provider, GST_TYPE_DEVICE_PROVIDER)
GList* ProbeHostDevices(GstDeviceProvider* /*provider*/) {
    GstCaps* caps = gst_caps_from_string("video/x-raw, format=YUY2, width=640, height=480");
    // The device class fits the monitor's Video/Source filter, so this camera would show up in the
    // list if its provider were used.
    GObject* camera = G_OBJECT(g_object_new(host_device_get_type(), "display-name", "Host Camera",
                                            "device-class", "Video/Source", "caps", caps, nullptr));
    // The device's caps property holds a reference of its own, so the local one can go.
    gst_caps_unref(caps);
    return g_list_append(nullptr, camera);
}
void host_provider_class_init(HostProviderClass* klass) {
    GstDeviceProviderClass* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = ProbeHostDevices;
    // The words Source and Video make the provider a candidate for the monitor's Video/Source
    // filter. Without them it would be passed over for its class, and the test would prove
    // nothing.
    gst_device_provider_class_set_static_metadata(providerClass, "Host cameras", "Source/Video",
                                                  "Real hardware", "tests");
}
void host_provider_init(HostProvider* /*self*/) {}

TEST_F(TestDevicesTest, MonitorNeverListsDevicesOfOtherProviders) {
    // A rank above PRIMARY makes the provider one that a monitor would normally use. The
    // registration lasts as long as the process, so tests that run after this one meet the
    // provider too.
    ASSERT_TRUE(gst_device_provider_register(nullptr, "orvhostprovider", GST_RANK_PRIMARY + 1,
                                             host_provider_get_type()));
    // The expected list holds the test camera alone: Host Camera must be missing although it fits
    // the same filter.
    EXPECT_EQ(Summarise(*Probe("camera:Only=BGRx:64x48")),
              (std::vector<DeviceSummary>{Camera("Only", 0, {"BGRx 64x48@30"})}));
}

}  // namespace
