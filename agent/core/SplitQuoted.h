#pragma once
// The quote-aware splitter of the agent's command line and of its "execute"
// command.

#include <list>
#include <string>
#include <string_view>
#include <vector>

// Splits text at any of the delimiters and appends the pieces to out.
//
// With keepQuoted, a quote character (double or single quote, of either kind
// at either end) opens a run that keeps its delimiters inside one piece: the
// piece then ends at the first delimiter after the next quote character. A
// quoted run that forms a whole piece followed by a delimiter loses its two
// quotes; a quoted run that ends the text or begins inside a piece keeps them,
// and a quote without a second one makes the rest of the text one piece.
//
// With skipEmpty, delimiters before a piece are skipped, so no empty piece is
// added (an empty text, or one of delimiters only, gives none). Without it,
// two delimiters in a row give an empty piece, a delimiter at the end a last
// empty piece, and an empty text one empty piece.
void SplitQuoted(std::list<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted,
                 bool skipEmpty);
void SplitQuoted(std::vector<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted,
                 bool skipEmpty);
