// The saved snapshot picture made from the display image, and the time-stamped file names.
// Pure functions; safe on any thread for images that thread owns.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include <opencv2/core/core_c.h>

namespace orv {

// Paths are built in buffers of this size (259 characters and the terminator).
constexpr size_t kPathBufferSize = 260;

// Size of the saved picture for an enlargement entry: 0 -> the display image's own size;
// 1..4 -> 2304 x 1728, 2560 x 1920, 2816 x 2112, 3264 x 2448. False for any other entry or a
// size that is not positive.
bool SnapshotPictureSize(int enlargement, int displayWidth, int displayHeight, int* width,
                         int* height);

// Fills picture (top row first) from displayImage (rows bottom-up); both 8-bit, 3 channels.
// Entry 0: picture pixel (x, y) = display pixel (x, H - 1 - y); picture and display sizes must
// be equal. Entries 1..4: nearest-neighbour enlargement to the picture's size OW x OH, picture
// pixel (x, y) = display pixel (sx, DH - 1 - sy) with sx = trunc((x / OW) * DW) and
// sy = trunc((y / OH) * DH) in double precision, where DW x DH is the display image's own size:
// 2048 x 1536 at the sizes with these entries; a smaller display image (left by a device change
// that reset the capture size) is enlarged from what it holds and is never read beyond.
// Returns false and writes nothing for a null or unsuitable image or an unknown entry; false
// also when the sample table cannot be allocated.
bool FillSnapshotImage(const IplImage* displayImage, int enlargement, IplImage* picture);

// Creates the picture for an entry (cvCreateImage; the caller releases it with
// cvReleaseImage) and fills it. Null when displayImage is null or unsuitable, the entry is
// unknown or the picture cannot be allocated.
IplImage* CreateSnapshotImage(const IplImage* displayImage, int enlargement);

// "%d-%d-%d-%d-%d-%d" + extension (year, month 1..12, day, hour, minute, second, no leading
// zeros), e.g. 2011-3-7-9-5-2.jpg with extension ".jpg". False when out is null, size is 0 or
// the name does not fit (out is then "" when size > 0).
bool FormatTimeFileName(const std::tm& time, const char* extension, char* out, size_t size);

// folder text immediately followed by the time file name (the folder carries its own trailing
// separator). False, with path set to "", when the result would exceed 259 characters or the
// folder contains a NUL character; nothing is written past the buffer.
bool FormatTimeFilePath(const std::string& folder, const std::tm& time, const char* extension,
                        char (&path)[kPathBufferSize]);

// FormatTimeFilePath with ".jpg".
bool FormatSnapshotPath(const std::string& folder, const std::tm& time,
                        char (&path)[kPathBufferSize]);

}  // namespace orv
