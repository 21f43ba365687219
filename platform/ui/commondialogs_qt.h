#pragma once
// The Qt file dialog of the common dialogs, built and read apart from its showing, so that a
// test can look at the real dialog a request makes without a user to close it.

#include <memory>
#include <optional>

#include <QFileDialog>

#include "platform/ui/commondialogs.h"

namespace ui {

// A Qt file dialog set up for the request (folder, title, filters with their captions as given,
// the programs rule, the first name), not yet shown.
std::unique_ptr<QFileDialog> makeQtFileDialog(const FileDialogRequest& request, QWidget* parent);

// What an accepted dialog answers: the first file selected and the filter left selected.
FileDialogAnswer qtFileDialogAnswer(const QFileDialog& dialog, const FileDialogRequest& request);

}  // namespace ui
