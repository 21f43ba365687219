#pragma once
// Error categories: the area of the run time an error number belongs to, for the report dialog
// and the error log.

#include <cstdint>
#include <string>

namespace bulwark {

// The category number of a run-time error number; the first rule of the table that lists the
// number decides, so numbers that several rules list keep the earlier rule's category.
int16_t pfErrCategory(int32_t number);

// The name of a category number; "Unknown Error Class" for a number that names no category.
std::string pfCategoryName(int16_t category);

}  // namespace bulwark
