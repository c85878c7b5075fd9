// A plug-in for the tests, built in three variants: the accepted version,
// an older version, and one without a start entry. It keeps a journal of the
// calls it receives, which the tests read through VeskTestPluginJournal.

#include "scene/CBase.h"
#include "scene/IPlugin.h"

#include <string>

#ifndef TEST_PLUGIN_VERSION
#  define TEST_PLUGIN_VERSION VESK_PLUGIN_VERSION
#endif

namespace {

std::string g_journal;
Vesk::CBase* g_base = nullptr;

void note(const char* event)
{
    if (!g_journal.empty())
        g_journal += ' ';
    g_journal += event;
}

class TestPlugin : public Vesk::IPlugin {
public:
    const QString& getName() const override { return m_name; }
    bool install() override
    {
        note("install");
        return true;
    }
    bool initialise() override
    {
        note("initialise");
        return true;
    }
    void shutdown() override { note("shutdown"); }
    void uninstall() override { note("uninstall"); }

private:
    QString m_name = QStringLiteral("TestPlugin");
};

TestPlugin* g_plugin = nullptr;

} // namespace

VESK_PLUGIN_EXPORT int VeskGetVersion()
{
    note("version");
    return TEST_PLUGIN_VERSION;
}

#ifndef TEST_PLUGIN_WITHOUT_START
VESK_PLUGIN_EXPORT void VeskStartPlugin(Vesk::CBase* base)
{
    note("start");
    g_base = base;
    g_plugin = new TestPlugin;
    base->installPlugin(g_plugin);
}
#endif

VESK_PLUGIN_EXPORT void VeskStopPlugin()
{
    note("stop");
    if (g_base && g_plugin)
        g_base->uninstallPlugin(g_plugin);
    delete g_plugin;
    g_plugin = nullptr;
    g_base = nullptr;
}

VESK_PLUGIN_EXPORT const char* VeskTestPluginJournal()
{
    return g_journal.c_str();
}

VESK_PLUGIN_EXPORT void VeskTestPluginClearJournal()
{
    g_journal.clear();
}
