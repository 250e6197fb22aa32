#pragma once
// The plainest frame loops the engine's passes are measured against: a list of objects behind a
// virtual update, and a list of std::function callbacks. The classes, the factories and the loops
// live in separate translation units (plain_items.cpp, plain_loops.cpp) and the dynamic type is
// picked from a run-time value, so the compiler cannot see which update runs and must emit a real
// indirect call per item.
//
// Both loops are unrolled eight times (#pragma GCC unroll): still one indirect call per item, with
// std::function's empty check before each, but fewer loop branches. Rolled, a loop of a call and
// a return per item ran at 0.9, 1.15, 1.35 or 1.6 ns per item (4, 5, 6 or 7 cycles at 4.4 GHz)
// depending on where the linker put the loop and the callee relative to 64-byte fetch blocks, so
// any change elsewhere in the program moved the baseline between those steps, and some processes
// of one binary got the slower step for their whole life. It was not the callables' placement:
// they sit in the std::function itself (no heap block), and a counter per callable, turning off
// address randomisation or pinning to one core changed nothing. Unrolled, every layout tried (the
// loop shifted by 0 to 56 bytes) ran at 0.89-0.94 ns, the best any rolled layout reached.
//
// Checked with `objdump -d --no-show-raw-insn` on plain_loops.cpp.o: runPlainUpdates holds eight
// `call *0x10(%rax)` (the vtable slot) per unrolled step, runCallbacks eight `cmpq $0x0,0x10(%rbx)`
// (the empty check) each followed by `call *0x18(%rbx)` (the std::function's invoker), whose
// callee adds to the counter through its captured pointer (`add %rdx,(%rax)`).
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
