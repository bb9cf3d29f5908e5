#pragma once

// The SQL driver plugins load only inside a QCoreApplication; tests that open a table call this.
void needCoreApp();
