// A video encoder for tests: it takes only a format that no converter makes, so no frames can
// reach it. Registered in this process only; it then stands in the compressor catalogue under
// kRefusingEncoderName. Include this header in exactly one source of a test executable.
#pragma once

#include <gst/gst.h>

#include <mutex>

namespace orv::test {

constexpr const char* kRefusingEncoderName = "Orvanta Refusing Encoder";

namespace refusing {

struct RefusingEncoder {
    GstElement parent;
};

struct RefusingEncoderClass {
    GstElementClass parentClass;
};

inline GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-orvanta-unmakeable"));
inline GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("image/jpeg"));

inline void ClassInit(gpointer klass, gpointer) {
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, kRefusingEncoderName, "Codec/Encoder/Video",
                                          "Takes no frame at all", "Orvanta tests");
}

inline void InstanceInit(GTypeInstance* instance, gpointer) {
    auto* element = GST_ELEMENT(instance);
    gst_element_add_pad(element, gst_pad_new_from_static_template(&sinkTemplate, "sink"));
    gst_element_add_pad(element, gst_pad_new_from_static_template(&srcTemplate, "src"));
}

inline GType RefusingEncoderType() {
    static GType type = g_type_register_static_simple(
        GST_TYPE_ELEMENT, "OrvRefusingEncoder", sizeof(RefusingEncoderClass), ClassInit,
        sizeof(RefusingEncoder), InstanceInit, GTypeFlags(0));
    return type;
}

inline gboolean PluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, "orvrefusingenc", GST_RANK_MARGINAL, RefusingEncoderType());
}

}  // namespace refusing

// Registers the encoder once; later calls do nothing. Needs the media layer initialised.
inline void RegisterRefusingEncoder() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "orvrefusing",
                                   "A video encoder that takes no frame", refusing::PluginInit,
                                   "1.0", "LGPL", "orvanta-tests", "orvanta-tests",
                                   "https://orvanta.invalid");
    });
}

}  // namespace orv::test
