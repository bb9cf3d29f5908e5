// The commands that load the values of a word-processor, spreadsheet or text exchange file into
// the layout that command 4 loaded for the file's version.
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <cmath>

#include "file_quote.h"
#include "exchange_reading.h"
#include "find_para_pos.h"
#include "link_globals.h"
#include "para_thread.h"
#include "para_thread_texts.h"

ParaGroupCounts nGroupFound{};

void ParaEditorView::Show_Message(const QString& text)
{
    QMessageBox::warning(QApplication::activeWindow(), QString(), text);
}

// How one kind of exchange file is read, and what a value that does not convert does to the load.
struct CParaThread::ExchangeForm {
    exchange::FileRows (*read)(const QString& path);
    int failedNo;
    const char* failedHead;
    // The word-processor load tells the user about such a row and goes on without it; the others
    // end there.
    bool badRowGoesOn;
};

namespace {

QString badValue(const exchange::Row& row)
{
    return ParaText::get(102, "'%1' is not a valid value of P%2-%3")
        .arg(torvel::quoteFileText(row.value))
        .arg(row.key.group)
        .arg(row.key.number, 2, 10, QChar(u'0'));
}

// A limit as the exchange files show values: scaled by the decimal position, like the value next
// to it in the refusal.
QString limitText(const CParaInfo& r, std::int32_t limit, const QString& plain)
{
    const int d = r.Get_Decimal();
    return d > 0 ? QLocale::c().toString(limit / std::pow(10.0, d), 'g', 15) : plain;
}

QString outOfRange(const exchange::Row& row, const CParaInfo& r)
{
    return QStringLiteral("P%1-%2 = %3  (Min: %4, Max: %5)")
        .arg(row.key.group)
        .arg(row.key.number, 2, 10, QChar(u'0'))
        .arg(torvel::quoteFileText(row.value), limitText(r, r.Get_MinV(), r.Get_MinStr()),
             limitText(r, r.Get_MaxV(), r.Get_MaxStr()));
}

// Every value of the file that converts but lies outside its parameter's limits. Checked before
// anything is stored: such a file is refused whole, as hand entry refuses each of these values.
void refuseOutOfRange(const exchange::FileRows& file)
{
    constexpr int kListed = 20;  // the rest are counted, so the message box still fits the screen
    QStringList refused;
    int more = 0;
    for (const exchange::Row& row : file.rows) {
        int p = 0;
        if (!Find_Para_Pos(row.key.group, row.key.number, p))
            continue;
        const CParaInfo& r = pParaInfo[std::size_t(row.key.group)][std::size_t(p)];
        const auto value = exchange::Parse_Value(row.value, r);
        if (!value || exchange::Value_In_Range(*value, r))
            continue;
        if (refused.size() < kListed)
            refused << outOfRange(row, r);
        else
            ++more;
    }
    if (refused.isEmpty())
        return;
    if (more > 0)
        refused << ParaText::get(103, "... and %1 more").arg(more);
    throw ParaThreadError(ParaText::get(104, "Values outside their limits; no value was loaded:") + "\n" +
                          refused.join(u'\n'));
}

} // namespace

void CParaThread::Load_Para_from_WordFile()
{
    static const ExchangeForm form{exchange::Read_Word_File, 105, "Read Parameter Value From Word File Failed!", true};
    loadExchange(form);
}

void CParaThread::Load_Para_from_ExcelFile()
{
    static const ExchangeForm form{exchange::Read_Excel_File, 106, "Read Parameter Value From Excel File Failed!", false};
    loadExchange(form);
}

void CParaThread::Load_Para_from_TextFile()
{
    static const ExchangeForm form{exchange::Read_Text_File, 107, "Read Parameter Value From Text File Failed!", false};
    loadExchange(form);
}

void CParaThread::loadExchange(const ExchangeForm& form)
{
    // A failure posts code 0 with its text, so the editor leaves its loading state and shows it.
    guardedRun(
        [this, &form] {
            nGroupFound.fill(0);
            const exchange::FileRows file = form.read(FileName);
            if (!file.ok)
                throw ParaThreadError(file.error);
            refuseOutOfRange(file);
            // A record named twice in the file is counted once, so a duplicate row cannot hide a
            // missing one from the editor's completeness check.
            std::array<std::vector<bool>, kMaxParaGroups> counted;
            for (const exchange::Row& row : file.rows) {
                checkStop();
                const int g = row.key.group;
                int p = 0;
                if (!Find_Para_Pos(g, row.key.number, p))
                    continue;
                CParaInfo& r = record(g, p);
                const auto value = exchange::Parse_Value(row.value, r);
                if (!value) {
                    if (!form.badRowGoesOn)
                        throw ParaThreadError(badValue(row));
                    if (view_)
                        onGui([view = view_] { view->Show_Message(ParaText::get(108, "Read Word Error Occor!")); });
                    continue;
                }
                r.Set_Val(keptWord(r, *value));
                auto& seen = counted[std::size_t(g)];
                seen.resize(std::size_t(nGroupCap[g]));
                if (!seen[std::size_t(p)]) {
                    seen[std::size_t(p)] = true;
                    ++nGroupFound[std::size_t(g)];
                }
                postOnly(kParaValueSet, Para_Msg_Pos(g, p));
            }
            postOnly(kParaValuesLoaded, 0);
        },
        0, [&form](const QString& why) { return ParaText::get(form.failedNo, form.failedHead) + "\n" + why; });
}
