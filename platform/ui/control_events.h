#pragma once
// What the list and button controls share about raising their events: who caused an event
// decides how its handler runs, and a list's own structural changes must raise none.

#include <QListWidget>

#include <functional>

#include "platform/runtime/trap.h"

namespace ui::events {

// An event the user caused runs as the event loop runs handlers.
inline void raisedByUser(const std::function<void()>& handler)
{
    if (!handler) return;
    const std::function<void()> call = handler;  // the handler may replace itself
    vb::runEventHandler(call);
}

// An event the program's own assignment caused runs inside that assignment.
inline void raisedByCode(const std::function<void()>& handler)
{
    if (!handler) return;
    const std::function<void()> call = handler;
    call();
}

// Holds a list's "moved by us" flag for a structural change (adding, removing, listing
// again), during which Qt moves the selection without the user.
class Quiet {
public:
    explicit Quiet(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Quiet() { m_flag = m_was; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// The first selected row, or -1.
inline int selectedRow(const QListWidget& list)
{
    const QList<QListWidgetItem*> items = list.selectedItems();
    return items.isEmpty() ? -1 : list.row(items.front());
}

}  // namespace ui::events
