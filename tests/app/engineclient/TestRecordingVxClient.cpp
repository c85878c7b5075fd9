// The client's signal interface as the windows connect to it, and the
// recording stand-in the windows' tests use in its place.

#include "RecordingVxClient.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>

namespace {

using Vesk::CVxClient;

// The client's own signals in declaration order, with their parameter names:
// windows connect by these signatures.
TEST(VxClientInterface, SignalsInDeclarationOrder)
{
    // Counting starts at methodOffset(), so the methods inherited from QObject, such as destroyed
    // or deleteLater, stay out of the lists and only what CVxClient itself declares is compared.
    const QMetaObject& meta = CVxClient::staticMetaObject;
    QStringList signatures;
    QStringList names;
    QStringList slotSignatures;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal) {
            signatures << QString::fromLatin1(method.methodSignature());
            QStringList parameterNames;
            for (const QByteArray& name : method.parameterNames())
                parameterNames << QString::fromLatin1(name);
            names << parameterNames.join(QLatin1Char(','));
        } else if (method.methodType() == QMetaMethod::Slot) {
            slotSignatures << QString::fromLatin1(method.methodSignature());
        }
    }
    // Five entries belong to one signal: moc lists a signal with default arguments once in full
    // and once more for each trailing argument that can be left out. updateWorkingImg goes from
    // twelve parameters down to eight, so its last four have defaults. Adding or removing a
    // default changes the number of entries and moves the indexes used below.
    const QStringList expected{
        "updateWorkingImg(int,int,int,int,int,int,QString,bool,QString,QString,QString,bool)",
        "updateWorkingImg(int,int,int,int,int,int,QString,bool,QString,QString,QString)",
        "updateWorkingImg(int,int,int,int,int,int,QString,bool,QString,QString)",
        "updateWorkingImg(int,int,int,int,int,int,QString,bool,QString)",
        "updateWorkingImg(int,int,int,int,int,int,QString,bool)",
        "updatePreview(int,QImage)",
        "updateSmallPreview(int,QImage)",
        "updateIcon(int,QImage,int,int,int)",
        "updateHDRIcon(int,QImage,int,int,int)",
        "updateBatchMsg(QString,int)",
        "resetOK(int)",
        "saveOK(int,bool)",
        "loadFullOK(int,bool)",
        "pipelineInfo(int,int,QString)",
        "pipelineError(int,int,QString)",
        "updateExif(QString,QString,QString,QString)",
        "updateFullImg(int,QImage)",
    };
    EXPECT_EQ(signatures, expected);
    // Five updateWorkingImg entries and twelve others make 17. The check has to stop the test,
    // because at() below needs the indexes to exist; they follow the list above, so 7 is
    // updateIcon, 11 saveOK, 13 pipelineInfo and 15 updateExif.
    ASSERT_EQ(names.size(), 17);
    EXPECT_EQ(names.at(0), "iCmdId,iSrcWidth,iSrcHeight,iOrgWidth,OrgHeight,iErr,sErr,isTIF16,iso,shutter,apertuer,isLoad");
    EXPECT_EQ(names.at(7), "iCmdId,img,iErr,iSrcWidth,iSrcHeight");
    EXPECT_EQ(names.at(11), "iCmdId,bOK");
    EXPECT_EQ(names.at(13), "iCmdId,iCode,sMsg");
    EXPECT_EQ(names.at(15), "isospeed,shutter,aperture,focal");
    EXPECT_EQ(slotSignatures, (QStringList{"onThreadFinished(int,QString,int)", "onThreadLog(QString,int,int,int)",
                                  "onSaveFinished(bool,int)", "onUpdateBathMsg(QString,int)"}));
}

TEST(RecordingVxClient, RecordsRequestsWithTheirArguments)
{
    RecordingVxClient client;
    client.setAlgorithmValue(Vesk::AlgorithmParameterId::Brightness, 25, Vesk::CommandId::Live, Vesk::Coalescing::KeepNewest);
    client.setAlgorithmPoints(Vesk::AlgorithmParameterId::ToneCurve, {QPoint(0, 0), QPoint(255, 255), QPoint(256, 256)}, Vesk::CommandId::Live);
    // The empty braces zero the array, so entry 33 is the only one that differs and a shifted
    // recording would show.
    int values[CVxClient::ParameterCount] = {};
    values[33] = 90;
    QVector<double> crop{10, 20, 30, 40, 0};
    // saveImage multiplies the caller's crop by this factor: 10, 20, 30, 40 become 20, 40, 60, 80.
    // It must be set before the call.
    client.cropScale = 2.0;
    client.saveImage(QStringLiteral("a.jpg"), values, crop, 1, 2, false, Vesk::CommandId::Save);

    EXPECT_EQ(client.names(), (QStringList{"setAlgorithmValue", "setAlgorithmPoints", "saveImage"}));
    const RecordedCall value = client.last(QStringLiteral("setAlgorithmValue"));
    // Enumerators are compared as plain numbers, Brightness being 9. The call above names four
    // arguments, yet five values are recorded.
    EXPECT_EQ(value.args, (QVariantList{9, 25, 1, true, false}));
    EXPECT_EQ(client.last(QStringLiteral("setAlgorithmPoints")).arg(1).value<QVector<QPoint>>().size(), 3);
    const RecordedCall save = client.last(QStringLiteral("saveImage"));
    EXPECT_EQ(save.arg(1).value<QVector<int>>().at(33), 90);
    // The crop is recorded as passed; the caller's vector is rescaled after.
    EXPECT_EQ(save.arg(2).value<QVector<double>>(), (QVector<double>{10, 20, 30, 40, 0}));
    EXPECT_EQ(crop, (QVector<double>{20, 40, 60, 80, 0}));
    EXPECT_EQ(client.count(QStringLiteral("reset")), 0);
    EXPECT_EQ(client.getBase(), nullptr);
}

TEST(RecordingVxClient, GettersAnswerWhatTheTestSet)
{
    RecordingVxClient client;
    client.importing = true;
    client.ldrCacheSize = QSize(1800, 1200);
    // False makes getPreview turn down a KeepNewest request, while the same request with Queue is
    // still accepted.
    client.previewQueued = false;
    int width = 0;
    int height = 0;
    client.getLDRCacheSize(&width, &height);
    EXPECT_TRUE(client.isImporting());
    EXPECT_FALSE(client.isIconImporting());
    EXPECT_EQ(QSize(width, height), QSize(1800, 1200));
    EXPECT_FALSE(client.getPreview(100, 100, 0, 0, 10, 10, 0, Vesk::CommandId::Live, Vesk::Coalescing::KeepNewest, 1.0, 1.0));
    EXPECT_TRUE(client.getPreview(100, 100, 0, 0, 10, 10, 0, Vesk::CommandId::Live, Vesk::Coalescing::Queue, 1.0, 1.0));
}

TEST(RecordingVxClient, EmitsAnswersAndStandsInAsTheGlobalClient)
{
    RecordingVxClient client;
    // A spy holds only what is emitted after it is connected, so both are set up before
    // emitLoadFailed.
    QSignalSpy loaded(&client, &CVxClient::updateWorkingImg);
    QSignalSpy small(&client, &CVxClient::updateSmallPreview);
    {
        // GlobalClient points gVxClient at the recorder for as long as it lives; leaving the block
        // sets the pointer back to null.
        RecordingVxClient::GlobalClient global(&client);
        EXPECT_EQ(gVxClient, &client);
        client.emitLoadFailed(-1);
    }
    EXPECT_EQ(gVxClient, nullptr);
    ASSERT_EQ(loaded.count(), 1);
    // Argument 5 is iErr, where the code given to emitLoadFailed arrives. The same call also emits
    // updateSmallPreview, with a null image.
    EXPECT_EQ(loaded.first().at(5).toInt(), -1);
    ASSERT_EQ(small.count(), 1);
    EXPECT_TRUE(small.first().at(1).value<QImage>().isNull());
}

} // namespace
