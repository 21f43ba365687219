#pragma once
// How a menu's rows are drawn, for tests of separators: a separator of the program's must look
// exactly like one Qt makes itself, with no caption at its left and no section header's height.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <algorithm>

namespace testsupport {

// The pixels of one visible row of the menu.
inline QImage drawnMenuRow(QMenu& menu, QAction* action)
{
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QRect row = menu.actionGeometry(action);
    if (row.isEmpty()) return {};
    return menu.grab().toImage().copy(row);
}

inline ::testing::AssertionResult drawnAsPlainSeparator(QMenu& menu, QAction* action)
{
    if (!action->isSeparator()) return ::testing::AssertionFailure() << "it is no separator";
    QMenu reference;
    reference.setFont(menu.font());
    reference.addAction(QStringLiteral("&Open..."));
    QAction* plain = reference.addSeparator();
    reference.addAction(QStringLiteral("E&xit"));
    const QImage mine = drawnMenuRow(menu, action);
    const QImage qts = drawnMenuRow(reference, plain);
    if (mine.isNull()) return ::testing::AssertionFailure() << "the row is not drawn";
    if (mine.height() != qts.height())
        return ::testing::AssertionFailure() << "the row is " << mine.height() << " pixels high, a separator "
                                             << qts.height();
    // The menus differ in width; a caption would stand at the left.
    const int width = std::min({mine.width(), qts.width(), 80});
    if (mine.copy(0, 0, width, mine.height()) != qts.copy(0, 0, width, qts.height()))
        return ::testing::AssertionFailure() << "the row is drawn unlike a separator";
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
