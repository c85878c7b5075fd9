// The guarded reader of the program's XML files on files of many wide tags,
// every tag within the token limit: a presets file of 1,036 tags with 674
// attributes each (4 MiB) and a scene of 513 tags with 2,724 (8 MiB), both
// refused for their attributes; beside them tags of 64 attributes, the
// widest taken, filling each file limit (refused for their nodes), and tags
// of one attribute filling a scene's limit; and the start-up check of the
// engine files (checkPipelines, run at every start of the program before the
// client engine loads the same scene again) with the wide scene as the
// client's pipeline.
// Then what follows the root element (Aligned...): a presets file as the
// panel writes it and a scene of the shipped pipelines, their root's end tag
// ending exactly where the reader runs out of what it was fed, followed by a
// tag of 60,000 attributes (as a scene also the client's pipeline at the
// start-up check) or a comment of 3 MB: each refused as soon as the piece
// runs past the token limit.
// Then what a file costs by what it is made of (Cost/...): presets files as
// the panel writes them and scenes made of the shipped pipelines' objects,
// from 16 KiB up to each file limit, beside files of the same sizes made of
// the smallest pieces the parsers make a node of (tiny elements with and
// without an attribute, tags of the most attributes taken, tiny texts,
// comments, processing instructions, character data, deep branches), packed
// tightly and spaced out to just within the budget of nodes. Presets files
// are listed as the panel lists them (the file read from disk with the
// presets file's limits), scenes read with the scenes' limits; "taken" is 1
// when the file was read. Compare each line's time with the real file's of
// the same size.
//   build/release/bin/bench_xml_files
//   build/release/bin/bench_xml_files --benchmark_filter=Cost/ --benchmark_repetitions=5
#include "HostileXml.h"
#include "PipelineCheck.h"
#include "PresetFile.h"
#include "scene/XmlDocumentReader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Vesk::XmlDocumentReader;

// The presets file's limits.
const XmlDocumentReader::Limits kPresets{4 * 1024 * 1024, 4 * 1024, XmlDocumentReader::DefaultLimits.depth,
                                         XmlDocumentReader::DefaultLimits.attributes, 1024, 72};

QByteArray presetsOf(const QByteArray& tags)
{
    return "<HDR_BrivanePro><AlgParamValue>" + tags + "</AlgParamValue></HDR_BrivanePro>\n";
}

QByteArray sceneOf(const QByteArray& tags)
{
    return "<VESK_PROJECT version=\"1\">\n" + tags + "\n</VESK_PROJECT>\n";
}

// "taken" tells whether the reader built the document (1) or refused it (0).
void read(benchmark::State& state, const XmlDocumentReader::Limits& limits, const QByteArray& bytes)
{
    if (bytes.size() > limits.fileBytes) {
        state.SkipWithError("larger than the file limit");
        return;
    }
    bool taken = false;
    for (auto _ : state) {
        QDomDocument document;
        XmlDocumentReader reader(limits);
        taken = reader.read(bytes, &document);
    }
    state.counters["KB"] = bytes.size() / 1024.0;
    state.counters["taken"] = taken ? 1 : 0;
}

void BM_PresetsOf1036TagsOf674Attributes(benchmark::State& state)
{
    read(state, kPresets, presetsOf(HostileXml::wideTags(1036, 674)));
}

void BM_SceneOf513TagsOf2724Attributes(benchmark::State& state)
{
    read(state, XmlDocumentReader::DefaultLimits, sceneOf(HostileXml::wideTags(513, 2724)));
}

void BM_PresetsOfTagsOf64AttributesFilling4MiB(benchmark::State& state)
{
    read(state, kPresets, presetsOf(HostileXml::wideTags(10800, 64)));
}

void BM_SceneOfTagsOf64AttributesFilling8MiB(benchmark::State& state)
{
    read(state, XmlDocumentReader::DefaultLimits, sceneOf(HostileXml::wideTags(21600, 64)));
}

// For comparison: the same 8 MiB in tags of one attribute each, the cost of
// a scene of the file limit whatever its tags.
void BM_SceneOfTagsOf1AttributeFilling8MiB(benchmark::State& state)
{
    read(state, XmlDocumentReader::DefaultLimits, sceneOf(HostileXml::wideTags(838000, 1)));
}

// The client's settings file in a folder of its own, naming `sceneBytes` as
// its scene; the other engine files are missing, which the check reports at
// once.
void startUpCheck(benchmark::State& state, const QByteArray& sceneBytes)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("pipelines"));
    QFile settings(QStringLiteral("client.cfg"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[Vesk]\nLogFile=false\nLogLevel=3\nConsole=false\n[Project]\nPipelineFile=pipelines/client.vesk\n");
    settings.close();
    QFile scene(QStringLiteral("pipelines/client.vesk"));
    if (scene.open(QIODevice::WriteOnly))
        scene.write(sceneBytes);
    scene.close();
    bool refused = false;
    for (auto _ : state) {
        const QStringList problems = Vesk::checkPipelines();
        refused = problems.filter(QStringLiteral("client.cfg: pipelines/client.vesk: Error Parsing File")).size() == 1;
    }
    state.counters["refused"] = refused ? 1 : 0;
    QDir::setCurrent(previous);
}

void BM_StartUpCheckWithAWideClientScene(benchmark::State& state)
{
    startUpCheck(state, sceneOf(HostileXml::wideTags(513, 2724)));
}

// The kinds of file compared by size: the real one first. Each other kind
// comes twice: its pieces packed as tightly as they go (refused where they
// hold more nodes than the file's budget), and spaced out with blanks to
// just within the budget, the costliest file of such pieces that reads.
struct Kind {
    const char* name;
    QByteArray piece; // repeated to the size; empty for the real file
    int nodes;        // what one piece costs against the budget
    bool spaced;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> list = [] {
        const std::vector<Kind> packed{
            {"tiny_elements_with_an_attribute", "<n a=\"1\"/>", 3, false},
            {"tiny_elements", "<n/>", 1, false},
            {"tags_of_64_attributes", HostileXml::wideTags(1, 64), 129, false},
            {"tiny_texts", "x<n/>", 2, false},
            {"elements_of_one_character", "<a>1</a>", 2, false},
            {"comments", "<!---->", 1, false},
            {"processing_instructions", "<?p?>", 1, false},
            {"character_data", "<![CDATA[x]]>", 1, false},
            // Under a presets file's two outer levels: 14 elements, then 186
            // deeper than 16 levels.
            {"branches_200_deep", QByteArray("<a>").repeated(200) + QByteArray("</a>").repeated(200), 386, false},
        };
        std::vector<Kind> all{{"real", QByteArray(), 0, false}};
        all.insert(all.end(), packed.begin(), packed.end());
        for (Kind k : packed) {
            k.spaced = true;
            all.push_back(k);
        }
        return all;
    }();
    return list;
}

// The piece, spaced out with blanks to `nodesPerKiB` (a blank or a run of
// them costs no node).
QByteArray spacedOut(const Kind& kind, int nodesPerKiB)
{
    if (!kind.spaced)
        return kind.piece;
    const int length = (1024 * kind.nodes + nodesPerKiB - 1) / nodesPerKiB;
    return kind.piece + QByteArray(std::max(0, length - kind.piece.size()), ' ');
}

std::string kindName(const Kind& kind)
{
    return std::string(kind.name) + (kind.spaced ? "_spaced_to_the_budget" : "");
}

// `head` + as many `piece` as fit in `size` bytes with `tail` + `tail`.
QByteArray filled(const QByteArray& head, const QByteArray& piece, const QByteArray& tail, qint64 size)
{
    QByteArray bytes = head;
    const qint64 room = size - head.size() - tail.size();
    bytes.reserve(static_cast<int>(size));
    for (qint64 n = room / piece.size(); n > 0; --n)
        bytes += piece;
    return bytes + tail;
}

// A presets file as the panel writes it: one preset saved by the program
// (every value set, a curve of four control points and the reference), then
// the same text again under new names up to `size` bytes.
QByteArray realPresets(qint64 size)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parameterValues.xml"));
    PresetFile file(path);
    ParameterValues values{};
    for (int id = 0; id < 33; ++id)
        values[static_cast<size_t>(id)] = (id * 37) % 100;
    values[0] = 2;
    values[9] = -150;
    values[18] = 4500;
    values[19] = 550;
    file.save(QStringLiteral("preset_0"), values, QVector<QPoint>{{0, 150}, {40, 110}, {75, 70}, {150, 0}, {150, 150}},
              false);
    QFile f(path);
    const QByteArray one = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const int start = one.indexOf("      <WJ-preset_0>");
    const QByteArray endTag = "      </WJ-preset_0>\n";
    const int end = one.indexOf(endTag) + endTag.size();
    const QByteArray preset = one.mid(start, end - start);
    const QByteArray tail = one.mid(end);
    QByteArray bytes = one.left(start);
    for (int i = 0;; ++i) {
        QByteArray next = preset;
        next.replace("WJ-preset_0>", "WJ-preset_" + QByteArray::number(i) + ">");
        if (bytes.size() + next.size() + tail.size() > size)
            break;
        bytes += next;
    }
    return bytes + tail;
}

// A scene made of the shipped pipelines: one's declaration, root and project
// block, then the objects of all of them again and again up to `size`.
QByteArray realScene(qint64 size)
{
    QByteArray head;
    QByteArray objects;
    for (const char* name : {"client", "batch", "import", "save", "tmo", "ie", "postprocess"}) {
        QFile f(QStringLiteral(BRIVANE_PIPELINES_DIR "/%1.vesk").arg(QLatin1String(name)));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = f.readAll();
        const int first = text.indexOf("  <Object ");
        const int last = text.lastIndexOf("</VESK_PROJECT>");
        if (first < 0 || last < first)
            continue;
        if (head.isEmpty())
            head = text.left(first);
        objects += text.mid(first, last - first);
    }
    const QByteArray tail = "</VESK_PROJECT>\n";
    QByteArray bytes = head;
    while (!objects.isEmpty() && bytes.size() + objects.size() + tail.size() <= size)
        bytes += objects;
    // The rest object by object.
    for (int at = 0; at >= 0 && at < objects.size();) {
        const int next = objects.indexOf("  <Object ", at + 1);
        const QByteArray object = objects.mid(at, next < 0 ? -1 : next - at);
        if (bytes.size() + object.size() + tail.size() > size)
            break;
        bytes += object;
        at = next;
    }
    return bytes + tail;
}

// The presets file of `bytes` listed from disk as the panel lists it.
void listPresets(benchmark::State& state, const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parameterValues.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    f.close();
    PresetFile file(path);
    bool taken = false;
    for (auto _ : state) {
        QStringList names;
        taken = file.list(&names) == PresetFile::Status::Ok;
    }
    state.counters["KB"] = bytes.size() / 1024.0;
    state.counters["taken"] = taken ? 1 : 0;
}

void costOfPresets(benchmark::State& state, const Kind& kind, qint64 size)
{
    listPresets(state, kind.piece.isEmpty()
                           ? realPresets(size)
                           : filled("<HDR_BrivanePro>\n   <AlgParamValue>", spacedOut(kind, kPresets.nodesPerKiB),
                                    "\n   </AlgParamValue>\n</HDR_BrivanePro>\n", size));
}

void costOfScene(benchmark::State& state, const Kind& kind, qint64 size)
{
    const QByteArray bytes = kind.piece.isEmpty()
        ? realScene(size)
        : filled("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VESK_PROJECT version=\"1\">\n",
                 spacedOut(kind, XmlDocumentReader::DefaultLimits.nodesPerKiB), "\n</VESK_PROJECT>\n", size);
    read(state, XmlDocumentReader::DefaultLimits, bytes);
}

void registerCosts()
{
    const qint64 kiB = 1024;
    for (const Kind& kind : kinds()) {
        for (const qint64 size : {16 * kiB, 64 * kiB, 256 * kiB, 1024 * kiB, 4096 * kiB}) {
            const std::string name = "Cost/Presets/" + kindName(kind) + "/" + std::to_string(size / kiB) + "KiB";
            benchmark::RegisterBenchmark(name.c_str(), [&kind, size](benchmark::State& s) { costOfPresets(s, kind, size); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    }
    for (const Kind& kind : kinds()) {
        for (const qint64 size : {16 * kiB, 256 * kiB, 1024 * kiB, 4096 * kiB, 8192 * kiB}) {
            const std::string name = "Cost/Scene/" + kindName(kind) + "/" + std::to_string(size / kiB) + "KiB";
            benchmark::RegisterBenchmark(name.c_str(), [&kind, size](benchmark::State& s) { costOfScene(s, kind, size); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    }
}

// A presets file as the panel writes it and a scene of the shipped
// pipelines, each laid out so that its root's end tag ends where the reader
// runs out of what it was fed (1,024 and 4,096 characters at a time), then
// what follows the root; "taken" is 1 when the file was read.
QByteArray alignedPresetsThen(const QByteArray& tail)
{
    return HostileXml::rootEndOnBoundary(realPresets(16 * 1024), QStringLiteral("</HDR_BrivanePro>"), 1024) + tail;
}

QByteArray alignedSceneThen(const QByteArray& tail)
{
    return HostileXml::rootEndOnBoundary(realScene(64 * 1024), QStringLiteral("</VESK_PROJECT>"), 4096) + tail;
}

const QByteArray& tagOf60000Attributes()
{
    static const QByteArray tag = "<w" + HostileXml::attributeList(60000) + "/>";
    return tag;
}

void BM_AlignedPresetsThenATagOf60000Attributes(benchmark::State& state)
{
    listPresets(state, alignedPresetsThen(tagOf60000Attributes()));
}

void BM_AlignedPresetsThenA3MBComment(benchmark::State& state)
{
    listPresets(state, alignedPresetsThen("<!--" + QByteArray(3000000, 'c') + "-->"));
}

void BM_AlignedSceneThenATagOf60000Attributes(benchmark::State& state)
{
    read(state, XmlDocumentReader::DefaultLimits, alignedSceneThen(tagOf60000Attributes()));
}

void BM_StartUpCheckWithAnAlignedClientSceneThenATagOf60000Attributes(benchmark::State& state)
{
    startUpCheck(state, alignedSceneThen(tagOf60000Attributes()));
}

} // namespace

BENCHMARK(BM_AlignedPresetsThenATagOf60000Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AlignedPresetsThenA3MBComment)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AlignedSceneThenATagOf60000Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StartUpCheckWithAnAlignedClientSceneThenATagOf60000Attributes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_PresetsOf1036TagsOf674Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneOf513TagsOf2724Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PresetsOfTagsOf64AttributesFilling4MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneOfTagsOf64AttributesFilling8MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneOfTagsOf1AttributeFilling8MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StartUpCheckWithAWideClientScene)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    registerCosts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
