// The presets file with hand-made content far larger than the panel writes:
// a preset whose curve holds 100,000 point elements (refused whole: larger
// than any presets file) and one with 100,000 other children (refused: more
// nodes than a file of its size may hold),
// the largest curve taken (1,025 pairs, written backwards), listing and
// replacing in such files, and the guarded XML read alone; one element with
// 100,000 attributes, read and listed (the panel's start) and refused before
// the parser compares them pairwise; a save into a file with a 3.9 MB
// foreign branch (written with the preset added, the branch as it was read
// below the file's own levels) and into a file of 500 presets. Beside them,
// the look-up of each point by name from the start that loading once did, on
// curves of 1,000 and 4,000 pairs. Each case runs for at least a second, so
// that the first, cold run (fresh heap pages) does not stand alone.
//   build/release-tests/bin/bench_presets
#include "PresetFile.h"
#include "scene/XmlDocumentReader.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray point(int index, char axis, int v)
{
    const QByteArray name = "curvePoint_" + QByteArray::number(index) + "_" + axis;
    return "<" + name + ">" + QByteArray::number(v) + "</" + name + ">";
}

// A preset "c" with `pairs` curve pairs, written last to first; `extra`
// other children before its curve.
QByteArray presetFile(int pairs, int extra)
{
    QByteArray curve;
    for (int i = pairs - 1; i >= 0; --i)
        curve += point(i, 'Y', i == pairs - 1 ? pairs : pairs - 1 - i) + point(i, 'X', i == pairs - 1 ? pairs : i);
    QByteArray other;
    for (int i = 0; i < extra; ++i)
        other += "<Note>" + QByteArray::number(i) + "</Note>";
    return "<HDR_BrivanePro><AlgParamValue><WJ-c>" + other + "<EPA_BRIGHTNESS>5</EPA_BRIGHTNESS><CurvePoint>" + curve
        + "</CurvePoint></WJ-c></AlgParamValue></HDR_BrivanePro>\n";
}

struct Folder {
    QTemporaryDir dir;
    QString write(const QByteArray& bytes) const
    {
        const QString path = dir.filePath("parameterValues.xml");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return path;
    }
};

void load(benchmark::State& state, int pairs, int extra, PresetFile::Status expected)
{
    Folder folder;
    const QByteArray bytes = presetFile(pairs, extra);
    PresetFile file(folder.write(bytes));
    for (auto _ : state) {
        PresetFile::Preset p;
        if (file.load(QStringLiteral("c"), &p) != expected)
            state.SkipWithError("unexpected load result");
    }
    state.counters["KB"] = bytes.size() / 1024.0;
}

void BM_LoadCurveOf100000Children(benchmark::State& state)
{
    load(state, 50000, 0, PresetFile::Status::Malformed);
}

void BM_LoadLargestCurveTaken(benchmark::State& state)
{
    load(state, 1025, 0, PresetFile::Status::Ok);
}

void BM_LoadPresetOf100000OtherChildren(benchmark::State& state)
{
    load(state, 3, 100000, PresetFile::Status::Malformed);
}

void BM_ListFileOf100000Children(benchmark::State& state)
{
    Folder folder;
    PresetFile file(folder.write(presetFile(50000, 0)));
    for (auto _ : state) {
        QStringList names;
        if (file.list(&names) != PresetFile::Status::Malformed)
            state.SkipWithError("unexpected list");
    }
}

void BM_ReplaceInFileOf100000Children(benchmark::State& state)
{
    Folder folder;
    const QByteArray bytes = presetFile(50000, 0);
    const QString path = folder.write(bytes);
    const QVector<QPoint> curve{{0, 150}, {150, 0}, {150, 150}};
    for (auto _ : state) {
        state.PauseTiming();
        folder.write(bytes);
        PresetFile file(path);
        state.ResumeTiming();
        if (file.save(QStringLiteral("c"), ParameterValues{}, curve, true) != PresetFile::Status::Malformed)
            state.SkipWithError("unexpected save result");
    }
}

void BM_GuardedReadOf100000Children(benchmark::State& state)
{
    const QByteArray bytes = presetFile(50000, 0);
    for (auto _ : state) {
        QDomDocument document;
        Vesk::XmlDocumentReader reader;
        if (!reader.read(bytes, &document))
            state.SkipWithError("refused");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

QByteArray oneElementWith100000Attributes()
{
    QByteArray attributes;
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    return "<HDR_BrivanePro><AlgParamValue><a" + attributes + "/></AlgParamValue></HDR_BrivanePro>\n";
}

void BM_GuardedReadOfOneElementWith100000Attributes(benchmark::State& state)
{
    const QByteArray bytes = oneElementWith100000Attributes();
    for (auto _ : state) {
        QDomDocument document;
        Vesk::XmlDocumentReader reader;
        if (reader.read(bytes, &document))
            state.SkipWithError("taken");
    }
    state.counters["KB"] = bytes.size() / 1024.0;
}

// What the presets panel does with the file when it starts.
void BM_ListFileOfOneElementWith100000Attributes(benchmark::State& state)
{
    Folder folder;
    PresetFile file(folder.write(oneElementWith100000Attributes()));
    for (auto _ : state) {
        QStringList names;
        if (file.list(&names) != PresetFile::Status::Malformed)
            state.SkipWithError("unexpected list");
    }
}

const QVector<QPoint> kSaveCurve{{0, 150}, {60, 75}, {150, 0}, {150, 150}};

// Two presets as the program writes them, with `extra` inside the first.
QByteArray twoPresetsWith(const QByteArray& extra)
{
    Folder folder;
    const QString path = folder.write(QByteArray());
    QFile::remove(path);
    PresetFile file(path);
    file.save(QStringLiteral("a"), ParameterValues{}, kSaveCurve, false);
    file.save(QStringLiteral("b"), ParameterValues{}, kSaveCurve, false);
    QFile f(path);
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return bytes.replace("<WJ-a>", "<WJ-a>" + extra);
}

void save(benchmark::State& state, const QByteArray& bytes, PresetFile::Status expected)
{
    Folder folder;
    const QString path = folder.write(bytes);
    qint64 written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.write(bytes);
        PresetFile file(path);
        state.ResumeTiming();
        if (file.save(QStringLiteral("c"), ParameterValues{}, kSaveCurve, false) != expected) {
            state.SkipWithError("unexpected save result");
            break;
        }
        state.PauseTiming();
        written = QFileInfo(path).size();
        state.ResumeTiming();
    }
    state.counters["KB in"] = bytes.size() / 1024.0;
    state.counters["KB out"] = written / 1024.0;
}

// 500 branches 250 levels deep: 877 KB of <a>, which a document writer
// indented into 96 MB; of <nested_branch> here (3.9 MB), as many nodes as a
// file of its size may hold.
void BM_SaveIntoFileWithLargeForeignBranch(benchmark::State& state)
{
    save(state,
         twoPresetsWith((QByteArray("<nested_branch>").repeated(250) + QByteArray("</nested_branch>").repeated(250))
                            .repeated(500)),
         PresetFile::Status::Ok);
}

void BM_SaveIntoFileOf500Presets(benchmark::State& state)
{
    Folder folder;
    const QString path = folder.write(QByteArray());
    QFile::remove(path);
    PresetFile file(path);
    for (int i = 0; i < 500; ++i)
        file.save(QStringLiteral("p%1").arg(i), ParameterValues{}, kSaveCurve, false);
    QFile f(path);
    save(state, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), PresetFile::Status::Ok);
}

// Each point looked up by name from the start of the curve, as loading did:
// quadratic in the number of points.
void BM_LookUpEachPointByName(benchmark::State& state)
{
    const int pairs = static_cast<int>(state.range(0));
    QDomDocument document;
    document.setContent(QString::fromUtf8(presetFile(pairs, 0)));
    const QDomElement curve =
        document.documentElement().firstChildElement().firstChildElement().firstChildElement("CurvePoint");
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < pairs; ++i) {
            sum += curve.firstChildElement(QStringLiteral("curvePoint_%1_X").arg(i)).text().toInt();
            sum += curve.firstChildElement(QStringLiteral("curvePoint_%1_Y").arg(i)).text().toInt();
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_LoadCurveOf100000Children)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadLargestCurveTaken)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadPresetOf100000OtherChildren)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListFileOf100000Children)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReplaceInFileOf100000Children)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GuardedReadOf100000Children)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GuardedReadOfOneElementWith100000Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListFileOfOneElementWith100000Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SaveIntoFileWithLargeForeignBranch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SaveIntoFileOf500Presets)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LookUpEachPointByName)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
