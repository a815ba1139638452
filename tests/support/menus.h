// The control window's choice menus ("Video Device", "Audio Device", ...) as a user meets them:
// opened, measured, an item chosen with the keyboard.
#pragma once

#include "tests/support/control_window.h"

namespace orv::test {

constexpr Point kAudioDeviceChoice{496, 74};

// Opens the choice's menu, measures it and closes it again: its height grows with its items.
// 0 when no menu opened.
int MenuHeight(GuiSession& session, const WindowRect& main, Point choice);

// Chooses the item `steps` below (negative: above) the selected one in the choice's menu;
// false when the menu did not open.
bool ChooseInMenu(GuiSession& session, const WindowRect& main, Point choice, int steps);

}  // namespace orv::test
