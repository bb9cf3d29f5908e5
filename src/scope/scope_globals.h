#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "channel_catalogue.h"
#include "scope_view.h"
#include "view_history.h"

// The scope's state that outlives its window: what the buffers hold (channel descriptors), the
// channel choice, the view and its history. The file, export and spectrum windows read them too.
struct ScopeChannel {
    QString sChName;
    QString sChFormat = QStringLiteral("%10.0f");
    double dChScale = 1.0;
    std::int32_t nChID = 0;
    // Selection in the channel's list.
    bool bChExtShown = false;
    bool bChExtFilled = false;
    bool bChExtSel = false;
    // The list the buffered samples' signal was chosen from (at Run, or as a file recorded it).
    bool bChExtData = false;
    int nChSel = -1;
    bool bAssignAddr = false;
    std::uint16_t nAssignAddr = 0;
    // The address the buffered samples were streamed from; a new address typed for the next run
    // does not relabel them.
    std::uint16_t nChAddrData = 0;

    // The buffered samples are of the extended list's "Assign Address ..." entry.
    bool recordsAssignedAddress() const { return bChExtData && nChID == kAssignAddressId; }
};
extern std::array<ScopeChannel, 2> ScopeCh;
extern std::uint16_t nSelectWord;
extern double dSamplePeriod;
extern ScopeView gView;
extern CViewHistory gViewHistory;
// Axis texts of the last redraw, for the printout.
extern QStringList sXAxisText, sYAxisText1, sYAxisText2;

// Blocks of 40000 samples the buffers hold: [SCOPE] S20M2, 6 or 1 (any other value is taken as 1).
int ScopeBlocks();

// What the scope asks of other windows; each does nothing until the program installs it.
struct ScopeWindowHooks {
    std::function<void()> openTuning;
    std::function<void()> openParaList;
    std::function<void(int)> showHelp;
    // Hands end − start samples of both channels, newest first, to the spectrum window.
    std::function<void(const std::vector<std::int16_t>&, const std::vector<std::int16_t>&)> showSpectrum;
};
void SetScopeWindowHooks(ScopeWindowHooks hooks);
const ScopeWindowHooks& scopeWindowHooks();
