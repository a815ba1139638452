// Hand-overs between the thread that builds and stops graphs and the framework's streaming
// threads. The framework orders them with its own locks, which live inside GLib where the
// thread sanitizer cannot see them; each side also marks its end of a hand-over here, with an
// atomic the sanitizer sees, so that the order it relies on is visible.
//
// Marks are made on the graph's thread after it has built what streaming threads will read
// (before a graph starts) and after a graph's streaming threads have stopped (before what they
// used is freed); and on every streaming-thread entry into the program's code, on entry and on
// exit (StreamingEntry). A mark costs one atomic operation.
#pragma once

namespace orv::media {

// One hand-over point: everything this thread did before the mark is seen by every thread
// after its next mark.
void MarkHandover();

// Marks a streaming thread's entry into the program's code and, when it leaves, its exit.
class StreamingEntry {
  public:
    StreamingEntry() { MarkHandover(); }
    ~StreamingEntry() { MarkHandover(); }
    StreamingEntry(const StreamingEntry&) = delete;
    StreamingEntry& operator=(const StreamingEntry&) = delete;
};

}  // namespace orv::media
