/*
 * Builds the shown texts of one parameter from a CParaInfo record, and the grid headings from the
 * form's messages. Para_Grid_Row always fills the value field, and fills the other fields only for
 * visible records. It takes the description through Para_Caption, which prefers the lookup it is
 * given over GetParaCaption.
 */
#include "para_grid_text.h"

#include <QLocale>
#include <cmath>

#include "text_services.h"

QString Para_Key_Text(int group, int number)
{
    // %02d pads the number but not the group: group 3, number 7 gives "P3 - 07".
    return QString::asprintf("P%d - %02d", group, number);
}

QString Para_Value_Text(const CParaInfo& record)
{
    // d is the decimal count from attribute word 708. For example, raw 1234 with d = 2 shows
    // "12.34", and 1200 with d = 2 shows "12" because 'g' drops trailing zeros.
    const int d = record.Get_Decimal();
    // Without decimals the raw text is kept, so a hex record still reads in its 0x form.
    if (d <= 0)
        return record.Get_ValStr();
    // The C locale keeps "." whatever the desktop uses, so the readers always find the separator.
    return QLocale::c().toString(record.Get_Val() / std::pow(10.0, d), 'g', 15);
}

QString Para_Caption(const ParaCaptionLookup& caption, int group, int number)
{
    // An empty std::function counts as no lookup, so the caption file supplies the name.
    return caption ? caption(group, number) : GetParaCaption(group, number, QString());
}

ParaRowTexts Para_Grid_Row(const CParaInfo& r, const ParaCaptionLookup& caption)
{
    ParaRowTexts row;
    row[kFieldValue] = Para_Value_Text(r);
    // For a hidden record the other seven fields stay empty strings.
    if (!r.Is_Visible())
        return row;
    row[kFieldKey] = Para_Key_Text(r.Para_Gp, r.Para_No);
    row[kFieldCode] = r.Get_Code();
    row[kFieldUnit] = r.Get_Unit();
    row[kFieldMin] = r.Get_MinStr();
    row[kFieldMax] = r.Get_MaxStr();
    row[kFieldDef] = r.Get_DefStr();
    row[kFieldDesc] = Para_Caption(caption, r.Para_Gp, r.Para_No);
    return row;
}

std::array<QString, 7> Para_Grid_Headings()
{
    const QString form = QStringLiteral("ParaList_F");
    return {
        GetFormMsg(form, 13, QStringLiteral("   Code")),
        GetFormMsg(form, 14, QStringLiteral("   Value")),
        GetFormMsg(form, 15, QStringLiteral("   Unit")),
        GetFormMsg(form, 16, QStringLiteral("   Min")),
        GetFormMsg(form, 17, QStringLiteral("   Max")),
        GetFormMsg(form, 18, QStringLiteral(" Default")),
        GetFormMsg(form, 19, QStringLiteral("   Description")),
    };
}
