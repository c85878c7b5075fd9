// The file whose metadata a saved picture takes is opened once: its type and
// the load of its metadata read that one open file, so a file renamed over
// its name meanwhile is never what the saved picture takes its metadata
// from.
//
// The test program stands in front of the C library's open functions
// (FileOpenWatch.h) and counts the opens of the source.

#include "FileOpenWatch.h"

#include "algorithms/PictureFileWriter.h"
#include "picturefiles/FreeImageBitmap.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <cstring>
#include <ostream>
#include <string>

using Vesk::FreeImageBitmap;
using Vesk::PictureFileRequest;
using Vesk::PictureFormat;

namespace {

struct FreeImageSession {
    FreeImageSession() { FreeImage_Initialise(); }
    ~FreeImageSession() { FreeImage_DeInitialise(); }
};

struct SourceCase {
    const char* name;
    const char* file;
    FREE_IMAGE_FORMAT format;
    bool keepsComment; // FreeImage writes a comment into files of the format
};

void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.name;
}

class MetadataSource : public ::testing::TestWithParam<SourceCase> {
protected:
    FreeImageSession m_session;
    QTemporaryDir m_dir;
};

// A source picture with a comment.
bool writeSource(const QString& path, FREE_IMAGE_FORMAT format)
{
    FreeImageBitmap bitmap(FreeImage_Allocate(16, 8, 24));
    if (!bitmap)
        return false;
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.get(), "Comment", "from the source");
    return FreeImage_Save(format, bitmap.get(), QFile::encodeName(path).constData(), 0) != FALSE;
}

TEST_P(MetadataSource, IsOpenedOnce)
{
    const SourceCase& c = GetParam();
    const QString source = m_dir.filePath(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeSource(source, c.format));
    PictureFileRequest request;
    request.path = m_dir.filePath(QStringLiteral("saved.png"));
    request.format = PictureFormat::Png;
    request.metadataSources = source;
    FileOpenWatch watch({source});
    const Vesk::PictureWriteOutcome outcome = Vesk::writePictureFile(cv::Mat(8, 16, CV_8UC3, cv::Scalar::all(90)),
                                                                     request);
    ASSERT_TRUE(outcome.written()) << outcome.error.toStdString();
    EXPECT_EQ(watch.opens(source), 1);
    if (!c.keepsComment)
        return;

    // The metadata came all the same.
    FreeImageBitmap saved(FreeImage_Load(FIF_PNG, QFile::encodeName(request.path).constData(), 0));
    ASSERT_TRUE(saved);
    FITAG* comment = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, saved.get(), "Comment", &comment));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(comment)), "from the source");
}

INSTANTIATE_TEST_SUITE_P(Formats, MetadataSource,
                         ::testing::Values(SourceCase{"jpeg", "source.jpg", FIF_JPEG, true},
                                           SourceCase{"png", "source.png", FIF_PNG, true},
                                           SourceCase{"tiff", "source.tif", FIF_TIFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
