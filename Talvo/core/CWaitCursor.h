#pragma once
// The hourglass for the length of a server call: made, it shows the wait
// cursor and keeps the one shown before; Restore and its end show the kept
// cursor again (the arrow when none was shown). One inside another: the
// inner one's end shows the hourglass again, the outer one's end the cursor
// from before.

class CWaitCursor {
public:
    static constexpr int IDC_ARROW = 32512;
    static constexpr int IDC_WAIT = 32514;

    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    void Restore();

private:
    int m_kept = 0;
};
