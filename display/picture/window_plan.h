// How the video window shows a camera frame: as the capture-size picture (the frame resampled
// by the nearest rule to W x H as a still holds it, its rows counted from the bottom) looks when
// the texture's linear filter stretches it over the window, made from as few of the frame's pixels
// as that takes.
#pragma once

#include <vector>

namespace orv {

enum class ShownKind {
    kFrame,           // the frame itself is uploaded: it is the capture-size picture, or the
                      // window is that picture's size and nearest filtering enlarges the frame
                      // into it pixel for pixel
    kCapturePicture,  // the W x H picture is made and uploaded (it is not larger than the window)
    kWindowPicture,   // the window's own pixels are made, as the filter would make them from
                      // the W x H picture, and uploaded at the window's size
};

// One axis of a window picture: for each window pixel the two capture-picture pixels the
// linear filter blends and the second one's weight in 256ths.
struct FilterTaps {
    std::vector<int> first;
    std::vector<int> second;
    std::vector<int> weight;
};

struct WindowPlan {
    ShownKind kind = ShownKind::kFrame;
    int width = 0;  // the picture uploaded
    int height = 0;
    bool nearest = false;  // the texture's filter: nearest, else linear
    // Texture coordinates, in pixels of the uploaded picture, that the window's left, right,
    // top and bottom edges are drawn with.
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    // kCapturePicture: the frame's column for each of the W columns and its row (from the top)
    // for each of the H rows (the nearest rule, rows counted from the bottom). kWindowPicture: the
    // frame's columns and rows the capture picture's filtered pixels come from, each once, in
    // order.
    std::vector<int> columns;
    std::vector<int> rows;
    // kWindowPicture: per capture-picture column (row), its place in columns (rows).
    std::vector<int> columnPlace;
    std::vector<int> rowPlace;
    FilterTaps across;  // per window column
    FilterTaps down;    // per window row, from the top
};

// The plan for a frame of fw x fh at the capture size W x H in a window of windowWidth x
// windowHeight; stamped when the date/time is drawn into the capture-size picture (the frame
// itself then is never enlarged by the filter alone). All sizes positive.
WindowPlan PlanWindow(int fw, int fh, int W, int H, int windowWidth, int windowHeight,
                      bool stamped);

}  // namespace orv
