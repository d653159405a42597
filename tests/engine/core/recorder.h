#pragma once
// A behaviour that writes every hook it receives into a shared journal, for order tests.
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace mt::testing {

struct Journal {
  std::vector<std::string> entries;
  void Add(std::string e) { entries.push_back(std::move(e)); }
  // Entries that start with `prefix`.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& e : entries)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
};

class Recorder : public Behaviour {
 public:
  // Constructor arguments, because a component added outside a build scope wakes inside AddComponent.
  Recorder(Journal* j, std::string name) : journal(j), id(std::move(name)) {}
  Journal* journal;
  std::string id;
  void Awake() override { journal->Add(id + ".Awake"); }
  void OnEnable() override { journal->Add(id + ".OnEnable"); }
  void Start() override { journal->Add(id + ".Start"); }
  void Update() override { journal->Add(id + ".Update"); }
  void OnDisable() override { journal->Add(id + ".OnDisable"); }
  void OnDestroy() override { journal->Add(id + ".OnDestroy"); }
};

inline Recorder* AddRecorder(GameObject* o, Journal& j, std::string id) {
  return o->AddComponent<Recorder>(&j, std::move(id));
}

constexpr double kFrame = 1.0 / 60.0;

}  // namespace mt::testing
