#pragma once

// What the engineering tools' tests build their windows on: a program folder whose main alias
// TorvelA names an empty description table, and description records of a given minimum.
#include <QFile>
#include <QString>
#include <cstdint>

#include "para_cfg_table.h"
#include "para_workspace.h"

namespace tools_folder {

// DbAliases.ini with TorvelA and its empty table in the folder; false when either failed.
inline bool makeMainAlias(const QString& folder)
{
    QFile alias(folder + QStringLiteral("/DbAliases.ini"));
    if (!alias.open(QIODevice::WriteOnly) || alias.write("TorvelA=a.sqlite\r\n") < 0)
        return false;
    alias.close();
    torvel::ParaCfgTable table(folder + QStringLiteral("/a.sqlite"));
    return table.open();
}

inline CParaInfo para(int g, int no, std::uint16_t min)
{
    ConfBlock c{100, min, 5, 0, 0};
    CParaInfo p;
    p.Set_Config(c);
    p.Set_Idx(g, no);
    return p;
}

} // namespace tools_folder
