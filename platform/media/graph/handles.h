// The handle types of the media layer. Every handle is counted: copies share one object, any
// thread may hold and release one, and the object lives until the last handle goes. A null
// handle means "none".
#pragma once

#include <memory>

namespace orv::media {

class FilterObject;
using Filter = std::shared_ptr<FilterObject>;

class PinObject;
using Pin = std::shared_ptr<PinObject>;

class Graph;
class MediaControl;
class MediaEvents;
class SampleGrabber;
class HeldFrame;
class StreamConfig;
class CaptureGraphBuilder;
class Crossbar;

}  // namespace orv::media
