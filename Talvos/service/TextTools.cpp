#include "service/TextTools.h"

#include "corlibw/TimeUtils.h"
#include "corlibw/WFormat.h"

#include <cstdarg>

void FormatString(std::wstring& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        out = FormatWV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

std::wstring FormatLocalDateTime(int32_t time) {
    // The C library's local-time conversion takes the zone offset of the
    // moment converted (daylight saving or not), so no correction is needed.
    return FormatTime(static_cast<int64_t>(time), FORMAT_TIME_DATETIME);
}
