#include "help_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <memory>

#include "desktop_link.h"
#include "form_activation.h"
#include "help_browser.h"
#include "help_reader_protocol.h"
#include "prompter.h"
#include "text_services.h"

namespace {

const QString kSection = QStringLiteral("HelpWindow");

QString helpTitle() { return GetMsg(kSection, 1, QStringLiteral("HTML Help")); }

QPointer<HelpWindow>& current()
{
    static QPointer<HelpWindow> window;
    return window;
}

// Addresses that belong to the desktop's own programs (the web browser, the mail program).
bool opensOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

bool ownedBy(const QWidget* widget, const QWidget* owner)
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == owner)
            return true;
    }
    return false;
}

// The program's main window, when one shows.
const QMainWindow* shownMainWindow(const QWidget* except)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* main = qobject_cast<const QMainWindow*>(w);
        if (main && main != except && main->isVisible())
            return main;
    }
    return nullptr;
}

// The lowest screen line of the main window's menu bar and top tool bars.
int barsBottom(const QMainWindow* main)
{
    int bottom = main->mapToGlobal(QPoint(0, 0)).y();
    const auto extend = [&bottom](const QWidget* bar) {
        if (bar && bar->isVisible())
            bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height() - 1)).y());
    };
    extend(main->menuWidget());
    for (QToolBar* bar : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (main->toolBarArea(bar) == Qt::TopToolBarArea)
            extend(bar);
    }
    return bottom;
}

} // namespace

HelpWindow::HelpWindow()
{
    setObjectName(QStringLiteral("HelpWindow"));
    browser_ = new HelpBrowser(this);
    setCentralWidget(browser_);
    // The keyboard belongs to the page from the start: Tab walks its links.
    browser_->setFocus();
    buildToolBar();
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);
    // The window is no form of the program: its title is the page's own, and it names no window in
    // the status bar; only its buttons speak the user's language.
    auto* activation = new FormActivation(this, [this] { relabel(); });
    activation->setLanguageStep([this] { relabel(); });
}

void HelpWindow::relabel()
{
    back_->setText(GetMsg(kSection, 10, QStringLiteral("Back")));
    forward_->setText(GetMsg(kSection, 11, QStringLiteral("Forward")));
    home_->setText(GetMsg(kSection, 12, QStringLiteral("Home")));
    updateTitle();
}

void HelpWindow::buildToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("HelpToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"), browser_,
                           &QTextBrowser::backward);
    forward_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"),
                              browser_, &QTextBrowser::forward);
    home_ = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Home"), browser_,
                           &QTextBrowser::home);
    back_->setObjectName(QStringLiteral("actBack"));
    forward_->setObjectName(QStringLiteral("actForward"));
    home_->setObjectName(QStringLiteral("actHome"));
    for (QAction* a : {back_, forward_, home_})
        a->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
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
    const bool newFile = browser_->archivePath() != file || browser_->archiveDamaged();
    if (newFile && !openFile(file))
        return false;
    showPage(HelpBrowser::pageUrl(location.mid(sep + 2)), newFile);
    bringToFront();
    return true;
}

bool HelpWindow::openFile(const QString& file)
{
    // The file shown so far stays open until the new one has opened.
    auto archive = std::make_unique<ChmArchive>();
    if (!archive->open(file)) {
        QString text = archive->damaged()
                           ? GetMsg(kSection, 2, QStringLiteral("The help file can't be read: %1")).arg(file)
                           : GetMsg(kSection, 3, QStringLiteral("Cannot open the file: %1")).arg(file);
        // The file may be sound: what stands in the way is the program's own.
        if (archive->readerMissing())
            text = GetMsg(kSection, 4, QStringLiteral("The help can't be shown: %1"))
                       .arg(GetMsg(kSection, 9, QStringLiteral("the help reader %1 cannot be started"))
                                .arg(QLatin1String(help_reader::kProgramName)));
        prompter().warn(nullptr, text, helpTitle());
        return false;
    }
    browser_->setArchive(std::move(archive));
    return true;
}

void HelpWindow::showPage(const QUrl& url, bool newFile)
{
    browser_->setHomePage(url);
    home_->setEnabled(true);
    if (browser_->source() == url)
        browser_->reload();
    else
        browser_->setSource(url, QTextDocument::HtmlResource);
    if (newFile)
        browser_->clearHistory();
    updateTitle();
}

void HelpWindow::bringToFront()
{
    placeBesideMainWindow();
    joinModalDialog();
    show();
    raise();
    activateWindow();
}

QString HelpWindow::shownLocation() const
{
    return browser_->archivePath() + QStringLiteral("::") + browser_->source().path();
}

bool HelpWindow::pageFound() const { return browser_->pageFound(); }

void HelpWindow::followLink(const QUrl& url)
{
    if (HelpBrowser::isPageUrl(url)) {
        browser_->setSource(url);
        return;
    }
    // The page stays as it is whatever happens to the link.
    const QString shown = url.toDisplayString();
    if (!opensOutside(url)) {
        prompter().warn(this, GetMsg(kSection, 5, QStringLiteral("The help window cannot open this link:")) + "\n" + shown,
                        helpTitle());
        return;
    }
    OpenLinkOnDesktop(this, url,
                      GetMsg(kSection, 6, QStringLiteral("No program on this computer is set up to open this link:")) +
                          "\n" + shown,
                      helpTitle());
}

void HelpWindow::updateTitle()
{
    const QString title = browser_->documentTitle().simplified();
    setWindowTitle(title.isEmpty() ? QFileInfo(browser_->archivePath()).fileName() : title);
}

// The window takes a place of its own: on the main window's screen, at the right, below the main
// window's menu and tool bars so that it never hides them. Opened before the main window shows
// (from the settings dialog at start), it takes the top of the screen and moves below the bars
// the next time it is asked for. Once the user has moved or sized it, it stays where they put it.
void HelpWindow::placeBesideMainWindow()
{
    if (besideMain_ || (autoPlace_.isValid() && QRect(pos(), size()) != autoPlace_))
        return;
    const QMainWindow* main = shownMainWindow(this);
    const QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Room for the frame that the window manager adds around the window.
    constexpr int kFrameSide = 8;
    constexpr int kFrameTop = 32;
    const QRect area = screen->availableGeometry();
    const int top = main ? std::clamp(barsBottom(main) + 1, area.top(), area.bottom()) : area.top();
    const int width = std::min(std::max(area.width() * 2 / 5, 480), area.width() - kFrameSide);
    const int roomBelow = area.bottom() + 1 - top - kFrameTop - kFrameSide;
    const int height = std::max(std::min(area.height() * 3 / 4, roomBelow), std::min(240, area.height()));
    resize(width, height);
    move(area.right() + 1 - width - kFrameSide, top);
    besideMain_ = main != nullptr;
    autoPlace_ = QRect(pos(), size());
}

// A modal dialog locks every window that does not belong to it. While one runs, the help window
// joins it, so that the help the dialog opened (or the help already open) stays usable; it is
// still a window of its own, not modal and not deleted with the dialog. Boxes the help window
// raises itself stay modal over it.
void HelpWindow::joinModalDialog()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && ownedBy(modal, this))
        return;
    if (modalOwner_)
        modalOwner_->removeEventFilter(this);
    modalOwner_ = modal;
    if (modal)
        modal->installEventFilter(this);
    create();
    QWindow* owner = modal ? modal->windowHandle() : nullptr;
    if (windowHandle()->transientParent() != owner)
        windowHandle()->setTransientParent(owner);
}

bool HelpWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowBlocked)
        QMetaObject::invokeMethod(this, [this] { joinModalDialog(); }, Qt::QueuedConnection);
    return QMainWindow::event(e);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* e)
{
    // Once the dialog closes the help window leaves it (or joins the dialog below it).
    if (watched == modalOwner_ && e->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, [this] { joinModalDialog(); }, Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, e);
}
