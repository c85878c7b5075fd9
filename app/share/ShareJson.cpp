/*
 * Parses a JSON text into a tree that the object owns, and reads members and values from it as Qt
 * strings. Absent items pass through as null, so lookups can be chained without checks between
 * them.
 */
#include "ShareJson.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>

ShareJson::ShareJson(const QByteArray& utf8Text)
{
    if (utf8Text.isEmpty())
        return;
    m_root = cJSON_ParseWithLength(utf8Text.constData(), size_t(utf8Text.size()));
    // An array or a bare value parses too, but is not taken as the object.
    if (m_root && cJSON_IsObject(m_root))
        m_object = m_root;
}

ShareJson::~ShareJson()
{
    cJSON_Delete(m_root);
}

const cJSON* ShareJson::member(const cJSON* object, const char* name)
{
    // This lookup ignores case; exactMember does not.
    return object ? cJSON_GetObjectItem(object, name) : nullptr;
}

const cJSON* ShareJson::exactMember(const cJSON* object, const char* name)
{
    return object ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
}

QString ShareJson::text(const cJSON* item, bool* ok)
{
    if (ok)
        *ok = false;
    if (!item)
        return QString();
    if (cJSON_IsString(item) && item->valuestring) {
        if (ok)
            *ok = true;
        return QString::fromUtf8(item->valuestring);
    }
    // The number 12 gives "12" and 1.5 gives "1.5". Other types, such as true or null, leave ok
    // false.
    if (cJSON_IsNumber(item)) {
        if (ok)
            *ok = true;
        // Whole numbers in full decimal digits (album ids run to 17 digits,
        // which the printer would shorten to an exponent); others as printed.
        const double value = item->valuedouble;
        // The bound lies just below the largest qint64, so the cast cannot overflow.
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18)
            return QString::number(qint64(value));
        return printed(item);
    }
    return QString();
}

QString ShareJson::printed(const cJSON* item)
{
    if (!item)
        return QString();
    char* text = cJSON_PrintUnformatted(item);
    if (!text)
        return QString();
    const QString result = QString::fromUtf8(text);
    cJSON_free(text);
    return result;
}

bool ShareJson::isString(const cJSON* item, const char* value)
{
    return item && cJSON_IsString(item) && item->valuestring && std::strcmp(item->valuestring, value) == 0;
}
