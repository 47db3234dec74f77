#pragma once
// The command that VekExecute builds from its arguments: the child's
// program and arguments as a list, never a text for a shell.
//
// Every argument of VekExecute is taken as it stands: blanks, double quotes,
// backslashes, ";", "$(...)" and the like reach the child unchanged. Only a
// $QUOTE$ placeholder groups: between two of them the arguments of
// VekExecute are joined with one blank into one argument of the child, so
// that a caller that can pass only a plain command line (whose own quotes
// are removed before VekExecute sees its arguments) can still hand over a
// path with blanks: `$QUOTE$/opt/my` `dir/prog$QUOTE$` is the one argument
// "/opt/my dir/prog". A run that is not closed lasts to the end. Outside a
// run an argument that is empty adds nothing; `$QUOTE$$QUOTE$` is an empty
// argument. The first argument of the child is the program.

#include <string>
#include <vector>

class CCommandLine {
public:
    // Adds one argument of VekExecute (directory placeholders already
    // expanded; $QUOTE$ still in it).
    void AppendArgument(const std::wstring& argument);

    // The child's arguments, the program first.
    std::vector<std::wstring> GetArgv() const;
    bool IsEmpty() const { return GetArgv().empty(); }

    // The program and, apart, its arguments as a text that the process
    // runner splits back into exactly these arguments (SplitArguments).
    std::wstring GetProgram() const;
    std::wstring GetArgumentText() const;

    // One argument written so that SplitArguments gives it back unchanged.
    static std::wstring QuoteArgument(const std::wstring& argument);

private:
    std::vector<std::wstring> m_argv;  // the finished arguments
    std::wstring m_current;            // the argument being built
    bool m_started = false;            // m_current is begun (it may be empty)
    bool m_inQuotes = false;           // inside a $QUOTE$ run
    bool m_first = true;               // no argument appended yet
};
