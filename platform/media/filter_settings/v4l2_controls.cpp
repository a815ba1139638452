#include "platform/media/filter_settings/v4l2_controls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace orv::media {
namespace {

constexpr unsigned int kV4l2Major = 81;  // the character-device major of every V4L2 node
constexpr uint32_t kLeftOut = V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY;
// A control the driver ignores for now (another control governs it) or holds (busy while it
// streams): shown, but not for changing.
constexpr uint32_t kNotHeeded = V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED;

std::string FixedText(const uint8_t* text, size_t capacity) {
    const char* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, strnlen(chars, capacity));
}

// "White Balance Temperature, Auto" -> "white_balance_temperature_auto", as v4l2-ctl names it.
std::string ControlName(const std::string& label) {
    std::string name;
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

std::vector<SettingChoice> MenuChoices(const DeviceIoctl& ioctl, const v4l2_queryctrl& control) {
    std::vector<SettingChoice> choices;
    for (int64_t index = control.minimum; index <= control.maximum; ++index) {
        v4l2_querymenu item{};
        item.id = control.id;
        item.index = static_cast<uint32_t>(index);
        if (ioctl(VIDIOC_QUERYMENU, &item) != 0) {
            continue;  // drivers leave gaps in their menus
        }
        std::string label = control.type == V4L2_CTRL_TYPE_MENU
                                ? FixedText(item.name, sizeof(item.name))
                                : std::to_string(static_cast<long long>(item.value));
        choices.push_back(SettingChoice{std::move(label), index});
    }
    return choices;
}

// The control as a setting; false for a kind that is left out.
bool Describe(const DeviceIoctl& ioctl, const v4l2_queryctrl& control, Setting* setting) {
    if ((control.flags & kLeftOut) != 0) {
        return false;
    }
    // A value that cannot be read back cannot be shown; a button has none to show.
    if ((control.flags & V4L2_CTRL_FLAG_WRITE_ONLY) != 0 && control.type != V4L2_CTRL_TYPE_BUTTON) {
        return false;
    }
    switch (control.type) {
        case V4L2_CTRL_TYPE_BUTTON:
            setting->kind = SettingKind::Button;
            break;
        case V4L2_CTRL_TYPE_INTEGER:
            setting->kind = SettingKind::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            setting->kind = SettingKind::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            setting->kind = SettingKind::Choice;
            setting->choices = MenuChoices(ioctl, control);
            if (setting->choices.empty()) {
                return false;
            }
            break;
        default:
            return false;
    }
    setting->label = FixedText(control.name, sizeof(control.name));
    setting->name = ControlName(setting->label);
    setting->controlId = control.id;
    setting->minimum = control.minimum;
    setting->maximum = control.maximum;
    setting->step = control.step > 0 ? control.step : 1;
    setting->defaultValue.number = control.default_value;
    return true;
}

bool QueryNext(const DeviceIoctl& ioctl, uint32_t after, v4l2_queryctrl* control) {
    *control = v4l2_queryctrl{};
    control->id = after | V4L2_CTRL_FLAG_NEXT_CTRL;
    return ioctl(VIDIOC_QUERYCTRL, control) == 0;
}

// Drivers older than V4L2_CTRL_FLAG_NEXT_CTRL are asked id by id: the standard user controls,
// then the driver's private ones until the first it does not know.
std::vector<v4l2_queryctrl> QueryOneByOne(const DeviceIoctl& ioctl) {
    std::vector<v4l2_queryctrl> controls;
    v4l2_queryctrl control{};
    for (uint32_t id = V4L2_CID_BASE; id < V4L2_CID_LASTP1; ++id) {
        control = v4l2_queryctrl{};
        control.id = id;
        if (ioctl(VIDIOC_QUERYCTRL, &control) == 0) {
            controls.push_back(control);
        }
    }
    for (uint32_t id = V4L2_CID_PRIVATE_BASE;; ++id) {
        control = v4l2_queryctrl{};
        control.id = id;
        if (ioctl(VIDIOC_QUERYCTRL, &control) != 0) {
            break;
        }
        controls.push_back(control);
    }
    return controls;
}

std::vector<v4l2_queryctrl> QueryControls(const DeviceIoctl& ioctl) {
    v4l2_queryctrl control{};
    if (!QueryNext(ioctl, 0, &control)) {
        return QueryOneByOne(ioctl);
    }
    std::vector<v4l2_queryctrl> controls;
    do {
        controls.push_back(control);
    } while (QueryNext(ioctl, control.id, &control));
    return controls;
}

// The nearest value the control takes: on its step grid within its range, or one of its menu
// items; false when a menu has no such item.
bool NearestValue(const Setting& setting, double wanted, int32_t* value) {
    if (setting.kind == SettingKind::Choice) {
        const auto item = std::find_if(
            setting.choices.begin(), setting.choices.end(),
            [&](const SettingChoice& choice) { return choice.value == std::llround(wanted); });
        if (item == setting.choices.end()) {
            return false;
        }
        *value = static_cast<int32_t>(item->value);
        return true;
    }
    if (setting.kind == SettingKind::Boolean) {
        *value = wanted != 0.0 ? 1 : 0;
        return true;
    }
    if (setting.kind == SettingKind::Button) {
        *value = 0;  // any value presses it
        return true;
    }
    double clamped = std::clamp(wanted, setting.minimum, setting.maximum);
    double steps = std::round((clamped - setting.minimum) / setting.step);
    double onGrid = std::min(setting.minimum + steps * setting.step, setting.maximum);
    *value = static_cast<int32_t>(onGrid);
    return true;
}

class V4l2Settings : public FilterSettings {
  public:
    V4l2Settings(std::string filterName, std::vector<Setting> settings, DeviceIoctl ioctl,
                 std::shared_ptr<void> owner)
        : FilterSettings(std::move(filterName), std::move(settings)),
          ioctl_(std::move(ioctl)),
          owner_(std::move(owner)) {}

    ~V4l2Settings() override {
        ioctl_ = nullptr;  // before the owner, which may close what it reaches
    }

    bool Read(size_t index, SettingValue* value) const override {
        if (Settings().at(index).kind == SettingKind::Button) {
            value->number = 0;
            return true;
        }
        v4l2_control control{};
        control.id = Settings().at(index).controlId;
        if (ioctl_(VIDIOC_G_CTRL, &control) != 0) {
            return false;
        }
        value->number = control.value;
        return true;
    }

    // The driver's flags of now: they change as the controls that govern this one do.
    bool Active(size_t index) const override {
        v4l2_queryctrl control{};
        control.id = Settings().at(index).controlId;
        return ioctl_(VIDIOC_QUERYCTRL, &control) == 0 && (control.flags & kNotHeeded) == 0;
    }

    bool Write(size_t index, const SettingValue& value) override {
        const Setting& setting = Settings().at(index);
        v4l2_control control{};
        control.id = setting.controlId;
        return NearestValue(setting, value.number, &control.value) &&
               ioctl_(VIDIOC_S_CTRL, &control) == 0;
    }

  private:
    DeviceIoctl ioctl_;
    std::shared_ptr<void> owner_;
};

// An open device node, closed with the last reference.
struct DeviceNode {
    int fd = -1;
    std::shared_ptr<void> owner;
    ~DeviceNode() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Only a V4L2 node is opened: opening another character device (a serial port, say) can have
// effects of its own.
bool IsV4l2Node(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) == kV4l2Major;
}

int RetryingIoctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

}  // namespace

std::vector<Setting> ListV4l2Controls(const DeviceIoctl& ioctl) {
    std::vector<Setting> settings;
    for (const v4l2_queryctrl& control : QueryControls(ioctl)) {
        Setting setting;
        if (Describe(ioctl, control, &setting)) {
            settings.push_back(std::move(setting));
        }
    }
    return settings;
}

std::unique_ptr<FilterSettings> OpenV4l2Settings(std::string filterName, DeviceIoctl ioctl,
                                                 std::shared_ptr<void> owner) {
    std::vector<Setting> settings = ListV4l2Controls(ioctl);
    if (settings.empty()) {
        return nullptr;
    }
    return std::make_unique<V4l2Settings>(std::move(filterName), std::move(settings),
                                          std::move(ioctl), std::move(owner));
}

std::unique_ptr<FilterSettings> OpenV4l2Node(const std::string& path, std::string filterName,
                                             std::shared_ptr<void> owner) {
    if (!IsV4l2Node(path)) {
        return nullptr;
    }
    auto node = std::make_shared<DeviceNode>();
    node->fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    node->owner = std::move(owner);
    v4l2_capability capability{};
    if (node->fd < 0 || RetryingIoctl(node->fd, VIDIOC_QUERYCAP, &capability) != 0) {
        return nullptr;
    }
    const int fd = node->fd;
    DeviceIoctl ioctl = [fd](unsigned long request, void* argument) {
        return RetryingIoctl(fd, request, argument);
    };
    return OpenV4l2Settings(std::move(filterName), std::move(ioctl), std::move(node));
}

}  // namespace orv::media
