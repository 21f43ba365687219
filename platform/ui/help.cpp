/*
 * Finds an HTML page beside a named help file and opens it with the desktop's URL handler. WinHelp
 * packs its arguments into a HelpRequest and passes it to the backend in the slot. The default
 * DesktopHelp asks helpPageFor for the page. helpPageFor tries an absolute name as given, or else
 * a relative name under the current folder and then the program's folder, and takes the first
 * candidate whose counterpart exists.
 */
#include "platform/ui/help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>

#include <utility>

#include "platform/runtime/app.h"

namespace ui {

namespace {

// A GUI application on the offscreen or minimal platform has no screen to show a browser on, so it
// counts as having no display; a non-GUI application never has one.
bool haveDisplay()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

class DesktopHelp final : public HelpBackend {
public:
    bool request(const HelpRequest& request) override
    {
        if (request.command == HELP_QUIT) return true;  // the browser is the user's to close
        const std::optional<std::string> page = helpPageFor(request.file, request.command, request.data);
        // A missing page and a missing display both give false, which WinHelp turns into 0.
        if (!page || !haveDisplay()) return false;
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(*page)));
    }
};

// Created on first use; setHelpBackend replaces what it holds.
std::unique_ptr<HelpBackend>& helpBackendSlot()
{
    static std::unique_ptr<HelpBackend> backend = std::make_unique<DesktopHelp>();
    return backend;
}

QString counterpartOf(const QString& helpFile)
{
    const QFileInfo info(helpFile);
    // Strips only the last suffix: "docs/a.b.hlp" keeps 7 - 3 - 1 = 3 characters, "a.b", giving
    // "docs/a.b.html"; a name without a suffix just gets ".html" appended.
    const QString name = info.completeSuffix().isEmpty()
                             ? info.fileName()
                             : info.fileName().left(info.fileName().size() - info.suffix().size() - 1);
    return info.dir().filePath(name + QLatin1String(".html"));
}

}  // namespace

std::unique_ptr<HelpBackend> setHelpBackend(std::unique_ptr<HelpBackend> backend)
{
    // An empty pointer puts a fresh DesktopHelp back, so the slot is never left empty for WinHelp
    // to call through.
    if (!backend) backend = std::make_unique<DesktopHelp>();
    return std::exchange(helpBackendSlot(), std::move(backend));
}

int32_t WinHelp(QWidget* owner, const std::string& file, int32_t command, int32_t data)
{
    HelpRequest request;
    // The owner is recorded by the object name of its top-level window; a null owner leaves it
    // empty.
    if (owner != nullptr) request.owner = owner->window()->objectName().toStdString();
    request.file = file;
    request.command = command;
    request.data = data;
    return helpBackendSlot()->request(request) ? 1 : 0;
}

std::optional<std::string> helpPageFor(const std::string& file, int32_t command, int32_t data)
{
    if (file.empty()) return std::nullopt;
    // HELP_QUIT and any unknown command have no page.
    if (command != HELP_CONTEXT && command != HELP_CONTENTS && command != HELP_FINDER)
        return std::nullopt;
    const QString given = QString::fromStdString(file);
    QStringList candidates;
    if (QDir::isAbsolutePath(given)) {
        candidates << given;
    } else {
        candidates << QDir::current().filePath(given);
        const std::string& programFolder = vb::App().Path;
        if (!programFolder.empty())
            candidates << QDir(QString::fromStdString(programFolder)).filePath(given);
    }
    for (const QString& candidate : candidates) {
        const QFileInfo page(counterpartOf(candidate));
        if (!page.isFile()) continue;
        QUrl url = QUrl::fromLocalFile(page.absoluteFilePath());
        // Only a context request gets an anchor: context 42 gives "…#context-42", while contents
        // and finder open the page at its top.
        if (command == HELP_CONTEXT) url.setFragment(QStringLiteral("context-%1").arg(data));
        return url.toString(QUrl::FullyEncoded).toStdString();
    }
    return std::nullopt;
}

}  // namespace ui
