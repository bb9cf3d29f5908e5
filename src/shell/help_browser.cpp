#include "help_browser.h"

#include <QTextDocument>

#include "text_services.h"

namespace {

// Pages live under a scheme of our own so that relative links and pictures come back to
// loadResource() instead of being looked up on disk.
constexpr char kScheme[] = "chm";

// The help window's texts.
const QString kSection = QStringLiteral("HelpWindow");

QString notFoundPage(const QString& location, bool damaged)
{
    return QStringLiteral("<html><body><h3>%1</h3><p>%2</p></body></html>")
        .arg((damaged ? GetMsg(kSection, 7, QStringLiteral("The help file can't be read."))
                      : GetMsg(kSection, 8, QStringLiteral("The page cannot be displayed.")))
                 .toHtmlEscaped(),
             location.toHtmlEscaped());
}

} // namespace

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent), archive_(std::make_unique<ChmArchive>())
{
    setObjectName(QStringLiteral("HelpBrowser"));
    // The window decides where each link goes: pages of the file here, web and mail addresses
    // to the desktop's programs.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

HelpBrowser::~HelpBrowser() = default;

QUrl HelpBrowser::pageUrl(const QString& inside)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setPath(inside.startsWith(u'/') ? inside : u'/' + inside);
    return url;
}

bool HelpBrowser::isPageUrl(const QUrl& url) { return url.scheme() == QLatin1String(kScheme); }

void HelpBrowser::setArchive(std::unique_ptr<ChmArchive> archive)
{
    archive_ = std::move(archive);
}

QString HelpBrowser::archivePath() const { return archive_->path(); }

void HelpBrowser::home()
{
    if (homePage_.isValid())
        setSource(homePage_);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!isPageUrl(url))
        return QTextBrowser::loadResource(type, url);
    std::optional<QByteArray> data = archive_->read(url.path());
    if (type == QTextDocument::HtmlResource) {
        pageFound_ = data.has_value();
        if (!data)
            return notFoundPage(archive_->path() + QStringLiteral("::") + url.path(), archive_->damaged());
    }
    return data ? QVariant(*data) : QVariant();
}
