// Every message the digital I/O window and the status monitor take from Message.ini has its
// English entry in the shipped file: the numbers are collected from the windows' sources, so a
// message added to the code without its text in the file is caught here.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <set>

#include "ini_file.h"

namespace {

const QString kSource = QStringLiteral(TORVEL_SOURCE_DIR);
const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

// The message numbers a window's source asks for in its own section: its msg(N, ...) helper and
// GetFormMsg(this, N, ...).
std::set<int> numbersAskedIn(const QString& file)
{
    QFile f(kSource + "/" + file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    std::set<int> numbers;
    static const QRegularExpression call(QStringLiteral(R"(\b(?:msg|GetFormMsg)\((?:this,\s*)?(\d+)\s*,)"));
    for (auto it = call.globalMatch(text); it.hasNext();)
        numbers.insert(it.next().captured(1).toInt());
    return numbers;
}

TEST(MessageFile, EveryMessageOfTheDiagnosticWindowsHasItsEnglishText)
{
    const torvel::IniFile ini(kBin + "/Message.ini");
    ASSERT_TRUE(ini.sectionExists(QStringLiteral("MonState_F")));
    const struct {
        const char* source;
        const char* section;
    } windows[] = {{"src/diag/dio_form.cpp", "DIO_F"}, {"src/diag/mon_state_form.cpp", "MonState_F"}};
    for (const auto& w : windows) {
        const auto numbers = numbersAskedIn(QString::fromLatin1(w.source));
        EXPECT_FALSE(numbers.empty()) << w.source;
        for (int n : numbers)
            EXPECT_FALSE(ini.readString(QString::fromLatin1(w.section), QString::number(n) + ".0", QString()).isEmpty())
                << w.section << " " << n;
    }
}

} // namespace
