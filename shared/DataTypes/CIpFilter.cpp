#include "DataTypes/CIpFilter.h"

#include "corlibw/StringUtils.h"

namespace {

// One to three decimal digits with a value of at most 255.
bool ReadNumber(const std::wstring& text, int& value) {
    if (text.empty() || text.size() > 3) return false;
    value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    return value <= 255;
}

std::vector<std::wstring> SplitDots(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    Tokenize(text, pieces, L".", true);
    return pieces;
}

[[noreturn]] void ThrowInvalid(const std::wstring& text) { throw CIpFilterError(text); }

}  // namespace

CIpFilter::CIpFilter(const std::wstring& text) : m_text(text) {
    const std::vector<std::wstring> pieces = SplitDots(text);
    if (pieces.size() != 4) ThrowInvalid(text);
    for (const auto& piece : pieces) {
        Piece p;
        int value = 0;
        if (ReadNumber(piece, value)) {
            p.text = piece;
            p.low = p.high = value;
        } else {
            const size_t dash = piece.find(L'-');
            if (dash == std::wstring::npos || piece.find(L'-', dash + 1) != std::wstring::npos) ThrowInvalid(text);
            if (!ReadNumber(piece.substr(0, dash), p.low) || !ReadNumber(piece.substr(dash + 1), p.high) ||
                p.low >= p.high)
                ThrowInvalid(text);
            p.range = true;
        }
        m_pieces.push_back(p);
    }
}

bool CIpFilter::PieceMatches(const Piece& piece, const std::wstring& addressPiece) {
    if (!piece.range) return addressPiece == piece.text;
    int value = 0;
    return ReadNumber(addressPiece, value) && value >= piece.low && value <= piece.high;
}

bool CIpFilter::Match(const std::wstring& address) const {
    const std::vector<std::wstring> pieces = SplitDots(address);
    if (pieces.size() != m_pieces.size()) return false;
    // Every piece must match; a matching range does not end the comparison.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!PieceMatches(m_pieces[i], pieces[i])) return false;
    }
    return true;
}

bool CIpFilter::PiecesOverlap(const Piece& a, const Piece& b) {
    // A number piece accepts exactly its own text, a range every number text
    // of its interval: two number pieces share an address piece only when
    // their texts are equal ("010" and "10" share none).
    if (!a.range && !b.range) return a.text == b.text;
    if (!a.range) return PieceMatches(b, a.text);
    if (!b.range) return PieceMatches(a, b.text);
    return a.low <= b.high && b.low <= a.high;
}

bool CIpFilter::Overlaps(const CIpFilter& other) const {
    for (size_t i = 0; i < m_pieces.size() && i < other.m_pieces.size(); ++i) {
        if (!PiecesOverlap(m_pieces[i], other.m_pieces[i])) return false;
    }
    return true;
}
