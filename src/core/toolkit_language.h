#pragma once

#include <QDateTime>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QString>

// The toolkit's own screens in the language chosen: the buttons of message boxes, the file and
// print dialogs, an edit field's menu. Its traditional or simplified Chinese translation where the
// system has it, and the program's own texts (Message.ini, section "Toolkit") for what that
// translation lacks; the locale follows the language as well, so dates, sizes and the names of file
// types are written as the language writes them, not as the system's locale does. English
// otherwise. GUI thread; run at start and at every language switch.
void ApplyToolkitLanguage();

// The locale of a language index: 0 English (United States), 1 Chinese (Taiwan), 2 Chinese
// (mainland China). Numbers without group separators, as the program writes them everywhere.
QLocale LocaleOfLanguage(int language);

// A file's size and the time it was changed, as a file list shows them in the language chosen.
QString FileSizeText(qint64 bytes);
QString FileTimeText(const QDateTime& when);

// The file list of the program's file dialogs over the toolkit's file system model: its sizes and
// times in the language chosen (the model writes them in the system's locale, whatever the
// program's language).
class FileListInLanguage final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};
