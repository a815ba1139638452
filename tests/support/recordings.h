// The recordings a GUI session's program writes into its "videos" folder.
#pragma once

#include <filesystem>
#include <vector>

#include "tests/support/gui_session.h"

namespace orv::test {

// The files in the session's "videos" folder, in no particular order.
std::vector<std::filesystem::path> Videos(const GuiSession& session);

// Waits until the folder holds one file more than before, grown past its header; its path, or
// an empty path when none came within the limit.
std::filesystem::path WaitForRecordingFile(GuiSession& session,
                                           const std::vector<std::filesystem::path>& before = {});

}  // namespace orv::test
