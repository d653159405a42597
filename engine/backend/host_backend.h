#pragma once
// What RunHost needs from a backend.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/backend/host.h"

namespace mt {

class HostBackend {
 public:
  virtual ~HostBackend() = default;
  virtual bool Open() = 0;
  // Feeds the events that arrive until the coming frame is due, calling `arrived` right after each
  // press, release or key change so it is handled at once; false once the user has closed the
  // window.
  virtual bool PumpEvents(const std::function<void()>& arrived) = 0;
  // Real seconds the coming frame covers.
  virtual double FrameDelta() = 0;
  // Shows the frame that has just been stepped.
  virtual void Present() = 0;
  virtual bool Screenshot(const std::string& path) = 0;
};

// Frames the window backend has drawn and shown since the program started (a frame identical to
// the one on screen is stepped but not drawn, so this lags Time::FrameCount at rest).
int64_t WindowFramesShown();

std::unique_ptr<HostBackend> MakeHeadlessBackend(const HostOptions& options);
std::unique_ptr<HostBackend> MakeSdlBackend(const HostOptions& options);

}  // namespace mt
