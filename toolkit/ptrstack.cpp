/*
 * Keeps one process-wide array of saved pointers with a depth counter. A push raises the depth
 * (capped at 1000), saves the screen's pointer in that slot and sets the new pointer. A pop
 * restores the slot's pointer, then lowers the depth, never below 0.
 */
#include "toolkit/ptrstack.h"

#include <array>

#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "platform/ui/screen.h"
#include "reporter/reporter.h"

namespace {

constexpr int16_t kTop = 1000;

struct PointerStack {
    std::array<int16_t, kTop + 1> saved{};  // slot 0 stays the default pointer
    int16_t depth = 0;
};

PointerStack& stack()
{
    static PointerStack s;
    return s;
}

}  // namespace

void MousePush(int16_t pointer)
{
    PointerStack& s = stack();
    vb::TrapRunner trap([] {
        bwcERROR("PTRSTACK", "MousePush");
        return vb::Resume::ExitPart;
    });
    trap.run({
        {0, [&] {
             // At 1000 the depth stays put, so the next save overwrites slot 1000 and the pointer
             // it held is lost.
             if (s.depth < kTop) ++s.depth;
         }},
        {0, [&] { s.saved[static_cast<std::size_t>(s.depth)] = ui::Screen().MousePointer(); }},
        {0, [&] { ui::Screen().setMousePointer(pointer); }},
    });
}

void MousePop()
{
    PointerStack& s = stack();
    vb::TrapRunner trap;
    trap.onErrorResumeNext();
    trap.run({
        {0, [&] { ui::Screen().setMousePointer(s.saved[static_cast<std::size_t>(s.depth)]); }},
        {0, [&] {
             if (s.depth > 0) --s.depth;
         }},
    });
    vb::Err().Clear();
}

int16_t mousePointerDepth() { return stack().depth; }

void resetMousePointerStack() { stack() = PointerStack{}; }
