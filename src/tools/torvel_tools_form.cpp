#include "torvel_tools_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "atomic_save.h"
#include "form_activation.h"
#include "ini_file.h"
#include "language_file_lines.h"
#include "language_workbook.h"
#include "main_window_services.h"
#include "prompter.h"
#include "regular_file.h"
#include "shown_text.h"
#include "text_services.h"

namespace {

// A read-only list of a file's lines: every row has the model's one size, so the view lays out
// millions of rows without asking for their texts.
QListView* lineView(torvel::LanguageFileModel* model, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);
    return view;
}

QPushButton* button(const char* name, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Export ticks since the program started; it outlives the window so that a re-entry notice never
// repeats an earlier number.
int exportTicks = 0;

} // namespace

TTorvel_Tools_F::TTorvel_Tools_F(const QString& programFolder, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Torvel_Tools_F"));
    // Nothing runs on activation; texts the window sets itself follow a switch of the language.
    (new FormActivation(this, {}))->setLanguageStep([this] { RelabelTexts(); });
    setWindowTitle(QStringLiteral("Torvel_Tools_F"));
    auto* outer = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("TabSheet1"));
    pages->addTab(page, QStringLiteral("多國語言版編輯工具"));
    // The empty pages carry names too, so that their captions come in each language.
    for (const char* name : {"TabSheet2", "TabSheet3"}) {
        auto* empty = new QWidget(pages);
        empty->setObjectName(QString::fromLatin1(name));
        pages->addTab(empty, QString::fromLatin1(name));
    }
    outer->addWidget(pages);
    auto* layout = new QGridLayout(page);

    auto* group = new QGroupBox(QStringLiteral("將INI檔各語言抽出至EXCEL"), page);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* gl = new QGridLayout(group);
    gl->addWidget(BitBtn1 = button("BitBtn1", "來源", group), 0, 0);
    gl->addWidget(Edit1 = new QLineEdit(QDir(programFolder).filePath(QStringLiteral("Message.ini")), group), 0, 1);
    gl->addWidget(BitBtn2 = button("BitBtn2", "目的", group), 1, 0);
    gl->addWidget(Edit2 = new QLineEdit(group), 1, 1);
    gl->addWidget(Button5 = button("Button5", "將INI檔依各語言抽出至EXCEL ", group), 2, 0, 1, 2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    group->setMinimumWidth(380);
    layout->addWidget(group, 0, 0, 1, 2);

    layout->addWidget(Button1 = button("Button1", "顯示INI檔", page), 1, 0);
    layout->addWidget(Label2 = new QLabel(page), 1, 1);
    auto* sectionsLabel = new QLabel(QStringLiteral("Names Of Sections "), page);
    sectionsLabel->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(sectionsLabel, 2, 0);
    layout->addWidget(Label3 = new QLabel(page), 2, 1);
    sections_ = new torvel::LanguageFileModel(torvel::LanguageFileModel::Rows::Sections, this);
    lines_ = new torvel::LanguageFileModel(torvel::LanguageFileModel::Rows::Lines, this);
    lines_->setText(std::make_shared<torvel::LanguageFileText>(QByteArrayLiteral("Memo1")));
    layout->addWidget(ListBox1 = lineView(sections_, page), 3, 0, 1, 2);
    layout->addWidget(Button2 = button("Button2", "===列出此Section所有值==>", page), 4, 0, 1, 2);
    layout->addWidget(Button3 = button("Button3", "===加入此Section所有值至幕地區==>", page), 5, 0, 1, 2);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));

    PageControl2 = new QTabWidget(page);
    PageControl2->addTab(Memo1 = lineView(lines_, PageControl2), QStringLiteral("原始檔內容"));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    PageControl2->addTab(ListBox3 = new QListWidget(PageControl2), QStringLiteral("暫時檢視區"));
    torvel::showItemsCut(ListBox3);
    // The blank page holds its list in a named page, so that its caption comes in each language.
    auto* blank = new QWidget(PageControl2);
    blank->setObjectName(QStringLiteral("TabSheet6"));
    auto* bl = new QGridLayout(blank);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(new QListWidget(blank), 0, 0);
    PageControl2->addTab(blank, QStringLiteral("TabSheet6"));
    auto* staging = stagingPage_ = new QWidget(PageControl2);
    staging->setObjectName(QStringLiteral("TabSheet7"));
    auto* sl = new QGridLayout(staging);
    sl->addWidget(Clear = button("Clear", "Clear", staging), 0, 0);
    sl->addWidget(Button4 = button("Button4", "Save", staging), 0, 1);
    sl->addWidget(Memo2 = new QPlainTextEdit(staging), 1, 0, 1, 3);
    sl->setColumnStretch(2, 1);
    PageControl2->addTab(staging, QStringLiteral("目的檔暫存區"));
    PageControl2->setCurrentWidget(blank);
    // All four pages stay reachable by their tabs: the window is never narrower than its tabs.
    PageControl2->setUsesScrollButtons(false);
    layout->addWidget(PageControl2, 0, 2, 6, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(3, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Clear, &QPushButton::clicked, this, [this] { ClearClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    resize(889, 545);
    LoadCaptions(this);
    RelabelTexts();
}

QString TTorvel_Tools_F::msg(int number, const char* def) const
{
    return GetFormMsg(this, number, QString::fromUtf8(def));
}

void TTorvel_Tools_F::RelabelTexts()
{
    // Pages that are lists themselves have no caption of their own: their tabs are named here.
    PageControl2->setTabText(PageControl2->indexOf(Memo1), msg(1, "原始檔內容"));
    PageControl2->setTabText(PageControl2->indexOf(ListBox3), msg(2, "暫時檢視區"));
}

TTorvel_Tools_F::~TTorvel_Tools_F() = default;

// The designed client area; an MDI frame takes its first size from here.
QSize TTorvel_Tools_F::sizeHint() const
{
    return QSize(889, 545).expandedTo(minimumSizeHint());
}

void TTorvel_Tools_F::closeEvent(QCloseEvent* e)
{
    bToolsOpen = false;
    e->accept();
}

void TTorvel_Tools_F::BitBtn1Click()
{
    const QString path = prompter().openFileName(this, QString(), QString(), QString());
    if (!path.isEmpty())
        Edit1->setText(path);
}

void TTorvel_Tools_F::BitBtn2Click()
{
    const QString path = prompter().saveFileName(this, QString(), QString(), QString());
    if (!path.isEmpty())
        Edit2->setText(path);
}

void TTorvel_Tools_F::Button1Click()
{
    ini_ = std::make_unique<torvel::IniFile>(Edit1->text());
    sections_->clear();
    torvel::FileBytes file = torvel::readRegularFile(Edit1->text(), torvel::kMaxIniFileSize);
    if (!file) {
        prompter().error(this, msg(3, "Can't access File") + "\n" + Edit1->text() + ": " + file.reason());
        return;
    }
    auto text = std::make_shared<const torvel::LanguageFileText>(std::move(file.bytes));
    sections_->setText(text);
    lines_->setText(text);
    // The rows are as wide as the longest line, so a long line scrolls into view rather than being
    // cut at the width of the first.
    const QFontMetrics metrics = Memo1->fontMetrics();
    const QString longest = lines_->data(lines_->index(int(text->longestLine()))).toString();
    lines_->setRowSize(QSize(metrics.horizontalAdvance(longest) + 2 * metrics.averageCharWidth(),
                             metrics.height() + 2));
    PageControl2->setCurrentIndex(0);
}

QString TTorvel_Tools_F::selectedSection()
{
    const QModelIndex current = ListBox1->currentIndex();
    return current.isValid() ? sections_->rowText(current.row()).trimmed() : QString();
}

void TTorvel_Tools_F::Button2Click()
{
    ListBox3->clear();
    listedSection_.clear();
    const QString section = selectedSection();
    if (section.isEmpty() || !ini_) {
        prompter().error(this, msg(4, "Select a section first"));
        return;
    }
    for (const QString& key : ini_->keyNames(section))
        ListBox3->addItem(key + "=" + ini_->readString(section, key, QString()));
    listedSection_ = section;
    PageControl2->setCurrentIndex(1);
}

// The listed values go under the header of the section they came from: choosing another section
// in the list after listing must not file them under that one's name.
void TTorvel_Tools_F::Button3Click()
{
    const QString section = listedSection_.isEmpty() ? selectedSection() : listedSection_;
    if (section.isEmpty()) {
        prompter().error(this, msg(4, "Select a section first"));
        return;
    }
    // The target shows, and so saves, each value as the list shows it: a value longer than a
    // shown line goes in cut, with the mark that says so.
    QStringList lines{"[" + section + "]"};
    for (int i = 0; i < ListBox3->count(); ++i)
        lines << ListBox3->item(i)->text();
    torvel::appendShownLines(Memo2, lines.join(u'\n'));
    PageControl2->setCurrentWidget(stagingPage_);
}

void TTorvel_Tools_F::ClearClick()
{
    Memo2->clear();
}

void TTorvel_Tools_F::Button4Click()
{
    const QString path = prompter().saveFileName(this, QString(), QString(), QString());
    if (path.isEmpty())
        return;
    if (QFile::exists(path) &&
        prompter().message(this, QString(), msg(5, "File Exist!") + "\n" + msg(6, " Cover it?"), Prompter::Icon::Question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QByteArray bytes;
    for (const QString& line : Memo2->toPlainText().split(u'\n'))
        bytes += line.toUtf8() + "\r\n";
    QString error;
    if (!office::saveFileAtomically(path, bytes, &error))
        prompter().error(this, error);
}

// The export runs on the next timer tick, so a second press while the timer is on runs nothing more.
void TTorvel_Tools_F::Button5Click()
{
    if (!Timer1->isActive())
        Timer1->start();
}

void TTorvel_Tools_F::Timer1Timer()
{
    ++exportTicks;
    if (exporting_) {
        Label2->setText(msg(7, "Timer is Running") + QString::number(exportTicks));
        return;
    }
    exporting_ = true;
    // The export takes what the memo shows, line by line, from the file held in memory.
    const std::shared_ptr<const torvel::LanguageFileText> text = lines_->text();
    const qsizetype count = text->lineCount();
    // The lines go into the workbook in memory at once; the progress shows where that ended.
    if (count > 0)
        Label3->setText(QString::number(count - 1) + ":" + torvel::shownLine(text->line(count - 1)));
    QString error;
    std::array<int, 3> rows{1, 1, 1};
    const QString path = Edit2->text();
    if (torvel::exportLanguageWorkbook(
            count, [&](qsizetype i) { return text->line(i); }, path, &error, &rows))
        Label3->setText(msg(8, "Saved to ") + QDir::toNativeSeparators(path));
    else
        prompter().error(this, error + "\n" + msg(9, "Error at Line=> [0]=%1, [1]=%2, [2]=%3").arg(rows[0]).arg(rows[1]).arg(rows[2]) +
                                   "\n" + msg(10, "Save all text, not save to File!"));
    exporting_ = false;
    Timer1->stop();
}
