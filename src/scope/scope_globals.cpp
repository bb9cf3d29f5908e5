/*
 * Defines the scope's shared state and the hooks it calls. The buffers hold six blocks only when
 * nS20M2 reads exactly 6. The initial view spans one block and the full int16 range.
 */
#include "scope_globals.h"

#include <algorithm>

#include "ini_settings.h"

std::array<ScopeChannel, 2> ScopeCh;
std::uint16_t nSelectWord = 0;
double dSamplePeriod = kSamplePeriod;
ScopeView gView{0, kSamplesPerBlock - 1, 32767, -32768};
CViewHistory gViewHistory;
QStringList sXAxisText, sYAxisText1, sYAxisText2;

namespace {
ScopeWindowHooks gHooks;
}

int ScopeBlocks() { return nS20M2.load() == 6 ? 6 : 1; }

// The hooks are stored by value. scopeWindowHooks returns a reference to that stored copy.
void SetScopeWindowHooks(ScopeWindowHooks hooks) { gHooks = std::move(hooks); }
const ScopeWindowHooks& scopeWindowHooks() { return gHooks; }
