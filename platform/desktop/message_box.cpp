#include "platform/desktop/message_box.h"

#include <FL/fl_ask.H>

namespace orv::desktop {

void ShowMessageBox(const std::string& text, const std::string& caption) {
    fl_message_title(caption.empty() ? "Message" : caption.c_str());
    fl_message("%s", text.c_str());
}

}  // namespace orv::desktop
