#include "actions/snapshot/snapshot_jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace orv {
namespace {

constexpr int kQuality = 95;

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// into WriteJpeg.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void LeaveOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

bool IsPicture(const IplImage* picture) {
    return picture != nullptr && picture->depth == IPL_DEPTH_8U && picture->nChannels == 3 &&
           picture->imageData != nullptr && picture->width > 0 && picture->height > 0 &&
           picture->widthStep >= 3 * picture->width;
}

// Everything that must survive the jump lives outside this function's frame (setjmp leaves
// locals that change after it indeterminate).
bool Compress(jpeg_compress_struct* info, ErrorManager* errors, std::FILE* file,
              const IplImage* picture) {
    if (setjmp(errors->jump) != 0) {
        return false;
    }
    jpeg_create_compress(info);
    jpeg_stdio_dest(info, file);
    info->image_width = static_cast<JDIMENSION>(picture->width);
    info->image_height = static_cast<JDIMENSION>(picture->height);
    info->input_components = 3;
    info->in_color_space = JCS_EXT_BGR;  // what OpenCV turns into RGB row by row
    jpeg_set_defaults(info);
    info->restart_interval = 0;
    jpeg_set_quality(info, kQuality, TRUE);
    jpeg_start_compress(info, TRUE);
    for (int y = 0; y < picture->height; ++y) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(picture->imageData) +
                       static_cast<size_t>(y) * static_cast<size_t>(picture->widthStep);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}  // namespace

bool WriteJpeg(const IplImage* picture, const char* path) {
    if (!IsPicture(picture) || path == nullptr) {
        return false;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = LeaveOnError;
    const bool compressed = Compress(&info, &errors, file, picture);
    jpeg_destroy_compress(&info);
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return compressed && flushed && closed;
}

}  // namespace orv
