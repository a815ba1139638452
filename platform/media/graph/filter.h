// A filter: one processing element of a media graph (a capture device, an encoder, the sample
// grabber, the null renderer, a multiplexer, a file writer).
#pragma once

#include <memory>
#include <string>

#include "platform/media/graph/handles.h"

namespace orv::media {

// The shared state behind a Filter handle. Only the layer itself sees inside it.
class FilterObject {
  public:
    struct Impl;
    explicit FilterObject(std::unique_ptr<Impl> impl);
    ~FilterObject();
    FilterObject(const FilterObject&) = delete;
    FilterObject& operator=(const FilterObject&) = delete;

    // The name the filter has in its graph, or the element's own name before it joins one.
    std::string Name() const;
    // The kind of element (e.g. "jpegenc", "fakesink"); the device's element kind for devices.
    std::string KindName() const;
    // The device path it was bound from; empty for filters that are no device.
    const std::string& DevicePath() const;
    // The catalogue's name of what it was bound from (the device's display name or the
    // encoder's long name); empty for filters made otherwise.
    const std::string& FriendlyName() const;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// Filters the graphs of the program make themselves.
enum class FilterKind {
    NullRenderer,  // consumes a stream and shows nothing; never waits for the clock
    AviMux,        // AVI multiplexer: request inputs "video_%u" and "audio_%u", one output
    FileWriter,    // writes its input to the file named by SetOutputFileName, unbuffered;
                   // a graph that runs keeps the file flushed to the disk (FileFlusher)
};

// A new filter of the kind, or null if the platform lacks the element.
Filter CreateFilter(FilterKind kind);

// Sets the file a FileWriter writes; false for another kind of filter.
bool SetOutputFileName(const Filter& fileWriter, const std::string& path);

}  // namespace orv::media
