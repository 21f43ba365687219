#pragma once
// PRINT: the print library's entry points. A tool calls PrintManager with the titles of up to
// three things it can print; the print options dialog asks which, and for each checked box the
// print progress window calls the tool back (PrintCallbacks::PrintOption) to print it through
// the paged line printer: PrintBeginJob, PrintLine for every line, PrintEndJob.
//
// Pages carry a header (product name, " - ", the title, a rule), the lines, and a footer (a
// rule, "Page - n", the date, the product name). A line too wide for the page is cut with "_"
// at the cut, and its rest cut again until every piece fits.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/variant.h"

namespace ui {
class Form;
class PictureBox;
}  // namespace ui

// What a tool supplies to the print library (its module-level PrintOption and
// InitOrientationPicture routines).
class PrintCallbacks {
public:
    virtual ~PrintCallbacks() = default;
    // Prints print box `index` (1, 2 or 3) through PrintBeginJob, PrintLine and PrintEndJob.
    virtual void PrintOption(int16_t index) = 0;
    // Gives an orientation picture of the printer setup dialog its image: the portrait one
    // (Index 0) first, then the landscape one (Index 1).
    virtual void InitOrientationPicture(ui::PictureBox& picture) = 0;
};

// The tool whose call-backs the library calls; nullptr for none (nothing is printed then).
void setPrintCallbacks(PrintCallbacks* tool);
PrintCallbacks* printCallbacks();

// ---- print options -----------------------------------------------------------------------------

// Shows the print options dialog modally with three print boxes (an empty caption hides its
// box) checked as the values say (0 or 1); "&Selection" is offered only when selection is given.
// Returns when the dialog is closed, after printing what was chosen.
void PrintManager(ui::Form* caller, const std::string& caption1, const std::string& caption2,
                  const std::string& caption3, int16_t value1, int16_t value2, int16_t value3,
                  const std::optional<vb::Variant>& selection = std::nullopt);
void Captions(const std::string& caption1, const std::string& caption2, const std::string& caption3);
void SetOptions(int16_t value1, int16_t value2, int16_t value3);
// A box is enabled and visible exactly when its flag is not 0.
void EnableOptions(int16_t on1, int16_t on2, int16_t on3);
// True always; kept for callers of the original interface.
bool PrintNotSysInfo();
// Does nothing; kept for callers of the original interface.
void PrintMsg();

// True once the progress window's Cancel was pressed; cleared when that window loads.
extern bool PrintCanceled;

// ---- paged line printer ------------------------------------------------------------------------

void PrintBeginJob();
// Prints one line (any printable value, as text); True when the user has cancelled.
bool PrintLine(const vb::Variant& text);
// Ends the job (or throws it away when cancelled), closes the print windows and tells the user.
void PrintEndJob();
void PrintFooter();
void SetPrintTitle(const std::string& title);

// The job's state, for the progress text and for tests.
struct PrintJobState {
    int16_t PageNumber = 0;
    int32_t PageLine = 0;       // lines on the current page; 0: the page has no header yet
    int32_t LinesPerPage = 0;
    float FooterTop = 0;        // twips from the top of the printable area
    std::string PrintTitle;
};
const PrintJobState& printJob();

// The progress text for a page: "Printing selection." ... "Printing page n".
std::string printingPageText(int16_t page);
