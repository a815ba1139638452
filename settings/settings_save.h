// Writing the settings file (its layout: settings/settings_file.h).
#pragma once

#include <string>

#include "settings/settings_node.h"

namespace orv {

// Writes root enciphered to fileName (created or replaced; when fileName is a symbolic link,
// the file it leads to is replaced and the link stays) under a key index drawn at random,
// seeded from the calendar time in seconds: 0 to 127 when lowKeyHalf is true, 128 to 255
// otherwise. Returns true when the whole file was written. On failure it shows the box
// "不能打开需要写入的文件！" captioned "CfgError" and returns false: the file cannot be
// created, a write, the close or a flush fails (the previous file then stays whole), or root cannot
// be saved at all (text longer than kSettingsTextLimit, or a tree that would not read back as
// written, see SettingsTextReadsBack; then an existing file is left as it was).
// The new file is written beside the replaced one under the name "<file>.part", made
// exclusively (never through an existing file or link of that name), flushed to the disk,
// renamed into place and its folder flushed: once it returns true, the file survives a power
// cut. Each flush is waited for up to 5 s (one that takes longer goes on in the background). It
// keeps the replaced file's permission bits. User-interface thread.
bool SaveSettingsFile(const std::string& fileName, const SettingsNode& root, bool lowKeyHalf);

// How SaveSettingsFile tells the user: text and caption of a message box.
using SettingsMessageFunction = void (*)(const std::string& text, const std::string& caption);

// Replaces the message function (orv::desktop::ShowMessageBox by default); nullptr restores
// the default. User-interface thread; tests use it to see the box without a display.
void SetSettingsMessageFunction(SettingsMessageFunction function);

}  // namespace orv
