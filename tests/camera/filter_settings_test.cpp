// The settings of filters: the test camera's controls on a live preview, an encoder's
// properties, and the settings a compressor keeps for its later binds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "capture/orv_camera.h"
#include "platform/media/filter_settings/filter_settings.h"
#include "platform/media/grabber/rgba_picture.h"
#include "platform/media/graph/filter.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/fixtures/testdevices/test_picture.h"
#include "tests/support/setting_index.h"
#include "tests/support/test_env.h"

namespace orv {
namespace {

using media::FilterSettings;
using media::SettingKind;
using media::SettingValue;

// Colours the controls make travel as YUV and come back within a few steps.
constexpr int kColourTolerance = 8;

// A set, so tests can compare the offered names whole without depending on the order in which the
// filter lists them.
std::set<std::string> Names(const FilterSettings& settings) {
    std::set<std::string> names;
    for (const media::Setting& setting : settings.Settings()) {
        names.insert(setting.name);
    }
    return names;
}

// True when the newest preview frame shows the test picture as controls change it, at the
// centres of the four quadrants (the frame converted to red, green, blue, alpha as a still
// converts it, top row first).
bool FrameShows(const Orv_Camera& camera, const test::PictureControls& controls) {
    const int w = camera.frameWidth;
    const int h = camera.frameHeight;
    media::RgbaPicture converted;
    // The order matters: the null check guards the dereference, and the size is known only once
    // the conversion succeeded. A picture of another size is refused because the offsets below are
    // worked out from the camera's width and height.
    if (camera.heldFrame == nullptr || !converted.Convert(*camera.heldFrame) ||
        converted.Width() != w || converted.Height() != h) {
        return false;
    }
    // For 320x240 these are (80, 60), (240, 60), (80, 180) and (240, 180), well away from the
    // quadrants' borders, where neighbouring colours may blend.
    const int centres[4][2] = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (const auto& centre : centres) {
        const int x = centre[0];
        const int y = centre[1];
        const test::Bgr expected = test::AdjustedBgr(test::TestPictureBgr(0, x, y, w, h), controls);
        // Rows are a stride apart and pixels four bytes wide. With a stride of 1280, the point
        // (80, 60) lies at 60 * 1280 + 80 * 4 = 77120.
        const uint8_t* pixel = converted.Data() + size_t(y) * converted.Stride() + size_t(x) * 4;
        for (size_t c = 0; c < 3; ++c) {
            // The converted pixel runs red, green, blue and the expected one blue, green, red, so
            // the index is mirrored: c = 0 compares blue at pixel[2]. Alpha is not compared. A
            // difference of 8 still passes, 9 does not.
            if (std::abs(int(pixel[2 - c]) - int(expected[c])) > kColourTolerance) {
                return false;
            }
        }
    }
    return true;
}

// Fetches for up to ten seconds until a frame shows the picture as controls change it.
bool PreviewComesToShow(Orv_Camera& camera, const test::PictureControls& controls) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        // Frames made before a control changed may still arrive after the write, so one that does
        // not match is no failure; the loop goes on to the next until the time is up.
        if (camera.FetchFrame() && FrameShows(camera, controls)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(FilterSettings, NoFilterHasNoSettings) {
    EXPECT_EQ(FilterSettings::Open(nullptr), nullptr);
}

TEST(FilterSettings, LiveTestCameraOffersItsControlsAndEachChangesTheNextFrames) {
    test::UseTestDevices("webcam");
    Orv_Camera camera;
    ASSERT_TRUE(camera.BuildPreviewGraph(0, 320, 240));
    // Waits for the unchanged picture first, so that the later changes are known to come from the
    // writes and the stream is known to run.
    ASSERT_TRUE(PreviewComesToShow(camera, {}));

    std::unique_ptr<FilterSettings> settings = FilterSettings::Open(camera.videoSource);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->FilterName(), "Orvanta Test Camera");
    // While it streams, only what a running camera may change: not its formats or its name.
    EXPECT_EQ(Names(*settings), (std::set<std::string>{"brightness", "negative", "colour-filter"}));
    // The indices are looked up once and used for every later read and write through this same
    // settings object.
    const size_t brightness = test::SettingIndex(*settings, "brightness");
    const size_t negative = test::SettingIndex(*settings, "negative");
    const size_t filter = test::SettingIndex(*settings, "colour-filter");
    EXPECT_EQ(settings->Settings()[brightness].kind, SettingKind::Integer);
    EXPECT_EQ(settings->Settings()[brightness].minimum, -255);
    EXPECT_EQ(settings->Settings()[brightness].maximum, 255);
    EXPECT_EQ(settings->Settings()[negative].kind, SettingKind::Boolean);
    ASSERT_EQ(settings->Settings()[filter].kind, SettingKind::Choice);
    // Must hold before choices[1] is read below.
    ASSERT_EQ(settings->Settings()[filter].choices.size(), 5u);
    EXPECT_EQ(settings->Settings()[filter].choices[1].label, "grey");

    // The last field is the whole state expected after the step, not just the control that the
    // step writes.
    struct Step {
        size_t setting;
        double value;
        test::PictureControls shows;
    };
    // The steps build on each other, so their order counts. Brightness -400 is held at -255 and is
    // still -255 when negative is switched on; setting it to 0 then leaves negative on, and the
    // filter is added on top of that.
    const Step steps[] = {
        {brightness, 100, {100, false, test::ColourFilter::kNone}},
        {brightness, -400, {-255, false, test::ColourFilter::kNone}},  // limited to the range
        {negative, 1, {-255, true, test::ColourFilter::kNone}},
        {brightness, 0, {0, true, test::ColourFilter::kNone}},
        {filter,
         static_cast<double>(test::ColourFilter::kGreen),
         {0, true, test::ColourFilter::kGreen}},
    };
    for (const Step& step : steps) {
        // A value outside the range is no error: the write of -400 succeeds and the limited value
        // is what gets stored.
        ASSERT_TRUE(settings->Write(step.setting, SettingValue{step.value, ""}));
        SettingValue now;
        // Brightness is read back after every step, also after those that write another control,
        // which shows that writing one leaves it untouched.
        ASSERT_TRUE(settings->Read(brightness, &now));
        EXPECT_EQ(now.number, step.shows.brightness);
        EXPECT_TRUE(PreviewComesToShow(camera, step.shows))
            << "after setting " << settings->Settings()[step.setting].name << " to " << step.value;
    }
    EXPECT_TRUE(settings->ResetToDefaults());
    // By now negative and the filter are both changed, so the plain picture returns only if the
    // reset covers all controls, not just the last one written.
    EXPECT_TRUE(PreviewComesToShow(camera, {}));
    camera.StopGraph();
}

TEST(FilterSettings, CompressorInNoGraphOffersItsWritablePropertiesWithTheirDefaults) {
    // The tests that look up or create filters before any Orv_Camera exists start the media layer
    // themselves.
    media::Initialize();
    const int jpeg = test::CompressorIndex("JPEG image encoder");
    ASSERT_GE(jpeg, 0);
    // The bound filter is a temporary that ends with this statement, so everything below relies on
    // the settings object keeping for itself what it needs of the filter.
    std::unique_ptr<FilterSettings> settings =
        FilterSettings::Open(media::BindDevice(media::DeviceCategory::VideoCompressor, jpeg));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->FilterName(), "JPEG image encoder");
    std::set<std::string> names = Names(*settings);
    EXPECT_EQ(names.count("quality"), 1u);
    EXPECT_EQ(names.count("idct-method"), 1u);
    EXPECT_EQ(names.count("name"), 0u) << "the framework's own properties are no settings";
    EXPECT_EQ(names.count("parent"), 0u);

    const media::Setting& quality = settings->Settings()[test::SettingIndex(*settings, "quality")];
    EXPECT_EQ(quality.label, "Quality");
    EXPECT_EQ(quality.kind, SettingKind::Integer);
    EXPECT_EQ(quality.minimum, 0);
    EXPECT_EQ(quality.maximum, 100);
    // The last test expects this same 85 after a reset; the two must change together.
    EXPECT_EQ(quality.defaultValue.number, 85);
    const media::Setting& idct = settings->Settings()[test::SettingIndex(*settings, "idct-method")];
    EXPECT_EQ(idct.kind, SettingKind::Choice);
    EXPECT_EQ(idct.defaultValue.number, 1);
}

// Every kind of property reads and writes through its setting, numbers limited to the
// property's range (far beyond the 64-bit ones as well), on an element in no graph.
TEST(FilterSettings, EachKindOfPropertyTakesItsValuesWithinItsRange) {
    media::Initialize();
    std::unique_ptr<FilterSettings> settings =
        FilterSettings::Open(media::CreateFilter(media::FilterKind::FileWriter));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(Names(*settings).count("last-sample"), 0u) << "read-only properties are no settings";
    EXPECT_EQ(Names(*settings).count("stats"), 0u);

    // A value has a number and a text. Text settings use the second, all other kinds the first,
    // and both are compared after reading, so the unused half must come back as 0 or empty.
    struct Case {
        const char* name;
        SettingKind kind;
        SettingValue written;
        SettingValue read;
    };
    const double int64Min = static_cast<double>(std::numeric_limits<int64_t>::min());
    // A double cannot hold 2^64 - 1, so the cast rounds it up to 2^64. The property's largest
    // value becomes the same double when read, which makes the exact comparison work.
    const double uint64Max = static_cast<double>(std::numeric_limits<uint64_t>::max());
    // Fractions go to the nearest whole number, so -12.6 reads as -13 and not as -12. The lower
    // limit is the property's own: -5 becomes 0 for blocksize, while -40 becomes -1 for
    // max-lateness. All rows write to one element in turn, so the second ts-offset replaces the
    // first.
    const Case cases[] = {
        {"location", SettingKind::Text, {0, "/tmp/take.avi"}, {0, "/tmp/take.avi"}},
        {"append", SettingKind::Boolean, {1, ""}, {1, ""}},
        {"ts-offset", SettingKind::Integer, {-1e30, ""}, {int64Min, ""}},
        {"ts-offset", SettingKind::Integer, {-12.6, ""}, {-13, ""}},
        {"max-bitrate", SettingKind::Integer, {1e30, ""}, {uint64Max, ""}},
        {"blocksize", SettingKind::Integer, {-5, ""}, {0, ""}},
        {"max-lateness", SettingKind::Integer, {-40, ""}, {-1, ""}},
        {"buffer-mode", SettingKind::Choice, {2, ""}, {2, ""}},
    };
    for (const Case& c : cases) {
        const size_t index = test::SettingIndex(*settings, c.name);
        EXPECT_EQ(settings->Settings()[index].kind, c.kind) << c.name;
        ASSERT_TRUE(settings->Write(index, c.written)) << c.name;
        SettingValue value;
        ASSERT_TRUE(settings->Read(index, &value)) << c.name;
        EXPECT_EQ(value.number, c.read.number) << c.name;
        EXPECT_EQ(value.text, c.read.text) << c.name;
    }
    // The -1 is the property's real lower limit as well as its default, which is why the -40 above
    // ended there.
    const media::Setting& lateness =
        settings->Settings()[test::SettingIndex(*settings, "max-lateness")];
    EXPECT_EQ(lateness.minimum, -1);
    EXPECT_EQ(lateness.defaultValue.number, -1);
}

TEST(FilterSettings, WhatIsSetOnACompressorReachesEveryLaterBindOfItAndOnlyOfIt) {
    media::Initialize();
    const int jpeg = test::CompressorIndex("JPEG image encoder");
    const int vp8 = test::CompressorIndex("On2 VP8 Encoder");
    // A negative index means that the encoder is not in the catalogue, and binding it would leave
    // the filter null.
    ASSERT_GE(jpeg, 0);
    ASSERT_GE(vp8, 0);
    Orv_Camera camera;
    media::Filter first;
    camera.BindVideoCompressor(jpeg, &first);
    std::unique_ptr<FilterSettings> settings = FilterSettings::Open(first);
    ASSERT_NE(settings, nullptr);
    const size_t quality = test::SettingIndex(*settings, "quality");
    ASSERT_TRUE(settings->Write(quality, SettingValue{150, ""}));  // above the range
    SettingValue value;
    ASSERT_TRUE(settings->Read(quality, &value));
    EXPECT_EQ(value.number, 100);
    // 37 is neither the default 85 nor the limit 100, so reading it from a later bind can only
    // mean that this write was kept.
    ASSERT_TRUE(settings->Write(quality, SettingValue{37, ""}));
    // Both the settings and the filter are let go before the next bind, so the value cannot live
    // on in the old element; it has to be kept apart from it and applied to the new one.
    settings.reset();
    first.reset();

    media::Filter later;
    camera.BindVideoCompressor(jpeg, &later);
    settings = FilterSettings::Open(later);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->Read(test::SettingIndex(*settings, "quality"), &value));
    EXPECT_EQ(value.number, 37);

    // Another compressor keeps its own, and leaves this one's alone.
    media::Filter other;
    camera.BindVideoCompressor(vp8, &other);
    std::unique_ptr<FilterSettings> otherSettings = FilterSettings::Open(other);
    ASSERT_NE(otherSettings, nullptr);
    ASSERT_TRUE(
        otherSettings->Write(test::SettingIndex(*otherSettings, "cpu-used"), SettingValue{5, ""}));
    // Binds again into the same variable, replacing the filter that was written to, so the 5 read
    // below comes from a newly bound encoder.
    camera.BindVideoCompressor(vp8, &other);
    otherSettings = FilterSettings::Open(other);
    ASSERT_TRUE(otherSettings->Read(test::SettingIndex(*otherSettings, "cpu-used"), &value));
    EXPECT_EQ(value.number, 5);
    // Bound after the other encoder was written, to show that its settings did not displace the
    // kept 37.
    media::Filter again;
    camera.BindVideoCompressor(jpeg, &again);
    std::unique_ptr<FilterSettings> againSettings = FilterSettings::Open(again);
    ASSERT_TRUE(againSettings->Read(test::SettingIndex(*againSettings, "quality"), &value));
    EXPECT_EQ(value.number, 37);

    // Back to the defaults is kept as well.
    EXPECT_TRUE(settings->ResetToDefaults());
    // The reset went through the settings of an earlier bind. Had it changed only that filter,
    // this new one would still read 37 and not 85.
    media::Filter afterReset;
    camera.BindVideoCompressor(jpeg, &afterReset);
    settings = FilterSettings::Open(afterReset);
    ASSERT_TRUE(settings->Read(test::SettingIndex(*settings, "quality"), &value));
    EXPECT_EQ(value.number, 85);
}

}  // namespace
}  // namespace orv
