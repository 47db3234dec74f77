#pragma once
// The library's tokenizer: splits a text at any of the delimiter characters.

#include <list>
#include <string>

// With skipEmpty, leading, trailing and repeated delimiters give no empty
// token; tokens are not trimmed. With honourQuotes, delimiters inside a run
// of double quotes do not split.
void SplitTokens(std::list<std::wstring>& out, const std::wstring& text, const std::wstring& delimiters,
                 bool honourQuotes, bool skipEmpty);
