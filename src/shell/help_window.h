#pragma once

#include <QString>
#include <QTextBrowser>

#include "chm_archive.h"

// The program's help viewer: one top-level window that shows pages of a .chm help file. Links and
// pictures inside a page resolve against the same archive.
class HelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    // The one help window, created on first use.
    static HelpWindow* instance();
    // Deletes the help window (at exit, or in tests); the next instance() makes a new one.
    static void destroyInstance();

    // Shows "<file>::<path inside the archive>" and brings the window to the front. False when
    // the help file cannot be opened (reported in a message box) or the location has no "::".
    bool showLocation(const QString& location);

    // The location last asked for, and the one shown now (they differ after a followed link).
    QString requestedLocation() const { return requested_; }
    QString shownLocation() const;
    // True while the shown page came from the archive; false for the "cannot be displayed" page.
    bool pageFound() const { return pageFound_; }

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    HelpWindow();

private:
    QString requested_;
    bool pageFound_ = false;
    ChmArchive archive_;
};
