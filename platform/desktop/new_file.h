// New files that never replace an existing one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orv::desktop {

// "name.ext" with " (n)" put before the extension: "a/b.jpg", 2 -> "a/b (2).jpg". The
// extension starts at the last '.' after the last '/' or '\'; a name without one gets the
// suffix at its end. n of 1 or less leaves the text as it is.
std::string NumberedFileName(const std::string& pathText, int n);

// Creates a new empty file for pathText (a path text as the program keeps it, '\' a separator)
// and answers the text of the path created: pathText itself when no file has that name, else
// the first free NumberedFileName from 2 on. Each name is created exclusively (O_EXCL), so two
// callers, in this process or another, never get the same one. Nothing when the chosen text
// would be longer than maxLength characters, or the folder does not take a new file.
// With heldLock, the file stays open and locked (flock, exclusive) and *heldLock is its
// descriptor, which the caller closes with ReleaseFileLock once the file is written: the
// repair of unfinished files leaves a locked file alone. Any thread.
std::optional<std::string> CreateNewFile(const std::string& pathText, size_t maxLength,
                                         int* heldLock = nullptr);

// Closes a descriptor that CreateNewFile handed out, which releases its lock, and sets it to
// -1. Harmless on -1.
void ReleaseFileLock(int* heldLock);

// Removes the file that the path text names; false when it could not be removed.
bool RemoveFile(const std::string& pathText);

}  // namespace orv::desktop
