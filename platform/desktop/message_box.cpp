#include "platform/desktop/message_box.h"

#include <FL/fl_ask.H>

namespace orv::desktop {
namespace {

int boxesShown = 0;  // user-interface thread only

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption) {
    ++boxesShown;
    fl_message_title(caption.empty() ? "Error" : caption.c_str());
    fl_message("%s", text.c_str());
    --boxesShown;
}

bool MessageBoxShown() {
    return boxesShown > 0;
}

}  // namespace orv::desktop
