#include "CCommandLine.h"

#include "Placeholders.h"

#include "corlibw/Process.h"

void CCommandLine::AppendArgument(const std::wstring& argument) {
    if (!m_first) {
        // The boundary between two arguments: a blank inside a run, else the
        // end of the child's argument.
        if (m_inQuotes) {
            m_current += L' ';
        } else if (m_started) {
            m_argv.push_back(std::move(m_current));
            m_current.clear();
            m_started = false;
        }
    }
    m_first = false;

    const std::wstring quote = kPlaceholderQuote;
    size_t position = 0;
    for (;;) {
        const size_t hit = argument.find(quote, position);
        const size_t end = hit == std::wstring::npos ? argument.size() : hit;
        if (end > position) {
            m_current.append(argument, position, end - position);
            m_started = true;
        }
        if (hit == std::wstring::npos) break;
        m_inQuotes = !m_inQuotes;
        m_started = true;
        position = hit + quote.size();
    }
}

std::vector<std::wstring> CCommandLine::GetArgv() const {
    std::vector<std::wstring> argv = m_argv;
    if (m_started) argv.push_back(m_current);
    return argv;
}

std::wstring CCommandLine::GetProgram() const {
    const std::vector<std::wstring> argv = GetArgv();
    return argv.empty() ? std::wstring() : argv.front();
}

std::wstring CCommandLine::GetArgumentText() const {
    const std::vector<std::wstring> argv = GetArgv();
    std::wstring text;
    for (size_t i = 1; i < argv.size(); ++i) {
        if (i > 1) text += L' ';
        text += QuoteArgument(argv[i]);
    }
    return text;
}

std::wstring CCommandLine::QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    return ::QuoteArgument(argument);
}
