#include "platform/desktop/message_box.h"

#include <FL/Enumerations.H>
#include <FL/fl_ask.H>

#include "platform/desktop/text_font.h"

namespace orv::desktop {
namespace {

int boxesShown = 0;  // user-interface thread only

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption) {
    ++boxesShown;
    fl_message_title(caption.empty() ? "Error" : caption.c_str());
    fl_message_font(FontForText(text), FL_NORMAL_SIZE);
    // FLTK labels the one button of its box with fl_close ("Close"); the program's boxes say OK.
    const char* closeLabel = fl_close;
    fl_close = fl_ok;
    fl_message("%s", text.c_str());
    fl_close = closeLabel;
    --boxesShown;
}

bool MessageBoxShown() {
    return boxesShown > 0;
}

}  // namespace orv::desktop
