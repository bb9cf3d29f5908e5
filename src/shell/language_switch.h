#pragma once

// Applies the current language's captions to the main window and to every window on screen, and
// runs the activation step (its FormActivation, or a Q_INVOKABLE FormActivate) of the active one again so that the
// texts it builds on activation follow; every other window runs its FormActivation's language step, where it has
// one. The tool hints follow while the main window is visible.
void ApplyLanguageToForms();
