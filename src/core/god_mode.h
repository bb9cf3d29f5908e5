#pragma once

#include <atomic>

// The three engineering flags of the hidden options window. Nothing saves them: every run starts
// with all three off. The GUI thread sets them; the parameter and scope workers read them at each
// use, so they are atomic. The flags sit here, below every subsystem that reads them, although only
// the engineering tools change them.
class CGodMode {
public:
    CGodMode() = default;
    void Set_Hidden(bool on) { HiddenParams = on; }
    void Set_DbgScope(bool on) { DbgScopeBuffer = on; }
    void Set_Burn(bool on) { BurnFunctions = on; }
    bool Is_Hidden() const { return HiddenParams; }
    bool Is_DbgScope() const { return DbgScopeBuffer; }
    bool Is_Burn() const { return BurnFunctions; }

private:
    std::atomic<bool> HiddenParams{false};
    std::atomic<bool> DbgScopeBuffer{false};
    std::atomic<bool> BurnFunctions{false};
};

extern CGodMode GodMode;
