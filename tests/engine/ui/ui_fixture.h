#pragma once
// A tiny scene harness for widget tests: an engine with the toolkit's input hook installed, and
// a component that writes every widget message it receives into a journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/widget.h"

namespace mt::testing {

constexpr double kFrame = 1.0 / 60.0;

struct Journal {
  std::vector<std::string> entries;
};

class MessageLog : public Behaviour {
 public:
  MessageLog(Journal* j, std::string id) : journal(j), name(std::move(id)) {}
  const char* ClassName() const override { return "MessageLog"; }
  void OnPress(bool p) override { journal->entries.push_back(name + (p ? ".press" : ".release")); }
  void OnClick() override { journal->entries.push_back(name + ".click"); }
  void OnDrag(Vec2 d) override {
    journal->entries.push_back(name + ".drag(" + std::to_string(int(d.x)) + "," + std::to_string(int(d.y)) + ")");
  }
  Journal* journal;
  std::string name;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { UiInput::Install(engine); }
  // A widget of w × h centred at (x, y) on the canvas that takes events and logs its messages.
  GameObject* Target(const std::string& name, float x, float y, int w, int h, int depth = 0,
                     GameObject* parent = nullptr) {
    GameObject* o = GameObject::Create(name, parent);
    o->transform.SetPosition({x, y, 0});
    auto* wd = o->AddComponent<Widget>();
    wd->SetDimensions(w, h);
    wd->depth = depth;
    wd->acceptsEvents = true;
    o->AddComponent<MessageLog>(&journal, name);
    return o;
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Step(kFrame);
  }
  void Down(Vec2 p, int finger = 0) {
    Input::FeedTouch(finger, TouchPhase::Began, p);
    Step();
  }
  void Move(Vec2 p, int finger = 0) {
    Input::FeedTouch(finger, TouchPhase::Moved, p);
    Step();
  }
  void Up(Vec2 p, int finger = 0) {
    Input::FeedTouch(finger, TouchPhase::Ended, p);
    Step();
  }
  std::vector<std::string> Take() { return std::exchange(journal.entries, {}); }

  Journal journal;  // outlives the engine
  Engine engine;
};

using Entries = std::vector<std::string>;

}  // namespace mt::testing
