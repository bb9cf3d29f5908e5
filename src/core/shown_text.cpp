#include "shown_text.h"

#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QStringList>
#include <QStringTokenizer>
#include <algorithm>

#include "text_services.h"

namespace torvel {

// A key and a value the language files may hold whole fit one shown line.
static_assert(kMaxShownLine > kMaxTextBytes + 256);
static_assert(kMaxShownText >= 2 * kMaxShownLine);
static_assert(kMaxReasonText + 1000 < kMaxShownLine);

QString cutMark(qsizetype total)
{
    return GetGlobalMsg(106, QStringLiteral("… [cut: %1 characters in all]")).arg(total);
}

QString cutShownText(QStringView text, qsizetype max) { return cutShownText(text, max, text.size()); }

QString cutShownText(QStringView start, qsizetype max, qsizetype total)
{
    if (total <= max)
        return start.toString();
    qsizetype keep = std::clamp<qsizetype>(max, 0, start.size());
    if (keep > 0 && start[keep - 1].isHighSurrogate())
        --keep;
    return start.left(keep).toString() + cutMark(total);
}

QString cutShownText(const QString& text, qsizetype max)
{
    return text.size() <= max ? text : cutShownText(QStringView(text), max);
}

void appendShownLines(QPlainTextEdit* memo, QStringView text)
{
    if (!memo)
        return;
    // Lines within the bound, the common case, go in as they are, in one append.
    bool anyLong = false;
    for (QStringView line : text.tokenize(u'\n'))
        if (line.size() > kMaxShownLine) {
            anyLong = true;
            break;
        }
    if (!anyLong) {
        memo->appendPlainText(text.toString());
        return;
    }
    QStringList lines;
    for (QStringView line : text.tokenize(u'\n'))
        lines << shownLine(line);
    memo->appendPlainText(lines.join(u'\n'));
}

QString ShownTextDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // Cut before the toolkit makes its display copy: that copy of a text of megabytes is made at
    // every paint and every size asked for.
    if (value.typeId() == QMetaType::QString) {
        const QString whole = value.toString();
        if (whole.size() > kMaxShownLine)
            return QStyledItemDelegate::displayText(shownLine(whole), locale);
    }
    return QStyledItemDelegate::displayText(value, locale);
}

void showItemsCut(QAbstractItemView* view)
{
    if (view)
        view->setItemDelegate(new ShownTextDelegate(view));
}

} // namespace torvel
