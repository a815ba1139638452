/*
 * Decides what one pick in the folder browser leads to: an empty path keeps the old folder, a path
 * the settings file can hold is taken, and one it cannot hold is refused with a message.
 */
#include "app/panel/folder_choice.h"

#include "settings/settings_node.h"

namespace orv {
namespace {

// Why the settings file cannot keep folder, in the user's words.
std::string FaultReason(SettingsValueFault fault, const std::string& folder) {
    switch (fault) {
        case SettingsValueFault::kHoldsClosingBracket:
            return "its path holds a \"]\", which the settings file cannot store:\n" + folder;
        case SettingsValueFault::kHoldsNul:
            return "its path holds a NUL byte, which the settings file cannot store.";
        case SettingsValueFault::kTooLong:
            return "its path is " + std::to_string(folder.size()) +
                   " bytes long with the closing \"/\", and the settings file keeps at most " +
                   std::to_string(kSettingsTokenLimit) + " bytes of a folder.";
        case SettingsValueFault::kNone:
            // JudgeChosenFolder asks for a reason only after a fault was found, so it never shows
            // the empty text.
            break;
    }
    return "";
}

}  // namespace

FolderChoice JudgeChosenFolder(const std::string& browserPath) {
    FolderChoice choice;
    if (browserPath.empty()) {
        return choice;
    }
    // The check must see the text with its "/", since that is what the caller gets: "/home/a" is
    // judged as "/home/a/", one byte longer.
    const std::string folder = browserPath + "/";
    const SettingsValueFault fault = CheckSettingsValue(folder);
    if (fault != SettingsValueFault::kNone) {
        choice.outcome = FolderChoice::Outcome::kRefuse;
        choice.refusal = "This folder cannot be kept: " + FaultReason(fault, folder) +
                         "\nThe folder stays as it was.";
        return choice;
    }
    choice.outcome = FolderChoice::Outcome::kTake;
    choice.folder = folder;
    return choice;
}

}  // namespace orv
