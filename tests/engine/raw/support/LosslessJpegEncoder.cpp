/*
 * Encodes interleaved samples as a lossless JPEG stream and records where each part begins and
 * ends. encodeLosslessJpeg writes the headers in order through putSegment, then codes each sample
 * as a Huffman symbol for the size of its prediction error, followed by the error's bits.
 * predict() serves only samples that have neighbours both above and to the left; the coding loop
 * chooses the prediction on the edges itself. The closing end marker is written but gets no
 * segment entry.
 */
#include "LosslessJpegEncoder.h"

#include "RawBitWriter.h"

namespace RawTestKit {

namespace {

void putSegment(LjpegStream& stream, const std::string& name, std::uint8_t marker,
                const std::vector<std::uint8_t>& data)
{
    const std::size_t begin = stream.bytes.size();
    // The stored length counts its own two bytes but not the marker, so a payload may hold at most
    // 65533 bytes. The recorded extent does include the marker.
    const std::size_t length = data.size() + 2;
    stream.bytes.push_back(0xFF);
    stream.bytes.push_back(marker);
    stream.bytes.push_back(static_cast<std::uint8_t>(length >> 8));
    stream.bytes.push_back(static_cast<std::uint8_t>(length));
    stream.bytes.insert(stream.bytes.end(), data.begin(), data.end());
    stream.segments.push_back({name, begin, stream.bytes.size()});
}

// The shifts round down, also for negative differences: predictor 5 with left 10, above 4 and
// aboveLeft 7 gives 10 + (-3 >> 1) = 8.
int predict(int predictor, int left, int above, int aboveLeft)
{
    switch (predictor) {
    case 1: return left;
    case 2: return above;
    case 3: return aboveLeft;
    case 4: return left + above - aboveLeft;
    case 5: return left + ((above - aboveLeft) >> 1);
    case 6: return above + ((left - aboveLeft) >> 1);
    case 7: return (left + above) >> 1;
    default: return 0;
    }
}

} // namespace

LjpegStream encodeLosslessJpeg(const std::vector<std::uint16_t>& samples, int width, int height,
                               const LjpegEncodeOptions& options, const HuffmanCode& code)
{
    const int comps = options.components;
    // Counts the luma samples of a unit beyond the first: 0x21 gives 2 * 1 - 1 = 1 and 0x22 gives
    // 2 * 2 - 1 = 3. With 4 or 6 samples per unit the frame header then declares three components.
    const int sraw = options.srawSampling ? (((options.srawSampling >> 4) * (options.srawSampling & 15) - 1) & 3) : 0;
    const int frameComps = comps - sraw;
    const int frameWidth = sraw ? width * 2 : width;
    LjpegStream out;
    out.bytes = {0xFF, 0xD8};
    out.segments.push_back({"SOI", 0, 2});

    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(options.precision),
                                       static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                       static_cast<std::uint8_t>(frameWidth >> 8), static_cast<std::uint8_t>(frameWidth),
                                       static_cast<std::uint8_t>(frameComps)};
    for (int c = 0; c < frameComps; ++c) {
        frame.push_back(static_cast<std::uint8_t>(c + 1));
        frame.push_back(static_cast<std::uint8_t>(c == 0 && sraw ? options.srawSampling : 0x11));
        frame.push_back(0);
    }
    putSegment(out, "SOF3", 0xC3, frame);
    if (comps == 1 && options.padOneComponentFrame) {
        out.bytes.push_back(0x00);
        // The pad byte lies outside the segment's own length field, so the recorded end is moved
        // to keep it within SOF3.
        out.segments.back().end = out.bytes.size();
    }

    std::vector<std::uint8_t> tables = {0x00};
    const std::vector<std::uint8_t> codeBytes = code.tableBytes();
    tables.insert(tables.end(), codeBytes.begin(), codeBytes.end());
    if (options.secondTable) {
        tables.push_back(0x01);
        tables.insert(tables.end(), codeBytes.begin(), codeBytes.end());
    }
    putSegment(out, "DHT", 0xC4, tables);

    if (options.restartInterval || options.writeZeroRestart) {
        putSegment(out, "DRI", 0xDD,
                   {static_cast<std::uint8_t>(options.restartInterval >> 8),
                    static_cast<std::uint8_t>(options.restartInterval)});
    }

    std::vector<std::uint8_t> scan = {static_cast<std::uint8_t>(frameComps)};
    for (int c = 0; c < frameComps; ++c) {
        scan.push_back(static_cast<std::uint8_t>(c + 1));
        // The high half of this byte selects the table, so 0x10 points to the second one defined
        // above.
        scan.push_back(static_cast<std::uint8_t>(options.secondTable && c ? 0x10 : 0x00));
    }
    scan.push_back(static_cast<std::uint8_t>(options.predictor));
    scan.push_back(0);
    scan.push_back(static_cast<std::uint8_t>(options.pointTransform));
    putSegment(out, "SOS", 0xDA, scan);

    const std::size_t scanBegin = out.bytes.size();
    RawBitWriter bits(true);
    const int sampleBits = options.precision - options.pointTransform;
    // Without restarts the interval exceeds any real pixel count, which leaves row 0 as the only
    // restart row.
    const long restart = options.restartInterval ? options.restartInterval : 0x7FFFFFFF;
    int marker = 0;
    auto at = [&](int row, int col, int c) -> int {
        return samples[(static_cast<std::size_t>(row) * width + col) * comps + c];
    };
    for (int row = 0; row < height; ++row) {
        // Tested only at row starts, hence the need for a multiple of the width: width 32 and
        // interval 64 restart at rows 0, 2, 4.
        const bool restartRow = static_cast<long>(row) * width % restart == 0;
        if (restartRow && row) {
            bits.putMarker(static_cast<std::uint8_t>(0xD0 + (marker++ & 7)));
        }
        int lastLuma = 0;
        for (int col = 0; col < width; ++col) {
            for (int c = 0; c < comps; ++c) {
                int pred;
                // Luma samples form one chain through a unit and on into the next, while chroma
                // looks back a whole unit. The first luma of a row is left to the edge rule below,
                // so the initial lastLuma is never used.
                if (sraw && c <= sraw && (col || c))
                    pred = lastLuma;
                else if (col == 0)
                    pred = restartRow ? 1 << (sampleBits - 1) : at(row - 1, 0, c);
                else
                    pred = at(row, col - 1, c);
                if (sraw && c <= sraw)
                    lastLuma = at(row, col, c);
                // Row 0 keeps its left neighbour and column 0 the sample above, whatever predictor
                // is set.
                if (row && col)
                    pred = predict(options.predictor, pred, at(row - 1, col, c), at(row - 1, col - 1, c));
                // Errors wrap modulo 65536 into -32768..32767: sample 0 against prediction 40000
                // is sent as 25536.
                int diff = (at(row, col, c) - pred) & 0xFFFF;
                if (diff >= 32768)
                    diff -= 65536;
                int category = 0;
                for (int magnitude = diff < 0 ? -diff : diff; magnitude; magnitude >>= 1)
                    ++category;
                const auto symbol = static_cast<std::uint8_t>(category);
                bits.put(code.code(symbol), code.length(symbol));
                // Only -32768 reaches category 16. Its symbol alone is enough unless the option
                // asks for the extra 16 bits, which then hold 32767.
                if (category == 16) {
                    if (options.sixteenBitsAfterCategory16)
                        bits.put(static_cast<std::uint32_t>(diff + 65535), 16);
                } else if (category) {
                    // Negative errors are stored with a clear top bit: -5 has category 3 and is
                    // written as -5 + 8 - 1 = 2, or 010.
                    bits.put(static_cast<std::uint32_t>(diff >= 0 ? diff : diff + (1 << category) - 1), category);
                }
            }
        }
    }
    bits.flushWithOnes();
    out.bytes.insert(out.bytes.end(), bits.bytes().begin(), bits.bytes().end());
    out.segments.push_back({"scan", scanBegin, out.bytes.size()});
    out.bytes.push_back(0xFF);
    out.bytes.push_back(0xD9);
    return out;
}

} // namespace RawTestKit
