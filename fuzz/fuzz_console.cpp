// Feeds arbitrary command lines to the console and to the tokenizer alone.

#include "scene/CBase.h"
#include "scene/CConsole.h"
#include "scene/CTokenizer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVector>

#include <cstddef>
#include <cstdint>

using namespace Vesk;

namespace {

struct Engine {
    Engine()
    {
        static int argc = 1;
        static char name[] = "fuzz_console";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        base = new CBase(dir.filePath("fuzz.cfg"), QMap<QString, QString>());
    }
    QTemporaryDir dir;
    QCoreApplication* app = nullptr;
    CBase* base = nullptr;
};

Engine& engine()
{
    static Engine* instance = new Engine;
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    // The tokenizer on its own, over a buffer of exactly the line (null-ended).
    QVector<QChar> buffer(line.size() + 1);
    std::copy(line.begin(), line.end(), buffer.begin());
    buffer[line.size()] = QChar(0);
    CTokenizer tokenizer(buffer.data(), SDelimiter(QStringLiteral(" \t\r\n")));
    while (tokenizer.nextToken()) {
    }

    engine().base->getConsole()->exec(line);
    return 0;
}
