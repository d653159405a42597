#pragma once
// What RunHost needs from a backend.
#include <memory>
#include <string>

#include "engine/backend/host.h"

namespace mt {

class HostBackend {
 public:
  virtual ~HostBackend() = default;
  virtual bool Open() = 0;
  // Feeds the events that arrived since the last frame; false once the user has closed the window.
  virtual bool PumpEvents() = 0;
  // Real seconds the coming frame covers.
  virtual double FrameDelta() = 0;
  // Shows the frame that has just been stepped.
  virtual void Present() = 0;
  virtual bool Screenshot(const std::string& path) = 0;
};

std::unique_ptr<HostBackend> MakeHeadlessBackend(const HostOptions& options);
std::unique_ptr<HostBackend> MakeSdlBackend(const HostOptions& options);

}  // namespace mt
