/*
 * Hands both calls to the platform library when it is compiled in; otherwise the time-out is
 * kSleepUnknown and sizes are dropped.
 */
#include "engine/backend/device_link.h"

#ifdef MT_HAVE_PLATFORM
#include "engine/platform/device.h"
#endif

namespace mt {

#ifdef MT_HAVE_PLATFORM
int DeviceSleepTimeout() { return Device::SleepTimeout(); }
void DeviceSetScreenSize(int width, int height) { Device::SetScreenSize(width, height); }
#else
int DeviceSleepTimeout() { return kSleepUnknown; }
void DeviceSetScreenSize(int, int) {}
#endif

}  // namespace mt
