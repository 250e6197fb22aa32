#pragma once
// The plainest frame loops the engine's passes are measured against: a list of objects behind a
// virtual update, and a list of std::function callbacks. The classes, the factories and the loops
// live in separate translation units (plain_items.cpp, plain_loops.cpp) and the dynamic type is
// picked from a run-time value, so the compiler cannot see which update runs and must emit a real
// indirect call per item. Checked with `objdump -d --no-show-raw-insn` on plain_loops.cpp.o: the
// loop body of runPlainUpdates holds `call *0x10(%rax)` (the vtable slot), and runCallbacks
// calls through the std::function's invoker (`call *0x18(%rbx)`).
#include <functional>
#include <memory>
#include <vector>

namespace plainbench {

struct PlainUpdatable {
  virtual ~PlainUpdatable();
  virtual void update() = 0;
};

// `count` items of one of two classes that add to `*total`; `kind` (0 or 1) chooses the class at
// run time, as the engine's components do not know their type at compile time either.
std::vector<std::unique_ptr<PlainUpdatable>> makePlainItems(int count, int kind, long* total);
// `count` callbacks that add to `*total`.
std::vector<std::function<void()>> makeCallbacks(int count, int kind, long* total);

void runPlainUpdates(const std::vector<std::unique_ptr<PlainUpdatable>>& items);
void runCallbacks(const std::vector<std::function<void()>>& callbacks);

}  // namespace plainbench
