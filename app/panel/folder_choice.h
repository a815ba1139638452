// What becomes of a folder the user picked in the folder browser.
#pragma once

#include <string>

namespace orv {

// The outcome of one pick: kKeep leaves the folder as it was (the browser was cancelled or
// gave no path); kTake replaces it with folder; kRefuse leaves it as it was and the user is
// told why.
struct FolderChoice {
    enum class Outcome { kKeep, kTake, kRefuse };
    Outcome outcome = Outcome::kKeep;
    std::string folder;   // kTake: the browser's path with "/" appended
    std::string refusal;  // kRefuse: the message that says why
};

// Judges browserPath ("" when nothing was chosen). A folder is refused when the settings file
// could not keep its text as written (see CheckSettingsValue).
FolderChoice JudgeChosenFolder(const std::string& browserPath);

}  // namespace orv
