// The guarded reader of the program's XML files on files of many wide tags,
// every tag within the token limit: a presets file of 1,036 tags with 674
// attributes each (4 MiB) and a scene of 513 tags with 2,724 (8 MiB), both
// refused for their attributes; beside them the widest tags taken, 64
// attributes, filling each file limit (the worst a file of the limits costs),
// and tags of one attribute filling a scene's limit; and the start-up check of the engine files (checkPipelines, run at every
// start of the program before the client engine loads the same scene again)
// with the wide scene as the client's pipeline.
//   build/release/bin/bench_xml_files
#include "HostileXml.h"
#include "PipelineCheck.h"
#include "scene/XmlDocumentReader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using Vesk::XmlDocumentReader;

const XmlDocumentReader::Limits kPresets{4 * 1024 * 1024, 4 * 1024, XmlDocumentReader::DefaultLimits.depth,
                                         XmlDocumentReader::DefaultLimits.attributes};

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

// The client's settings file in a folder of its own, naming the wide scene;
// the other engine files are missing, which the check reports at once.
void BM_StartUpCheckWithAWideClientScene(benchmark::State& state)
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
        scene.write(sceneOf(HostileXml::wideTags(513, 2724)));
    scene.close();
    bool refused = false;
    for (auto _ : state) {
        const QStringList problems = Vesk::checkPipelines();
        refused = problems.filter(QStringLiteral("client.cfg: pipelines/client.vesk: Error Parsing File")).size() == 1;
    }
    state.counters["refused"] = refused ? 1 : 0;
    QDir::setCurrent(previous);
}

} // namespace

BENCHMARK(BM_PresetsOf1036TagsOf674Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneOf513TagsOf2724Attributes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PresetsOfTagsOf64AttributesFilling4MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneOfTagsOf64AttributesFilling8MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SceneOfTagsOf1AttributeFilling8MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StartUpCheckWithAWideClientScene)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
