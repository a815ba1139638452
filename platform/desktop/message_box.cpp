#include "platform/desktop/message_box.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/desktop/text_font.h"

namespace orv::desktop {
namespace {

// The box's layout: the text at the top left, wrapped to at most kWrapWidth; the OK button at
// the bottom right, kEdge from the box's edges.
constexpr int kTextX = 20;
constexpr int kTextY = 20;
constexpr int kWrapWidth = 560;
constexpr int kShortestBox = 300;
constexpr int kEdge = 10;
constexpr int kTextToButton = 20;
constexpr int kButtonHeight = 25;
constexpr int kButtonPadding = 40;
constexpr int kNarrowestButton = 80;

int boxesShown = 0;                  // user-interface thread only
Fl_Double_Window* notice = nullptr;  // the last notice, shown or hidden; user-interface thread

// The text as it stands: '@' and '&' are characters like any other, not the toolkit's symbol
// and shortcut marks.
class MessageText : public Fl_Widget {
  public:
    MessageText(int x, int y, int w, int h, const std::string& text, Fl_Font font)
        : Fl_Widget(x, y, w, h), text_(text), font_(font) {}

    // Over the window's own background, which the window draws whenever it draws this.
    void draw() override {
        fl_font(font_, FL_NORMAL_SIZE);
        fl_color(FL_FOREGROUND_COLOR);
        fl_draw(text_.c_str(), x(), y(), w(), h(),
                FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP, nullptr, 0);
    }

  private:
    std::string text_;
    Fl_Font font_;
};

// Width and height of text in font, wrapped at kWrapWidth; at least one line high.
void MeasureText(const std::string& text, Fl_Font font, int* width, int* height) {
    fl_font(font, FL_NORMAL_SIZE);
    int w = kWrapWidth;
    int h = 0;
    fl_measure(text.c_str(), w, h, 0);
    *width = text.empty() ? 0 : w;
    *height = std::max(h, fl_height());
}

void HideBox(Fl_Widget* button, void*) {
    button->window()->hide();
}

// A new, hidden box, announced with the desktop's message sound; the caller owns it. The OK
// button answers Return, the window's close box and Escape hide it as the button does.
Fl_Double_Window* MakeBox(const std::string& text, const std::string& caption) {
    const Fl_Font font = FontForText(text);
    int textWidth = 0;
    int textHeight = 0;
    MeasureText(text, font, &textWidth, &textHeight);
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    const int buttonWidth =
        std::max(kNarrowestButton, static_cast<int>(fl_width(fl_ok)) + kButtonPadding);
    const int width = std::max(kShortestBox, kTextX + textWidth + kTextX);
    const int height = kTextY + textHeight + kTextToButton + kButtonHeight + kEdge;

    // A top-level window, whatever group is being filled meanwhile.
    Fl_Group* filling = Fl_Group::current();
    Fl_Group::current(nullptr);
    auto* box = new Fl_Double_Window(width, height);
    box->copy_label(caption.empty() ? "Error" : caption.c_str());
    new MessageText(kTextX, kTextY, width - 2 * kTextX, textHeight, text, font);
    auto* ok = new Fl_Return_Button(width - kEdge - buttonWidth, height - kEdge - kButtonHeight,
                                    buttonWidth, kButtonHeight, fl_ok);
    ok->callback(HideBox);
    box->end();
    Fl_Group::current(filling);
    box->hotspot(ok);  // under the pointer, as the toolkit puts its own boxes
    fl_beep(FL_BEEP_MESSAGE);
    return box;
}

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption) {
    ++boxesShown;
    Fl_Double_Window* box = MakeBox(text, caption);
    box->set_modal();
    box->show();
    while (box->shown()) {
        Fl::wait();
    }
    delete box;
    --boxesShown;
}

bool MessageBoxShown() {
    return boxesShown > 0;
}

void ShowNotice(const std::string& text, const std::string& caption) {
    if (notice != nullptr) {
        notice->hide();
        Fl::delete_widget(notice);
    }
    notice = MakeBox(text, caption);
    notice->show();
}

}  // namespace orv::desktop
