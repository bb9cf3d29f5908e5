#include "toolkit_language.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <cmath>
#include <cstring>

#include "link_globals.h"
#include "text_services.h"

namespace {

const QString kSection = QStringLiteral("Toolkit");

// The texts of the toolkit's own dialogs that its Chinese translations leave in English: the file
// list's type of a folder or a drive, the duplex choices of the print dialog's options. The English
// is the toolkit's own source text.
struct Gap {
    const char* context;
    const char* source;
    int number;
};
constexpr Gap kGaps[] = {
    {"QAbstractFileIconProvider", "Folder", 1},
    {"QAbstractFileIconProvider", "Drive", 2},
    {"QPrintSettingsOutput", "Double Sided Printing", 3},
    {"QPrintSettingsOutput", "Off", 4},
    {"QPrintSettingsOutput", "Long side binding", 5},
    {"QPrintSettingsOutput", "Short side binding", 6},
};

// Answers only the texts above, from the message file in the language chosen; everything else is
// left to the toolkit's translation.
class ToolkitGaps final : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (!context || !source)
            return {};
        for (const Gap& g : kGaps)
            if (std::strcmp(context, g.context) == 0 && std::strcmp(source, g.source) == 0) {
                const QString english = QString::fromLatin1(g.source);
                const QString text = GetMsg(kSection, g.number, english);
                return text == english ? QString() : text;
            }
        return {};
    }
    bool isEmpty() const override { return false; }
};

void applyLocale(int lang)
{
    QLocale::setDefault(LocaleOfLanguage(lang));
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // A window without a locale of its own takes the new default, and its controls take the
    // window's.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->testAttribute(Qt::WA_SetLocale))
            w->unsetLocale();
}

void installTranslators(int lang)
{
    static QPointer<QTranslator> toolkit;
    static QPointer<QTranslator> gaps;
    static int installedLang = 0;
    if (installedLang == lang && (lang == 0 || gaps))
        return;
    delete toolkit.data();  // removes it from the application
    delete gaps.data();
    installedLang = lang;
    const char* name = lang == 1 ? "qtbase_zh_TW" : lang == 2 ? "qtbase_zh_CN" : nullptr;
    if (!name || !QCoreApplication::instance())
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QString::fromLatin1(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        toolkit = translator;
    } else {
        delete translator;
    }
    // Installed last, so it is asked first.
    gaps = new ToolkitGaps(QCoreApplication::instance());
    QCoreApplication::installTranslator(gaps);
}

// The short time of Taiwan's locale names the part of the day in words Qt does not write ("B"):
// the morning and afternoon texts stand for it.
QString withoutDayPeriod(const QString& format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('B')) {
            while (i + 1 < format.size() && format[i + 1] == QLatin1Char('B'))
                ++i;
            out += QStringLiteral("AP");
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QLocale LocaleOfLanguage(int language)
{
    QLocale locale = language == 1   ? QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                     : language == 2 ? QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)
                                     : QLocale(QLocale::English, QLocale::UnitedStates);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

void ApplyToolkitLanguage()
{
    const int lang = nLangSW.load();
    applyLocale(lang);
    installTranslators(lang);
}

QString FileSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return GetMsg(kSection, 10, QStringLiteral("%1 bytes")).arg(bytes);
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    int power = 1;
    while (power < 4 && bytes >= (qint64(1) << (10 * (power + 1))))
        ++power;
    const double value = double(bytes) / double(qint64(1) << (10 * power));
    return QLocale().toString(value, 'f', 2) + QLatin1Char(' ') +
           GetMsg(kSection, 10 + power, QString::fromLatin1(units[power - 1]));
}

QString FileTimeText(const QDateTime& when)
{
    const QLocale locale;
    return locale.toString(when, withoutDayPeriod(locale.dateTimeFormat(QLocale::ShortFormat)));
}

QVariant FileListInLanguage::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    // The columns of the file system model: name, size, type, time of change.
    switch (index.column()) {
    case 1:
        return files->isDir(source) ? QString() : FileSizeText(files->size(source));
    case 3:
        return FileTimeText(files->lastModified(source));
    default:
        return QIdentityProxyModel::data(index, role);
    }
}
