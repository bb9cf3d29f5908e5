/*
 * Defines the globals of the shared parameter workspace and the helpers that change them: setting
 * group counts, allocating one group's records, emptying everything, copying one record with every
 * bound checked, and filling fixed-size model text fields. Counts are validated before any global
 * is touched, so a refused call leaves the workspace as it was.
 */
#include "para_workspace.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

ParaGroupArrays pParaInfo;
ParaGroupCounts nGroupCap{};
std::int32_t nGroupNo = 0;
std::uint16_t nVisibleGroupNo = 0;
std::uint16_t nHiddenGroupNo = 0;
std::int32_t nParaVer = 0;

CParaInfo TmpParaInfo;
CParaInfo OldTmpParaInfo;
std::int32_t nOldGroupNo = 0;
ParaGroupCounts nOldGroupCap{};
ParaGroupArrays pOldParaInfo;
std::int32_t nOldParaVer = 0;
std::int32_t nNewParaVer = 0;

ModelInfo WorkModelInfo = Empty_ModelInfo();
ModelInfo NewModelInfo = Empty_ModelInfo();

std::int32_t nParaSource = kSourceDrive;
std::int32_t nWriteMode = 0;

std::atomic<bool> bParaLoaded{false};
std::atomic<bool> bLoadDone{false};
std::atomic<bool> bLoadFail{false};
std::atomic<bool> bQuietLoad{true};
std::atomic<bool> bParaEditable{true};
std::atomic<bool> bCfgExist{true};

bool Set_Group_Counts(long long visible, long long groupNo)
{
    // E.g. (3, 5) sets 5 loaded, 3 visible and 2 hidden groups; (5, 3) is refused.
    if (!Group_Count_Valid(groupNo) || visible < 0 || visible > groupNo)
        return false;
    nGroupNo = static_cast<std::int32_t>(groupNo);
    nVisibleGroupNo = static_cast<std::uint16_t>(visible);
    nHiddenGroupNo = Hidden_Group_Count(groupNo, visible);
    return true;
}

bool Alloc_Para_Group(long long g, long long count)
{
    if (g < 0 || g >= kMaxParaGroups || !Para_Count_Valid(count))
        return false;
    pParaInfo[g].assign(static_cast<std::size_t>(count), CParaInfo{});
    nGroupCap[g] = static_cast<std::int32_t>(count);
    return true;
}

void Clear_Para_Workspace()
{
    for (auto& group : pParaInfo)
        std::vector<CParaInfo>().swap(group);
    nGroupCap.fill(0);
    nGroupNo = 0;
    nVisibleGroupNo = 0;
    nHiddenGroupNo = 0;
}

std::optional<CParaInfo> Para_Record_Copy(int g, int i, bool workerBusy)
{
    // The index is checked against both the count in use and the array's real size, so a count and
    // an array that disagree still cannot read out of bounds.
    if (workerBusy || g < 0 || g >= nGroupNo || g >= kMaxParaGroups || i < 0 || i >= nGroupCap[g] ||
        std::size_t(i) >= pParaInfo[g].size())
        return std::nullopt;
    return pParaInfo[g][std::size_t(i)];
}

ModelInfo Empty_ModelInfo()
{
    ModelInfo m;
    // Every byte is zeroed, padding included, so text fields start empty and NUL-terminated.
    std::memset(&m, 0, sizeof m);
    return m;
}

void Set_Model_Text(char* field, std::size_t size, const QByteArray& text)
{
    std::memset(field, 0, size);
    // At most size - 1 bytes are copied, so the last byte stays NUL; e.g. an 8-byte field given
    // "Load from KeyPad" keeps "Load fr". size must be at least 1.
    std::memcpy(field, text.constData(), std::min<std::size_t>(size - 1, text.size()));
}
