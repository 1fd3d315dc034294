// Camera properties over V4L2 controls.
//
// Picture properties 1-10 (brightness ... gain) and camera properties
// 4096-4102 (pan ... focus) map to V4L2 controls; some convert units:
//   pan, tilt: degrees <-> arc seconds (x 3600);
//   exposure:  log2 of seconds <-> 100-us units;
//   colour enable: 1 (colour) / 0 (monochrome) <-> COLORFX none / black-white.
// A property with an automatic mode has a second control that switches it;
// its flags read 1 (automatic) or 2 (manual). Roll has no V4L2 control.
#include <linux/videodev2.h>

#include <cmath>

#include "v4l2/v4l2_device.h"

namespace v4l2 {
namespace {

// Selects the conversion that toProperty and toControl apply between property values and control
// values.
enum class Unit { Plain, ArcSeconds, Exposure, ColourEnable };
// Boolean auto controls hold 0 or 1. ExposureMenu is the exposure-auto menu, where any value
// except manual counts as automatic.
enum class AutoKind { None, Boolean, ExposureMenu };

// autoControl is zero and unused when autoKind is None.
struct PropertyMap {
    int32_t id;
    uint32_t control;
    Unit unit;
    uint32_t autoControl;
    AutoKind autoKind;
};

// Looked up by linear search on id. An id without an entry, such as 4098, makes every property
// call return false.
constexpr PropertyMap kProperties[] = {
    {1, V4L2_CID_BRIGHTNESS, Unit::Plain, 0, AutoKind::None},
    {2, V4L2_CID_CONTRAST, Unit::Plain, 0, AutoKind::None},
    {3, V4L2_CID_HUE, Unit::Plain, V4L2_CID_HUE_AUTO, AutoKind::Boolean},
    {4, V4L2_CID_SATURATION, Unit::Plain, 0, AutoKind::None},
    {5, V4L2_CID_SHARPNESS, Unit::Plain, 0, AutoKind::None},
    {6, V4L2_CID_GAMMA, Unit::Plain, 0, AutoKind::None},
    {7, V4L2_CID_COLORFX, Unit::ColourEnable, 0, AutoKind::None},
    {8, V4L2_CID_WHITE_BALANCE_TEMPERATURE, Unit::Plain, V4L2_CID_AUTO_WHITE_BALANCE, AutoKind::Boolean},
    {9, V4L2_CID_BACKLIGHT_COMPENSATION, Unit::Plain, 0, AutoKind::None},
    {10, V4L2_CID_GAIN, Unit::Plain, V4L2_CID_AUTOGAIN, AutoKind::Boolean},
    {4096, V4L2_CID_PAN_ABSOLUTE, Unit::ArcSeconds, 0, AutoKind::None},
    {4097, V4L2_CID_TILT_ABSOLUTE, Unit::ArcSeconds, 0, AutoKind::None},
    {4099, V4L2_CID_ZOOM_ABSOLUTE, Unit::Plain, 0, AutoKind::None},
    {4100, V4L2_CID_EXPOSURE_ABSOLUTE, Unit::Exposure, V4L2_CID_EXPOSURE_AUTO, AutoKind::ExposureMenu},
    {4101, V4L2_CID_IRIS_ABSOLUTE, Unit::Plain, 0, AutoKind::None},
    {4102, V4L2_CID_FOCUS_ABSOLUTE, Unit::Plain, V4L2_CID_FOCUS_AUTO, AutoKind::Boolean},
};

constexpr double kExposureUnitSeconds = 100e-6;

const PropertyMap* findProperty(int32_t id)
{
    for (const PropertyMap& p : kProperties)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Examples: 36000 arc seconds read as 10 degrees, and -5400 as -2, since lround rounds -1.5 away
// from zero. An exposure of 156 units is 0.0156 s, whose log2 of about -6.003 rounds to -6. Values
// of zero or below are taken as 1 unit, giving -13. Any colour effect other than none reads as 0.
int32_t toProperty(Unit unit, int32_t v)
{
    switch (unit) {
    case Unit::ArcSeconds:
        return int32_t(std::lround(v / 3600.0));
    case Unit::Exposure:
        return int32_t(std::lround(std::log2(std::max(v, 1) * kExposureUnitSeconds)));
    case Unit::ColourEnable:
        return v == V4L2_COLORFX_NONE ? 1 : 0;
    case Unit::Plain:
        break;
    }
    return v;
}

// Example: exposure -6 gives 2^-6 = 0.015625 s, which is 156.25 units, rounded to 156; this
// round-trips with toProperty. The exponent is clamped to ±30 and the arc-second product is
// computed in 64 bits. The result can exceed int32, and setControl narrows it into the control's
// range.
int64_t toControl(Unit unit, int32_t v)
{
    switch (unit) {
    case Unit::ArcSeconds:
        return int64_t(v) * 3600;
    case Unit::Exposure:
        return std::llround(std::exp2(std::clamp(v, -30, 30)) / kExposureUnitSeconds);
    case Unit::ColourEnable:
        return v ? V4L2_COLORFX_NONE : V4L2_COLORFX_BW;
    case Unit::Plain:
        break;
    }
    return v;
}

// A control the driver reports as disabled counts as absent.
bool queryControl(Io& io, int fd, uint32_t id, v4l2_queryctrl* q)
{
    *q = {};
    q->id = id;
    return io.ioctl(fd, VIDIOC_QUERYCTRL, q) == 0 && !(q->flags & V4L2_CTRL_FLAG_DISABLED);
}

bool getControl(Io& io, int fd, uint32_t id, int32_t* value)
{
    v4l2_control c{id, 0};
    if (io.ioctl(fd, VIDIOC_G_CTRL, &c) < 0)
        return false;
    *value = c.value;
    return true;
}

// Fails without writing when the control cannot be queried. The value is clamped to [minimum,
// maximum] before the int32 narrowing, but it is not snapped to the control's step.
bool setControl(Io& io, int fd, uint32_t id, int64_t value)
{
    v4l2_queryctrl q;
    if (!queryControl(io, fd, id, &q))
        return false;
    value = std::clamp<int64_t>(value, q.minimum, q.maximum);
    v4l2_control c{id, int32_t(value)};
    return io.ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
}

bool menuHas(Io& io, int fd, uint32_t id, uint32_t index)
{
    v4l2_querymenu m{};
    m.id = id;
    m.index = index;
    return io.ioctl(fd, VIDIOC_QUERYMENU, &m) == 0;
}

// UVC cameras offer "aperture priority" (automatic exposure, fixed iris)
// rather than full automatic; either counts as automatic.
int32_t exposureAutoValue(Io& io, int fd)
{
    return menuHas(io, fd, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO) ? V4L2_EXPOSURE_AUTO
                                                                       : V4L2_EXPOSURE_APERTURE_PRIORITY;
}

bool hasAuto(Io& io, int fd, const PropertyMap& p)
{
    v4l2_queryctrl q;
    return p.autoKind != AutoKind::None && queryControl(io, fd, p.autoControl, &q);
}

}  // namespace

// The mode reads manual unless the auto control exists, can be read and is on; a failed read of
// the auto control still reports manual.
bool Device::getProperty(int32_t id, int32_t* value, int32_t* flags)
{
    const PropertyMap* p = findProperty(id);
    int32_t raw = 0;
    if (!p || !getControl(*io_, fd_, p->control, &raw))
        return false;
    int32_t mode = kPropertyManual;
    int32_t autoValue = 0;
    if (hasAuto(*io_, fd_, *p) && getControl(*io_, fd_, p->autoControl, &autoValue)) {
        const bool automatic =
            p->autoKind == AutoKind::ExposureMenu ? autoValue != V4L2_EXPOSURE_MANUAL : autoValue != 0;
        mode = automatic ? kPropertyAuto : kPropertyManual;
    }
    *value = toProperty(p->unit, raw);
    *flags = mode;
    return true;
}

// The main control must exist even when the request only switches on automatic mode.
bool Device::setProperty(int32_t id, int32_t value, int32_t flags)
{
    const PropertyMap* p = findProperty(id);
    v4l2_queryctrl q;
    if (!p || !queryControl(*io_, fd_, p->control, &q))
        return false;
    const bool automatic = flags & kPropertyAuto;
    if (hasAuto(*io_, fd_, *p)) {
        const int32_t on = p->autoKind == AutoKind::ExposureMenu ? exposureAutoValue(*io_, fd_) : 1;
        const int32_t off = p->autoKind == AutoKind::ExposureMenu ? V4L2_EXPOSURE_MANUAL : 0;
        // When both flags are set, automatic wins. With neither flag set, the auto control is left
        // as it is and only the value is written.
        if ((automatic || (flags & kPropertyManual)) &&
            !setControl(*io_, fd_, p->autoControl, automatic ? on : off))
            return false;
        if (automatic)
            return true;  // the device chooses the value itself
    } else if (automatic) {
        return false;
    }
    return setControl(*io_, fd_, p->control, toControl(p->unit, value));
}

// Example: exposure limits of 1 and 10000 units report as -13 and 0. An arc-second step of 3600
// becomes 1, and a step of 1 also becomes 1, because it rounds to 0 and is raised to 1. Exposure
// and colour enable report a step of 1. Manual is always among the capability flags.
bool Device::getPropertyRange(int32_t id, int32_t* minimum, int32_t* maximum, int32_t* step,
                              int32_t* defaultValue, int32_t* capsFlags)
{
    const PropertyMap* p = findProperty(id);
    v4l2_queryctrl q;
    if (!p || !queryControl(*io_, fd_, p->control, &q))
        return false;
    int32_t lo = toProperty(p->unit, q.minimum), hi = toProperty(p->unit, q.maximum);
    if (lo > hi)
        std::swap(lo, hi);  // colour enable runs the other way
    *minimum = lo;
    *maximum = hi;
    *step = p->unit == Unit::Plain ? q.step : 1;
    if (p->unit == Unit::ArcSeconds)
        *step = std::max(1, int32_t(std::lround(q.step / 3600.0)));
    *defaultValue = toProperty(p->unit, q.default_value);
    *capsFlags = kPropertyManual | (hasAuto(*io_, fd_, *p) ? kPropertyAuto : 0);
    return true;
}

}  // namespace v4l2
