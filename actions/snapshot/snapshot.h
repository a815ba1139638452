// "Snap shot": the picture last shown, saved as a JPEG named after the local time.
#pragma once

class Fl_Widget;

namespace orv {

// Saves displayImage (enlarged for the four largest capture sizes) as
// "<year>-<month>-<day>-<hour>-<minute>-<second>.jpg" in the photo folder, creating the
// folder's last level, and tells the user the outcome: "Complete" once the picture and its
// folder entry are on the disk (a disk that takes longer than 5 s for them is reported as not
// having confirmed it yet), or "ErrorPath!" when the
// folder is empty, cannot be made or the path does not fit; a picture that cannot be written is
// reported as such, and a display image that no camera frame filled yet (the camera has sent
// nothing since the last device or size change) is not saved: the user is told so. An existing
// file is never replaced: a name already taken (two snapshots in
// one second) gets " (2)", " (3)"... before ".jpg". User-interface thread.
void OnSnapShot(Fl_Widget* widget, void* data);

}  // namespace orv
