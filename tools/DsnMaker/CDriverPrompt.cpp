#include "CDriverPrompt.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool CDriverPrompt::Choose(const std::vector<std::string>& drivers, size_t& chosen) {
    if (!isatty(STDIN_FILENO)) return false;
    return PromptForDriver(drivers, chosen, stdin, stdout);
}

bool PromptForDriver(const std::vector<std::string>& drivers, size_t& chosen, FILE* in, FILE* out) {
    if (drivers.empty()) return false;
    fprintf(out, "Select ODBC Driver\n");
    for (size_t i = 0; i < drivers.size(); ++i) fprintf(out, "  %zu) %s\n", i + 1, drivers[i].c_str());
    for (;;) {
        fprintf(out, "Driver number [1], or c to cancel: ");
        fflush(out);
        char line[256];
        if (!fgets(line, sizeof(line), in)) {
            fprintf(out, "\n");
            return false;
        }
        size_t length = strcspn(line, "\r\n");
        line[length] = '\0';
        char* text = line;
        while (*text == ' ' || *text == '\t') ++text;
        size_t end = strlen(text);
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) text[--end] = '\0';
        if (*text == '\0') {
            chosen = 0;
            return true;
        }
        if ((text[0] == 'c' || text[0] == 'C') && text[1] == '\0') return false;
        char* stop = nullptr;
        unsigned long number = strtoul(text, &stop, 10);
        if (stop && *stop == '\0' && number >= 1 && number <= drivers.size()) {
            chosen = number - 1;
            return true;
        }
        fprintf(out, "Please give a number from 1 to %zu.\n", drivers.size());
    }
}
