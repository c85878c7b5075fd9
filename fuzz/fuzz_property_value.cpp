// Feeds arbitrary text to the property value parser for every value type: the
// first byte picks the type (PT_COUNT being the reader's "unknown type"),
// the rest is the text.

#include "core/CAny.h"
#include "scene/CObjectManager.h"

#include <cstddef>
#include <cstdint>

using namespace Vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int type = data[0] % (PT_COUNT + 1);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    CObjectManager::makeValueFromString(text, static_cast<EPropertyType>(type));
    return 0;
}
