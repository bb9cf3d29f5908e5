#pragma once

#include <QStringList>

#include "wizard_tables.h"

// Copies the accepted entries into the parameter workspace before a save. The three lists trace
// what was taken part, what was stored and the records' new values, each ending in "Total:<n>".
struct WizardStoreTrace {
    QStringList inRun;
    QStringList accepted;
    QStringList stored;
};
WizardStoreTrace StoreToWorkArea(const WizardTable& table);
