// A camera's V4L2 controls as settings, against a stand-in driver that answers the control
// ioctls the way the kernel documents them.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/filter_settings/v4l2_controls.h"
#include "tests/support/setting_index.h"

namespace orv::media {
namespace {

// One control as the driver holds it. The query is handed out whole by VIDIOC_QUERYCTRL, and its
// flags can change later, when a write to the automatic gain alters those of the gain.
struct FakeControl {
    v4l2_queryctrl query;
    std::map<uint32_t, std::string> menu;  // index -> name (or value text for integer menus)
    int32_t value;
};

// Zeroes the struct first, so the fields not set here read as 0. The name field holds 32 bytes:
// "White Balance Temperature, Auto" is 31 characters and just leaves room for its terminator,
// while a longer name would lose it.
v4l2_queryctrl Query(uint32_t id, uint32_t type, const char* name, int32_t minimum, int32_t maximum,
                     int32_t step, int32_t defaultValue, uint32_t flags = 0) {
    v4l2_queryctrl query{};
    query.id = id;
    query.type = type;
    std::strncpy(reinterpret_cast<char*>(query.name), name, sizeof(query.name));
    query.minimum = minimum;
    query.maximum = maximum;
    query.step = step;
    query.default_value = defaultValue;
    query.flags = flags;
    return query;
}

// A driver with the controls of a typical webcam and the awkward cases around them.
class FakeDriver {
  public:
    // With false, each query carrying V4L2_CTRL_FLAG_NEXT_CTRL fails, so controls can only be
    // found by asking for their plain ids.
    explicit FakeDriver(bool knowsNextControl) : knowsNextControl_(knowsNextControl) {
        // A class entry is only a heading for the controls after it. Its id is below that of
        // brightness, so a walk in id order meets it first.
        Add({Query(V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0),
             {},
             0});
        // The current value, 8, differs from the default, 0, so a read that answered with the
        // default would be noticed.
        Add({Query(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 4, 0),
             {},
             8});
        // Queries and reads of this control still succeed; the flag alone tells a lister to leave
        // it out.
        Add({Query(V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 95, 1, 32,
                   V4L2_CTRL_FLAG_DISABLED),
             {},
             32});
        Add({Query(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN,
                   "White Balance Temperature, Auto", 0, 1, 1, 1),
             {},
             1});
        // The range 0 to 0 means that a press must be written with the value 0; another value
        // fails the range check.
        Add({Query(V4L2_CID_DO_WHITE_BALANCE, V4L2_CTRL_TYPE_BUTTON, "Do White Balance", 0, 0, 0, 0,
                   kButtonFlags),
             {},
             0});
        // An automatic gain and the gain it governs: inactive while the automatic one is on.
        Add({Query(V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 1),
             {},
             1});
        // Inactive does not mean refused: a write to the gain is stored even while the flag is
        // set. The flag matches the automatic gain's starting value of 1, and the two must agree
        // here because only a write brings them into step.
        Add({Query(V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 100,
                   V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_VOLATILE),
             {},
             26});
        // The range 0 to 3 includes the gap, and VIDIOC_S_CTRL checks the range alone, so this
        // driver would store a 2. Refusing it is left to the settings code.
        Add({Query(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 3,
                   1, 1),
             {{0, "Disabled"}, {1, "50 Hz"}, {3, "Auto"}},  // index 2 is a gap
             1});
        Add({Query(V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -180, 180, 1, 0,
                   V4L2_CTRL_FLAG_READ_ONLY),
             {},
             0});
        // A write-only value: nothing to show.
        Add({Query(V4L2_CID_PAN_RELATIVE, V4L2_CTRL_TYPE_INTEGER, "Pan, Relative", -4480, 4480, 160,
                   0, V4L2_CTRL_FLAG_WRITE_ONLY),
             {},
             0});
        // Private ids are numerically above the user and camera classes, so this control comes
        // last in the map and in the expected list. Its menu texts must be numbers, since
        // QueryMenu parses them.
        Add({Query(V4L2_CID_PRIVATE_BASE, V4L2_CTRL_TYPE_INTEGER_MENU, "Link Frequency", 0, 1, 1,
                   0),
             {{0, "400000000"}, {1, "800000000"}},
             0});
    }

    // The returned function keeps a pointer to this driver, so the driver must outlive whatever
    // holds the function. The tests declare the driver before the settings, which are therefore
    // destroyed first.
    DeviceIoctl Ioctl() {
        return [this](unsigned long request, void* argument) { return Answer(request, argument); };
    }

    // Looks at the driver's state directly rather than through an ioctl, so a test can compare
    // what was stored with what the settings report. An unknown id throws.
    int32_t ValueOf(uint32_t id) const { return controls_.at(id).value; }
    int Presses(uint32_t id) const {
        auto found = presses_.find(id);
        return found == presses_.end() ? 0 : found->second;
    }

  private:
    // The map is ordered by id, and that order is the one in which the next-control query walks.
    // Adding an id twice keeps the later control.
    void Add(FakeControl control) { controls_[control.query.id] = std::move(control); }

    // Follows the system call convention: -1 as the result and the reason in errno.
    int Fail() {
        errno = EINVAL;
        return -1;
    }

    int Answer(unsigned long request, void* argument) {
        switch (request) {
            case VIDIOC_QUERYCTRL:
                return QueryControl(static_cast<v4l2_queryctrl*>(argument));
            case VIDIOC_QUERYMENU:
                return QueryMenu(static_cast<v4l2_querymenu*>(argument));
            // Write-only controls refuse reads, and that includes the button, whose flags contain
            // the write-only one.
            case VIDIOC_G_CTRL: {
                auto* control = static_cast<v4l2_control*>(argument);
                auto found = controls_.find(control->id);
                if (found == controls_.end() ||
                    (found->second.query.flags & V4L2_CTRL_FLAG_WRITE_ONLY) != 0) {
                    return Fail();
                }
                control->value = found->second.value;
                return 0;
            }
            case VIDIOC_S_CTRL: {
                auto* control = static_cast<v4l2_control*>(argument);
                auto found = controls_.find(control->id);
                // Neither the step nor menu gaps are checked: a brightness of 21 would be stored
                // as 21. A test that finds 20 here thus proves that the caller did the rounding.
                if (found == controls_.end() || (found->second.query.flags & kRefused) != 0 ||
                    control->value < found->second.query.minimum ||
                    control->value > found->second.query.maximum) {
                    return Fail();
                }
                // A press is counted and nothing is stored, so the button's value stays 0.
                if (found->second.query.type == V4L2_CTRL_TYPE_BUTTON) {
                    ++presses_[control->id];
                    return 0;
                }
                found->second.value = control->value;
                // Turning the automatic gain on sets the inactive flag of the gain and turning it
                // off clears it; the other flags, such as volatile, are kept. Later queries see
                // the change at once.
                if (control->id == V4L2_CID_AUTOGAIN) {
                    uint32_t& gainFlags = controls_.at(V4L2_CID_GAIN).query.flags;
                    gainFlags = control->value != 0 ? gainFlags | V4L2_CTRL_FLAG_INACTIVE
                                                    : gainFlags & ~V4L2_CTRL_FLAG_INACTIVE;
                }
                return 0;
            }
            default:
                return Fail();
        }
    }

    int QueryControl(v4l2_queryctrl* query) {
        // The flag is stripped and the first id strictly above the rest is returned. Starting from
        // 0 gives the class entry, passing each returned id back gives the one after it, and the
        // failure past the last id ends the walk.
        if ((query->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0) {
            if (!knowsNextControl_) {
                return Fail();
            }
            auto next = controls_.upper_bound(query->id & ~V4L2_CTRL_FLAG_NEXT_CTRL);
            if (next == controls_.end()) {
                return Fail();
            }
            *query = next->second.query;
            return 0;
        }
        // Disabled controls are found here as well; only an id the driver does not have fails.
        auto found = controls_.find(query->id);
        if (found == controls_.end()) {
            return Fail();
        }
        *query = found->second.query;
        return 0;
    }

    // A gap in a menu fails like an index past its end, so a lister must go on to the maximum
    // instead of stopping at the first failure. A control without a menu fails for every index.
    int QueryMenu(v4l2_querymenu* item) {
        auto control = controls_.find(item->id);
        if (control == controls_.end()) {
            return Fail();
        }
        auto entry = control->second.menu.find(item->index);
        if (entry == control->second.menu.end()) {
            return Fail();
        }
        // The name and the value share storage in v4l2_querymenu, so only the one that fits the
        // control's type may be written.
        if (control->second.query.type == V4L2_CTRL_TYPE_MENU) {
            std::strncpy(reinterpret_cast<char*>(item->name), entry->second.c_str(),
                         sizeof(item->name));
        } else {
            item->value = std::stoll(entry->second);
        }
        return 0;
    }

    // Flags that make VIDIOC_S_CTRL fail. Inactive is deliberately not among them.
    static constexpr uint32_t kRefused = V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY;
    static constexpr uint32_t kButtonFlags =
        V4L2_CTRL_FLAG_WRITE_ONLY | V4L2_CTRL_FLAG_EXECUTE_ON_WRITE;
    bool knowsNextControl_;
    std::map<uint32_t, FakeControl> controls_;
    std::map<uint32_t, int> presses_;
};

// The parameter says whether the driver knows the next-control query; the same list is expected
// either way.
class V4l2ControlsTest : public ::testing::TestWithParam<bool> {};

TEST_P(V4l2ControlsTest, UserControlsAreListedWithTheirRangesMenusAndDefaults) {
    FakeDriver driver(GetParam());
    // The names expected below are the labels in lower case, with each run of other characters
    // turned into one underscore: "Gain, Automatic" becomes gain_automatic.
    std::vector<Setting> settings = ListV4l2Controls(driver.Ioctl());
    std::vector<std::string> names;
    for (const Setting& setting : settings) {
        names.push_back(setting.name);
    }
    // The class, the disabled, the read-only and the write-only value are left out; the
    // button and the inactive gain are in.
    EXPECT_EQ(names, (std::vector<std::string>{"brightness", "white_balance_temperature_auto",
                                               "do_white_balance", "gain_automatic", "gain",
                                               "power_line_frequency", "link_frequency"}));
    // Stops the test on a wrong count, because the checks below index the list by position.
    ASSERT_EQ(settings.size(), 7u);

    const Setting& brightness = settings[0];
    EXPECT_EQ(brightness.label, "Brightness");
    EXPECT_EQ(brightness.kind, SettingKind::Integer);
    EXPECT_EQ(brightness.minimum, -64);
    EXPECT_EQ(brightness.maximum, 64);
    EXPECT_EQ(brightness.step, 4);
    EXPECT_EQ(brightness.defaultValue.number, 0);
    EXPECT_EQ(brightness.controlId, V4L2_CID_BRIGHTNESS);

    EXPECT_EQ(settings[1].kind, SettingKind::Boolean);
    EXPECT_EQ(settings[1].defaultValue.number, 1);
    EXPECT_EQ(settings[2].kind, SettingKind::Button);
    EXPECT_EQ(settings[2].label, "Do White Balance");
    EXPECT_EQ(settings[4].kind, SettingKind::Integer);
    EXPECT_EQ(settings[4].maximum, 255);

    const Setting& powerLine = settings[5];
    EXPECT_EQ(powerLine.kind, SettingKind::Choice);
    ASSERT_EQ(powerLine.choices.size(), 3u);  // the gap at index 2 is skipped
    EXPECT_EQ(powerLine.choices[0].label, "Disabled");
    EXPECT_EQ(powerLine.choices[1].label, "50 Hz");
    EXPECT_EQ(powerLine.choices[2].label, "Auto");
    // A choice carries the driver's menu index, not its position in the list: "Auto" is at
    // position 2 but has the value 3.
    EXPECT_EQ(powerLine.choices[2].value, 3);
    EXPECT_EQ(powerLine.defaultValue.number, 1);

    // Entries of an integer menu have no names, so their numbers serve as labels.
    ASSERT_EQ(settings[6].choices.size(), 2u);
    EXPECT_EQ(settings[6].choices[1].label, "800000000");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutNextControl, V4l2ControlsTest, ::testing::Bool());

TEST(V4l2Settings, WritesReachTheDriverOnTheControlsGridAndReadsAnswerWhatItHolds) {
    FakeDriver driver(true);
    std::unique_ptr<FilterSettings> settings = OpenV4l2Settings("Webcam", driver.Ioctl(), nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->FilterName(), "Webcam");
    const size_t brightness = test::SettingIndex(*settings, "brightness");
    const size_t powerLine = test::SettingIndex(*settings, "power_line_frequency");

    SettingValue value;
    ASSERT_TRUE(settings->Read(brightness, &value));
    EXPECT_EQ(value.number, 8);

    struct Case {
        double wanted;
        int32_t taken;
    };
    // The grid counts from the minimum, -64, in steps of 4. 21 is 21.25 steps up and lands on step
    // 21, which is -64 + 84 = 20; -3 is 15.25 steps up and lands on -4. Values outside the range
    // end at its limits and still count as successful writes.
    for (const Case& c : {Case{21, 20}, Case{-3, -4}, Case{1000, 64}, Case{-1000, -64}}) {
        EXPECT_TRUE(settings->Write(brightness, SettingValue{c.wanted, ""})) << c.wanted;
        EXPECT_EQ(driver.ValueOf(V4L2_CID_BRIGHTNESS), c.taken) << c.wanted;
    }

    EXPECT_TRUE(settings->Write(powerLine, SettingValue{3, ""}));
    EXPECT_EQ(driver.ValueOf(V4L2_CID_POWER_LINE_FREQUENCY), 3);
    // Unlike a number off the grid, a missing menu item is not moved to a neighbour: the write
    // fails and the driver keeps 3.
    EXPECT_FALSE(settings->Write(powerLine, SettingValue{2, ""})) << "2 is no menu item";
    EXPECT_EQ(driver.ValueOf(V4L2_CID_POWER_LINE_FREQUENCY), 3);

    // Brightness stands at -64 and the power line at 3 after the writes above, so both have to
    // move for the reset to pass.
    EXPECT_TRUE(settings->ResetToDefaults());
    EXPECT_EQ(driver.ValueOf(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(driver.ValueOf(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    EXPECT_EQ(driver.ValueOf(V4L2_CID_AUTO_WHITE_BALANCE), 1);
}

// A button runs its action once per write, reads as 0 (its driver refuses reads) and is not
// pressed by a reset: on a real driver a button can be "Disconnect".
TEST(V4l2Settings, AButtonRunsOncePerWriteAndNotOnAReset) {
    FakeDriver driver(true);
    std::unique_ptr<FilterSettings> settings = OpenV4l2Settings("Webcam", driver.Ioctl(), nullptr);
    ASSERT_NE(settings, nullptr);
    const size_t button = test::SettingIndex(*settings, "do_white_balance");
    // Starts at 7 so that the 0 checked below must come from the read itself.
    SettingValue value{7, ""};
    ASSERT_TRUE(settings->Read(button, &value));
    EXPECT_EQ(value.number, 0);
    EXPECT_TRUE(settings->Write(button, SettingValue{}));
    EXPECT_TRUE(settings->Write(button, SettingValue{}));
    EXPECT_EQ(driver.Presses(V4L2_CID_DO_WHITE_BALANCE), 2);
    EXPECT_TRUE(settings->ResetToDefaults());
    EXPECT_EQ(driver.Presses(V4L2_CID_DO_WHITE_BALANCE), 2);
}

// The gain is inactive while the automatic gain governs it and active once that is off; the
// driver's flags of the moment tell, not those of the listing.
TEST(V4l2Settings, AControlIsActiveAsTheDriverSaysAtTheTime) {
    FakeDriver driver(true);
    std::unique_ptr<FilterSettings> settings = OpenV4l2Settings("Webcam", driver.Ioctl(), nullptr);
    ASSERT_NE(settings, nullptr);
    const size_t automatic = test::SettingIndex(*settings, "gain_automatic");
    const size_t gain = test::SettingIndex(*settings, "gain");
    EXPECT_TRUE(settings->Active(automatic));
    EXPECT_FALSE(settings->Active(gain));
    // The same settings object must notice this change without being opened again, so Active has
    // to ask the driver on each call.
    ASSERT_TRUE(settings->Write(automatic, SettingValue{0, ""}));
    EXPECT_TRUE(settings->Active(gain));
    ASSERT_TRUE(settings->Write(gain, SettingValue{180, ""}));
    EXPECT_EQ(driver.ValueOf(V4L2_CID_GAIN), 180);
    ASSERT_TRUE(settings->Write(automatic, SettingValue{1, ""}));
    EXPECT_FALSE(settings->Active(gain));
}

// Having nothing to set is reported as a null pointer, not as an object with an empty list, so
// callers must test the result before using it.
TEST(V4l2Settings, ADeviceWithoutControlsOrNoDeviceNodeHasNoSettings) {
    DeviceIoctl silent = [](unsigned long, void*) {
        errno = EINVAL;
        return -1;
    };
    EXPECT_EQ(OpenV4l2Settings("Silent", silent, nullptr), nullptr);
    // This node can be opened but does not answer V4L2 ioctls, while the next path cannot be
    // opened at all; both end the same way.
    EXPECT_EQ(OpenV4l2Node("/dev/null", "Null", nullptr), nullptr);
    EXPECT_EQ(OpenV4l2Node("/nonexistent/video0", "None", nullptr), nullptr);
}

}  // namespace
}  // namespace orv::media
