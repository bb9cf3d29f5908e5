/*
 * Gathers, from the workspace globals, the values all three exchange writers share: the header
 * counts, the column labels and the row texts of each group. Build_Content reads the globals at
 * the time it is called, and totalRows sums the clamped caps it stored.
 */
#include "exchange_content.h"

#include <algorithm>
#include <numeric>

#include "par_file_layout.h"
#include "para_workspace.h"
#include "text_services.h"

namespace exchange {

// Because the caps are already clamped, the sum equals the number of rows built. For example, caps
// {3, 0, 5} give 8.
int Content::totalRows() const { return std::accumulate(caps.begin(), caps.end(), 0); }

QString Area_Note()
{
    return QStringLiteral("This is the Header Information of this file, Don't change this area!");
}

QString Sheet_Note()
{
    return QStringLiteral("This is the Header Information of this file, Don't change this sheet!");
}

Content Build_Content(int fileCode, const ParaCaptionLookup& caption)
{
    Content c;
    c.fileCode = fileCode;
    // A group count that Group_Count_Valid rejects builds no groups, so caps and groups stay empty
    // and totalRows is 0.
    const int groups = Group_Count_Valid(nGroupNo) ? nGroupNo : 0;
    c.visible = static_cast<std::int16_t>(nVisibleGroupNo);
    c.hidden = static_cast<std::int16_t>(nHiddenGroupNo);
    // L is derived from the unclamped visible and hidden counts.
    c.subHeaderLength = par::subHeaderLength(nVisibleGroupNo + nHiddenGroupNo);

    c.labels[0] = GetFormMsg(QStringLiteral("ParaList_F"), 85, QStringLiteral("Paramter"));
    const auto headings = Para_Grid_Headings();
    // The grid headings fill the label slots after the parameter label in slot 0.
    std::copy(headings.begin(), headings.end(), c.labels.begin() + 1);

    for (int g = 0; g < groups; ++g) {
        // A count beyond the records the group holds would read past them.
        const int cap = std::clamp<int>(nGroupCap[g], 0, static_cast<int>(pParaInfo[g].size()));
        // For example, a cap of 12 over 10 records keeps 10, and a negative cap keeps 0. The caps
        // and groups vectors stay index-aligned, with caps[g] equal to groups[g].size().
        c.caps.push_back(cap);
        std::vector<ParaRowTexts> rows;
        rows.reserve(static_cast<std::size_t>(cap));
        for (int r = 0; r < cap; ++r)
            rows.push_back(Para_Grid_Row(pParaInfo[g][static_cast<std::size_t>(r)], caption));
        c.groups.push_back(std::move(rows));
    }
    return c;
}

} // namespace exchange
