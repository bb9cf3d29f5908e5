#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

#include "para_workspace.h"

// Builds small workspaces for the exchange tests.
namespace fixture {

struct Para {
    int number = 0;
    QString code;
    QString unit;
    std::uint16_t value = 0;
    std::uint16_t min = 0;
    std::uint16_t max = 100;
    std::uint16_t def = 0;
    std::uint16_t attr708 = 0;
    std::uint16_t attr709 = 0;
};

inline CParaInfo record(int group, const Para& p)
{
    ConfBlock conf{};
    conf[kConfMax] = p.max;
    conf[kConfMin] = p.min;
    conf[kConfDef] = p.def;
    conf[kConfAttr708] = p.attr708;
    conf[kConfAttr709] = p.attr709;
    Put_Conf_Text(conf, kConfCode, p.code);
    Put_Conf_Text(conf, kConfUnit, p.unit);
    conf[kConfVal] = p.value;
    CParaInfo r;
    r.Set_Config(conf);
    r.Set_Idx(group, p.number);
    return r;
}

// Puts the groups into the workspace; `visible` of them are visible.
inline void load(int visible, const std::vector<std::vector<Para>>& groups, int version = 1012)
{
    Clear_Para_Workspace();
    ASSERT_TRUE(Set_Group_Counts(visible, static_cast<long long>(groups.size())));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ASSERT_TRUE(Alloc_Para_Group(static_cast<long long>(g), static_cast<long long>(groups[g].size())));
        for (std::size_t i = 0; i < groups[g].size(); ++i)
            pParaInfo[g][i] = record(static_cast<int>(g), groups[g][i]);
    }
    nParaVer = version;
}

// A group of n plain parameters numbered from 0, value 10 * number + group.
inline std::vector<Para> plainGroup(int group, int n)
{
    std::vector<Para> out;
    for (int i = 0; i < n; ++i)
        out.push_back({i, QStringLiteral("C%1").arg(i), QStringLiteral("u"), static_cast<std::uint16_t>(10 * i + group)});
    return out;
}

// Group 0 starts with P0-00, the firmware version with three decimal places.
inline Para versionPara(std::uint16_t thousandths)
{
    return {0, QStringLiteral("VER"), QString(), thousandths, 0, 65535, 0, 0x0300 | attr708::kReadOnly, 0};
}

struct WorkspaceTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void TearDown() override { Clear_Para_Workspace(); }
};

} // namespace fixture
