/*
 * Turns a WriteListOutcome into the text of the one box that reports a partial write, with one
 * line per non-empty part, joined by newlines. The order is fixed: where the drive stopped, then
 * what it took, then what got no answer, then what was not written. Each line's wording comes from
 * GetMsg by its number, with the built-in text as the fallback.
 */
#include "write_report.h"

#include "text_services.h"

QString WriteListReport(const WriteListOutcome& o)
{
    QStringList lines;
    if (!o.stoppedAt.isEmpty())
        lines << GetMsg(QStringLiteral("DriveWrites"), 1,
                        QStringLiteral("The drive stopped answering at %1; the parameters after it were not sent."))
                     .arg(o.stoppedAt);
    // The total counts all three lists. For example, 3 taken, 1 unanswered and 2 not taken reads
    // "3 of 6".
    const QString total = QString::number(o.total());
    // Unlike the other lines, this line is always present, as either the none-taken line or the
    // taken list.
    if (o.taken.isEmpty())
        lines << GetMsg(QStringLiteral("DriveWrites"), 2, QStringLiteral("The drive took none of the %1 parameters."))
                     .arg(total);
    else
        lines << GetMsg(QStringLiteral("DriveWrites"), 3, QStringLiteral("Taken by the drive (%1 of %2): %3"))
                     .arg(QString::number(o.taken.size()), total, o.taken.join(QStringLiteral(", ")));
    if (!o.unanswered.isEmpty())
        lines << GetMsg(QStringLiteral("DriveWrites"), 4, QStringLiteral("No answer, the drive may hold it or not: %1"))
                     .arg(o.unanswered.join(QStringLiteral(", ")));
    if (!o.notTaken.isEmpty())
        lines << GetMsg(QStringLiteral("DriveWrites"), 5, QStringLiteral("Not written (%1): %2"))
                     .arg(QString::number(o.notTaken.size()), o.notTaken.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}
