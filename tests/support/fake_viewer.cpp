/*
 * Appends each line the viewer delivers to m_lines, which is constructed before m_viewer.
 */
#include "tests/support/fake_viewer.h"

namespace testsupport {

FakeViewer::FakeViewer(std::string_view suffix)
    : m_viewer(suffix, [this](std::string_view line) { m_lines.emplace_back(line); })
{
}

}  // namespace testsupport
