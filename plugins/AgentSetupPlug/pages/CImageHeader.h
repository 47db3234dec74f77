#pragma once
// The header strip of a command page: an image (none when the resource is
// missing) and a title.

#include <QLabel>

#include <string>

class CImageHeader : public QLabel {
public:
    explicit CImageHeader(QWidget* parent = nullptr);
    void SetTitle(const std::wstring& title);
};
