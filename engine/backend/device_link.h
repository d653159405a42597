#pragma once
// The backend's view of the platform's Device (engine/platform/device.h): built without that
// library, the sleep time-out reads as "unknown" and the screen size goes nowhere.
namespace mt {

constexpr int kSleepUnknown = -2;
// The device's screen sleep time-out; -1 means the screen must stay on.
int DeviceSleepTimeout();
void DeviceSetScreenSize(int width, int height);

}  // namespace mt
