#pragma once

// The command ids of the thumbnail strip's requests: each carries the
// current base plus the tile's index. Every new load moves the base on by
// one step (1000 to 10000, then 1000 again), and only the first 1000 tiles
// get a request, so an answer of an earlier load (old base + i) is never
// taken for a tile of the current one. A plain value; GUI thread only.
class ThumbnailNumbering
{
public:
    static constexpr int kWindow = 1000;

    int base() const { return m_base; }
    // Step (B) of every new load.
    void advance()
    {
        m_base += kStep;
        if (m_base > kLast)
            m_base = kFirst;
    }
    // The request id of the tile at `index`, or -1 past the first kWindow tiles.
    int commandId(int index) const { return index >= 0 && index < kWindow ? m_base + index : -1; }
    // The tile index an answer's id names under the current base, or -1.
    int tileIndex(int cmdId) const { return cmdId >= m_base && cmdId < m_base + kWindow ? cmdId - m_base : -1; }

private:
    static constexpr int kFirst = 1000;
    static constexpr int kStep = 1000;
    static constexpr int kLast = 10000;
    int m_base = kFirst;
};
