#include "capture/property_frame.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/program_icon.h"
#include "platform/media/filter_settings/filter_settings.h"

namespace orv {
namespace {

using media::FilterSettings;
using media::Setting;
using media::SettingKind;
using media::SettingValue;

constexpr int kMargin = 10;
constexpr int kLabelWidth = 230;
constexpr int kControlHeight = 24;
constexpr int kScrollbarRoom = 20;
constexpr int kFrameWidth = kFrameControlX + kFrameControlWidth + kMargin + kScrollbarRoom;
constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 28;
// A slider suits a range a user can sweep; wider ones get a number field.
constexpr double kWidestSliderRange = 100000.0;
constexpr int kRealSliderSteps = 1000;

class PropertyFrame;

// One setting's row: which setting, and the widget that shows it.
struct Row {
    PropertyFrame* frame = nullptr;
    size_t index = 0;
    Fl_Widget* control = nullptr;
    std::vector<Fl_Menu_Item> menu;  // a Choice's items, terminated; their texts live in settings
};

bool FitsASlider(const Setting& setting) {
    return std::isfinite(setting.minimum) && std::isfinite(setting.maximum) &&
           setting.maximum - setting.minimum <= kWidestSliderRange;
}

// The value the row's control shows now.
SettingValue ValueShown(const Row& row, const Setting& setting) {
    SettingValue value;
    switch (setting.kind) {
        case SettingKind::Integer:
        case SettingKind::Real:
            value.number = static_cast<Fl_Valuator*>(row.control)->value();
            break;
        case SettingKind::Boolean:
            value.number = static_cast<Fl_Check_Button*>(row.control)->value();
            break;
        case SettingKind::Choice: {
            const int item = static_cast<Fl_Choice*>(row.control)->value();
            if (item >= 0 && static_cast<size_t>(item) < setting.choices.size()) {
                value.number =
                    static_cast<double>(setting.choices[static_cast<size_t>(item)].value);
            }
            break;
        }
        case SettingKind::Text:
            value.text = static_cast<Fl_Input*>(row.control)->value();
            break;
        case SettingKind::Button:
            break;
    }
    return value;
}

void Show(Row& row, const Setting& setting, const SettingValue& value) {
    switch (setting.kind) {
        case SettingKind::Integer:
        case SettingKind::Real:
            static_cast<Fl_Valuator*>(row.control)->value(value.number);
            break;
        case SettingKind::Boolean:
            static_cast<Fl_Check_Button*>(row.control)->value(value.number != 0.0);
            break;
        case SettingKind::Choice: {
            auto item = std::find_if(setting.choices.begin(), setting.choices.end(),
                                     [&](const media::SettingChoice& c) {
                                         return c.value == std::llround(value.number);
                                     });
            auto* choice = static_cast<Fl_Choice*>(row.control);
            if (item != setting.choices.end()) {
                choice->value(static_cast<int>(item - setting.choices.begin()));
            } else {
                choice->value(static_cast<const Fl_Menu_Item*>(nullptr));  // none of its items
            }
            break;
        }
        case SettingKind::Text:
            static_cast<Fl_Input*>(row.control)->value(value.text.c_str());
            break;
        case SettingKind::Button:
            break;
    }
}

Fl_Valuator* MakeNumberControl(const Setting& setting, int y) {
    const double step = setting.kind == SettingKind::Integer ? setting.step : 0.0;
    if (!FitsASlider(setting)) {
        auto* input = new Fl_Value_Input(kFrameControlX, y, kFrameControlWidth, kControlHeight);
        input->step(step);
        return input;
    }
    auto* slider = new Fl_Value_Slider(kFrameControlX, y, kFrameControlWidth, kControlHeight);
    slider->type(FL_HOR_NICE_SLIDER);
    slider->textsize(12);
    slider->bounds(setting.minimum, setting.maximum);
    slider->step(step > 0.0 ? step : (setting.maximum - setting.minimum) / kRealSliderSteps);
    return slider;
}

Fl_Widget* MakeControl(Row& row, const Setting& setting, int y) {
    switch (setting.kind) {
        case SettingKind::Integer:
        case SettingKind::Real:
            return MakeNumberControl(setting, y);
        case SettingKind::Boolean:
            return new Fl_Check_Button(kFrameControlX, y, kFrameControlWidth, kControlHeight);
        case SettingKind::Choice: {
            auto* choice = new Fl_Choice(kFrameControlX, y, kFrameControlWidth, kControlHeight);
            for (const media::SettingChoice& item : setting.choices) {
                // Given as items, not as text to parse: '/' or '&' in a driver's names stay.
                row.menu.push_back(Fl_Menu_Item{item.label.c_str(), 0, nullptr, nullptr, 0,
                                                FL_NORMAL_LABEL, FL_HELVETICA, 14, FL_BLACK});
            }
            row.menu.push_back(Fl_Menu_Item{nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0});
            choice->menu(row.menu.data());
            return choice;
        }
        case SettingKind::Text: {
            auto* input = new Fl_Input(kFrameControlX, y, kFrameControlWidth, kControlHeight);
            input->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
            return input;
        }
        case SettingKind::Button:
            // The action's name is on the button itself; each press runs it.
            return new Fl_Button(kFrameControlX, y, kFrameControlWidth, kControlHeight,
                                 setting.label.c_str());
    }
    return nullptr;
}

class PropertyFrame : public Fl_Double_Window {
  public:
    PropertyFrame(std::unique_ptr<FilterSettings> settings, std::function<void()> onClosed)
        : Fl_Double_Window(kFrameX, kFrameY, kFrameWidth, HeightFor(settings->Settings().size())),
          settings_(std::move(settings)),
          onClosed_(std::move(onClosed)) {
        // The frame has no caption: the desktop's title bar shows what it shows for an untitled
        // window. Which filter it belongs to shows in its rows.
        label("");
        BuildRows();
        auto* reset = new Fl_Button(w() - kMargin - kButtonWidth, h() - kMargin - kButtonHeight,
                                    kButtonWidth, kButtonHeight, "Reset to defaults");
        reset->callback(OnReset, this);
        end();
        callback(OnCloseFrame, this);
        desktop::SetProgramIcon(this);
        RefreshAll();
    }

    ~PropertyFrame() override { Fl::remove_timeout(RefreshLater, this); }

    // Ends the frame: tells the owner once and deletes the window once the toolkit is done
    // with it.
    void Close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        Fl::remove_timeout(RefreshLater, this);
        hide();
        onClosed_();
        Fl::delete_widget(this);
    }

  private:
    static int HeightFor(size_t rows) {
        const int shown = static_cast<int>(std::min<size_t>(rows, kFrameVisibleRows));
        return kFrameFirstRowY + shown * kFrameRowHeight + kMargin + kButtonHeight + kMargin;
    }

    void BuildRows() {
        const std::vector<Setting>& settings = settings_->Settings();
        const int shown = static_cast<int>(std::min<size_t>(settings.size(), kFrameVisibleRows));
        auto* scroll = new Fl_Scroll(0, kFrameFirstRowY, w(), shown * kFrameRowHeight);
        scroll->type(Fl_Scroll::VERTICAL);
        rows_.resize(settings.size());
        for (size_t i = 0; i < settings.size(); ++i) {
            const int y = kFrameFirstRowY + static_cast<int>(i) * kFrameRowHeight;
            const bool button = settings[i].kind == SettingKind::Button;
            auto* label = new Fl_Box(kMargin, y, kLabelWidth, kControlHeight,
                                     button ? nullptr : settings[i].label.c_str());
            label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
            label->tooltip(settings[i].name.c_str());
            Row& row = rows_[i];
            row.frame = this;
            row.index = i;
            row.control = MakeControl(row, settings[i], y);
            row.control->callback(OnChange, &row);
        }
        scroll->end();
    }

    // Shows the setting's value and whether the filter heeds it now.
    void Refresh(Row& row) {
        SettingValue value;
        if (settings_->Read(row.index, &value)) {
            Show(row, settings_->Settings()[row.index], value);
        }
        if (settings_->Active(row.index)) {
            row.control->activate();
        } else {
            row.control->deactivate();
        }
    }

    void RefreshAll() {
        for (Row& row : rows_) {
            Refresh(row);
        }
    }

    // A control changed: the filter gets the value at once, and every row shows what the filter
    // holds once the events waiting now are handled, since one setting can govern others (an
    // automatic gain sets the gain and makes it inactive). Reading every row costs a request to
    // the device each, so a burst of changes (a key held on a slider) reads them once.
    static void OnChange(Fl_Widget*, void* data) {
        Row& row = *static_cast<Row*>(data);
        PropertyFrame& frame = *row.frame;
        const Setting& setting = frame.settings_->Settings()[row.index];
        frame.settings_->Write(row.index, ValueShown(row, setting));
        if (!frame.refreshPending_) {
            frame.refreshPending_ = true;
            Fl::add_timeout(0.0, RefreshLater, &frame);
        }
    }

    static void RefreshLater(void* data) {
        auto& frame = *static_cast<PropertyFrame*>(data);
        frame.refreshPending_ = false;
        frame.RefreshAll();
    }

    static void OnReset(Fl_Widget*, void* data) {
        auto& frame = *static_cast<PropertyFrame*>(data);
        frame.settings_->ResetToDefaults();
        frame.RefreshAll();
    }

    static void OnCloseFrame(Fl_Widget*, void* data) { static_cast<PropertyFrame*>(data)->Close(); }

    std::unique_ptr<FilterSettings> settings_;
    std::function<void()> onClosed_;
    std::vector<Row> rows_;  // sized once; the controls' callbacks point into it
    bool closed_ = false;
    bool refreshPending_ = false;  // a RefreshLater is due
};

}  // namespace

void OpenPropertyFrame(std::unique_ptr<media::FilterSettings> settings,
                       std::function<void()> onClosed) {
    auto* frame = new PropertyFrame(std::move(settings), std::move(onClosed));
    frame->show();
}

}  // namespace orv
