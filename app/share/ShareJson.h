#pragma once

#include <QByteArray>
#include <QString>

struct cJSON;

// One parsed reply of the sharing service, read the way the service's
// clients have always read it: with cJSON, whose object lookup ignores case
// (used for result, album_list and token) and whose printer gives the stored
// form of a token. Text that is empty, truncated, not an object or nested
// deeper than cJSON's limit leaves the document without a root object, and
// every lookup then finds nothing. Not shared between threads.
class ShareJson {
public:
    explicit ShareJson(const QByteArray& utf8Text);
    ~ShareJson();
    ShareJson(const ShareJson&) = delete;
    ShareJson& operator=(const ShareJson&) = delete;

    // The root when the text parsed as a JSON object, else nullptr.
    const cJSON* object() const { return m_object; }

    // Members of an object, by name without regard to case (cJSON's
    // cJSON_GetObjectItem) or exactly (cJSON_GetObjectItemCaseSensitive).
    static const cJSON* member(const cJSON* object, const char* name);
    static const cJSON* exactMember(const cJSON* object, const char* name);

    // A member's value as text: a string as it stands, a number by its
    // decimal text; any other value, and a missing member, is absent
    // (ok false, empty text).
    static QString text(const cJSON* item, bool* ok = nullptr);

    // The item exactly as cJSON's printer writes it: a string between double
    // quotes with its escapes, a number as its text.
    static QString printed(const cJSON* item);

    // True for a string item holding exactly value.
    static bool isString(const cJSON* item, const char* value);

private:
    cJSON* m_root = nullptr;
    const cJSON* m_object = nullptr;
};
