#pragma once
// The choice of an ODBC driver from a list, the dialog "Select ODBC Driver".
// On a terminal it is a prompt: the list is shown numbered, the first entry
// is chosen with Enter, another by its number, and "c" (or the end of the
// input) cancels. Without a terminal on the standard input the choice
// counts as cancelled.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class CDriverPrompt {
public:
    virtual ~CDriverPrompt() = default;
    // Gives true with the index of the chosen entry (OK), false for Cancel.
    // The list is shown in its order; its first entry is selected at first.
    virtual bool Choose(const std::vector<std::string>& drivers, size_t& chosen);
};

// The same prompt over given streams (the terminal's, or a test's).
bool PromptForDriver(const std::vector<std::string>& drivers, size_t& chosen, FILE* in, FILE* out);
