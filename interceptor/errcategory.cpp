#include "interceptor/errcategory.h"

#include <limits>
#include <string_view>

namespace bulwark {

namespace {

// One span of numbers of a category; both ends belong to it.
struct Rule {
    int16_t category;
    int32_t first;
    int32_t last;
};

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();

// Numbers no rule lists are "User defined ".
constexpr int16_t kOtherwise = 15;

// Tried top to bottom, the first span holding the number decides. The order is the behaviour,
// since spans overlap: the replication numbers inside the data-access block, the network file
// error 70 inside the file-system block, the file-system errors inside the design-time block,
// the grid and common-dialog numbers inside the custom-control block.
constexpr Rule kRules[] = {
    {64, 35600, 35618},
    {65, 40000, 40059},
    {66, 40500, 40516},
    {63, 3452, 3453}, {63, 3455, 3461}, {63, 3463, 3463}, {63, 3465, 3465}, {63, 3472, 3472},
    {63, 3485, 3492}, {63, 3499, 3499}, {63, 3510, 3510}, {63, 3515, 3515}, {63, 3520, 3520},
    {63, 3532, 3533}, {63, 3545, 3546}, {63, 3548, 3550}, {63, 3552, 3553}, {63, 3559, 3561},
    {63, 3566, 3566}, {63, 3569, 3569}, {63, 3572, 3572}, {63, 3574, 3577}, {63, 3584, 3584},
    {63, 3592, 3595}, {63, 3605, 3605}, {63, 3607, 3607}, {63, 3626, 3626},
    {2, 3, 46}, {2, 50, 51}, {2, 454, 455},
    {59, 3006, 3006}, {59, 3008, 3009}, {59, 3045, 3046}, {59, 3050, 3052}, {59, 3186, 3189},
    {59, 3196, 3197}, {59, 3211, 3212}, {59, 3218, 3218}, {59, 3225, 3225}, {59, 3260, 3261},
    {60, 70, 70},
    {3, 47, 49}, {3, 52, 76}, {3, 452, 453}, {3, 708, 708}, {3, 712, 713}, {3, 716, 716},
    {3, 719, 719}, {3, 722, 722}, {3, 725, 725}, {3, 730, 731},
    {4, 91, 95},
    {5, 280, 298},
    {6, 260, 260}, {6, 320, 394},
    {7, 400, 404}, {7, 426, 426},
    {8, 420, 425},
    {13, 429, 430}, {13, 432, 432}, {13, 438, 438}, {13, 440, 440}, {13, 442, 443},
    {13, 445, 451}, {13, 458, 458},
    {9, 460, 461}, {9, 520, 521},
    {10, 480, 481}, {10, 485, 485},
    {11, 482, 484},
    {46, 457, 457}, {46, 600, 646},
    {54, 2420, 2448}, {54, 3000, 3463}, {54, 3608, 3622},
    {12, 708, 785},
    {45, 30000, 30019}, {45, 32001, 32015},
    {57, 31003, 31004}, {57, 31006, 31009}, {57, 31017, 31019}, {57, 31021, 31024},
    {57, 31026, 31029}, {57, 31031, 31039},
    {47, 20476, 20478}, {47, 24574, 24574}, {47, 28660, 28671}, {47, 32751, 32766},
    {14, 31999, 32767},
    // Errors of components, offset by the object-error base.
    {62, kLowest, -1},
};

struct CategoryName {
    int16_t category;
    std::string_view name;
};

constexpr CategoryName kNames[] = {
    {2, "General run-time"},
    {3, "File System (disk, directory or file) access"},
    {4, "Non-initialzed object or variant"},
    {5, "Dynamic Data Exchange protocol"},
    {6, "Form, control, property or object value"},
    {7, "Form or MDI child form"},
    {8, "Object reference"},
    {9, "Clipboard access or format"},
    {10, "Picturebox or image control"},
    {11, "Printer access"},
    {12, "Design-time"},
    {13, "Object Linking and Embedding"},
    {14, "Custom Control or user defined"},
    {15, "User defined "},
    {45, "Grid control"},
    {46, "ODBC"},
    {47, "Common Dialog"},
    {54, "Data Access"},
    {56, "Object"},
    {57, "OLE Container Control"},
    {59, "ODBC Network"},
    {60, "Network "},
    {62, "Remote OLE Automation"},
    {63, "Replication"},
    {64, "Windows 95 Custom Control"},
    {65, "Remote Data Object (RDO)"},
    {66, "Remote Data Control (RDC)"},
};

constexpr std::string_view kUnknownClass = "Unknown Error Class";

}  // namespace

int16_t pfErrCategory(int32_t number)
{
    for (const Rule& rule : kRules) {
        if (number >= rule.first && number <= rule.last) return rule.category;
    }
    return kOtherwise;
}

std::string pfCategoryName(int16_t category)
{
    for (const CategoryName& entry : kNames) {
        if (entry.category == category) return std::string(entry.name);
    }
    return std::string(kUnknownClass);
}

}  // namespace bulwark
