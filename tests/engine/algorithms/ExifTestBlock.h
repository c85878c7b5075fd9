#pragma once

// EXIF blocks made by hand for the tests of the rewrites of a saved
// picture's EXIF: "Exif\0\0" and a TIFF structure in either byte order.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

// Builds "Exif\0\0" and a TIFF block; offsets count from the TIFF header.
struct Block {
    bool intel = true;
    std::vector<unsigned char> tiff;

    explicit Block(bool littleEndian) : intel(littleEndian)
    {
        if (intel)
            tiff = {0x49, 0x49, 0x2A, 0x00};
        else
            tiff = {0x4D, 0x4D, 0x00, 0x2A};
        put32(8);
    }
    void put16(std::uint32_t v)
    {
        if (intel) {
            tiff.push_back(v & 0xFF);
            tiff.push_back((v >> 8) & 0xFF);
        } else {
            tiff.push_back((v >> 8) & 0xFF);
            tiff.push_back(v & 0xFF);
        }
    }
    void put32(std::uint32_t v)
    {
        if (intel) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        } else {
            put16(v >> 16);
            put16(v & 0xFFFF);
        }
    }
    // An entry whose value field holds a 16-bit value (left-justified).
    void shortEntry(std::uint16_t tag, std::uint16_t value)
    {
        put16(tag);
        put16(3);
        put32(1);
        put16(value);
        put16(0);
    }
    void longEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value)
    {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    }
    // Overwrites the value at `at` in place.
    void set16(std::size_t at, std::uint32_t v)
    {
        tiff[at] = static_cast<unsigned char>(intel ? v & 0xFF : (v >> 8) & 0xFF);
        tiff[at + 1] = static_cast<unsigned char>(intel ? (v >> 8) & 0xFF : v & 0xFF);
    }
    void set32(std::size_t at, std::uint32_t v)
    {
        set16(at, intel ? v & 0xFFFF : v >> 16);
        set16(at + 2, intel ? v >> 16 : v & 0xFFFF);
    }
    std::size_t size() const { return tiff.size(); }
    std::uint16_t read16(std::size_t at) const
    {
        return intel ? static_cast<std::uint16_t>(tiff[at] | (tiff[at + 1] << 8))
                     : static_cast<std::uint16_t>((tiff[at] << 8) | tiff[at + 1]);
    }
    std::vector<unsigned char> bytes() const
    {
        static const unsigned char header[6] = {'E', 'x', 'i', 'f', 0, 0};
        std::vector<unsigned char> all(sizeof header + tiff.size());
        std::copy(std::begin(header), std::end(header), all.begin());
        std::copy(tiff.begin(), tiff.end(), all.begin() + sizeof header);
        return all;
    }
};

