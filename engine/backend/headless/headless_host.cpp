// The headless backend: no window and no events of its own; every frame lasts exactly 1/fps.
#include <memory>

#include "engine/backend/host_backend.h"
#include "engine/backend/screenshot.h"
#include "engine/backend/ttf_text.h"
#include "engine/core/log.h"

namespace mt {
namespace {

class HeadlessBackend : public HostBackend {
 public:
  explicit HeadlessBackend(const HostOptions& o) : o_(o) {}
  bool Open() override {
    if (o_.fps <= 0 || o_.width <= 0 || o_.height <= 0) {
      Log::Error("The headless screen needs a positive frame rate and size");
      return false;
    }
    return true;
  }
  bool PumpEvents(const std::function<void()>&) override { return true; }
  double FrameDelta() override { return 1.0 / o_.fps; }
  void Present() override {}
  bool Screenshot(const std::string& path) override {
    if (!text_) text_ = std::make_unique<TtfText>();  // fonts are opened only when a picture is wanted
    return WriteScreenshot(path, o_.width, o_.height, text_.get());
  }

 private:
  HostOptions o_;
  std::unique_ptr<TtfText> text_;
};

}  // namespace

std::unique_ptr<HostBackend> MakeHeadlessBackend(const HostOptions& options) {
  return std::make_unique<HeadlessBackend>(options);
}

}  // namespace mt
