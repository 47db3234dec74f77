#pragma once
// One IPv4 address filter as the administrator entered it: four pieces
// separated by ".", each a number (one to three decimal digits, at most 255)
// or a range of two such numbers joined by "-" with the first below the
// second ("192.168.1.10-20").

// The server and the console check filters with this one class: the server
// when it stores a group's filters, the console before it sends them.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The message that refuses a filter text, with that text as parameter.
constexpr uint32_t kInvalidIpFilterMessage = 7708;

// A filter text that is no filter.
class CIpFilterError : public std::invalid_argument {
public:
    explicit CIpFilterError(std::wstring text) : std::invalid_argument("invalid IP filter"), m_text(std::move(text)) {}
    // The refused text.
    const std::wstring& GetText() const { return m_text; }

private:
    std::wstring m_text;
};

class CIpFilter {
public:
    // Checks the text; an invalid text throws CIpFilterError with it.
    explicit CIpFilter(const std::wstring& text);

    const std::wstring& GetText() const { return m_text; }

    // Whether a dotted address matches: it has four pieces and each matches
    // its filter piece (a number piece: the same text; a range piece: the
    // address piece's value within the bounds, both included).
    bool Match(const std::wstring& address) const;
    // Whether some address matches both filters.
    bool Overlaps(const CIpFilter& other) const;

private:
    struct Piece {
        std::wstring text;  // of a number piece
        bool range = false;
        int low = 0;
        int high = 0;
    };

    static bool PieceMatches(const Piece& piece, const std::wstring& addressPiece);
    static bool PiecesOverlap(const Piece& a, const Piece& b);

    std::wstring m_text;
    std::vector<Piece> m_pieces;
};
