/*
 * Finds unfinished AVI files in a folder and has a separate program repair them, starting it again
 * after the file on which it died or hung. StartRecordingRepair does this on a worker thread,
 * which publishes its progress and report in a RunningRepair; Poll, an FLTK timer, shows them,
 * then joins the thread and frees the object. EndRecordingRepair takes the object away from Poll
 * and cuts the work short. RepairRecordingNow runs the same loop for one file on the calling
 * thread and blocks it until the loop returns.
 */
#include "actions/recording/recording_repair.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/desktop/directories.h"
#include "platform/desktop/message_box.h"
#include "platform/media/avi/repair/folder_entries.h"
#include "platform/media/avi/repair/repair_process.h"
#include "platform/media/avi/repair/unfinished_avis.h"
#include "state/app_globals.h"

namespace orv {
namespace {

// A report names this many files of each kind, then says how many more there are.
constexpr size_t kNamesShown = 8;
constexpr size_t kLongestNameShown = 60;
constexpr double kPollSeconds = 0.1;
// Leaves room for one poll and the grace the program gets to end, 0.1 + 1.0 seconds, so that an
// ordinary stop still ends with a join.
constexpr auto kLongestEndWait = std::chrono::seconds(2);
// The repair program tells its progress several times a second while it works; this long a
// silence means it hangs.
constexpr double kSilenceSeconds = 15.0;
constexpr double kEndGraceSeconds = 1.0;

std::string ShownName(const std::string& name) {
    // The limit counts bytes and includes the dots: a name of 61 bytes becomes its first 57 plus
    // "...", 60 in all.
    return name.size() <= kLongestNameShown ? name : name.substr(0, kLongestNameShown - 3) + "...";
}

template <typename T, typename Describe>
std::string List(const std::string& heading, const std::vector<T>& items, Describe describe) {
    if (items.empty()) {
        return "";
    }
    std::string text = heading;
    for (size_t i = 0; i < items.size() && i < kNamesShown; ++i) {
        text += "\n" + describe(items[i]);
    }
    if (items.size() > kNamesShown) {
        // Ten items give eight names and "and 2 more".
        text += "\nand " + std::to_string(items.size() - kNamesShown) + " more";
    }
    return text;
}

void Append(std::string* text, const std::string& part) {
    // An empty part adds no blank line, so kinds without files leave no trace in the text.
    if (!part.empty()) {
        *text += (text->empty() ? "" : "\n\n") + part;
    }
}

// The repair that runs beside the window. The worker thread writes the fields under mutex;
// the user-interface thread reads them from its timer.
struct RunningRepair {
    // Used without the mutex: EndRecordingRepair sets it while the worker's loop reads it.
    media::RepairStop stop;
    std::thread worker;
    std::mutex mutex;
    // Signalled once done is set. It lets EndRecordingRepair wait with a time limit, which joining
    // a std::thread does not offer.
    std::condition_variable ended;
    bool done = false;
    size_t index = 0;
    size_t count = 0;
    std::string name;
    double fraction = 0;
    RepairReport report;
    // User-interface thread only.
    std::unique_ptr<Fl_Double_Window> window;
    Fl_Box* label = nullptr;
    Fl_Progress* bar = nullptr;
};

// Null while no repair runs. Poll and EndRecordingRepair both clear it before they give up the
// object, so only one of them ever disposes of it.
RunningRepair* running = nullptr;  // user-interface thread only

// The folder is taken by value because the thread outlives the call that started it.
void Work(RunningRepair* repair, std::string folder) {
    RepairSteps steps;
    steps.file = [repair](size_t index, size_t count, const std::string& name) {
        std::lock_guard<std::mutex> lock(repair->mutex);
        repair->index = index;
        repair->count = count;
        repair->name = name;
    };
    steps.progress = [repair](double fraction) {
        std::lock_guard<std::mutex> lock(repair->mutex);
        repair->fraction = fraction;
    };
    RepairReport report = RepairUnfinishedRecordings(folder, repair->stop, steps);
    // The lock is taken only after the long repair has returned. Report and done change under the
    // same lock, so whoever sees done also sees the whole report.
    std::lock_guard<std::mutex> lock(repair->mutex);
    repair->report = std::move(report);
    repair->done = true;
    repair->ended.notify_all();
}

void MakeProgressWindow(RunningRepair* repair) {
    // Beside the control window where the screen has room, else over its top.
    const Fl_Window* main = App().mainWindow;
    const int width = 420;
    int x = 100;
    int y = 100;
    if (main != nullptr) {
        // A main window at x 100 and 400 wide puts this one at 510, which needs a screen width of
        // at least 930. On a narrower screen it is centred over the main window, at 100 + (400 -
        // 420) / 2 = 90.
        const bool roomBeside = main->x() + main->w() + 10 + width <= Fl::w();
        x = roomBeside ? main->x() + main->w() + 10 : main->x() + (main->w() - width) / 2;
        y = roomBeside ? main->y() : main->y() + 60;
    }
    repair->window = std::make_unique<Fl_Double_Window>(x, y, width, 86, "Repairing recordings");
    repair->label = new Fl_Box(10, 8, width - 20, 30);
    repair->label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    repair->bar = new Fl_Progress(10, 44, width - 20, 28);
    repair->bar->minimum(0);
    repair->bar->maximum(1);
    repair->bar->selection_color(FL_BLUE);
    // Without this, widgets created later would become children of this window.
    repair->window->end();
    // The repair goes on when its window is closed; the control window's close ends both.
    repair->window->callback([](Fl_Widget* window, void*) { window->hide(); });
    repair->window->show();
}

void ShowProgress(RunningRepair* repair, size_t index, size_t count, const std::string& name,
                  double fraction) {
    // The count stays 0 until the worker reports its first file, so no window appears when there
    // is nothing to repair.
    if (count == 0) {
        return;
    }
    if (repair->window == nullptr) {
        MakeProgressWindow(repair);
    }
    const std::string text = "Repairing " + std::to_string(index + 1) + " of " +
                             std::to_string(count) + ": " + ShownName(name);
    // The label text is a local string, so the widget needs a copy of its own; label() would only
    // keep the pointer.
    repair->label->copy_label(text.c_str());
    repair->bar->value(static_cast<float>(fraction));
    const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + " %";
    repair->bar->copy_label(percent.c_str());
}

void Poll(void*) {
    RunningRepair* repair = running;
    if (repair == nullptr) {
        return;
    }
    bool done = false;
    size_t index = 0;
    size_t count = 0;
    std::string name;
    double fraction = 0;
    {
        // The values are copied out so that the lock is not held while the window is drawn and the
        // worker can go on reporting.
        std::lock_guard<std::mutex> lock(repair->mutex);
        done = repair->done;
        index = repair->index;
        count = repair->count;
        name = repair->name;
        fraction = repair->fraction;
    }
    if (!done) {
        ShowProgress(repair, index, count, name, fraction);
        Fl::repeat_timeout(kPollSeconds, Poll);
        return;
    }
    // Setting done is among the worker's last steps, so this join is short.
    repair->worker.join();
    // Cleared, and the object freed, before the message box opens, so that nothing that runs while
    // the box is up can reach a finished repair. The text is built first because the report goes
    // with the object.
    running = nullptr;
    const std::string text = RepairReportText(repair->report);
    delete repair;  // its window with it
    if (!text.empty()) {
        desktop::ShowMessageBox(text, "Message");
    }
}

}  // namespace

namespace {

// One run of the repair program over files[first...]; the files it told the outcome of go
// into the report. Returns where a new run has to go on (files.size() when all are done or
// the repair was stopped).
size_t RunRepairProgram(const std::string& folder, const std::vector<media::UnfinishedAvi>& files,
                        size_t first, bool atOnce, media::RepairStop& stop,
                        const RepairSteps& steps, RepairReport* report) {
    std::vector<std::string> names;
    uint64_t total = 0;
    for (const media::UnfinishedAvi& file : files) {
        // Progress is weighted by file size, and the extra byte gives an empty file some weight
        // too. Files of 99 and 299 bytes total 400; halfway through the second, the bar stands at
        // (100 + 0.5 * 300) / 400 = 0.625.
        total += file.bytes + 1;
    }
    uint64_t before = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i >= first) {
            names.push_back(files[i].name);
        } else {
            // Files handled by earlier runs count as finished, so the bar does not fall back when
            // the program is started again.
            before += files[i].bytes + 1;
        }
    }
    media::RepairProcess process;
    // A program that cannot start is not tried again: each remaining file is reported, and the
    // returned size ends the loop in RepairFiles.
    if (!process.Start(folder, names, atOnce)) {
        for (size_t i = first; i < files.size(); ++i) {
            report->unrepaired.push_back(
                {files[i].name, "the repair program (orvanta-repair) cannot be started"});
        }
        return files.size();
    }
    // Starts at first so that a program that dies before naming any file is still charged with
    // one. The next run then begins a file further on.
    size_t current = first;  // the file the program works on
    bool told = false;       // its outcome has been told
    std::string newFile;     // the file it writes beside it
    // A program that was killed or crashed leaves its new file; nobody else writes it then.
    const auto failedOn = [&](const std::string& reason) {
        report->unrepaired.push_back({files[current].name, reason});
        if (!newFile.empty()) {
            media::RemoveNewFile(folder, newFile);
        }
        return current + 1;
    };
    auto silence = std::chrono::steady_clock::now();
    while (!stop.Stopped()) {
        media::RepairMessage message;
        const media::RepairProcess::Heard heard = process.Next(kPollSeconds, &message);
        if (heard == media::RepairProcess::Heard::kNothingYet) {
            if (std::chrono::steady_clock::now() - silence >
                std::chrono::duration<double>(kSilenceSeconds)) {
                // A hung program gets no grace period, unlike one that is stopped or has finished.
                process.End(0);
                return failedOn("the repair program stopped answering");
            }
            continue;
        }
        if (heard == media::RepairProcess::Heard::kEnded) {
            const std::string how = process.HowItEnded();
            if (told) {
                return current + 1;  // it ended between two files: a new one goes on
            }
            return failedOn(how.empty() ? "the repair program ended early" : how);
        }
        // Any message restarts the silence clock, even one that the branches below ignore.
        silence = std::chrono::steady_clock::now();
        using Kind = media::RepairMessage::Kind;
        // The program counts from the start of the list it was given: in a run that began at file
        // 3, its index 0 is files[3]. The sum is checked against the list before it becomes
        // current.
        const size_t index = first + message.index;
        if (message.kind == Kind::kFile && index < files.size()) {
            current = index;
            told = false;
            newFile.clear();
            if (steps.file) {
                steps.file(current, files.size(), files[current].name);
            }
        } else if (message.kind == Kind::kProgress && steps.progress && total > 0) {
            steps.progress((double(before) + message.fraction * double(files[current].bytes + 1)) /
                           double(total));
        } else if (message.kind == Kind::kNewFile && index == current) {
            newFile = message.newFile;
        } else if (message.kind == Kind::kOutcome && index == current && !told) {
            // A second outcome for the same file is ignored; it would list the name twice and
            // count its bytes twice.
            told = true;
            before += files[current].bytes + 1;
            const std::string& name = files[current].name;
            switch (message.outcome.result) {
                case media::RepairResult::kRepaired:
                    report->repaired.push_back(name);
                    break;
                case media::RepairResult::kFailed:
                    report->unrepaired.push_back({name, message.outcome.reason});
                    break;
                case media::RepairResult::kInUse:
                    report->leftForLater.push_back(name);
                    break;
                case media::RepairResult::kBeingRepaired:
                    report->beingRepaired.push_back(name);
                    break;
                // Neither result enters a list, so the user is told nothing about such a file.
                case media::RepairResult::kNotNeeded:
                case media::RepairResult::kStopped:
                    break;
            }
        } else if (message.kind == Kind::kDone) {
            process.End(kEndGraceSeconds);
            return files.size();
        }
    }
    process.End(kEndGraceSeconds);  // it stops and removes its new file, or is killed
    if (!newFile.empty()) {
        media::RemoveNewFile(folder, newFile);
    }
    return files.size();
}

RepairReport RepairFiles(const std::string& folder, const std::vector<media::UnfinishedAvi>& files,
                         bool atOnce, media::RepairStop& stop, const RepairSteps& steps) {
    RepairReport report;
    // Each run returns a position beyond the one it was given, so there are at most as many runs
    // as files, even if the program fails on every one.
    for (size_t next = 0; next < files.size() && !stop.Stopped();) {
        next = RunRepairProgram(folder, files, next, atOnce, stop, steps, &report);
    }
    return report;
}

}  // namespace

RepairReport RepairUnfinishedRecordings(const std::string& videoFolder, media::RepairStop& stop,
                                        const RepairSteps& steps) {
    if (videoFolder.empty()) {
        return {};
    }
    const std::string folderPath = desktop::FileSystemPath(videoFolder);
    const int folder = media::OpenFolder(folderPath);
    // A folder that cannot be opened gives an empty report. Its text is empty too, so Poll shows
    // no message for it.
    if (folder < 0) {
        return {};
    }
    const std::vector<media::UnfinishedAvi> files = media::FindUnfinishedAvis(folder);
    // The descriptor serves only the search; the repair gets the folder by its path.
    close(folder);
    return RepairFiles(folderPath, files, false, stop, steps);
}

bool RepairRecordingNow(const std::string& path) {
    if (!media::IsUnfinishedAvi(path)) {
        return true;
    }
    const size_t slash = path.find_last_of('/');
    // "/videos/a.avi" is split into "/videos/" and "a.avi"; a bare file name is looked up in the
    // current directory.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    media::RepairStop stop;
    // The size can be given as 0 because it only weights progress, and no progress callback is
    // passed. Nothing else holds this stop object, so the wait cannot be cut short from outside.
    const RepairReport report = RepairFiles(folder, {{name, 0}}, true, stop, {});
    // The file counts as complete unless it is in one of these three lists; one found to need no
    // repair is in none and passes.
    return report.unrepaired.empty() && report.leftForLater.empty() && report.beingRepaired.empty();
}

std::string RepairReportText(const RepairReport& report) {
    std::string text;
    Append(&text, List("These recordings had not been finished and have been repaired:",
                       report.repaired, ShownName));
    Append(&text, List("These recordings had not been finished and could not be repaired; "
                       "they were left as they are:",
                       report.unrepaired, [](const UnrepairedFile& file) {
                           return ShownName(file.name) + " (" + file.reason + ")";
                       }));
    Append(&text, List("These recordings are being written by another program and were left "
                       "alone; they are repaired at a later start:",
                       report.leftForLater, ShownName));
    Append(&text, List("These recordings are being repaired by another Orvanta:",
                       report.beingRepaired, ShownName));
    // Empty when no list has a name, which Poll takes as a sign to show no box.
    return text;
}

void StartRecordingRepair(const std::string& videoFolder) {
    // A call made while a repair is running is dropped, not queued.
    if (running != nullptr || videoFolder.empty()) {
        return;
    }
    running = new RunningRepair;
    // std::thread stores its own copy of the folder text, so the caller's string may change or go
    // at once.
    running->worker = std::thread(Work, running, videoFolder);
    Fl::add_timeout(kPollSeconds, Poll);
}

void EndRecordingRepair() {
    RunningRepair* repair = running;
    if (repair == nullptr) {
        return;
    }
    // The timer goes first, so Poll cannot run again for a repair that is being ended here.
    Fl::remove_timeout(Poll);
    running = nullptr;
    repair->stop.Stop();
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(repair->mutex);
        // The predicate covers a worker that finished before the wait began, when no further
        // signal would come, as well as spurious wake-ups.
        done = repair->ended.wait_for(lock, kLongestEndWait, [repair] { return repair->done; });
    }
    if (done) {
        // Done is set while the worker still holds the mutex. Joining before the delete makes sure
        // that the thread has left the object.
        repair->worker.join();
        delete repair;
    } else {
        // A read that hangs (a lost network disk): the process ends without it. Nothing
        // replaces a file any more; the object stays for the thread.
        repair->worker.detach();
    }
}

}  // namespace orv
