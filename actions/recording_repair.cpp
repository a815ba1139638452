/*
 * Goes through the ".avi" files of the video folder, lets the media layer repair each one in
 * place, and sorts the file names by outcome into a report. The report is then turned into the
 * text for the user.
 */
#include "actions/recording_repair.h"

#include "platform/desktop/directories.h"
#include "platform/media/avi/avi_repair.h"

namespace orv {
namespace {

// Either slash ends the folder part, so "videos/a\b.avi" gives "b.avi"; a text without one is
// returned whole.
std::string FileName(const std::string& pathText) {
    const size_t separator = pathText.find_last_of("/\\");
    return separator == std::string::npos ? pathText : pathText.substr(separator + 1);
}

// Each name brings its own leading line break, so the list begins on the line below its heading.
std::string Lines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += "\n" + name;
    }
    return text;
}

}  // namespace

RepairReport RepairUnfinishedRecordings(const std::string& videoFolder) {
    RepairReport report;
    if (videoFolder.empty()) {
        return report;
    }
    for (const std::string& file : desktop::FilesInFolder(videoFolder, ".avi")) {
        switch (media::RepairUnfinishedAvi(desktop::FileSystemPath(file))) {
            case media::RepairResult::kRepaired:
                report.repaired.push_back(FileName(file));
                break;
            case media::RepairResult::kFailed:
                report.unrepaired.push_back(FileName(file));
                break;
            case media::RepairResult::kNotNeeded:
                break;
        }
    }
    return report;
}

std::string RepairReportText(const RepairReport& report) {
    std::string text;
    if (!report.repaired.empty()) {
        text = "These recordings had not been finished and have been repaired:" +
               Lines(report.repaired);
    }
    if (!report.unrepaired.empty()) {
        // The blank line appears only between two paragraphs. The std::string is needed because
        // two character pointers cannot be added.
        text += (text.empty() ? "" : "\n\n") +
                std::string(
                    "These recordings had not been finished and could not be "
                    "repaired; they were left as they are:") +
                Lines(report.unrepaired);
    }
    return text;
}

}  // namespace orv
