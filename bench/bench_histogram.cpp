// CHistogram::setImage (count, smooth, scale, draw) on the small preview the
// panel hands it (1224x817) and on a 24-megapixel picture. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/release/bin/bench_histogram
#include "CHistogram.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// A smooth gradient with some texture, so that counts spread over all bins
// as they do in a photograph.
QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uchar((x * 255 / w + (x * y) % 7) & 255);
            p[1] = uchar((y * 255 / h + (x ^ y) % 5) & 255);
            p[2] = uchar(((x + y) * 255 / (w + h)) & 255);
        }
    }
    return img;
}

void runSetImage(benchmark::State& state, int w, int h)
{
    const QImage img = picture(w, h);
    CHistogram histogram;
    histogram.resize(256, 100);
    for (auto _ : state)
        histogram.setImage(img);
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

void BM_SetImagePreview(benchmark::State& state) { runSetImage(state, 1224, 817); }
void BM_SetImage24MP(benchmark::State& state) { runSetImage(state, 6000, 4000); }

} // namespace

BENCHMARK(BM_SetImagePreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetImage24MP)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
