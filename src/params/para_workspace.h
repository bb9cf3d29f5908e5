#pragma once

#include <QByteArray>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "para_info.h"

// The workspace: one parameter set in memory, shared by the editor (GUI thread) and the parameter
// worker. It has no lock: the worker writes a record before it posts the message that names it,
// and the posted event orders the two threads.

inline constexpr int kMaxParaGroups = 15;      // groups 0..14 (register high byte)
inline constexpr int kMaxParasPerGroup = 256;  // numbers 0..255 (register low byte)

using ParaGroupArrays = std::array<std::vector<CParaInfo>, kMaxParaGroups>;
using ParaGroupCounts = std::array<std::int32_t, kMaxParaGroups>;

extern ParaGroupArrays pParaInfo;    // record array of each loaded group; its size is the room
extern ParaGroupCounts nGroupCap;    // records in use in each loaded group
extern std::int32_t nGroupNo;        // loaded groups, at most 15
extern std::uint16_t nVisibleGroupNo;
extern std::uint16_t nHiddenGroupNo; // nGroupNo - nVisibleGroupNo
extern std::int32_t nParaVer;        // P0-00 of the set

extern CParaInfo TmpParaInfo;
extern CParaInfo OldTmpParaInfo;
extern std::int32_t nOldGroupNo;
extern ParaGroupCounts nOldGroupCap;
extern ParaGroupArrays pOldParaInfo;
extern std::int32_t nOldParaVer;
extern std::int32_t nNewParaVer;

extern ModelInfo WorkModelInfo;
extern ModelInfo NewModelInfo;

// Source of the current load.
enum ParaSource : std::int32_t {
    kSourceKeypad = 0,
    kSourceDrive = 1,
    kSourceParFile = 2,
    kSourceConversion = 3,
    kSourceWordFile = 4,
    kSourceExcelFile = 5,
    kSourceTextFile = 6,
};
extern std::int32_t nParaSource;
extern std::int32_t nWriteMode;      // 0 changed parameters, 1 all parameters

extern std::atomic<bool> bParaLoaded;
extern std::atomic<bool> bLoadDone;
extern std::atomic<bool> bLoadFail;
extern std::atomic<bool> bQuietLoad;
extern std::atomic<bool> bParaEditable;
extern std::atomic<bool> bCfgExist;

// Counts from the drive, a file or a keypad block are checked with these before anything is
// allocated from them.
constexpr bool Para_Count_Valid(long long count) { return count >= 0 && count <= kMaxParasPerGroup; }
constexpr bool Group_Count_Valid(long long groups) { return groups >= 0 && groups <= kMaxParaGroups; }

// Hidden groups loaded: never below zero, whatever order the counts were set in.
constexpr std::uint16_t Hidden_Group_Count(long long groupNo, long long visible)
{
    return static_cast<std::uint16_t>(groupNo > visible ? groupNo - visible : 0);
}

// Sets nVisibleGroupNo, nGroupNo and nHiddenGroupNo; false (and nothing changed) when the numbers
// are out of bounds or more groups are visible than loaded.
bool Set_Group_Counts(long long visible, long long groupNo);

// Makes room for `count` records in group g (fresh records) and sets nGroupCap[g] to it; false
// (and nothing allocated) when g or count is out of bounds.
bool Alloc_Para_Group(long long g, long long count);

// Empties the workspace: releases every record array and zeroes the counts.
void Clear_Para_Workspace();

// A copy of record i of group g for a reader outside the editor's message handlers; nullopt when
// it is not loaded, or when a worker command runs (workerBusy) and may be rewriting the records
// and counts. Call it from the GUI thread, which alone starts commands.
std::optional<CParaInfo> Para_Record_Copy(int g, int i, bool workerBusy);

// A model record with every byte zero.
ModelInfo Empty_ModelInfo();

// Copies a text into a NUL-terminated character field, zeroing the rest of it.
void Set_Model_Text(char* field, std::size_t size, const QByteArray& text);
