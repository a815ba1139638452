// The four catalogues, binding devices by their entries and compressors by catalogue position, on
// the project's test devices.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "capture/orv_camera.h"
#include "platform/media/graph/filter.h"
#include "tests/camera/hide_real_devices.h"
#include "tests/support/test_env.h"

namespace orv {
namespace {

// Keeps the catalogue's order and repeats an entry's name if it stands there twice. Paths and
// members are dropped, so this suits only checks of what is listed, not of which device is bound.
std::vector<std::string> Names(const std::vector<DeviceEntry>& entries) {
    std::vector<std::string> names;
    for (const DeviceEntry& entry : entries) {
        names.push_back(entry.friendlyName);
    }
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Gives an empty string for a factory that is not installed, and callers rely on that: one takes
// it to skip encoders that are absent here, another to fail when an encoder it needs is missing.
std::string LongNameOf(const char* factoryName) {
    GstElementFactory* factory = gst_element_factory_find(factoryName);
    if (factory == nullptr) {
        return "";
    }
    // The long name belongs to the factory, so it is copied into a std::string before the
    // reference is given back; keeping the raw pointer past the unref could leave it dangling.
    std::string name = gst_element_factory_get_longname(factory);
    gst_object_unref(factory);
    return name;
}

// The encoder that the catalogue entry at index binds, by element kind.
std::string BoundCompressorKind(Orv_Camera& camera, bool video, int index) {
    // Starts out null, and a bind that fails leaves it so. The function then returns an empty
    // string, which the caller can tell from every real kind name.
    media::Filter filter;
    if (video) {
        camera.BindVideoCompressor(index, &filter);
    } else {
        camera.BindAudioCompressor(index, &filter);
    }
    return filter != nullptr ? filter->KindName() : "";
}

TEST(Catalogue, WebcamListsOneCameraAndOneMicrophone) {
    test::UseTestDevices("webcam");
    Orv_Camera camera;
    camera.EnumerateDevices();
    // An assertion that ends the test, because the next lines index the list; a mere expectation
    // would let them read past an empty vector.
    ASSERT_EQ(camera.videoDevices.size(), 1u);
    EXPECT_EQ(camera.videoDevices[0].friendlyName, "Orvanta Test Camera");
    EXPECT_EQ(camera.videoDevices[0].devicePath, "/dev/orvanta-test/video0");
    ASSERT_EQ(camera.audioDevices.size(), 1u);
    EXPECT_EQ(camera.audioDevices[0].friendlyName, "Orvanta Test Microphone");

    media::Filter source;
    camera.BindVideoDevice(camera.videoDevices[0], &source);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->DevicePath(), "/dev/orvanta-test/video0");
    media::Filter microphone;
    camera.BindAudioDevice(camera.audioDevices[0], &microphone);
    EXPECT_NE(microphone, nullptr);
}

TEST(Catalogue, TwoIdenticalCamerasGiveTwoEntriesBindingDifferentDevices) {
    test::UseTestDevices("two-webcams");
    Orv_Camera camera;
    camera.EnumerateDevices();
    ASSERT_EQ(camera.videoDevices.size(), 2u);
    // The names are equal, so only the path tells the two entries apart. A bind that searched by
    // friendly name would give the first camera both times and fail the path checks below.
    EXPECT_EQ(camera.videoDevices[0].friendlyName, camera.videoDevices[1].friendlyName);
    EXPECT_NE(camera.videoDevices[0].devicePath, camera.videoDevices[1].devicePath);

    media::Filter first;
    media::Filter second;
    camera.BindVideoDevice(camera.videoDevices[0], &first);
    camera.BindVideoDevice(camera.videoDevices[1], &second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->DevicePath(), camera.videoDevices[0].devicePath);
    EXPECT_EQ(second->DevicePath(), camera.videoDevices[1].devicePath);

    media::Filter again;
    camera.BindVideoDevice(camera.videoDevices[0], &again);
    EXPECT_NE(again, first) << "every bind makes a new filter";
}

TEST(Catalogue, WithoutDevicesTheCompressorsAreStillListed) {
    test::UseTestDevices("");
    Orv_Camera camera;
    camera.EnumerateDevices();
    EXPECT_TRUE(camera.videoDevices.empty());
    EXPECT_TRUE(camera.audioDevices.empty());
    EXPECT_FALSE(camera.videoCompressors.empty());
    EXPECT_FALSE(camera.audioCompressors.empty());

    media::Filter place;
    // A default entry has no member to bind. The null filter must stay null, not turn into some
    // first or default device.
    camera.BindVideoDevice(DeviceEntry{}, &place);
    EXPECT_EQ(place, nullptr);
}

TEST(Catalogue, AnEntryThatNamesNothingBindsNothing) {
    test::UseTestDevices("webcam");
    Orv_Camera camera;
    // A real filter of an unrelated kind. Starting from null could not show whether a failed bind
    // left the place alone or cleared it; starting from this one does.
    const media::Filter sentinel = media::CreateFilter(media::FilterKind::NullRenderer);
    for (auto bind : {&Orv_Camera::BindVideoDevice, &Orv_Camera::BindAudioDevice}) {
        // The entry passed below carries the name and path of a camera that the webcam set really
        // has, but a null member. That nothing is bound shows that the member decides, and that
        // name and path are no fallback.
        media::Filter held = sentinel;
        (camera.*bind)(DeviceEntry{"Orvanta Test Camera", "/dev/orvanta-test/video0", nullptr},
                       &held);
        EXPECT_EQ(held, sentinel) << "the place must stay unchanged";
    }
    // A failed bind must not be recorded as the camera's current device either.
    EXPECT_EQ(camera.videoDevice.member, nullptr);
}

TEST(Catalogue, CompressorPositionsOutsideTheCatalogueBindNothing) {
    test::UseTestDevices("webcam");
    Orv_Camera camera;
    camera.EnumerateDevices();
    const media::Filter sentinel = media::CreateFilter(media::FilterKind::NullRenderer);
    // One row for each compressor list, so both binders go through the same checks. The count is
    // taken after EnumerateDevices; before it the lists would not be filled.
    struct Case {
        const char* what;
        void (Orv_Camera::*bind)(int, media::Filter*);
        int count;
    };
    const Case cases[] = {
        {"video compressor", &Orv_Camera::BindVideoCompressor, int(camera.videoCompressors.size())},
        {"audio compressor", &Orv_Camera::BindAudioCompressor, int(camera.audioCompressors.size())},
    };
    for (const Case& c : cases) {
        // Positions run from 0 to count - 1. With 12 entries this tries -1, 12 and 17: just below
        // the range, just past it and well past it.
        for (int index : {-1, c.count, c.count + 5}) {
            media::Filter empty;
            (camera.*c.bind)(index, &empty);
            EXPECT_EQ(empty, nullptr) << c.what << " at " << index;
            media::Filter held = sentinel;
            (camera.*c.bind)(index, &held);
            EXPECT_EQ(held, sentinel) << c.what << " at " << index << " must stay unchanged";
        }
        // The other side of the limit: with 12 entries position 11 must still bind, so a range
        // check that is one too strict fails here. An empty list would fail here too, as its last
        // position would be -1.
        media::Filter last;
        (camera.*c.bind)(c.count - 1, &last);
        EXPECT_NE(last, nullptr) << c.what << " at its last position";
    }
}

TEST(Catalogue, EnumeratingTwiceGivesTheSameCatalogues) {
    test::UseTestDevices("two-webcams");
    Orv_Camera camera;
    camera.EnumerateDevices();
    // These are copies, not references. The second EnumerateDevices refills the camera's own
    // lists, and a reference would then compare a list with itself.
    const auto video = camera.videoDevices;
    const auto audio = camera.audioDevices;
    const auto videoCodecs = camera.videoCompressors;
    const auto audioCodecs = camera.audioCompressors;
    camera.EnumerateDevices();
    EXPECT_EQ(camera.videoDevices, video);
    EXPECT_EQ(camera.audioDevices, audio);
    EXPECT_EQ(camera.videoCompressors, videoCodecs);
    EXPECT_EQ(camera.audioCompressors, audioCodecs);

    // Positions are used to choose compressors, so a second camera must list them in the same
    // order, or an index from one would mean another encoder in the other.
    Orv_Camera other;
    other.EnumerateDevices();
    EXPECT_EQ(other.videoCompressors, videoCodecs) << "the order is stable across cameras";
    EXPECT_EQ(other.audioCompressors, audioCodecs);
}

TEST(Catalogue, CompressorsAreTheWorkingAviEncoders) {
    test::UseTestDevices("");
    Orv_Camera camera;
    camera.EnumerateDevices();
    const std::vector<std::string> video = Names(camera.videoCompressors);
    const std::vector<std::string> audio = Names(camera.audioCompressors);
    // An encoder that is not installed gives an empty name, which is not found among the listed
    // names, so each of these has to be present on the machine that runs the test.
    for (const char* working : {"jpegenc", "avenc_png", "vp8enc", "x264enc", "avenc_mjpeg",
                                "avenc_mpeg4", "avenc_huffyuv", "avenc_msmpeg4", "avenc_wmv2"}) {
        EXPECT_TRUE(Contains(video, LongNameOf(working))) << working;
    }
    for (const char* working :
         {"lamemp3enc", "twolamemp2enc", "avenc_mp2", "alawenc", "mulawenc", "avenc_wmav2"}) {
        EXPECT_TRUE(Contains(audio, LongNameOf(working))) << working;
    }
    for (const char* broken :
         {"avenc_mpeg1video", "avenc_mpeg2video", "avenc_dvvideo", "avenc_h263", "pngenc",
          "avenc_h264_omx", "avenc_mpeg4_omx", "x265enc", "flacenc", "vorbisenc"}) {
        const std::string name = LongNameOf(broken);
        // These may be absent, and an empty name says nothing about the catalogue, so they are
        // passed over. Both lists are searched because the array mixes video and audio encoders.
        if (!name.empty()) {
            EXPECT_FALSE(Contains(video, name)) << broken;
            EXPECT_FALSE(Contains(audio, name)) << broken;
        }
    }
    // Compressors are no device nodes, so their entries carry a name and no path.
    for (const DeviceEntry& entry : camera.videoCompressors) {
        EXPECT_TRUE(entry.devicePath.empty()) << entry.friendlyName;
    }
}

TEST(Catalogue, CompressorsStandByRankThenBindTheListedEncoder) {
    test::UseTestDevices("");
    Orv_Camera camera;
    camera.EnumerateDevices();
    for (bool video : {true, false}) {
        const std::vector<DeviceEntry>& catalogue =
            video ? camera.videoCompressors : camera.audioCompressors;
        // The highest possible value, so the first entry passes whatever its rank. It starts
        // afresh for each of the two lists, as ranks are compared only within one list.
        guint previousRank = G_MAXUINT;
        for (int index = 0; index < int(catalogue.size()); ++index) {
            const std::string kind = BoundCompressorKind(camera, video, index);
            // Ends the test before the empty kind could reach the factory lookup below, whose null
            // result would then be used.
            ASSERT_FALSE(kind.empty()) << catalogue[size_t(index)].friendlyName;
            // The kind name is also a factory name. Its long name must equal the listed one, which
            // ties the position in the list to the encoder that really gets bound.
            EXPECT_EQ(LongNameOf(kind.c_str()), catalogue[size_t(index)].friendlyName);
            GstElementFactory* factory = gst_element_factory_find(kind.c_str());
            const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory));
            gst_object_unref(factory);
            // Ranks may stay equal or fall, but not rise: 256, 128, 128 passes, while 128 followed
            // by 256 fails at the second entry.
            EXPECT_LE(rank, previousRank) << kind << " stands after a lower rank";
            previousRank = rank;
        }
    }
}

}  // namespace
}  // namespace orv
