#pragma once
// The knowledge-base index search behind the dialog's web button: the index is a text file of
// one article a line, "<article id> <title>". Kept apart from the dialog so that it can be run
// on any file without a window.

#include <cstdint>
#include <string>

namespace bulwark {

// Reads the index open for Input under the file number to its end and gives every line whose
// title (the text after the first blank, or the whole line when it has none), in capitals,
// holds the message or the error text, each as "\r\n - <line>"; empty when none matches. An
// empty message or error text matches nothing. A line that cannot be read ends the search.
std::string knowledgeBaseMatches(int16_t file, const std::string& message, const std::string& error);

}  // namespace bulwark
