#include "diag_log.h"

#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <cstdio>
#include <mutex>

#include "ini_file.h"
#include "ini_settings.h"
#include "shown_text.h"

namespace {

std::mutex logMutex;  // orders every log write and flush, and guards the state below
QObject* memoOwner = nullptr;
QMetaObject::Connection memoOwnerGone;
std::function<void(const QString&)> memoAppend;
std::function<QDateTime()> timeSource;
// The key given last, so that a burst within one second does not count up from 1 for each line.
QString lastSection, lastTime;
int lastNumber = 0;

QString escapeLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text;
}

// The first time key of the section not taken yet: "10:15:02", then "10:15:02#2", ... A burst
// within one second goes on from the number it gave last, so its lines cost the same however many.
QString freeKey(const torvel::IniFile& log, const QString& section, const QString& time)
{
    auto key = [&time](int n) { return n == 1 ? time : time + QLatin1Char('#') + QString::number(n); };
    int n = section == lastSection && time == lastTime ? lastNumber + 1 : 1;
    while (log.valueExists(section, key(n)))
        ++n;
    lastSection = section;
    lastTime = time;
    lastNumber = n;
    return key(n);
}

void writeToFile(const QString& text)
{
    torvel::IniFile* log = LogIni.load();
    if (!log)
        return;  // before the INI files are open there is nowhere to keep the line
    QDateTime now = timeSource ? timeSource() : QDateTime::currentDateTime();
    QString section = QLocale::system().toString(now.date(), QLocale::ShortFormat);
    QString key = freeKey(*log, section, now.time().toString(QStringLiteral("HH:mm:ss")));
    log->writeString(section, key, escapeLineBreaks(text));
    QString reason;
    // The log cannot log its own failure; the line stays in memory for the next flush.
    if (!log->flush(&reason))
        std::fprintf(stderr, "LOG.ini not written: %s\n", qPrintable(reason));
}

} // namespace

void Add2Inf(const QString& whole)
{
    try {
        // Cut before the lock: the mark's text is looked up, and a text of megabytes is not copied
        // into the memo's queue or the file.
        const QString text = torvel::shownText(whole);
        std::unique_lock lock(logMutex);
        if (memoOwner) {
            auto append = memoAppend;
            if (memoOwner->thread() == QThread::currentThread()) {
                lock.unlock();  // the memo may log in turn
                append(text);
            } else {
                QMetaObject::invokeMethod(memoOwner, [append, text] { append(text); },
                                          Qt::QueuedConnection);
            }
            return;
        }
        writeToFile(text);
    } catch (...) {
        // A log line is never worth ending the caller's thread.
    }
}

void SetLogMemo(QObject* owner, std::function<void(const QString&)> append)
{
    std::lock_guard lock(logMutex);
    QObject::disconnect(memoOwnerGone);
    memoOwner = owner && append ? owner : nullptr;
    memoAppend = memoOwner ? std::move(append) : nullptr;
    if (memoOwner) {
        memoOwnerGone = QObject::connect(memoOwner, &QObject::destroyed, [] {
            std::lock_guard gone(logMutex);
            memoOwner = nullptr;
            memoAppend = nullptr;
        });
    }
}

void ClearLogMemo() { SetLogMemo(nullptr, nullptr); }

void SwapLogIni(torvel::IniFile* log)
{
    std::lock_guard lock(logMutex);
    delete LogIni.exchange(log);
    lastSection.clear();
    lastTime.clear();
    lastNumber = 0;
}

void SetLogTimeSource(std::function<QDateTime()> now)
{
    std::lock_guard lock(logMutex);
    timeSource = std::move(now);
}
