// The end-to-end tests' program: one screen with a white background, a red block at canvas
// x 100..300, y 100..250, a blue button in the middle (x 490..790, y 285..435) labelled "Click me",
// a green disc picture centred at (1000, 500), and a close button at the top right (x 1130..1230,
// y 630..690). A click on the button appends "clicked" to --out; the close button quits.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "engine/backend/host.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace {

mt::Sprite* Block(const std::string& name, mt::GameObject* parent, mt::Vec3 at, int w, int h, mt::Color c, int depth) {
  mt::GameObject* o = mt::GameObject::Create(name, parent);
  o->transform.localPosition = at;
  auto* s = o->AddComponent<mt::Sprite>();
  s->SetDimensions(w, h);
  s->color = c;
  s->depth = depth;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  mt::HostOptions host;
  std::string out, ready;
  CLI::App cli{"musictoy end-to-end test program"};
  cli.add_flag("--headless", host.headless);
  cli.add_option("--frames", host.frames);
  cli.add_option("--script", host.scriptPath);
  cli.add_option("--screenshot", host.screenshotPath);
  cli.add_option("--width", host.width);
  cli.add_option("--height", host.height);
  cli.add_option("--out", out, "File that each click on the button appends a line to");
  cli.add_option("--ready", ready, "File written once the window has shown a few frames");
  CLI11_PARSE(cli, argc, argv);

  mt::Engine engine;
  engine.RegisterScene("test", [&] {
    mt::GameObject* root = mt::GameObject::Create("screen");
    Block("background", root, {640, 360, 0}, 1280, 720, mt::Color::White(), -10);
    Block("red", root, {200, 175, 0}, 200, 150, {1, 0, 0, 1}, 0);
    mt::Sprite* disc = Block("disc", root, {1000, 500, 0}, 160, 160, {0, 0.8f, 0, 1}, 0);
    disc->spriteName = "circle";
    mt::Sprite* b = Block("button", root, {640, 360, 0}, 300, 150, {0.1f, 0.3f, 1, 1}, 1);
    b->spriteName = "button";
    b->type = mt::SpriteType::Sliced;
    auto* button = b->GetGameObject()->AddComponent<mt::Button>();
    button->pressedColor = mt::Color{0.8f, 0.8f, 0.8f, 1};
    button->onClick += mt::Callback::Named(nullptr, "clicked", [&] {
      if (!out.empty()) std::ofstream(out, std::ios::app) << "clicked\n";
      std::cout << "clicked" << std::endl;
    });
    mt::Sprite* close = Block("close", root, {1180, 660, 0}, 100, 60, {0.3f, 0.3f, 0.3f, 1}, 1);
    close->spriteName = "icon_close";
    close->GetGameObject()->AddComponent<mt::Button>()->onClick +=
        mt::Callback::Named(nullptr, "close", [&] { engine.RequestQuit(); });
    mt::GameObject* caption = mt::GameObject::Create("caption", b->GetGameObject());
    auto* l = caption->AddComponent<mt::Label>();
    l->text = "Click me";
    l->SetDimensions(280, 60);
    l->depth = 2;
  });
  engine.AddFrameHook(mt::FramePhase::AfterFrame, [&] {
    if (!ready.empty() && mt::Time::FrameCount() == 5) std::ofstream(ready) << "ready\n";
  });
  engine.LoadScene("test");
  return mt::RunHost(engine, host);
}
