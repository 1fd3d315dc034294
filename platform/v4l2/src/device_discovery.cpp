// Which video nodes are cameras: those whose own capabilities (the node's,
// not the whole driver's) say video capture by streaming. UVC drivers add a
// metadata node beside each camera; it has neither and is left out.
#include <linux/videodev2.h>

#include <cstring>

#include "v4l2/v4l2_device.h"

namespace v4l2 {

std::vector<DeviceNode> listCaptureDevices()
{
    const std::shared_ptr<Io> io = currentIo();
    std::vector<DeviceNode> devices;
    for (const std::string& path : io->listNodes()) {
        const int fd = io->open(path);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        const int r = io->ioctl(fd, VIDIOC_QUERYCAP, &cap);
        io->close(fd);
        if (r < 0)
            continue;
        const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
            continue;
        DeviceNode node;
        node.path = path;
        node.card.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
        node.busInfo.assign(reinterpret_cast<const char*>(cap.bus_info),
                            strnlen(reinterpret_cast<const char*>(cap.bus_info), sizeof cap.bus_info));
        devices.push_back(std::move(node));
    }
    return devices;
}

}  // namespace v4l2
