#include "find_para_pos.h"

#include <algorithm>

#include "para_workspace.h"

bool Find_Para_Pos(int group, int number, int& position)
{
    if (group < 0 || group >= nGroupNo || group >= kMaxParaGroups)
        return false;
    const auto& records = pParaInfo[static_cast<std::size_t>(group)];
    // The count is bounded by the array too, so a count set ahead of its allocation reads nothing.
    const int count = std::min<int>(nGroupCap[static_cast<std::size_t>(group)], static_cast<int>(records.size()));
    for (int i = 0; i < count; ++i) {
        int g = 0, n = 0;
        records[static_cast<std::size_t>(i)].Get_Idx(g, n);
        if (g == group && n == number) {
            position = i;
            return true;
        }
    }
    return false;
}
