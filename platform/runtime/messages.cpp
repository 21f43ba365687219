/*
 * Maps run-time error numbers to their standard message and help topic through one constant table
 * sorted by number and searched by binary search. Number 0 gives an empty text and an empty
 * ErrorHelp. A number with no entry gets the generic application-defined text and one shared
 * topic. Known numbers get the topic base plus their own number.
 */
#include "platform/runtime/err.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vb {

namespace {

// text points at a string literal, so the pointer stays valid for the whole program.
struct Message {
    int32_t number;
    const char* text;
};

// The run time's standard messages, kept in ascending order of number for the binary search.
constexpr std::array kMessages = std::to_array<Message>({
    {3, "Return without GoSub"},
    {5, "Invalid procedure call or argument"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "This array is fixed or temporarily locked"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "Expression too complex"},
    {17, "Can't perform requested operation"},
    {18, "User interrupt occurred"},
    {20, "Resume without error"},
    {28, "Out of stack space"},
    {35, "Sub or Function not defined"},
    {47, "Too many DLL application clients"},
    {48, "Error in loading DLL"},
    {49, "Bad DLL calling convention"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, "Object variable or With block variable not set"},
    {92, "For loop not initialized"},
    {93, "Invalid pattern string"},
    {94, "Invalid use of Null"},
    {97, "Can not call friend function on object which is not an instance of defining class"},
    {98, "A property or method call cannot include a reference to a private object, either as an "
         "argument or as a return value"},
    {298, "System DLL could not be loaded"},
    {320, "Can't use character device names in specified file names"},
    {321, "Invalid file format"},
    {322, "Can't create necessary temporary file"},
    {325, "Invalid format in resource file"},
    {335, "Could not access system registry"},
    {360, "Object already loaded"},
    {361, "Can't load or unload this object"},
    {362, "Can't unload controls created at design time"},
    {363, "Control specified not found"},
    {364, "Object was unloaded"},
    {365, "Unable to unload within this context"},
    {366, "No MDI form available to load"},
    {368, "The specified file is out of date. This program requires a later version"},
    {371, "The specified object can't be used as an owner form for Show"},
    {380, "Invalid property value"},
    {381, "Invalid property-array index"},
    {382, "Set not supported at runtime"},
    {383, "Set not supported (read-only property)"},
    {384, "A form can't be moved or sized while minimized or maximized"},
    {385, "Need property-array index"},
    {387, "Set not permitted"},
    {393, "Get not supported at runtime"},
    {394, "Get not supported (write-only property)"},
    {400, "Form already displayed; can't show modally"},
    {402, "Code must close topmost modal form first"},
    {419, "Permission to use object denied"},
    {422, "Property not found"},
    {423, "Property or method not found"},
    {424, "Object required"},
    {425, "Invalid object use"},
    {426, "Only one MDI Form allowed"},
    {427, "Invalid object type; Menu control required"},
    {428, "Popup menu must have at least one submenu"},
    {429, "ActiveX component can't create object"},
    {430, "Class does not support Automation or does not support expected interface"},
    {432, "File name or class name not found during Automation operation"},
    {438, "Object doesn't support this property or method"},
    {440, "Automation error"},
    {442, "Connection to type library or object library for remote process has been lost. Press "
          "OK for dialog to remove reference."},
    {443, "Automation object does not have a default value"},
    {445, "Object doesn't support this action"},
    {446, "Object doesn't support named arguments"},
    {447, "Object doesn't support current locale setting"},
    {448, "Named argument not found"},
    {449, "Argument not optional"},
    {450, "Wrong number of arguments or invalid property assignment"},
    {451, "Property let procedure not defined and property get procedure did not return an object"},
    {452, "Invalid ordinal"},
    {453, "Specified DLL function not found"},
    {454, "Code resource not found"},
    {455, "Code resource lock error"},
    {457, "This key is already associated with an element of this collection"},
    {458, "Variable uses an Automation type not supported in Visual Basic"},
    {459, "Object or class does not support the set of events"},
    {460, "Invalid clipboard format"},
    {461, "Method or data member not found"},
    {462, "The remote server machine does not exist or is unavailable"},
    {463, "Class not registered on local machine"},
    {480, "Can't create AutoRedraw image"},
    {481, "Invalid picture"},
    {482, "Printer error"},
    {483, "Printer driver does not support specified property"},
    {484, "Problem getting printer information from the system. Make sure the printer is set up "
          "correctly"},
    {485, "Invalid picture type"},
    {486, "Can't print form image to this type of printer"},
    {520, "Can't empty Clipboard"},
    {521, "Can't open Clipboard"},
    {735, "Can't save file to TEMP"},
    {744, "Search text not found"},
    {746, "Replacements too long"},
    // The data-access control's errors. Its own descriptions name the file or table; the table
    // holds one text per number, so these say the same without the name.
    {3024, "Couldn't find file."},
    {3044, "Path isn't valid.  Make sure that the path name is spelled correctly and that you are "
           "connected to the server on which the file resides."},
    {3051, "Couldn't open file.  It is already opened exclusively by another user, or you need "
           "permission to view its data."},
    {3078, "Couldn't find the input table or query.  Make sure it exists and that its name is "
           "spelled correctly."},
    {3170, "Couldn't find installable ISAM."},
    {3343, "Unrecognized database format."},
    {31001, "Out of memory"},
    {31004, "No object"},
    {31018, "Class is not set"},
    {31027, "Unable to activate object"},
    {31032, "Unable to create embedded object"},
    {31036, "Error saving to file"},
    {31037, "Error loading from file"},
});

// Checked while compiling: an entry added out of order stops the build instead of making find miss
// it.
static_assert(std::is_sorted(kMessages.begin(), kMessages.end(),
                             [](const Message& a, const Message& b) { return a.number < b.number; }),
              "the message table must stay in ascending order");

// The text for every nonzero number that has no entry of its own, negative numbers included, since
// the table has none.
constexpr const char* kApplicationDefined = "Application-defined or object-defined error";
// The help topic of the generic message; numbers without a text of their own share it.
constexpr int32_t kHelpBase = 1000000;
// Numbers without an entry all share this one topic, instead of the base plus their own number.
constexpr int32_t kApplicationDefinedTopic = kHelpBase + 95;

// lower_bound returns the first entry whose number is not below the one asked for. For example, 4
// lands on the entry for 5, which does not match, so the result is null.
const Message* find(int32_t number)
{
    const auto* it = std::lower_bound(kMessages.begin(), kMessages.end(), number,
                                      [](const Message& m, int32_t n) { return m.number < n; });
    if (it == kMessages.end() || it->number != number) return nullptr;
    return &*it;
}

}  // namespace

// For example, 11 gives "Division by zero" and 1234 gives the generic text.
std::string ErrorText(int32_t number)
{
    // 0 means no error, so there is no text.
    if (number == 0) return {};
    // The literal is copied into the returned string.
    if (const Message* m = find(number)) return m->text;
    return kApplicationDefined;
}

// For example, 53 gives topic 1000053 and 31001 gives 1031001, while an unknown 1234 gets the
// shared generic topic.
ErrorHelp ErrorHelpFor(int32_t number)
{
    // Value-initialised ErrorHelp for no error.
    if (number == 0) return {};
    // Every nonzero number names the same help file; only the topic differs.
    if (find(number) == nullptr) return {"VB.HLP", kApplicationDefinedTopic};
    return {"VB.HLP", kHelpBase + number};
}

}  // namespace vb
