#include "prompter.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "diag_log.h"
#include "form_activation.h"
#include "shown_text.h"
#include "toolkit_language.h"
#include "user_wait.h"

namespace {

std::atomic<Prompter*> installed{nullptr};

Prompter& installedOrDialogs()
{
    static DialogPrompter dialogs;
    Prompter* p = installed.load();
    return p ? *p : dialogs;
}

// The window a box is raised from as the user sees it: a child window of the MDI area, otherwise
// the top-level window.
QWidget* ownWindow(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w))
            return w;
    return nullptr;
}

// Qt centres a box on the top-level window, and before it knows its own final size; this one is
// centred on its own window once it has that size.
class CentredBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e);
        QWidget* anchor = ownWindow(parentWidget());
        if (!anchor || !anchor->isVisible())
            return;
        const QRect free = anchor->screen()->availableGeometry();
        const QPoint centre = anchor->mapToGlobal(anchor->rect().center());
        move(std::clamp(centre.x() - width() / 2, free.left(), std::max(free.left(), free.right() - width())),
             std::clamp(centre.y() - height() / 2, free.top(), std::max(free.top(), free.bottom() - height())));
    }
};

// A box sizes itself to its text; the window manager then cuts a longer title (an untitled box
// shows the long application name) in the middle. The box is made wide enough for its title and
// the title bar's buttons.
void keepTitleWhole(QMessageBox& box)
{
    const QString shown = box.windowTitle().isEmpty() ? QCoreApplication::applicationName() : box.windowTitle();
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    constexpr int kTitleBarButtons = 120;
    const int need = QFontMetrics(titleFont).horizontalAdvance(shown) * 11 / 10 + kTitleBarButtons;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QMargins m = grid->contentsMargins();
    const int free = box.screen() ? box.screen()->availableGeometry().width() * 9 / 10 : need;
    const int width = std::min(need, free) - m.left() - m.right();
    if (width > 0)
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

int boxesUp = 0;

// A box of the program's own is up; the window in use when it opened is the one in use once it is
// answered.
class BoxUp {
public:
    explicit BoxUp(QWidget* asking) : kept_(asking) { ++boxesUp; }
    ~BoxUp() { --boxesUp; }
    BoxUp(const BoxUp&) = delete;
    BoxUp& operator=(const BoxUp&) = delete;

private:
    ChildKeptInUse kept_;
};

// The toolkit's own file dialog, in the program's language: a desktop's dialog would speak the
// desktop's, and the toolkit's file list writes sizes and times in the system's locale, so the
// list goes through a model that writes them in the language chosen.
QString runFileDialog(QFileDialog& dialog, QString* chosenFilter)
{
    const BoxUp up(dialog.parentWidget());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FileListInLanguage(&dialog));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (chosenFilter)
        *chosenFilter = accepted ? dialog.selectedNameFilter() : QString();
    return accepted ? dialog.selectedFiles().value(0) : QString();
}

std::atomic<std::uint64_t> pauses{0};
std::atomic<bool> unattended{false};

// What the boxes up now say, outermost first (GUI thread), whichever prompter shows them: a box
// still up when the program ends unattended is closed unseen, or stays on a display that is gone.
struct BoxSaying {
    QString text;
    bool logged = false;
};
std::vector<BoxSaying> boxesSaying;

class Saying {
public:
    explicit Saying(QString text) { boxesSaying.push_back({std::move(text)}); }
    ~Saying() { boxesSaying.pop_back(); }
    Saying(const Saying&) = delete;
    Saying& operator=(const Saying&) = delete;
};

// A box's words as the log keeps them.
QString logged(const QString& title, const QString& text)
{
    return title.isEmpty() ? text : title + QStringLiteral(": ") + text;
}

// The one way to the boxes: whatever a window puts in a box, a text that came from a file among
// it, reaches the box bounded, whichever prompter shows it; each answer is counted as a pause of
// the user's; and with nobody to answer the text goes to the log instead.
class BoundedBoxes final : public Prompter {
public:
    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons,
                int defaultButton) override
    {
        if (unattended) {
            Add2Inf(logged(title, text));
            // Nobody confirms anything: a question gets the answer that does nothing.
            for (const int nothing : {int(QMessageBox::No), int(QMessageBox::Cancel)})
                if (buttons & nothing)
                    return nothing;
            return defaultButton;
        }
        const Pause pause;
        const Saying saying(logged(title, text));
        return installedOrDialogs().message(parent, torvel::shownLine(title), torvel::shownText(text), icon, buttons,
                                            defaultButton);
    }
    QString openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override
    {
        if (unattended)
            return {};
        const Pause pause;
        return installedOrDialogs().openFileName(parent, title, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override
    {
        if (unattended)
            return {};
        const Pause pause;
        return installedOrDialogs().saveFileName(parent, title, folder, filter);
    }
    QString saveFileNameAndFilter(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                                  QString* chosenFilter) override
    {
        if (unattended) {
            if (chosenFilter)
                chosenFilter->clear();
            return {};
        }
        const Pause pause;
        return installedOrDialogs().saveFileNameAndFilter(parent, title, folder, filter, chosenFilter);
    }
    int showModal(QDialog& dialog) override
    {
        if (unattended)
            return QDialog::Rejected;
        const Pause pause;
        return installedOrDialogs().showModal(dialog);
    }

private:
    struct Pause {
        ~Pause() { ++pauses; }
    };
};

} // namespace

Prompter& prompter()
{
    static BoundedBoxes boxes;
    return boxes;
}

std::uint64_t UserPauses() { return pauses.load(); }

void SetUnattended(bool on) { unattended = on; }
bool Unattended() { return unattended; }

void LogBoxesUp()
{
    for (BoxSaying& box : boxesSaying) {
        if (!std::exchange(box.logged, true))
            Add2Inf(box.text);
    }
}

void setPrompter(Prompter* p) { installed = p; }

int Prompter::showModal(QDialog& dialog)
{
    const torvel::UserWait::Interlude answering;
    const BoxUp up(dialog.parentWidget());
    return dialog.exec();
}

bool BoxShowing() { return boxesUp > 0; }

bool InBoxOrMenu()
{
    return BoxShowing() || QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

QString Prompter::saveFileNameAndFilter(QWidget* parent, const QString& title, const QString& folder,
                                        const QString& filter, QString* chosenFilter)
{
    if (chosenFilter)
        chosenFilter->clear();
    return saveFileName(parent, title, folder, filter);
}

void Prompter::inform(QWidget* parent, const QString& text, const QString& title)
{
    message(parent, title, text, Icon::Information, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::warn(QWidget* parent, const QString& text, const QString& title)
{
    message(parent, title, text, Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::error(QWidget* parent, const QString& text, const QString& title)
{
    message(parent, title, text, Icon::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

bool Prompter::askYesNo(QWidget* parent, const QString& text, const QString& title)
{
    return message(parent, title, text, Icon::Question, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

bool Prompter::askOkCancel(QWidget* parent, const QString& text, const QString& title)
{
    return message(parent, title, text, Icon::Question, QMessageBox::Ok | QMessageBox::Cancel,
                   QMessageBox::Ok) == QMessageBox::Ok;
}

int DialogPrompter::message(QWidget* parent, const QString& title, const QString& text, Icon icon,
                            int buttons, int defaultButton)
{
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                                   QMessageBox::Warning, QMessageBox::Critical,
                                                   QMessageBox::Question};
    CentredBox box(kIcons[int(icon)], title, text, QMessageBox::StandardButtons(buttons), parent);
    box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
    keepTitleWhole(box);
    // A box inside a long wait shows the usual pointer while the user reads it.
    const torvel::UserWait::Interlude answering;
    const BoxUp up(parent);
    return box.exec();
}

QString DialogPrompter::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                     const QString& filter)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog, nullptr);
}

QString DialogPrompter::saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                     const QString& filter)
{
    return saveFileNameAndFilter(parent, title, folder, filter, nullptr);
}

QString DialogPrompter::saveFileNameAndFilter(QWidget* parent, const QString& title, const QString& folder,
                                              const QString& filter, QString* chosenFilter)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The windows ask their own overwrite question, as the original did.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return runFileDialog(dialog, chosenFilter);
}
