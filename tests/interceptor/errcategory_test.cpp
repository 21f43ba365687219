// Error numbers to categories and categories to names.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "interceptor/errcategory.h"

namespace {

using bulwark::pfCategoryName;
using bulwark::pfErrCategory;

struct CategoryCase {
    int32_t number;
    int16_t category;
};

// Both ends of every span, the numbers just outside them, and every number that lies in the
// spans of more than one category (the earlier category wins).
constexpr CategoryCase kCategoryCases[] = {
    // Windows 95 custom controls, remote data objects and controls.
    {35599, 15}, {35600, 64}, {35618, 64}, {35619, 15},
    {39999, 15}, {40000, 65}, {40059, 65}, {40060, 15},
    {40499, 15}, {40500, 66}, {40516, 66}, {40517, 15},
    // Replication: listed inside the data-access block 3000-3463, and winning there.
    {3452, 63}, {3453, 63}, {3454, 54}, {3455, 63}, {3461, 63}, {3462, 54}, {3463, 63},
    {3464, 15}, {3465, 63}, {3466, 15}, {3472, 63}, {3484, 15}, {3485, 63}, {3492, 63},
    {3493, 15}, {3499, 63}, {3510, 63}, {3515, 63}, {3520, 63}, {3532, 63}, {3533, 63},
    {3545, 63}, {3546, 63}, {3548, 63}, {3550, 63}, {3552, 63}, {3553, 63}, {3559, 63},
    {3561, 63}, {3566, 63}, {3569, 63}, {3572, 63}, {3574, 63}, {3577, 63}, {3584, 63},
    {3592, 63}, {3595, 63}, {3605, 63}, {3606, 15}, {3607, 63}, {3626, 63}, {3627, 15},
    // General run time, with the file-system numbers between its spans.
    {2, 15}, {3, 2}, {5, 2}, {6, 2}, {46, 2}, {47, 3}, {48, 3}, {49, 3}, {50, 2}, {51, 2},
    {52, 3}, {53, 3}, {454, 2}, {455, 2},
    // ODBC network numbers, all inside the data-access block.
    {3005, 54}, {3006, 59}, {3007, 54}, {3008, 59}, {3009, 59}, {3010, 54}, {3045, 59},
    {3046, 59}, {3050, 59}, {3052, 59}, {3053, 54}, {3186, 59}, {3189, 59}, {3196, 59},
    {3197, 59}, {3211, 59}, {3212, 59}, {3218, 59}, {3225, 59}, {3260, 59}, {3261, 59},
    {3262, 54},
    // Network: 70 inside the file-system span 52-76.
    {69, 3}, {70, 60}, {71, 3},
    // File system, with its numbers inside the design-time span 708-785.
    {76, 3}, {77, 15}, {451, 13}, {452, 3}, {453, 3}, {707, 15}, {708, 3}, {709, 12},
    {711, 12}, {712, 3}, {713, 3}, {714, 12}, {716, 3}, {719, 3}, {722, 3}, {725, 3},
    {729, 12}, {730, 3}, {731, 3}, {732, 12}, {785, 12}, {786, 15},
    // Non-initialised objects, DDE, form values (336-338 among them), forms, references.
    {90, 15}, {91, 4}, {95, 4}, {96, 15},
    {279, 15}, {280, 5}, {298, 5}, {299, 15},
    {259, 15}, {260, 6}, {261, 15}, {319, 15}, {320, 6}, {336, 6}, {337, 6}, {338, 6},
    {380, 6}, {394, 6}, {395, 15},
    {399, 15}, {400, 7}, {404, 7}, {405, 15}, {426, 7}, {427, 15},
    {419, 15}, {420, 8}, {425, 8},
    // OLE, with the ODBC number 457 between its spans.
    {428, 15}, {429, 13}, {430, 13}, {431, 15}, {432, 13}, {438, 13}, {439, 15}, {440, 13},
    {442, 13}, {443, 13}, {444, 15}, {445, 13}, {456, 15}, {457, 46}, {458, 13},
    // Clipboard, pictures, printer.
    {459, 15}, {460, 9}, {461, 9}, {462, 15}, {519, 15}, {520, 9}, {521, 9}, {522, 15},
    {479, 15}, {480, 10}, {481, 10}, {482, 11}, {484, 11}, {485, 10}, {486, 15},
    // ODBC and data access.
    {599, 15}, {600, 46}, {646, 46}, {647, 15},
    {2419, 15}, {2420, 54}, {2448, 54}, {2449, 15}, {2999, 15}, {3000, 54},
    {3607, 63}, {3608, 54}, {3622, 54}, {3623, 15},
    // Grid, OLE container, common dialog; the grid and dialog numbers above 31998 lie inside
    // the custom-control span 31999-32767.
    {29999, 15}, {30000, 45}, {30019, 45}, {30020, 15},
    {31002, 15}, {31003, 57}, {31004, 57}, {31005, 15}, {31006, 57}, {31009, 57},
    {31010, 15}, {31016, 15}, {31017, 57}, {31019, 57}, {31020, 15}, {31021, 57},
    {31024, 57}, {31025, 15}, {31026, 57}, {31029, 57}, {31030, 15}, {31031, 57},
    {31039, 57}, {31040, 15},
    {20475, 15}, {20476, 47}, {20478, 47}, {20479, 15}, {24573, 15}, {24574, 47},
    {24575, 15}, {28659, 15}, {28660, 47}, {28671, 47}, {28672, 15},
    {31998, 15}, {31999, 14}, {32000, 14}, {32001, 45}, {32015, 45}, {32016, 14},
    {32750, 14}, {32751, 47}, {32766, 47}, {32767, 14}, {32768, 15},
    // Remote automation: every negative number, the object-error base among them.
    {-1, 62}, {-2147221504, 62}, {-2147221504 + 91, 62}, {-2147024809, 62},
    {std::numeric_limits<int32_t>::min(), 62},
    // Everything else is user defined.
    {0, 15}, {1, 15}, {1000, 15}, {65535, 15}, {std::numeric_limits<int32_t>::max(), 15},
};

TEST(ErrorCategory, EveryNumberGetsTheCategoryOfTheFirstRuleListingIt)
{
    for (const CategoryCase& c : kCategoryCases) {
        EXPECT_EQ(pfErrCategory(c.number), c.category) << "error number " << c.number;
    }
}

struct NameCase {
    int16_t category;
    const char* name;
};

constexpr NameCase kNameCases[] = {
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
    {0, "Unknown Error Class"},
    {1, "Unknown Error Class"},
    {16, "Unknown Error Class"},
    {44, "Unknown Error Class"},
    {48, "Unknown Error Class"},
    {53, "Unknown Error Class"},
    {55, "Unknown Error Class"},
    {58, "Unknown Error Class"},
    {61, "Unknown Error Class"},
    {67, "Unknown Error Class"},
    {-1, "Unknown Error Class"},
    {-62, "Unknown Error Class"},
    {32767, "Unknown Error Class"},
    {-32768, "Unknown Error Class"},
};

TEST(ErrorCategory, EveryCategoryHasItsNameAndOtherNumbersAreUnknown)
{
    for (const NameCase& c : kNameCases) {
        EXPECT_EQ(pfCategoryName(c.category), c.name) << "category " << c.category;
    }
}

}  // namespace
