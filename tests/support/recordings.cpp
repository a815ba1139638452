/*
 * Finds the files a session's program records by listing its "videos" folder. A new recording is
 * recognised by comparing a fresh listing with one taken earlier, so callers with existing files
 * must call Videos before they start recording.
 */
#include "tests/support/recordings.h"

#include <algorithm>
#include <system_error>

#include "tests/support/control_window.h"

namespace orv::test {

namespace fs = std::filesystem;

// More than the header and index room an AVI file starts with: frames are being written.
constexpr uintmax_t kWrittenBytes = 20000;

std::vector<fs::path> Videos(const GuiSession& session) {
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code, a folder that does not exist yet gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(fs::path(session.Folder()) / "videos", error)) {
        found.push_back(entry.path());
    }
    return found;
}

fs::path WaitForRecordingFile(GuiSession& session, const std::vector<fs::path>& before) {
    fs::path file;
    WaitUntil(
        [&] {
            std::vector<fs::path> videos = Videos(session);
            // The count must match exactly: with two files before, polling goes on until there are
            // three, not four.
            if (videos.size() != before.size() + 1) {
                return false;
            }
            for (const fs::path& video : videos) {
                std::error_code error;
                if (std::find(before.begin(), before.end(), video) == before.end() &&
                    fs::file_size(video, error) > kWrittenBytes) {
                    file = video;
                }
            }
            return !file.empty();
        },
        kWindowLimit);
    return file;
}

}  // namespace orv::test
