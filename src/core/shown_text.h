#pragma once

#include <QString>
#include <QStringView>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QPlainTextEdit;

// Text that came from a file is bounded where it is shown or kept, not by each reader: a file is
// free to make a value, a cell or a database entry megabytes long, and a box, a log line or a list
// row asked to lay out such a text keeps the window busy for seconds or minutes. Every place that
// shows or keeps text goes through here (the prompter's boxes, the diagnostic log, the status
// texts, and the list, table and memo widgets that show file text), so a route added later
// cannot pass a text whole.

namespace torvel {

// A box's whole text and a log entry: the longest text the program builds itself (the write
// report over every parameter of a drive, about 4,000 characters) stays whole, and a box or a log
// line holds a shown line with the words around it.
inline constexpr qsizetype kMaxShownText = 10000;
// One row of a list, one cell of a table, one line of a memo, a status text: a whole value of a
// language file (the program takes at most kMaxTextBytes of one) with its key stays whole, so the
// language tool never stages a usable text cut; so do a parameter description and the statements
// of an alarm of a few causes.
inline constexpr qsizetype kMaxShownLine = 5000;

// text when it holds at most max characters; otherwise its first max characters (a surrogate pair
// kept whole or left out whole) followed by a mark that says it was cut and how long it was.
QString cutShownText(QStringView text, qsizetype max);
// As above; a text within the bound is handed back shared, not copied.
QString cutShownText(const QString& text, qsizetype max);
// As above for a text of `total` characters of which only its start was made (a line of megabytes
// is not decoded whole at every paint); start holds at least max characters when total exceeds max.
QString cutShownText(QStringView start, qsizetype max, qsizetype total);
// The mark a cut text ends in, for a text of `total` characters.
QString cutMark(qsizetype total);

// A reason that carries another library's text (SQLite's, which quotes what the file holds): cut
// so that the message built around it still fits one shown line whole, in a box and in a log.
inline constexpr qsizetype kMaxReasonText = 2000;

inline QString shownText(const QString& text) { return cutShownText(text, kMaxShownText); }
inline QString shownLine(const QString& text) { return cutShownText(text, kMaxShownLine); }
inline QString shownLine(QStringView text) { return cutShownText(text, kMaxShownLine); }
inline QString shownReason(const QString& text) { return cutShownText(text, kMaxReasonText); }

// The memo helper: appends text as lines to a memo, each line cut at kMaxShownLine.
void appendShownLines(QPlainTextEdit* memo, QStringView text);

// The list and table helper: a view with this delegate shows each item's text cut at
// kMaxShownLine, and sizes the item by the text shown; the model keeps the item whole. A view
// that draws its items in a way of its own derives its delegate from this one.
class ShownTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
};
// Gives view a ShownTextDelegate.
void showItemsCut(QAbstractItemView* view);

} // namespace torvel
