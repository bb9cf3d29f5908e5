#pragma once

#include <QString>
#include <vector>

#include "mon_item.h"

// The two lists of streamable signals: the standard list of 18 user signals and the extended list
// of 75 internal variables (row 0 streams an address the user types). The same id names different
// signals in the two lists, so an entry is always found by list and id together.
extern std::vector<CMonItem> StdMonItem;
extern std::vector<CMonItem> ExtMonItem;

constexpr int kStdMonItems = 18;
constexpr int kExtMonItems = 75;
constexpr int kAssignAddressId = 255;
constexpr int kDiStatusId = 75;
constexpr int kDoStatusId = 76;

// Row of the first entry with the id in the extended (ext) or standard list, -1 when none.
int FindMonItem(bool ext, int id);
// The standard-list channels whose samples are bit patterns of the digital inputs or outputs.
bool IsDigitalStatusChannel(bool ext, int id);
// Bits a digital status channel shows: 6 inputs for id 75, 3 outputs for id 76, else 0.
int DigitalStatusBits(bool ext, int id);
// The English name of standard row r, the default of its translated name.
QString StdMonItemName(int row);
// Gives the standard rows the names of the current language (window "Scope_F", messages 10..27).
void TranslateStdMonItems();
