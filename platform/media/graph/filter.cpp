/*
 * Makes, names and configures GStreamer elements behind shared handles. CreateFilter picks an
 * element by kind and sets its properties, then WrapElement takes the reference that Impl gives
 * back when the last handle goes. ElementOf lends the raw pointer out again without a reference,
 * so it must not outlive the handle.
 */
#include "platform/media/graph/filter.h"

#include "platform/media/graph/filter_impl.h"

namespace orv::media {

FilterObject::Impl::~Impl() {
    if (element != nullptr) {
        gst_object_unref(element);
    }
}

FilterObject::FilterObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defaulted here, where Impl is complete: in the header unique_ptr could not delete it.
FilterObject::~FilterObject() = default;

std::string FilterObject::Name() const {
    gchar* name = gst_element_get_name(impl_->element);
    std::string text = name != nullptr ? name : "";
    g_free(name);
    return text;
}

std::string FilterObject::KindName() const {
    // The factory is borrowed, so nothing is released; its name is copied into the returned
    // string.
    GstElementFactory* factory = gst_element_get_factory(impl_->element);
    return factory != nullptr ? GST_OBJECT_NAME(factory) : "";
}

const std::string& FilterObject::DevicePath() const {
    return impl_->devicePath;
}

const std::string& FilterObject::FriendlyName() const {
    return impl_->friendlyName;
}

Filter WrapElement(GstElement* element) {
    if (element == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<FilterObject::Impl>();
    // Takes over a floating reference, or adds one to an element that has none floating.
    impl->element = GST_ELEMENT(gst_object_ref_sink(element));
    return std::make_shared<FilterObject>(std::move(impl));
}

GstElement* ElementOf(const Filter& filter) {
    return filter != nullptr ? filter->impl().element : nullptr;
}

Filter CreateFilter(FilterKind kind) {
    switch (kind) {
        case FilterKind::NullRenderer: {
            GstElement* sink = gst_element_factory_make("fakesink", nullptr);
            if (sink != nullptr) {
                // Without async=FALSE the sink would hold up the graph's change to PLAYING until
                // its first buffer came.
                g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            }
            return WrapElement(sink);
        }
        case FilterKind::AviMux:
            return WrapElement(gst_element_factory_make("avimux", nullptr));
        case FilterKind::FileWriter: {
            // Each buffer goes to the file as it comes, where the graph's flusher finds it;
            // a buffer in the writer's memory would lose its part of the take to a power cut.
            GstElement* writer = gst_element_factory_make("filesink", nullptr);
            if (writer != nullptr) {
                gst_util_set_object_arg(G_OBJECT(writer), "buffer-mode", "unbuffered");
            }
            return WrapElement(writer);
        }
    }
    return nullptr;
}

bool SetOutputFileName(const Filter& fileWriter, const std::string& path) {
    if (fileWriter == nullptr || fileWriter->KindName() != "filesink") {
        return false;
    }
    g_object_set(ElementOf(fileWriter), "location", path.c_str(), nullptr);
    return true;
}

}  // namespace orv::media
