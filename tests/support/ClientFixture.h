#pragma once

// A real engine client for tests: the WorkingFolderFixture folder (settings
// files, pipeline scenes and profiles copied from the build), a CVxClient made
// in it and installed as gVxClient, reset as the program does right after
// start-up, and a record of every answer signal with a wait for the answer to
// a command id.
//
// Needs a QApplication (MAIN gui) and the targets that fill bin: the
// pipelines, the profiles and the outside libraries the workers load
// (brivane_pipelines, brivane_icc_profiles, Quillet, Sarnowe, Pelmard).

#include "CVxClient.h"
#include "WorkingFolderFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

// One answer signal of the client: its name, the command id it carries (0 for
// updateExif, which has none) and every argument in order.
struct ClientAnswer {
    QString signal;
    int cmdId = 0;
    QVariantList args;

    QImage image() const
    {
        for (const QVariant& arg : args)
            if (arg.userType() == QMetaType::QImage)
                return arg.value<QImage>();
        return QImage();
    }
};

// Records every answer signal of one client, in order of arrival.
class ClientAnswers {
public:
    void attach(Vesk::CVxClient* client)
    {
        using C = Vesk::CVxClient;
        m_context.reset(new QObject);
        QObject* ctx = m_context.get();
        QObject::connect(client, qOverload<int, int, int, int, int, int, QString, bool, QString, QString, QString, bool>(
                                     &C::updateWorkingImg),
                         ctx,
                         [this](int id, int w, int h, int ow, int oh, int err, QString serr, bool tif16, QString iso,
                                QString shutter, QString aperture, bool isLoad) {
                             add("updateWorkingImg", id, {id, w, h, ow, oh, err, serr, tif16, iso, shutter, aperture,
                                                          isLoad});
                         });
        QObject::connect(client, &C::updatePreview, ctx,
                         [this](int id, const QImage& img) { add("updatePreview", id, {id, img}); });
        QObject::connect(client, &C::updateSmallPreview, ctx,
                         [this](int id, const QImage& img) { add("updateSmallPreview", id, {id, img}); });
        QObject::connect(client, &C::updateIcon, ctx, [this](int id, const QImage& img, int err, int w, int h) {
            add("updateIcon", id, {id, img, err, w, h});
        });
        QObject::connect(client, &C::updateHDRIcon, ctx, [this](int id, const QImage& img, int err, int w, int h) {
            add("updateHDRIcon", id, {id, img, err, w, h});
        });
        QObject::connect(client, &C::updateBatchMsg, ctx,
                         [this](QString text, int id) { add("updateBatchMsg", id, {text, id}); });
        QObject::connect(client, &C::resetOK, ctx, [this](int id) { add("resetOK", id, {id}); });
        QObject::connect(client, &C::saveOK, ctx, [this](int id, bool ok) { add("saveOK", id, {id, ok}); });
        QObject::connect(client, &C::loadFullOK, ctx,
                         [this](int id, bool needSave) { add("loadFullOK", id, {id, needSave}); });
        QObject::connect(client, &C::pipelineInfo, ctx,
                         [this](int id, int code, QString text) { add("pipelineInfo", id, {id, code, text}); });
        QObject::connect(client, &C::pipelineError, ctx,
                         [this](int id, int code, QString text) { add("pipelineError", id, {id, code, text}); });
        QObject::connect(client, &C::updateExif, ctx, [this](QString a, QString b, QString c, QString e) {
            add("updateExif", 0, {a, b, c, e});
        });
        QObject::connect(client, &C::updateFullImg, ctx,
                         [this](int id, const QImage& img) { add("updateFullImg", id, {id, img}); });
    }
    void detach() { m_context.reset(); }

    const QVector<ClientAnswer>& all() const { return m_answers; }
    void clear() { m_answers.clear(); }

    // The answers named `signal` (any signal when empty) with `cmdId`.
    QVector<ClientAnswer> of(const QString& signal, int cmdId) const
    {
        QVector<ClientAnswer> found;
        for (const ClientAnswer& answer : m_answers)
            if ((signal.isEmpty() || answer.signal == signal) && answer.cmdId == cmdId)
                found << answer;
        return found;
    }
    int count(const QString& signal, int cmdId) const { return of(signal, cmdId).size(); }
    // Every answer named `signal`, whatever its command id.
    QVector<ClientAnswer> named(const QString& signal) const
    {
        QVector<ClientAnswer> found;
        for (const ClientAnswer& answer : m_answers)
            if (answer.signal == signal)
                found << answer;
        return found;
    }
    // The signal names in order of arrival, pipelineInfo left out.
    QStringList sequence() const
    {
        QStringList names;
        for (const ClientAnswer& answer : m_answers)
            if (answer.signal != QLatin1String("pipelineInfo"))
                names << answer.signal;
        return names;
    }

    // Runs the event loop until `count` answers `signal` with `cmdId` have
    // arrived; false after `timeoutMs`.
    bool waitFor(const QString& signal, int cmdId, int count = 1, int timeoutMs = 120000)
    {
        return waitUntil([&] { return this->count(signal, cmdId) >= count; }, timeoutMs);
    }

    // Runs the event loop until `done` holds; false after `timeoutMs`.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Sleeps until an event comes (answers arrive as queued signals); the
        // tick looks again at states that other threads change without one.
        QTimer tick;
        tick.start(10);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

private:
    void add(const char* signal, int cmdId, QVariantList args)
    {
        m_answers.append({QString::fromLatin1(signal), cmdId, std::move(args)});
    }

    QVector<ClientAnswer> m_answers;
    std::unique_ptr<QObject> m_context;
};

class ClientFixture : public WorkingFolderFixture {
protected:
    void SetUp() override
    {
        WorkingFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_client.reset(new Vesk::CVxClient);
        m_previous = gVxClient;
        gVxClient = m_client.get();
        m_answers.attach(m_client.get());
        m_client->reset(Vesk::CommandId::Load);
        ASSERT_TRUE(m_answers.waitFor(QStringLiteral("resetOK"), -1));
        m_answers.clear();
    }

    void TearDown() override
    {
        m_answers.detach();
        m_client.reset();
        gVxClient = m_previous;
        WorkingFolderFixture::TearDown();
    }

    Vesk::CVxClient& client() { return *m_client; }
    ClientAnswers& answers() { return m_answers; }

    bool waitFor(const QString& signal, int cmdId, int count = 1, int timeoutMs = 120000)
    {
        return m_answers.waitFor(signal, cmdId, count, timeoutMs);
    }

    // Ends the client early (a test of its destruction); TearDown copes.
    void destroyClient()
    {
        m_answers.detach();
        m_client.reset();
        gVxClient = m_previous;
    }

private:
    std::unique_ptr<Vesk::CVxClient> m_client;
    Vesk::CVxClient* m_previous = nullptr;
    ClientAnswers m_answers;
};
