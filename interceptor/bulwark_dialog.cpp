// The report dialog's driver: fills the dialog from the error tables, offers what fits where the
// program runs, shows it modally and hands back the user's choice.

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "interceptor/bulwark_state.h"
#include "interceptor/frmbulwark.h"
#include "interceptor/report_texts.h"
#include "interceptor/steps.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/text.h"
#include "platform/ui/twips.h"

namespace bulwark {

namespace {

// What marks the rows that tell of an error.
constexpr std::string_view kErrorRowMark = "Runtime error";
constexpr std::string_view kTypeHere = "Type in what you where doing here.";
constexpr std::string_view kHelpFile = "bulwark.hlp";

bool isFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Offers the details first, with Help and Break to, inside the development environment.
void offerInside(frmBULWARK& dialog)
{
    dialog.Combo1->setListIndex(1);
    dialog.centreOnScreen();
    dialog.qvHelp->setCaption("Help");
    dialog.qvHelp->setVisible(true);
    vb::App().HelpFile = std::string(kHelpFile);
    dialog.cmdWWW->setVisible(isFile(dialog.knowledgeBaseIndex()));
}

// Offers the user's text only (and the other panels when the system information is forced),
// with Continue beside Print.
void offerOutside(frmBULWARK& dialog, const ClientState& c)
{
    if (c.forceSystemInfo != True) {
        for (int removed = 0; removed < 3; ++removed) dialog.Combo1->RemoveItem(1);
    }
    dialog.Combo1->setListIndex(0);
    dialog.qvCtrlMore->setVisible(false);
    ui::CommandButton& go = *dialog.qvCtrlContinue;
    ui::setLeft(go, ui::Left(*dialog.bwPrint) - ui::Width(go) - 10);
    dialog.centreOnScreen();
    dialog.qvHelp->setVisible(false);
    dialog.cmdWWW->setVisible(false);
}

std::string headerSentence(const ClientState& c)
{
    const std::string& program = vb::App().EXEName;
    if (c.hopCount < 2) {
        return "An unexpected '" + vb::LCase(c.errors[0].description) + "' error occured in " +
               program + ".";
    }
    return "An unexpected '" + vb::LCase(c.errors[static_cast<size_t>(lastEntry(c.hopCount))].description) +
           "' error occured in a component used by " + program + ".";
}

void fillDetails(frmBULWARK& dialog, const ClientState& c)
{
    const ErrorEntry& error = c.errors[0];
    dialog.ErrModule->setCaption(" " + error.module);
    dialog.errProject->setText(error.source);
    dialog.ErrProcedure->setCaption(" " + error.procedure);
    dialog.ErrLine->setCaption(error.line == 0 ? " line numbers not used - Code Pointer = " +
                                                     vb::CStr(c.codePointerAtError)
                                               : " " + vb::CStr(error.line));
    dialog.ErrNo->setCaption(" " + vb::CStr(error.number));
}

// The chain, the received error first with the highest number, the origin last with number 1.
void fillErrorList(frmBULWARK& dialog, const ClientState& c)
{
    const int last = lastEntry(c.hopCount);
    dialog.errText->Clear();
    for (int i = 0; i <= last; ++i) {
        dialog.errText->AddItem("Error " + vb::CStr(last - i + 1) + " - " +
                                c.errors[static_cast<size_t>(i)].description);
    }
    dialog.errText->setListIndex(0);
}

void fillCallTree(frmBULWARK& dialog)
{
    for (const std::string& row : callTreeRows()) dialog.qvCtrlCalls->AddItem(row);
    for (int32_t row = 0; row < dialog.qvCtrlCalls->ListCount(); ++row) {
        if (vb::InStr(dialog.qvCtrlCalls->List(row), kErrorRowMark) > 0) {
            dialog.qvCtrlCalls->setListIndex(row);
            break;
        }
    }
}

// Shows the details of the last entry of the chain: the received error, or the origin of a chain.
void showDeepestError(frmBULWARK& dialog, ClientState& c)
{
    c.errors[0].helpFile = vb::Err().HelpFile;
    c.errors[0].helpContext = vb::Err().HelpContext;
    const int32_t last = dialog.errText->ListCount() - 1;
    if (dialog.errText->ListIndex() == last)
        dialog.errText_Click();  // chosen already: choosing it again shows it all the same
    else
        dialog.errText->setListIndex(last);
}

// Puts the program's help file back and gets rid of the dialog, however the showing ended.
class ShowingScope {
public:
    ShowingScope() : m_helpFile(vb::App().HelpFile) {}
    ~ShowingScope()
    {
        vb::App().HelpFile = m_helpFile;
        ignoringErrors([] {
            // A showing that failed half-way may have left it up; it can only go once hidden.
            if (reportDialog().isLoaded()) reportDialog()->Hide();
            reportDialog().reset();
        });
    }
    ShowingScope(const ShowingScope&) = delete;
    ShowingScope& operator=(const ShowingScope&) = delete;

private:
    std::string m_helpFile;
};

}  // namespace

int16_t pfShowDialog()
{
    ClientState& c = client();
    c.dialogChoice = 0;
    ShowingScope scope;

    frmBULWARK& dialog = *reportDialog();
    dialog.ErrType->setText(c.errors[0].category);
    dialog.qvCtrlCalls->Clear();
    if (c.inDevelopmentEnvironment != False)
        offerInside(dialog);
    else
        offerOutside(dialog, c);

    dialog.lblErrCnt->setCaption(headerSentence(c));
    dialog.Text1->setText(std::string(kTypeHere));
    fillDetails(dialog, c);
    fillErrorList(dialog, c);
    dialog.lblErrCnt->setCaption(dialog.lblErrCnt->Caption() + "\r\n" +
                                 vb::CStr(dialog.errText->ListCount()) + " error(s) are logged.");
    fillCallTree(dialog);
    showDeepestError(dialog, c);

    dialog.Show(1);

    const int16_t choice = c.dialogChoice;
    c.keptSystemText = dialog.qvCtrlArgs->Text();
    return choice;
}

}  // namespace bulwark
