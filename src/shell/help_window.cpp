#include "help_window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextDocument>
#include <QUrl>

#include "prompter.h"

namespace {

// Pages live under a scheme of our own so that relative links and pictures come back to
// loadResource() instead of being looked up on disk.
constexpr char kScheme[] = "chm";

QPointer<HelpWindow>& current()
{
    static QPointer<HelpWindow> window;
    return window;
}

QString notFoundPage(const QString& location)
{
    return QStringLiteral("<html><body><h3>The page cannot be displayed.</h3><p>%1</p></body></html>")
        .arg(location.toHtmlEscaped());
}

} // namespace

HelpWindow::HelpWindow()
{
    setObjectName(QStringLiteral("HelpWindow"));
    setOpenLinks(true);
    setOpenExternalLinks(false);
    resize(800, 600);
}

HelpWindow* HelpWindow::instance()
{
    QPointer<HelpWindow>& window = current();
    if (!window) {
        window = new HelpWindow;
        // A top-level window without a parent is not deleted by the application object.
        static const bool deletedAtQuit =
            bool(QObject::connect(qApp, &QCoreApplication::aboutToQuit, &HelpWindow::destroyInstance));
        Q_UNUSED(deletedAtQuit);
    }
    return window;
}

void HelpWindow::destroyInstance() { delete current().data(); }

bool HelpWindow::showLocation(const QString& location)
{
    const qsizetype sep = location.indexOf(QStringLiteral("::"));
    if (sep < 0)
        return false;
    requested_ = location;
    const QString file = location.left(sep);
    const QString inside = location.mid(sep + 2);
    if (archive_.path() != file && !archive_.open(file)) {
        prompter().warn(nullptr, QStringLiteral("Cannot open the file: %1").arg(file),
                        QStringLiteral("HTML Help"));
        return false;
    }
    setWindowTitle(file.section(u'/', -1));
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setPath(inside.startsWith(u'/') ? inside : u'/' + inside);
    if (source() == url)
        reload();
    else
        setSource(url, QTextDocument::HtmlResource);
    show();
    raise();
    activateWindow();
    return true;
}

QString HelpWindow::shownLocation() const
{
    return archive_.path() + QStringLiteral("::") + source().path();
}

QVariant HelpWindow::loadResource(int type, const QUrl& name)
{
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != QLatin1String(kScheme))
        return QTextBrowser::loadResource(type, url);
    std::optional<QByteArray> data = archive_.read(url.path());
    if (type == QTextDocument::HtmlResource) {
        pageFound_ = data.has_value();
        if (!data)
            return notFoundPage(archive_.path() + QStringLiteral("::") + url.path());
    }
    return data ? QVariant(*data) : QVariant();
}
