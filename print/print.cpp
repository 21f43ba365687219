/*
 * Implements the print library's entry points: PrintManager fills and shows the print options
 * dialog, and the paged line printer turns a tool's lines into pages on the current printer. The
 * job's state lives in g_job, which PrintBeginJob resets and PrintLine and PrintFooter advance, so
 * a job runs PrintBeginJob, then PrintLine for each line, then PrintEndJob. PrintLine prints a
 * header when a page has none, cuts over-wide text into rows, and closes a full page with
 * PrintFooter. Most steps run under a trap that passes over a failing step, so one printer error
 * does not stop the job.
 */
#include "print/print.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/runtime/app.h"
#include "platform/runtime/err.h"
#include "platform/runtime/format.h"
#include "platform/runtime/trap.h"
#include "platform/ui/colours.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/printer.h"
#include "print/frmprint.h"
#include "print/printing.h"
#include "print/print_forms.h"
#include "reporter/reporter.h"
#include "toolkit/ptrstack.h"
#include "toolkit/wincompact.h"

// Set by the progress window's Cancel button; PrintLine reads it after letting events run, and
// PrintEndJob throws the document away when it is set.
bool PrintCanceled = false;

namespace {

// Only stored here, never created or deleted; the progress window's timer calls its PrintOption.
PrintCallbacks* g_tool = nullptr;
// One job at a time: every paged-printing routine reads and writes this shared state.
PrintJobState g_job;

constexpr int16_t kHourglass = 11;

// A routine whose trap hands its location to the reporter and leaves.
vb::TrapRunner reportingTrap(const char* procedure)
{
    return vb::TrapRunner([procedure] {
        bwcERROR("PRINT", procedure);
        return vb::Resume::ExitPart;
    });
}

// A routine that passes over its own errors, step by step.
vb::TrapRunner passingOver()
{
    vb::TrapRunner trap;
    // With resume-next, a failing step is skipped and the next one runs, so later steps must cope
    // with an earlier step not having happened.
    trap.onErrorResumeNext();
    return trap;
}

// Shows the progress text for the page being printed, at once.
void showProgress()
{
    // Does nothing when no progress window is loaded, so paged printing also works without one.
    if (!printingWindowLoaded()) return;
    frmPrinting& window = printingWindow();
    window.Label1->setCaption(printingPageText(g_job.PageNumber));
    // Repaints at once because, while a job prints, events run only at PrintLine's DoEvents, so
    // the new page number would otherwise show late.
    window.Label1->Refresh();
}

// The printed width of a text, in twips (the scale the lines are measured in).
double widthInTwips(const std::string& text)
{
    ui::PrinterObject& printer = ui::Printer();
    // Saves the caller's scale mode and restores it afterwards, so measuring never changes the
    // units the rest of the job prints in.
    const int16_t mode = printer.ScaleMode();
    printer.setScaleMode(ui::vbTwips);
    const double width = printer.TextWidth(text);
    printer.setScaleMode(mode);
    return width;
}

// Bytes that begin a character: a cut never splits one.
std::size_t characterCount(const std::string& text)
{
    std::size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); e.g. "aé" is the bytes
    // 61 C3 A9, and A9 is skipped, giving 2.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Returns the bytes before the start of character number count (counting from 0), so a cut ends on
// a character boundary; e.g. count 1 of "aé" gives "a", and a count at or past the character total
// gives the whole text.
std::string leadingCharacters(const std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

// Prints text as rows that fit within limit twips: each row but the last is cut with "_" at
// the cut, one character short of the widest piece that fits. Returns the rows printed.
int32_t printCutRows(std::string text, int32_t limit)
{
    ui::PrinterObject& printer = ui::Printer();
    int32_t rows = 0;
    // Each pass prints one cut row and drops its bytes from text, until the rest fits within
    // limit.
    while (widthInTwips(text) > limit) {
        // Starts from the whole text and the next loop drops one character at a time until the
        // prefix fits; e.g. 40 characters of which 31 fit gives fits 31, so 30 are printed with
        // "_".
        std::size_t fits = characterCount(text);
        while (fits > 0 && widthInTwips(leadingCharacters(text, fits)) > limit) --fits;
        // One character fewer than fits, so that "_" fits beside it; at least one goes, so the
        // rest always gets shorter.
        const std::size_t keep = fits > 1 ? fits - 1 : 1;
        const std::string head = leadingCharacters(text, keep);
        printer.Print(head + "_");
        ++rows;
        // Cuts at head's byte length, which is a character boundary, so the next row starts on a
        // whole character.
        text = text.substr(head.size());
    }
    printer.Print(text);
    // Counts the last, uncut row too: text cut once returns 2.
    return rows + 1;
}

}  // namespace

// The pointer is kept as given; with nullptr the progress window prints nothing.
void setPrintCallbacks(PrintCallbacks* tool) { g_tool = tool; }
PrintCallbacks* printCallbacks() { return g_tool; }

const PrintJobState& printJob() { return g_job; }

// The first two lines match the text the progress window shows when it loads; the page number
// follows after a blank line.
std::string printingPageText(int16_t page)
{
    return "Printing selection.\rPress Cancel to abort.\r\n\r\nPrinting page " + std::to_string(page);
}

// ---- print options -----------------------------------------------------------------------------

void PrintManager(ui::Form* caller, const std::string& caption1, const std::string& caption2,
                  const std::string& caption3, int16_t value1, int16_t value2, int16_t value3,
                  const std::optional<vb::Variant>& selection)
{
    vb::TrapRunner trap = reportingTrap("PrintManager");
    // Everything is set before ShowForm, which with 1 shows the dialog modally and returns only
    // when it closes; an empty caption gives flag 0 and hides its box, e.g. captions "A", "", "C"
    // show boxes 1 and 3. Tag gets the caller's Name, or is empty with no caller.
    trap.run({
        {0, [&] { Captions(caption1, caption2, caption3); }},
        {0, [&] { EnableOptions(caption1.empty() ? 0 : 1, caption2.empty() ? 0 : 1, caption3.empty() ? 0 : 1); }},
        {0, [&] { SetOptions(value1, value2, value3); }},
        {0, [&] { printOptionsDialog().Option3[0]->setEnabled(selection.has_value()); }},
        {0, [&] { SetFormFontBold(printOptionsDialog()); }},
        {0, [&] { printOptionsDialog().Tag = caller != nullptr ? caller->Name() : std::string(); }},
        {0, [&] { ShowForm(printOptionsDialog(), 1); }},
    });
}

void Captions(const std::string& caption1, const std::string& caption2, const std::string& caption3)
{
    vb::TrapRunner trap = reportingTrap("Captions");
    trap.run({
        {0, [&] {
             frmPrintOptions& dialog = printOptionsDialog();
             dialog.Check1[0]->setCaption(caption1);
             dialog.Check1[1]->setCaption(caption2);
             dialog.Check1[2]->setCaption(caption3);
         }},
    });
}

void SetOptions(int16_t value1, int16_t value2, int16_t value3)
{
    vb::TrapRunner trap = reportingTrap("SetOptions");
    trap.run({
        {0, [&] {
             frmPrintOptions& dialog = printOptionsDialog();
             dialog.Check1[0]->setValue(value1);
             dialog.Check1[1]->setValue(value2);
             dialog.Check1[2]->setValue(value3);
         }},
    });
}

void EnableOptions(int16_t on1, int16_t on2, int16_t on3)
{
    vb::TrapRunner trap = reportingTrap("EnableOptions");
    trap.run({
        {0, [&] {
             frmPrintOptions& dialog = printOptionsDialog();
             // Gathers the flags so the loop treats the three boxes alike; any nonzero flag counts
             // as on.
             const int16_t on[] = {on1, on2, on3};
             for (int i = 0; i < 3; ++i) {
                 dialog.Check1[i]->setEnabled(on[i] != 0);
                 dialog.Check1[i]->setVisible(on[i] != 0);
             }
         }},
    });
}

bool PrintNotSysInfo() { return true; }

void PrintMsg() {}

// ---- paged line printer ------------------------------------------------------------------------

void PrintBeginJob()
{
    ui::PrinterObject& printer = ui::Printer();
    vb::TrapRunner trap = passingOver();
    // Order matters: FooterTop is measured in inches, LinesPerPage in twips, and the job is left
    // in character scale; a failing step is skipped and the next still runs.
    trap.run({
        {0, [] { MousePush(kHourglass); }},
        {0, [] { g_job = PrintJobState{}; }},
        {0, [&] { printer.setScaleMode(ui::vbInches); }},
        {0, [&] { printer.setBackColor(ui::vbWhite); }},
        {0, [&] { g_job.FooterTop = static_cast<float>((printer.ScaleHeight() - 0.5) * 1440); }},
        {0, [&] { printer.setScaleMode(ui::vbTwips); }},
        {0, [&] {
             // Lines that fit above the footer, less 5 for header and footer rows; e.g. a
             // printable height of 10.5 inches gives FooterTop (10.5 − 0.5) × 1440 = 14400 twips,
             // and a text height of 240 twips gives 60 − 5 = 55 lines.
             g_job.LinesPerPage = static_cast<int32_t>(std::lround(g_job.FooterTop / printer.TextHeight("I"))) - 5;
         }},
        {0, [] { g_job.PageNumber = 1; }},
        {0, [&] { printer.setDrawMode(ui::vbBlackness); }},
        {0, [&] { printer.setDrawWidth(4); }},
        {0, [&] { printer.setDrawStyle(ui::vbSolid); }},
        {0, [] { showProgress(); }},
        {0, [] { SetPrintTitle(printOptionsDialog().Check1[0]->Caption()); }},
        {0, [&] { printer.setColorMode(ui::vbPRCMColor); }},
        {0, [&] { printer.setScaleMode(ui::vbCharacters); }},
        {0, [] { MousePop(); }},
    });
}

bool PrintLine(const vb::Variant& text)
{
    ui::PrinterObject& printer = ui::Printer();
    // Stays false if reading PrintCanceled fails.
    bool result = false;
    int32_t limit = 0;
    vb::TrapRunner trap = passingOver();
    trap.run({
        {0, [&] {
             // Only a page with no lines yet (PageLine 0, as after PrintBeginJob or a page end)
             // gets the header, which leaves PageLine at 3 for the heading, the rule row and the
             // blank line.
             if (g_job.PageLine != 0) return;
             vb::TrapRunner header = passingOver();
             header.run({
                 {0, [&] { printer.setScaleMode(ui::vbTwips); }},
                 {0, [&] { printer.Print(vb::App().ProductName + " - " + g_job.PrintTitle); }},
                 {0, [&] {
                      const double y = printer.CurrentY();
                      // The rule runs from the current position to the full page width, on the row
                      // below the heading.
                      printer.Line(printer.CurrentX(), y, printer.Width(), y, 0);
                  }},
                 {0, [&] { printer.Print(); }},
                 {0, [] { g_job.PageLine = 3; }},
             });
         }},
        // The limit in 32 bits: a page 34,492 twips wide or wider must not overflow it.
        {0, [&] { limit = static_cast<int32_t>(std::lround(printer.Width() - 0.05 * printer.Width())); }},
        {0, [&] { g_job.PageLine += printCutRows(vb::CStr(text), limit); }},
        {0, [] { ui::DoEvents(); }},
        {0, [&] { result = PrintCanceled; }},
        {0, [&] {
             // The page ends only once PageLine exceeds LinesPerPage; a line cut into several rows
             // is printed whole first, so a page can run past the limit by those rows.
             if (g_job.PageLine <= g_job.LinesPerPage) return;
             vb::TrapRunner pageEnd = passingOver();
             pageEnd.run({
                 {0, [] { PrintFooter(); }},
                 {0, [&] { printer.NewPage(); }},
                 {0, [] { g_job.PageLine = 0; }},
                 {0, [] { ++g_job.PageNumber; }},
                 {0, [] { showProgress(); }},
             });
         }},
    });
    return result;
}

void PrintFooter()
{
    ui::PrinterObject& printer = ui::Printer();
    vb::TrapRunner trap = passingOver();
    // Recomputes FooterTop as PrintBeginJob does, so the footer sits half an inch above the bottom
    // of the printable area even when called on its own.
    trap.run({
        {0, [&] { printer.setScaleMode(ui::vbInches); }},
        {0, [&] { g_job.FooterTop = static_cast<float>((printer.ScaleHeight() - 0.5) * 1440); }},
        {0, [&] { printer.setScaleMode(ui::vbTwips); }},
        {0, [&] { printer.setCurrentY(g_job.FooterTop - printer.TextHeight("I")); }},
        {0, [&] {
             // The rule is drawn one text height above FooterTop, and the page, date and product
             // line is printed below it.
             const double y = printer.CurrentY();
             printer.Line(printer.CurrentX(), y, printer.Width(), y, 0);
         }},
        {0, [&] { printer.Print(); }},
        {0, [&] {
             // Each ui::comma moves to the next print zone, spreading the page number, date and
             // product name across the line.
             printer.Print("Page - " + std::to_string(g_job.PageNumber), ui::comma, ui::comma, vb::DateStr(),
                           ui::comma, ui::comma, vb::App().ProductName);
         }},
        {0, [] { g_job.PageLine = 1; }},
        {0, [&] { printer.setBackColor(ui::vbWhite); }},
    });
}

void SetPrintTitle(const std::string& title) { g_job.PrintTitle = title; }

void PrintEndJob()
{
    ui::PrinterObject& printer = ui::Printer();
    vb::TrapRunner trap = passingOver();
    std::string jobName;
    bool canceled = false;
    // The footer is printed and the windows hidden before the cancel check, so both paths close
    // the print windows.
    trap.run({
        {0, [] { PrintFooter(); }},
        {0, [] { if (printingWindowLoaded()) printingWindow().Hide(); }},
        {0, [] { printOptionsDialog().Hide(); }},
        {0, [&] { canceled = PrintCanceled; }},
    });
    // KillDoc throws the document away, so EndDoc is never called for a cancelled job.
    if (canceled) {
        vb::TrapRunner cancel = passingOver();
        cancel.run({
            {0, [&] { printer.KillDoc(); }},
            {0, [] { ui::MsgBox("Print job canceled.", ui::vbCritical, std::string("Print Results")); }},
        });
        return;
    }
    // Why the document could not be written, when it could not.
    std::optional<std::string> failure;
    vb::TrapRunner end = passingOver();
    end.run({
        {0, [] { ui::DoEvents(); }},
        {0, [&] {
             try {
                 // The description is kept and the error thrown on, so the passing-over trap skips
                 // only this step; the job name and the failure message still follow.
                 printer.EndDoc();
             } catch (const vb::RuntimeError& error) {
                 failure = error.description();
                 throw;
             }
         }},
        {0, [&] {
             frmPrintOptions& dialog = printOptionsDialog();
             std::string caption;
             // Names the job after the first checked box, removing only its first '&'; e.g.
             // "&Selection" gives "Selection". With no box checked the name stays empty.
             for (ui::CheckBox* box : dialog.Check1) {
                 if (box->Value() == 1) {
                     caption = box->Caption();
                     break;
                 }
             }
             const std::size_t amp = caption.find('&');
             if (amp != std::string::npos) caption.erase(amp, 1);
             jobName = caption;
         }},
        {0, [&] {
             if (failure) {
                 // Never "sent" for a job that is not there: the user learns where and why.
                 ui::MsgBox("The print job '" + jobName + "' could not be written to " + printer.DeviceName() +
                                " on " + printer.Port() + ": " + *failure + ".",
                            ui::vbCritical, std::string("Print Results"));
                 return;
             }
             ui::MsgBox("The print job '" + jobName + "' has been sent to " + printer.DeviceName() + " on " +
                            printer.Port() + ".",
                        ui::vbInformation, std::string("Print Results"));
         }},
    });
}
