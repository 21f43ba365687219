#pragma once
// The print library's own windows, as its routines reach them.

#include "print/frmprint.h"
#include "print/printing.h"

// The print options dialog, loaded at the first touch and afterwards only hidden.
frmPrintOptions& printOptionsDialog();
// The progress window of the box being printed; loaded once per box by the options dialog.
frmPrinting& printingWindow();
bool printingWindowLoaded();
