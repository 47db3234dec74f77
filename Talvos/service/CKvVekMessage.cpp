#include "service/CKvVekMessage.h"

void CKvVekMessage::Report(int level, uint32_t id) { OnLevelMessage(level, FormatPortableText(id)); }

void CKvVekMessage::Report(int level, uint32_t id, const CKvMessageParam& p1) {
    OnLevelMessage(level, FormatPortableText(id, p1));
}

void CKvVekMessage::Report(int level, uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) {
    OnLevelMessage(level, FormatPortableText(id, p1, p2));
}

void CKvVekMessage::Report(int level, uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                           const CKvMessageParam& p3) {
    OnLevelMessage(level, FormatPortableText(id, p1, p2, p3));
}
