#pragma once

#include <QTextBrowser>
#include <QUrl>
#include <memory>

#include "chm_archive.h"

// The page view of the help window: shows the pages of one .chm help file. Pages, and the links
// and pictures inside them, resolve against that file.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    ~HelpBrowser() override;

    // The address of a page inside the help file ("/HTML/010MAIN.htm").
    static QUrl pageUrl(const QString& inside);
    static bool isPageUrl(const QUrl& url);

    // Pages come from archive from now on. The caller clears the history once the first page of
    // the new file shows: addresses of the previous file mean nothing in another.
    void setArchive(std::unique_ptr<ChmArchive> archive);
    QString archivePath() const;
    // The reader of the file failed on a page: the file is opened afresh at the next request.
    bool archiveDamaged() const { return archive_->damaged(); }

    // True while the shown page came from the archive; false for the "cannot be displayed" page.
    bool pageFound() const { return pageFound_; }

    // The page Home returns to: the one the program opened last, not the first ever shown.
    void setHomePage(const QUrl& url) { homePage_ = url; }
    QUrl homePage() const { return homePage_; }
    void home() override;

    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::unique_ptr<ChmArchive> archive_;
    QUrl homePage_;
    bool pageFound_ = false;
};
