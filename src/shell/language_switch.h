#pragma once

// Applies the current language to the toolkit's own texts, its captions to the main window and to
// every open window (behind
// others and minimised ones too), and runs the activation step (its FormActivation, or a
// Q_INVOKABLE FormActivate) of the active one again so that the texts it builds on activation
// follow; every other window runs its FormActivation's language step. The main window's own texts
// follow (the tool hints while it is visible, the link state, the message panel's header).
void ApplyLanguageToForms();
