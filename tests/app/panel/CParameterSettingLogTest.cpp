// The presets panel inside the adjustment panel, over the recording client
// and main window, with its presets file in a temporary folder. Messages are
// answered by a recording hook; one case goes through the real message box.
#include "AlgorithmPanelFixture.h"
#include "HostileXml.h"
#include "BrivaneResources.h"
#include "CParameterSettingLog.h"
#include "ModalDialogAnswerer.h"
#include "PresetFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <utility>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList entries(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

class PresetsPanelTest : public AlgorithmPanelTest
{
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("parameterValues.xml"));
        writeBytes(path, PresetFile::emptyStore());
        PresetFile::setLocationForTests(path);
        AlgorithmPanelTest::SetUp();
        presets = panel->parameterSettingLog();
        ASSERT_NE(presets, nullptr);
        presets->setAsker([this](int id, const QString& text) {
            asked.append({id, text});
            return answers.isEmpty() ? true : answers.takeFirst();
        });
        loadLdr();
    }
    void TearDown() override
    {
        AlgorithmPanelTest::TearDown();
        PresetFile::setLocationForTests(QString());
    }

    QVector<int> askedIds() const
    {
        QVector<int> ids;
        for (const auto& a : asked)
            ids << a.first;
        return ids;
    }

    void type(const QString& name) { presets->comboBox->setEditText(name); }

    // Saves the panel's current values under `name`, answering every
    // message with OK or Yes, and forgets what was asked.
    void saveAs(const QString& name)
    {
        type(name);
        presets->onSaveParameter();
        ASSERT_EQ(askedIds(), QVector<int>{22}) << name.toStdString();
        asked.clear();
    }

    // Two presets told apart by their brightness, `first` 33 and `second`
    // -44, listed after the placeholder.
    void saveTwo(const QString& first, const QString& second)
    {
        panel->horizontalSlider_8->setValue(33);
        saveAs(first);
        panel->horizontalSlider_8->setValue(-44);
        saveAs(second);
        presets->refreshPresetList();
    }

    // The user picks an entry of the list.
    void pick(const QString& text) { emit presets->comboBox->textActivated(text); }

    QVector<RecordedCall> applied() const { return client.callsOf(QStringLiteral("applyParameterSet")); }

    QTemporaryDir dir;
    QString path;
    CParameterSettingLog* presets = nullptr;
    QVector<QPair<int, QString>> asked;
    QList<bool> answers;
};

TEST_F(PresetsPanelTest, ANewPanelListsThePlaceholderThenTheNamesInFileOrder)
{
    saveAs(QStringLiteral("zeta"));
    saveAs(QStringLiteral("alpha"));
    CParameterSettingLog fresh(nullptr, panel.get());
    EXPECT_EQ(entries(fresh.comboBox),
              (QStringList{fresh.placeholder(), QStringLiteral("zeta"), QStringLiteral("alpha")}));
    EXPECT_EQ(fresh.comboBox->currentIndex(), 0);
    EXPECT_EQ(fresh.currentPresetName(), fresh.placeholder());
    EXPECT_TRUE(fresh.titleButton_settinglog->isChecked());
    EXPECT_TRUE(fresh.widget_setting->isVisibleTo(&fresh));
    EXPECT_EQ(fresh.size(), QSize(251, 130));
    // The adjustment panel holds its own in horizontalLayout_58.
    EXPECT_GE(panel->horizontalLayout_58->indexOf(presets), 0);
}

TEST_F(PresetsPanelTest, TheTitleButtonFoldsTheSettingsAwayAndOpeningReReadsTheList)
{
    presets->titleButton_settinglog->click();
    EXPECT_FALSE(presets->widget_setting->isVisibleTo(presets));
    EXPECT_EQ(presets->size(), QSize(251, 130));

    ParameterValues values{};
    ASSERT_EQ(PresetFile(path).save(QStringLiteral("outside"), values, {{0, 1}, {1, 0}, {1, 1}}, false),
              PresetFile::Status::Ok);
    presets->titleButton_settinglog->click();
    EXPECT_TRUE(presets->widget_setting->isVisibleTo(presets));
    EXPECT_EQ(entries(presets->comboBox), (QStringList{presets->placeholder(), QStringLiteral("outside")}));
}

TEST_F(PresetsPanelTest, SavingWritesTheCurrentValuesAndMakesTheNameCurrentWithoutLoadingIt)
{
    panel->horizontalSlider_8->setValue(-150);
    forget();
    type(QStringLiteral("Evening_1"));
    presets->onSaveParameter();
    ASSERT_EQ(asked, (QVector<QPair<int, QString>>{{22, QStringLiteral("Success!")}}));

    CAlgorithmWidget::ParameterValues expected{};
    QVector<QPoint> curve;
    panel->currentParameterValues(expected, curve);
    PresetFile::Preset saved;
    ASSERT_EQ(PresetFile(path).load(QStringLiteral("Evening_1"), &saved), PresetFile::Status::Ok);
    EXPECT_EQ(saved.values[9], -150);
    EXPECT_EQ(saved.values, expected);
    EXPECT_EQ(saved.curve, curve);
    EXPECT_TRUE(readBytes(path).contains("<EPA_BRIGHTNESS>-150</EPA_BRIGHTNESS>"));

    EXPECT_EQ(presets->comboBox->currentIndex(), 1);
    EXPECT_EQ(presets->currentPresetName(), QStringLiteral("Evening_1"));
    EXPECT_TRUE(applied().isEmpty());
    EXPECT_TRUE(presets->loadingEnabled());
}

TEST_F(PresetsPanelTest, NamesAreCheckedBeforeTheFileIsTouched)
{
    const struct {
        const char* name;
        int message;
    } cases[] = {
        {"", 21},        {"Specify name", 21}, {" ", 24},       {"two words", 24}, {"high-key", 24},
        {"caf\xc3\xa9", 24}, {"_", 22},        {"Sunset_2", 22}, {"0", 22},
    };
    for (const auto& c : cases) {
        writeBytes(path, PresetFile::emptyStore());
        presets->refreshPresetList();
        asked.clear();
        type(QString::fromUtf8(c.name));
        presets->onSaveParameter();
        EXPECT_EQ(askedIds(), QVector<int>{c.message}) << c.name;
        if (c.message != 22)
            EXPECT_EQ(readBytes(path), PresetFile::emptyStore()) << c.name;
        else
            EXPECT_EQ(presets->presetNamesList(), QStringList{QString::fromUtf8(c.name)});
        EXPECT_TRUE(presets->loadingEnabled()) << c.name;
    }
}

TEST_F(PresetsPanelTest, TheNameFieldTakesThirtyCharacters)
{
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QLineEdit* field = presets->comboBox->lineEdit();
    const QString thirty(30, QLatin1Char('a'));
    type(thirty);
    field->setFocus();
    field->end(false);
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(presets->currentPresetName(), thirty);
    field->backspace();
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(presets->currentPresetName(), QString(29, QLatin1Char('a')) + QLatin1Char('b'));
}

TEST_F(PresetsPanelTest, ReplacingAsksAndMovesThePresetLastInOneWrite)
{
    saveAs(QStringLiteral("a"));
    saveAs(QStringLiteral("b"));
    const QByteArray before = readBytes(path);

    answers = {false};
    type(QStringLiteral("a"));
    presets->onSaveParameter();
    EXPECT_EQ(askedIds(), QVector<int>{30});
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(presets->loadingEnabled());

    asked.clear();
    panel->horizontalSlider_8->setValue(42);
    int writes = 0;
    presets->setFileWriter([&](const QString& p, const QByteArray& bytes) {
        ++writes;
        QFile f(p);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    });
    type(QStringLiteral("a"));
    presets->onSaveParameter();
    EXPECT_EQ(askedIds(), (QVector<int>{30, 22}));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(presets->presetNamesList(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(presets->comboBox->currentIndex(), 2);
    EXPECT_EQ(presets->currentPresetName(), QStringLiteral("a"));
    EXPECT_EQ(readBytes(path).count("<WJ-a>"), 1);
    PresetFile::Preset p;
    ASSERT_EQ(PresetFile(path).load(QStringLiteral("a"), &p), PresetFile::Status::Ok);
    EXPECT_EQ(p.values[9], 42);
}

TEST_F(PresetsPanelTest, AFailingWriteKeepsTheFileAndNeverClaimsSuccess)
{
    saveAs(QStringLiteral("a"));
    const QByteArray before = readBytes(path);
    presets->setFileWriter([](const QString&, const QByteArray&) { return false; });

    enum Action { Save, Remove, RemoveAll };
    const struct {
        const char* what;
        const char* name;
        Action action;
        QVector<int> messages;
    } cases[] = {
        {"new preset", "b", Save, {23}},
        {"replacing", "a", Save, {30, 23}},
        {"removing", "a", Remove, {26, 29}},
        {"removing all", "a", RemoveAll, {27, 29}},
    };
    for (const auto& c : cases) {
        presets->refreshPresetList();
        asked.clear();
        type(QLatin1String(c.name));
        switch (c.action) {
        case Save: presets->onSaveParameter(); break;
        case Remove: presets->onRemoveParameter(); break;
        case RemoveAll: presets->onRemoveAllParameter(); break;
        }
        EXPECT_EQ(askedIds(), c.messages) << c.what;
        EXPECT_EQ(readBytes(path), before) << c.what;
        EXPECT_EQ(presets->presetNamesList(), QStringList{QStringLiteral("a")}) << c.what;
        EXPECT_TRUE(presets->loadingEnabled()) << c.what;
    }
}

// A file without a preset store is never written; a file that the reader
// refuses lists nothing, and a save shows message 23 and moves it aside
// whole, so that saving again starts a new file.
TEST_F(PresetsPanelTest, FilesThatCannotBeTakenAreNeverWritten)
{
    const struct {
        const char* what;
        QByteArray bytes;
        bool unreadable;
    } cases[] = {
        {"no preset store", "<HDR_BrivanePro><Other/></HDR_BrivanePro>", false},
        {"cut off", "<HDR_BrivanePro><AlgParamValue><WJ-a><EPA_BRIGHTNESS>1</EPA_", true},
        {"document type", "<!DOCTYPE x [<!ENTITY a \"aa\">]><HDR_BrivanePro><AlgParamValue/></HDR_BrivanePro>", true},
        {"nested 300 levels",
         "<HDR_BrivanePro><AlgParamValue>" + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300)
             + "</AlgParamValue></HDR_BrivanePro>",
         true},
        // Every tag within the token limit, 2 s a read before tags of more
        // than 64 attributes were refused.
        {"tags of 674 attributes filling 4 MiB",
         "<HDR_BrivanePro><AlgParamValue>" + HostileXml::wideTags(1036, 674) + "</AlgParamValue></HDR_BrivanePro>",
         true},
    };
    const QString aside = path + QStringLiteral(".unreadable");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(aside);
        writeBytes(path, c.bytes);
        presets->refreshPresetList();
        EXPECT_EQ(entries(presets->comboBox), QStringList{presets->placeholder()});
        asked.clear();
        presets->onRemoveParameter();
        presets->onRemoveAllParameter();
        EXPECT_EQ(askedIds(), (QVector<int>{31, 31}));
        EXPECT_EQ(readBytes(path), c.bytes);

        asked.clear();
        type(QStringLiteral("a"));
        presets->onSaveParameter();
        EXPECT_EQ(askedIds(), QVector<int>{23});
        EXPECT_TRUE(presets->loadingEnabled());
        if (!c.unreadable) {
            EXPECT_EQ(readBytes(path), c.bytes);
            EXPECT_FALSE(QFile::exists(aside));
            continue;
        }
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(readBytes(aside), c.bytes);
        // The name is still in the field: the next save makes a new file.
        EXPECT_EQ(presets->currentPresetName(), QStringLiteral("a"));
        asked.clear();
        presets->onSaveParameter();
        EXPECT_EQ(askedIds(), QVector<int>{22});
        EXPECT_EQ(PresetFile(path).names(), QStringList{QStringLiteral("a")});
        EXPECT_EQ(readBytes(aside), c.bytes);
    }
}

// A well-formed file that the reader takes lists every preset it holds and
// is saved into without being moved aside, whatever else a user wrote in
// it: 5 KB of comments, and the 500 deep branches that a document writer
// once indented into 96 MB (877 KB of <a>; of longer names here, which a
// file of their size may hold so many of). A file that laying it out would
// swell (thousands of short elements on one line) is not written: a save
// shows message 23, a remove message 29, and the file stays where and as it
// is.
TEST_F(PresetsPanelTest, HandEditedFilesAreListedAndSavedIntoInPlace)
{
    saveAs(QStringLiteral("a"));
    const QByteArray own = readBytes(path);
    QByteArray comments;
    for (int i = 0; comments.size() < 5 * 1024; ++i)
        comments += "      <!-- note " + QByteArray::number(i) + ": softer shadows for the harbour at dusk -->\n";
    const struct {
        const char* what;
        QByteArray bytes;
        bool saved;
    } cases[] = {
        {"comments of 5 KB", QByteArray(own).replace("   <AlgParamValue>\n", "   <AlgParamValue>\n" + comments),
         true},
        {"a branch 250 levels deep, 500 times",
         QByteArray(own).replace("<WJ-a>", "<WJ-a>"
                                     + (QByteArray("<nested_branch>").repeated(250)
                                        + QByteArray("</nested_branch>").repeated(250))
                                           .repeated(500)),
         true},
        {"6,000 short elements on one line",
         QByteArray(own).replace("   <AlgParamValue>\n", "   <AlgParamValue><Folder>"
                                                             + QByteArray("<note_0123456/>").repeated(6000)
                                                             + "</Folder>\n"),
         false},
    };
    const QString aside = path + QStringLiteral(".unreadable");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        presets->refreshPresetList();
        EXPECT_EQ(entries(presets->comboBox), (QStringList{presets->placeholder(), QStringLiteral("a")}));
        asked.clear();
        type(QStringLiteral("b"));
        presets->onSaveParameter();
        EXPECT_EQ(askedIds(), QVector<int>{c.saved ? 22 : 23});
        EXPECT_FALSE(QFile::exists(aside));
        const QByteArray after = readBytes(path);
        if (!c.saved) {
            EXPECT_EQ(after, c.bytes);
            EXPECT_EQ(presets->presetNamesList(), QStringList{QStringLiteral("a")});
            // Removing would lay it out as well: refused, with its own
            // failure message.
            asked.clear();
            type(QStringLiteral("a"));
            presets->onRemoveParameter();
            EXPECT_EQ(askedIds(), (QVector<int>{26, 29}));
            EXPECT_EQ(readBytes(path), c.bytes);
            EXPECT_FALSE(QFile::exists(aside));
            continue;
        }
        EXPECT_EQ(presets->presetNamesList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // The new preset and at most a line for the outer levels of each
        // hand-made branch.
        EXPECT_LE(after.size(), c.bytes.size() + own.size() + 33 * 500);
        if (c.bytes.contains(comments)) {
            EXPECT_TRUE(after.contains(comments));
        }

        // Removing the new preset keeps the rest as it stands.
        asked.clear();
        presets->onRemoveParameter();
        EXPECT_EQ(askedIds(), (QVector<int>{26, 25}));
        EXPECT_EQ(presets->presetNamesList(), QStringList{QStringLiteral("a")});
        if (c.bytes.contains(comments)) {
            EXPECT_EQ(readBytes(path), c.bytes);
        } else {
            EXPECT_LE(readBytes(path).size(), c.bytes.size() + 33 * 500);
        }
    }
}

// A presets file made to hide deep nesting or to stall the reader never
// brings the program down or holds it up when a panel reads it at start:
// the panel lists nothing and says nothing until the user acts. A save then
// moves a file the reader refuses aside (message 23) and saves into one it
// takes.
TEST_F(PresetsPanelTest, HostileFilesReadAtStartListNothing)
{
    const QString aside = path + QStringLiteral(".unreadable");
    for (const int depth : {300, 10}) {
        for (const HostileXml::Case& c :
             HostileXml::cases("<HDR_BrivanePro><AlgParamValue>", "</AlgParamValue></HDR_BrivanePro>", depth)) {
            SCOPED_TRACE(c.name + " at " + std::to_string(depth));
            writeBytes(path, c.bytes);
            CParameterSettingLog fresh(nullptr, panel.get());
            EXPECT_EQ(entries(fresh.comboBox), QStringList{fresh.placeholder()});
            EXPECT_EQ(readBytes(path), c.bytes);

            const bool reads = depth == 10 && c.shallowReads;
            asked.clear();
            presets->refreshPresetList();
            type(QStringLiteral("a"));
            presets->onSaveParameter();
            EXPECT_EQ(askedIds(), QVector<int>{reads ? 22 : 23});
            EXPECT_EQ(readBytes(aside), reads ? QByteArray() : c.bytes);
            QFile::remove(aside);
        }
    }
}

TEST_F(PresetsPanelTest, AMissingFileListsNothingAndTheFirstSaveMakesIt)
{
    const QString nested = dir.filePath(QStringLiteral("data/parameterValues.xml"));
    PresetFile::setLocationForTests(nested);
    presets->refreshPresetList();
    EXPECT_EQ(entries(presets->comboBox), QStringList{presets->placeholder()});
    saveAs(QStringLiteral("first"));
    EXPECT_EQ(PresetFile(nested).names(), QStringList{QStringLiteral("first")});
}

TEST_F(PresetsPanelTest, Removing)
{
    // Nothing listed: told so without a question.
    type(QStringLiteral("a"));
    presets->onRemoveParameter();
    presets->onRemoveAllParameter();
    EXPECT_EQ(askedIds(), (QVector<int>{31, 31}));
    asked.clear();

    saveAs(QStringLiteral("a"));
    saveAs(QStringLiteral("b"));
    const QByteArray before = readBytes(path);

    // The placeholder names nothing.
    presets->refreshPresetList();
    presets->onRemoveParameter();
    EXPECT_EQ(askedIds(), QVector<int>{31});

    // No to either question leaves the file.
    asked.clear();
    answers = {false, false};
    type(QStringLiteral("a"));
    presets->onRemoveParameter();
    presets->onRemoveAllParameter();
    EXPECT_EQ(askedIds(), (QVector<int>{26, 27}));
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(presets->loadingEnabled());

    // A typed name that is not in the file.
    asked.clear();
    type(QStringLiteral("ghost"));
    presets->onRemoveParameter();
    ASSERT_EQ(askedIds(), (QVector<int>{26, 24}));
    EXPECT_TRUE(asked.at(1).second.contains(QStringLiteral("ghost")));
    EXPECT_EQ(readBytes(path), before);

    asked.clear();
    type(QStringLiteral("a"));
    presets->onRemoveParameter();
    EXPECT_EQ(askedIds(), (QVector<int>{26, 25}));
    EXPECT_EQ(entries(presets->comboBox), (QStringList{presets->placeholder(), QStringLiteral("b")}));

    asked.clear();
    presets->onRemoveAllParameter();
    EXPECT_EQ(askedIds(), (QVector<int>{27, 28}));
    EXPECT_TRUE(readBytes(path).contains("<AlgParamValue/>"));
    EXPECT_EQ(entries(presets->comboBox), QStringList{presets->placeholder()});
}

// A hand-edited file that holds a name twice: Remove takes out both, so the
// name is no longer listed, and says so only then.
TEST_F(PresetsPanelTest, RemovingANameTheFileHoldsTwiceTakesOutBoth)
{
    saveAs(QStringLiteral("a"));
    saveAs(QStringLiteral("b"));
    QByteArray twice = readBytes(path);
    const int start = twice.indexOf("      <WJ-a>");
    const int end = twice.indexOf("</WJ-a>\n") + int(qstrlen("</WJ-a>\n"));
    ASSERT_TRUE(start > 0 && end > start);
    twice.insert(twice.indexOf("   </AlgParamValue>"), twice.mid(start, end - start));
    writeBytes(path, twice);
    presets->refreshPresetList();
    ASSERT_EQ(entries(presets->comboBox),
              (QStringList{presets->placeholder(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}));

    type(QStringLiteral("a"));
    presets->onRemoveParameter();
    EXPECT_EQ(askedIds(), (QVector<int>{26, 25}));
    EXPECT_EQ(entries(presets->comboBox), (QStringList{presets->placeholder(), QStringLiteral("b")}));
    EXPECT_EQ(PresetFile(path).names(), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(presets->loadingEnabled());
}

TEST_F(PresetsPanelTest, RemovingWhenTheFileHoldsNoneAnyMoreSaysSo)
{
    saveAs(QStringLiteral("a"));
    writeBytes(path, PresetFile::emptyStore());
    type(QStringLiteral("a"));
    presets->onRemoveParameter();
    ASSERT_EQ(askedIds(), (QVector<int>{26, 31}));
    EXPECT_FALSE(asked.at(1).second.isEmpty());
    EXPECT_EQ(readBytes(path), PresetFile::emptyStore());
}

TEST_F(PresetsPanelTest, APickRemovesThePlaceholderDisablesTheControlsAndAppliesThePreset)
{
    saveTwo(QStringLiteral("sky"), QStringLiteral("Sky"));
    forget();

    // The placeholder applies nothing.
    pick(presets->placeholder());
    EXPECT_TRUE(applied().isEmpty());
    EXPECT_EQ(presets->comboBox->itemText(0), presets->placeholder());

    presets->comboBox->setCurrentIndex(1);
    pick(QStringLiteral("sky"));
    EXPECT_EQ(entries(presets->comboBox), (QStringList{QStringLiteral("sky"), QStringLiteral("Sky")}));
    for (QWidget* w : std::initializer_list<QWidget*>{presets->titleButton_settinglog, presets->comboBox,
                                                      presets->saveBtn, presets->removeBtn, presets->removeAllBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    ASSERT_EQ(applied().size(), 1);
    EXPECT_EQ(applied().at(0).arg(0).value<QVector<int>>().at(9), 33);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 33);

    // The engine's answer enables the panel, and with it the presets.
    panel->setPanelEnabled(true);
    EXPECT_TRUE(presets->saveBtn->isEnabled());
    pick(QStringLiteral("Sky"));
    ASSERT_EQ(applied().size(), 2);
    EXPECT_EQ(applied().at(1).arg(0).value<QVector<int>>().at(9), -44);
}

TEST_F(PresetsPanelTest, APickThatCannotBeLoadedAppliesNothingAndLeavesTheControlsUsable)
{
    // Listed, but its curve holds no point pair.
    writeBytes(path, "<HDR_BrivanePro><AlgParamValue><WJ-abc><EPA_BRIGHTNESS>9</EPA_BRIGHTNESS>"
                     "<CurvePoint><curvePoint_0_X>0</curvePoint_0_X></CurvePoint>"
                     "</WJ-abc></AlgParamValue></HDR_BrivanePro>");
    presets->refreshPresetList();
    ASSERT_EQ(entries(presets->comboBox), (QStringList{presets->placeholder(), QStringLiteral("abc")}));
    pick(QStringLiteral("abc"));
    EXPECT_TRUE(applied().isEmpty());
    EXPECT_TRUE(presets->saveBtn->isEnabled());
    EXPECT_TRUE(presets->comboBox->isEnabled());
}

TEST_F(PresetsPanelTest, AClearedOrBlankFieldBringsThePlaceholderBack)
{
    saveAs(QStringLiteral("a"));
    for (const char* text : {"", "   "}) {
        type(QLatin1String(text));
        emit presets->comboBox->lineEdit()->editingFinished();
        EXPECT_EQ(presets->comboBox->currentIndex(), 0) << '"' << text << '"';
        EXPECT_EQ(presets->currentPresetName(), presets->placeholder());
    }
}

TEST_F(PresetsPanelTest, TabStaysInTheNameFieldAndEnteringItSelectsItsText)
{
    // Beside another field that Tab would otherwise reach.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* lone = new CParameterSettingLog(nullptr, panel.get());
    auto* other = new QLineEdit(&host);
    layout->addWidget(lone);
    layout->addWidget(other);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The line edit hands its focus to the combo box, its focus proxy.
    lone->comboBox->lineEdit()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(lone->comboBox->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(lone->comboBox->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(lone->comboBox->hasFocus());
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_TRUE(lone->comboBox->hasFocus()) << "Tab reaches the name field from outside";
    host.hide();

    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QLineEdit* field = presets->comboBox->lineEdit();
    panel->setFocus();
    field->deselect();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(field, &enter);
    EXPECT_TRUE(presets->comboBox->hasFocus());
    EXPECT_EQ(field->selectedText(), presets->placeholder());

    // Not while the adjustment panel has the presets disabled.
    field->deselect();
    panel->setPanelEnabled(false);
    QApplication::sendEvent(field, &enter);
    EXPECT_TRUE(field->selectedText().isEmpty());
}

// The panel is a dialog placed inside the adjustment panel: Escape in the
// name field must not reject it, which would hide the whole section for the
// rest of the session. It gives up the name being typed.
TEST_F(PresetsPanelTest, EscapeInTheNameFieldLeavesThePanelShown)
{
    saveAs(QStringLiteral("dusk"));
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    ASSERT_TRUE(presets->isVisible());
    QLineEdit* field = presets->comboBox->lineEdit();
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(presets->comboBox->hasFocus());
    const QByteArray before = readBytes(path);
    QSignalSpy finished(presets, &QDialog::finished);

    for (const QString& typed : {QStringLiteral("half_typ"), QStringLiteral("dusk")}) {
        type(typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(presets->isVisible()) << typed.toStdString();
        EXPECT_TRUE(presets->widget_setting->isVisible());
        EXPECT_EQ(finished.count(), 0) << "rejected";
        EXPECT_EQ(presets->currentPresetName(), presets->placeholder());
        EXPECT_EQ(presets->comboBox->currentIndex(), 0);
    }
    EXPECT_TRUE(applied().isEmpty()) << "Escape loads nothing";
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(presets->presetNamesList(), QStringList{QStringLiteral("dusk")});

    // The field still takes a name and saves it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("dawn"));
    presets->onSaveParameter();
    EXPECT_EQ(askedIds(), QVector<int>{22});
    EXPECT_EQ(presets->presetNamesList(), (QStringList{QStringLiteral("dusk"), QStringLiteral("dawn")}));
}

// A pick takes the placeholder's entry out of the list; Escape afterwards
// brings it back as the current entry, so that no preset stands behind the
// placeholder's text, and Return then loads nothing.
TEST_F(PresetsPanelTest, EscapeAfterAPickLeavesNoPresetCurrent)
{
    saveTwo(QStringLiteral("first"), QStringLiteral("second"));
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    forget();

    presets->comboBox->setCurrentIndex(2);
    pick(QStringLiteral("second"));
    ASSERT_EQ(applied().size(), 1);
    ASSERT_EQ(panel->horizontalSlider_8->value(), -44);
    // The engine's answer enables the panel again; the field, disabled
    // meanwhile, takes the focus back.
    panel->setPanelEnabled(true);
    presets->comboBox->lineEdit()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(presets->comboBox->hasFocus());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(presets->currentPresetName(), presets->placeholder());
    EXPECT_EQ(presets->comboBox->currentIndex(), 0);
    EXPECT_EQ(entries(presets->comboBox),
              (QStringList{presets->placeholder(), QStringLiteral("first"), QStringLiteral("second")}));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(applied().size(), 1) << "Return after Escape loads nothing";
    EXPECT_EQ(panel->horizontalSlider_8->value(), -44);
    EXPECT_EQ(presets->currentPresetName(), presets->placeholder());
    EXPECT_TRUE(asked.isEmpty());

    // A pick still loads.
    pick(QStringLiteral("first"));
    ASSERT_EQ(applied().size(), 2);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 33);
}

TEST_F(PresetsPanelTest, TheAdjustmentPanelEnablesAndReloadsThePresets)
{
    panel->setPanelEnabled(false);
    EXPECT_FALSE(presets->comboBox->isEnabled());
    EXPECT_FALSE(presets->titleButton_settinglog->isEnabled());
    panel->setPanelEnabled(true);
    EXPECT_TRUE(presets->removeAllBtn->isEnabled());

    ParameterValues values{};
    ASSERT_EQ(PresetFile(path).save(QStringLiteral("outside"), values, {{0, 1}, {1, 0}, {1, 1}}, false),
              PresetFile::Status::Ok);
    panel->reloadPresetList();
    EXPECT_EQ(presets->presetNamesList(), QStringList{QStringLiteral("outside")});
}

TEST_F(PresetsPanelTest, MessagesGoThroughTheMessageBox)
{
    presets->setAsker({});
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    presets->onRemoveAllParameter();
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CInformationDlg"));
    EXPECT_EQ(answerer.messageId(), 31);

    presets->setAsker([this](int id, const QString& text) {
        asked.append({id, text});
        return true;
    });
    saveAs(QStringLiteral("a"));
    const QByteArray before = readBytes(path);
    presets->setAsker({});
    answerer.clickButton(QStringLiteral("no_btn"));
    presets->onRemoveAllParameter();
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(answerer.messageId(), 27);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(presets->loadingEnabled());
}

TEST_F(PresetsPanelTest, ClosingThePanelWhileItsNameFieldHasTheFocus)
{
    auto lone = std::make_unique<CParameterSettingLog>(nullptr, panel.get());
    lone->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lone.get()));
    lone->comboBox->lineEdit()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(lone->comboBox->hasFocus());
    // The field loses its focus while the panel is torn down.
    lone.reset();
    QApplication::processEvents();
}

// Pictures of the panel in its states, into a temporary folder of the test's
// own.
TEST_F(PresetsPanelTest, Pictures)
{
    saveAs(QStringLiteral("Evening_1"));
    saveAs(QStringLiteral("Soft_light"));
    presets->refreshPresetList();
    panel->resize(270, 900);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString folder = pictures.path();
    auto save = [&](const char* name) {
        const QImage shot = presets->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(251, 130));
        shot.save(folder + QStringLiteral("/presets_%1.png").arg(QLatin1String(name)));
    };
    save("placeholder");
    presets->comboBox->showPopup();
    QApplication::processEvents();
    presets->comboBox->view()->window()->grab().save(folder + QStringLiteral("/presets_list.png"));
    presets->comboBox->hidePopup();
    type(QStringLiteral("Evening_1"));
    save("named");
    presets->setControlsEnabled(false);
    save("disabled");
    presets->setControlsEnabled(true);
    presets->titleButton_settinglog->click();
    save("folded");
    presets->titleButton_settinglog->click();
    panel->grab().save(folder + QStringLiteral("/presets_in_panel.png"));
}

} // namespace
