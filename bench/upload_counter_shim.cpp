// Preloaded into a program (LD_PRELOAD) by bench/preview_cpu.sh: counts the program's texture
// uploads (glTexSubImage2D) and, among them, those that bring new pixels. An upload is new when
// its first row (the bottom row of a bottom-up picture) differs from the previous upload's
// first row; a test camera with frame marks (tests/fixtures/testdevices) makes that row
// different in every camera frame, so the new uploads are the new camera frames shown.
//
// The counts are kept in the file ORV_UPLOAD_COUNTER names, mapped shared: two 64-bit words,
// new uploads then all uploads, which a script reads while the program runs. Without the
// variable the shim only passes the calls on. Used from the thread that owns the GL context.
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using TexSubImage2D = void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                               const void*);

struct Counter {
    uint64_t* counts = nullptr;  // [0] new uploads, [1] all uploads
    std::vector<unsigned char> lastRow;
};

Counter* OpenCounter() {
    const char* path = std::getenv("ORV_UPLOAD_COUNTER");
    if (path == nullptr) {
        return nullptr;
    }
    int file = open(path, O_RDWR | O_CREAT, 0644);
    if (file < 0 || ftruncate(file, 2 * sizeof(uint64_t)) != 0) {
        return nullptr;
    }
    void* mapped = mmap(nullptr, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto* counter = new Counter;
    counter->counts = static_cast<uint64_t*>(mapped);
    return counter;
}

size_t PixelBytes(GLenum format) {
    switch (format) {
        case GL_RGBA:
        case GL_BGRA:
            return 4;
        case GL_RGB:
        case GL_BGR:
            return 3;
        default:
            return 0;
    }
}

void Count(Counter* counter, GLsizei width, GLenum format, const void* pixels) {
    const size_t rowBytes = PixelBytes(format) * static_cast<size_t>(width > 0 ? width : 0);
    const auto* row = static_cast<const unsigned char*>(pixels);
    ++counter->counts[1];
    if (row == nullptr || rowBytes == 0) {
        return;
    }
    if (counter->lastRow.size() != rowBytes ||
        std::memcmp(counter->lastRow.data(), row, rowBytes) != 0) {
        counter->lastRow.assign(row, row + rowBytes);
        ++counter->counts[0];
    }
}

}  // namespace

extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const void* pixels) {
    static const auto next = reinterpret_cast<TexSubImage2D>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
    static Counter* const counter = OpenCounter();
    if (counter != nullptr) {
        Count(counter, width, format, pixels);
    }
    next(target, level, x, y, width, height, format, type, pixels);
}
