/*
 * Handles the alarm-text import of the parameter configuration tool form: choosing documents,
 * setting up as many as three rows of file and language, and importing the texts into AlarmInf.ini
 * in folder_ through importAlarmTexts. RadioGroup2 picks the document format for reading and
 * importing alike. Button10 imports the single document in edAlarmFile and then logs each alarm's
 * statements. Button12 imports every row that Button11 set up, so Button11 must run first.
 * Progress lines are collected during an import and logged in one piece afterwards.
 */
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>

#include "alarm_text_import.h"
#include "para_confg_tool_form.h"
#include "prompter.h"

namespace {

// The import serves at most three languages: English, traditional and simplified Chinese.
constexpr int kMaxLanguages = 3;

// The import's progress lines go to the log in one piece: nothing repaints while an import runs,
// and one append of a hundred thousand lines costs a fraction of as many appends.
void logAll(TParaConfgTool_F& form, const QStringList& lines)
{
    // An empty list adds nothing to the log.
    if (!lines.isEmpty())
        form.AddLog(lines.join(u'\n'));
}

} // namespace

torvel::AlarmDocFormat TParaConfgTool_F::alarmFormat() const
{
    // Only id 1 selects PerTable; any other id, including -1 for none checked, gives Overview.
    return RadioGroup2->checkedId() == 1 ? torvel::AlarmDocFormat::PerTable : torvel::AlarmDocFormat::Overview;
}

void TParaConfgTool_F::chooseDocument(QLineEdit* edit)
{
    // A cancelled dialog returns an empty path and leaves the field unchanged.
    const QString path = prompter().openFileName(this, QString(), QString(), QString());
    if (!path.isEmpty())
        edit->setText(QDir::toNativeSeparators(path));
}

bool TParaConfgTool_F::eventFilter(QObject* watched, QEvent* e)
{
    // Only the file fields that Button11 set up install this filter. The event is passed on, not
    // consumed.
    if (e->type() == QEvent::MouseButtonDblClick)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            chooseDocument(edit);
    return QWidget::eventFilter(watched, e);
}

void TParaConfgTool_F::Button9Click()
{
    chooseDocument(edAlarmFile);
}

void TParaConfgTool_F::Button11Click()
{
    // Old rows are deleted before new ones are made, and deleting a widget also takes it out of
    // the layout.
    const auto n = number(Edit12, msg(10, "產生多語數"));
    if (!n)
        return;
    for (QLineEdit* e : fileEdits)
        delete e;
    for (QLineEdit* e : langEdits)
        delete e;
    fileEdits.clear();
    langEdits.clear();
    auto* grid = static_cast<QGridLayout*>(GroupBox2->layout());
    // Rows are capped at three: 5 gives three rows and a log line, while 0 or less gives none. The
    // language fields start with 0, 1 and 2.
    for (int i = 0; i < std::min(*n, kMaxLanguages); ++i) {
        auto* file = new QLineEdit(GroupBox2);
        file->setMinimumWidth(220);
        file->installEventFilter(this);
        auto* lang = new QLineEdit(QString::number(i), GroupBox2);
        lang->setMaximumWidth(50);
        grid->addWidget(file, i, 0);
        grid->addWidget(lang, i, 1);
        fileEdits.push_back(file);
        langEdits.push_back(lang);
    }
    if (*n > kMaxLanguages)
        AddLog(msg(27, "At most %1 languages: %1 rows set up").arg(kMaxLanguages));
}

void TParaConfgTool_F::Button10Click()
{
    const QString lang = edAlarmLag->text();
    QString error;
    const auto alarms = torvel::readAlarmDocument(edAlarmFile->text(), alarmFormat(), &error);
    if (!alarms) {
        showError(msg(28, "Read Parameter Value From Word File Failed!") + "\n" + edAlarmFile->text() + ": " + error);
        return;
    }
    // The listing numbers tables from 2 for Overview and from 1 for PerTable.
    int table = alarmFormat() == torvel::AlarmDocFormat::Overview ? 2 : 1;
    QStringList progress;
    const bool ok = torvel::importAlarmTexts({{edAlarmFile->text(), lang}}, alarmFormat(),
                                             QDir(folder_).filePath(QStringLiteral("AlarmInf.ini")),
                                             [&progress](const QString& line) { progress << line; }, &error);
    // Progress is logged even when the import fails, ahead of the error.
    logAll(*this, progress);
    if (!ok) {
        showError(error);
        return;
    }
    // Each alarm table is confirmed on its own, after its statements are listed.
    for (const auto& a : *alarms) {
        AddLog(QStringLiteral("=================ALE TABLE%1=============").arg(table++));
        AddLog(a.code + ", " + a.name + ", " + a.content);
        AddLog(torvel::alarmUpdateStatement(a, lang));
        AddLog(torvel::alarmInsertStatement(a, lang));
        AddLog(QString());
        prompter().inform(this, msg(30, "Import Ok!"));
    }
}

void TParaConfgTool_F::Button12Click()
{
    const auto n = number(Edit12, msg(10, "產生多語數"));
    if (!n || *n < 1)
        return;
    // Only the rows set up can name documents.
    const int count = std::min<int>(*n, int(fileEdits.size()));
    if (count < 1) {
        showError(msg(31, "Set up the language rows first (產生多語數:)"));
        return;
    }
    std::vector<torvel::AlarmSource> sources;
    for (int k = 0; k < count; ++k)
        sources.push_back({fileEdits[std::size_t(k)]->text(), langEdits[std::size_t(k)]->text()});
    QString error;
    QStringList progress;
    const bool ok = torvel::importAlarmTexts(sources, alarmFormat(),
                                             QDir(folder_).filePath(QStringLiteral("AlarmInf.ini")),
                                             [&progress](const QString& line) { progress << line; }, &error);
    logAll(*this, progress);
    if (!ok) {
        showError(error);
        return;
    }
    prompter().inform(this, msg(30, "Import Ok!"));
}
