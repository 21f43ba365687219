#pragma once
// Bends the running program's module list as the dynamic linker keeps it, the way a hostile
// program can, so that a tracer's walk of it can be tried:
//   cycle  the last node leads back to the first
//   loop   the last node leads to itself
//   inner  the last node leads back to the second
//   fake   200,000 made-up nodes follow the last
// Shared by the tests' program and the benchmark's.

#include <link.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace bentlinkmap {

class BentLinkMap {
public:
    // 0 when bent; 1 when the list is too short to bend; 2 for a shape it does not know.
    int bend(std::string_view shape)
    {
        link_map* first = _r_debug.r_map;
        if (!first || !first->l_next)
            return 1;
        m_last = first;
        while (m_last->l_next)
            m_last = m_last->l_next;
        if (shape == "cycle") {
            m_last->l_next = first;
        } else if (shape == "loop") {
            m_last->l_next = m_last;
        } else if (shape == "inner") {
            m_last->l_next = first->l_next;
        } else if (shape == "fake") {
            static char empty[] = "";
            m_fakes.resize(200000);
            for (std::size_t i = 0; i < m_fakes.size(); ++i) {
                m_fakes[i] = link_map{};
                m_fakes[i].l_name = empty;
                m_fakes[i].l_next = i + 1 < m_fakes.size() ? &m_fakes[i + 1] : nullptr;
                m_fakes[i].l_prev = i > 0 ? &m_fakes[i - 1] : m_last;
            }
            m_last->l_next = m_fakes.data();
        } else {
            m_last = nullptr;
            return 2;
        }
        return 0;
    }

    // The C library walks the list itself on the way out, so it is made whole again before that.
    void straighten()
    {
        if (m_last)
            m_last->l_next = nullptr;
    }

    // The linker's debug hook, which a tracer watches for changes of the list.
    static void callHook() { reinterpret_cast<void (*)()>(_r_debug.r_brk)(); }

private:
    link_map* m_last = nullptr;
    std::vector<link_map> m_fakes;
};

}  // namespace bentlinkmap
