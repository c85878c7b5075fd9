/*
 * Collects up to 256 triples of heights and drops further ones.
 */
#include "ChannelTriples.h"

#include <algorithm>

void ChannelTriples::appendSortedTriple(int64_t a, int64_t b, int64_t c)
{
    // Heights 3, 5, 9 become 5, 3, 9, then 5, 9, 3, then 9, 5, 3.
    if (a < b)
        std::swap(a, b);
    if (b < c)
        std::swap(b, c);
    if (a < b)
        std::swap(a, b);
    appendTriple(a, b, c);
}

void ChannelTriples::appendTriple(int64_t h, int64_t m, int64_t l)
{
    if (count >= 256)
        return;
    high[count] = h;
    mid[count] = m;
    low[count] = l;
    ++count;
}
