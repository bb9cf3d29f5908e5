#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

class HelpBrowser;
class QAction;
class QUrl;

// The program's help viewer: one top-level window that shows pages of a .chm help file, with
// Back, Forward and Home. It is a window of its own, owned by no dialog and not modal, and a
// modal dialog does not lock it: the help a dialog opens can be read and followed while the
// dialog stays open.
class HelpWindow : public QMainWindow {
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
    bool pageFound() const;

    HelpBrowser* browser() const { return browser_; }
    QAction* backAction() const { return back_; }
    QAction* forwardAction() const { return forward_; }
    QAction* homeAction() const { return home_; }

protected:
    HelpWindow();
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildToolBar();
    // Opens file in place of the one shown; false (reported) when it cannot be opened.
    bool openFile(const QString& file);
    void showPage(const QUrl& url, bool newFile);
    void bringToFront();
    void followLink(const QUrl& url);
    void updateTitle();
    // The tool bar's texts in the current language.
    void relabel();
    void placeBesideMainWindow();
    void joinModalDialog();

    HelpBrowser* browser_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QAction* home_ = nullptr;
    QString requested_;
    // Where the window placed itself, and whether that was beside the main window.
    QRect autoPlace_;
    bool besideMain_ = false;
    // The modal dialog the window is attached to while that dialog runs.
    QPointer<QWidget> modalOwner_;
};
