#pragma once
// A log file over the common library's logger. The owner opens it with
// CKvLogger::initlog(path, configuration).

#include "corlibw/CKvLogger.h"

class CKvLogFile : public CKvLogger {
public:
    CKvLogFile() = default;
    ~CKvLogFile() override;

    // Removes the file that the logger writes (missing is fine); true.
    bool DeleteLogFile();
};
