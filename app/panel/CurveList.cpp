/*
 * Takes the reference size off the end of the list, then clamps, sorts, merges and finally pins
 * the points, each step relying on the one before.
 */
#include "CurveList.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool cleanCurveList(const QPolygonF& list, QPolygonF& clean, double& refW, double& refH)
{
    if (list.size() < 3)
        return false;
    refW = list.last().x();
    refH = list.last().y();
    if (!std::isfinite(refW) || !std::isfinite(refH) || refW <= 0 || refH <= 0)
        return false;

    struct Entry {
        QPointF p;
        int order;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < list.size() - 1; ++i) {
        const QPointF& p = list.at(i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        // Clamping comes before merging because it can create equal x: with refW 200, points at
        // 210 and 230 both become 200 and only the later survives.
        entries.push_back({QPointF(std::clamp(p.x(), 0.0, refW), std::clamp(p.y(), 0.0, refH)), i});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.p.x() < b.p.x(); });
    clean.clear();
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        size_t latest = i;
        while (j < entries.size() && entries[j].p.x() == entries[i].p.x()) {
            if (entries[j].order > entries[latest].order)
                latest = j;
            ++j;
        }
        clean.append(entries[latest].p);
        i = j;
    }
    if (clean.size() < 2)
        return false;
    // Only the ends move, outward and with y unchanged, so x stays strictly increasing.
    clean.first().setX(0);
    clean.last().setX(refW);
    return true;
}
