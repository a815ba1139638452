// The crossbar in front of an analogue capture device: which of its video inputs (tuner,
// composite, S-Video, ...) feeds the capture. Over V4L2 the device's inputs are the crossbar's
// input pins and the capture is its one output pin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::media {

enum class PhysicalConnector { Tuner, Composite, SVideo, Camera, Other };

// What an input is, from the kind V4L2 gives (V4L2_INPUT_TYPE_*) and its name.
PhysicalConnector ConnectorOfInput(uint32_t inputType, const std::string& name);

// The inputs to route to output 0, in the order to route them: every composite input, so that
// the last one stays routed. Empty when there is none.
std::vector<int> CompositeInputsToRoute(const std::vector<PhysicalConnector>& inputs);

class Crossbar {
  public:
    // Opens the crossbar of the device node; IsOpen() tells whether it has one (a node that
    // cannot be opened or has fewer than two inputs has none).
    explicit Crossbar(const std::string& devicePath);
    ~Crossbar();
    Crossbar(const Crossbar&) = delete;
    Crossbar& operator=(const Crossbar&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void GetPinCounts(int* outputs, int* inputs) const;
    PhysicalConnector InputConnector(int input) const;
    // Routes the input to the output; false when the device refuses.
    bool Route(int output, int input);

  private:
    int fd_ = -1;
    std::vector<PhysicalConnector> inputs_;
};

}  // namespace orv::media
