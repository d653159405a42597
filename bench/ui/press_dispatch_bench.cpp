// What a widget message costs in a screen of a given size: a click on one object of a world of
// N components, all started (the pass that starts what woke since the frame's Start finds nothing).
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/widget.h"

namespace mt::bench {
namespace {

void BM_ClickInAWorldOf(benchmark::State& state) {
  Engine engine;
  UiInput::Install(engine);
  for (int64_t i = 0; i < state.range(0); ++i) GameObject::Create("Filler")->AddComponent<Widget>();
  GameObject* target = GameObject::Create("Target");
  target->AddComponent<Widget>()->acceptsEvents = true;
  engine.Step(1.0 / 60);
  for (auto _ : state) benchmark::DoNotOptimize(UiInput::Click(target));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClickInAWorldOf)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace mt::bench

BENCHMARK_MAIN();
