/*
 * Copies checked wizard entries into the parameter workspace and traces the copy. StoreToWorkArea
 * skips entries that were never checked, and stores only entries with status OK, a parseable code
 * and a matching record. Each trace list then ends with a count of its lines.
 */
#include "wizard_work_area.h"

#include "para_workspace.h"

namespace {

// Looks only at the first nGroupCap records of the group and matches on number alone; the group
// that Get_Idx returns is not compared.
CParaInfo* findRecord(int group, int number)
{
    if (group < 0 || group >= kMaxParaGroups)
        return nullptr;
    auto& records = pParaInfo[std::size_t(group)];
    const int used = std::min<int>(nGroupCap[std::size_t(group)], int(records.size()));
    for (int i = 0; i < used; ++i) {
        int g = 0, n = 0;
        records[std::size_t(i)].Get_Idx(g, n);
        if (n == number)
            return &records[std::size_t(i)];
    }
    return nullptr;
}

void addTotal(QStringList& lines) { lines << "Total:" + QString::number(lines.size()); }

} // namespace

WizardStoreTrace StoreToWorkArea(const WizardTable& table)
{
    WizardStoreTrace out;
    for (const auto& e : table) {
        if (e.Status < kStatusOk)
            continue;
        out.inRun << e.Code;
        if (e.Status != kStatusOk)
            continue;
        const auto idx = ParseWizardCode(e.Code);
        if (!idx)
            continue;
        out.accepted << QString("P%1-%2").arg(idx->group).arg(idx->number);
        if (CParaInfo* r = findRecord(idx->group, idx->number)) {
            r->Set_Val(std::uint16_t(e.Val));
            out.stored << e.Code + ":" + QString::number(r->Get_Val());
        }
    }
    addTotal(out.inRun);
    addTotal(out.accepted);
    addTotal(out.stored);
    return out;
}
