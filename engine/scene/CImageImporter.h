#pragma once

// The pipeline node that reads picture files into an image entity.
//
// `source_path` names the files (several separated by ";"), `target_name` the
// image entity (object type 14) that receives them. A run (work) empties the
// entity, loads the files in order and stops at the first that fails; the
// outcome is left in last_error_code (0 success, -1 failure) and
// last_error_msg. On failure the entity is offered a 1 x 1 placeholder, which
// it keeps only when it held at most one picture.
//
// Every changed property starts a run while the node's work is enabled, so a
// host disables work, sets the values, enables work and calls work(true).
//
// Threads: a run executes in the thread of the node's engine instance.
// Runs that are not previews are serialised across the whole process by one
// import lock (taken before any entity mutex), because they share the import
// progress and the raw development record. cancelImporter may be called from
// any thread at any time.

#include "core/CNode.h"
#include "core/VeskExport.h"
#include "scene/ICmdTarget.h"

#include "picturefiles/ImageFileLoader.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace cv {
class Mat;
}

namespace Vesk {

class CImageEntity;
class CImageImporterFactory;

class VESK_EXPORT CImageImporter : public CNode, public ICmdTarget {
    friend class CImageImporterFactory;

public:
    // Answers every console command with an empty QVariant.
    QVariant onCommand(const QString& command, int paramCount, const SCommandParam* const params,
                       bool* continueDispatch, QVariant userValue) override;

    void createProperties(PropertyValueMap& values) override;
    // The import run; `flag` is handed on to the inherited work chain.
    void work(bool flag) override;
    bool load(bool flag) override;
    bool unload() override;
    // One output entry (kind 2, "output image entity") when target_name names
    // an image entity; always returns false.
    bool getContextObjectList(QVector<SContextObject>& list) override;

    // Loads one file and places it in `entity`; false when the file fails
    // (last_error_msg then says why). `skip` has no effect.
    virtual bool LoadMultiImage(CImageEntity* entity, QString path, int skip);

    // Sets the cancel flag of the camera-raw development in progress in the
    // process, if any; returns at once.
    void cancelImporter();

    // With the flag set, pictures are never shrunk to the screen size. A plain
    // member: setting it starts no run.
    void setLoadFullTag(bool loadFull);

    // Each setter goes through the property system, so a changed value runs
    // the property's setter (and with it an import while work is enabled).
    QString getSourceImagePath() const;
    void setSourceImagePath(const QString& path);
    int getSourceWidth() const;
    void setSourceWidth(int width);
    int getSourceHeight() const;
    void setSourceHeight(int height);
    QString getTargetEntityName() const;
    void setTargetEntityName(const QString& name);
    bool getAdjustTargetSize() const;
    void setAdjustTargetSize(bool adjust);
    int getTargetWidth() const;
    void setTargetWidth(int width);
    int getTargetHeight() const;
    void setTargetHeight(int height);
    bool getReadPreview() const;
    void setReadPreview(bool preview);
    bool getRead32F() const;
    void setRead32F(bool read32f);
    bool getAlignment() const;
    void setAlignment(bool alignment);
    int getColorSpace() const;
    void setColorSpace(int colorSpace);
    int getIntent() const;
    void setIntent(int intent);
    int getSkip() const;
    void setSkip(int skip);
    int getScreenWidth() const;
    void setScreenWidth(int width);
    int getScreenHeight() const;
    void setScreenHeight(int height);

protected:
    CImageImporter(CBase* base, CBaseObjectFactory* factory);
    ~CImageImporter() override;

    // Stores the text relative to the current directory, then runs.
    bool _setSourceImagePath(IPropertyBase* property, const QString& value);
    // The setter of every other property: runs.
    template <typename T>
    bool _setImportParameter(IPropertyBase* property, const T& value);

    TProperty<QString>* m_sourcePath = nullptr;     // owned by the property set
    TProperty<int>* m_sourceWidth = nullptr;
    TProperty<int>* m_sourceHeight = nullptr;
    TProperty<QString>* m_targetName = nullptr;
    TProperty<bool>* m_adjustTargetSize = nullptr;
    TProperty<int>* m_targetWidth = nullptr;
    TProperty<int>* m_targetHeight = nullptr;
    TProperty<bool>* m_readPreview = nullptr;
    TProperty<bool>* m_read32F = nullptr;
    TProperty<bool>* m_alignment = nullptr;
    TProperty<int>* m_colorSpace = nullptr;
    TProperty<int>* m_intent = nullptr;
    TProperty<int>* m_skip = nullptr;
    TProperty<int>* m_screenWidth = nullptr;
    TProperty<int>* m_screenHeight = nullptr;

    bool m_loadFull = false;
    // Set by a run that is not a preview and names several files; from then
    // on 8-bit and 16-bit pictures shrink to the screen size too.
    bool m_multiFile = false;

private:
    // Develops a camera raw file with the demosaic method `method`: 1 with
    // the developed size, leaving the development for the conversion; 0 on
    // failure. The decoding of LoadMultiImage takes this same step.
    int LoadRaw(const QString& path, const QString& method, int& width, int& height);

    class ImportScope;

    // Steps 1 to the end of the file loop of a run: logs the parameters,
    // empties the target entity and loads every file. Returns the entity
    // (null when there is none); `failed` tells whether a file failed.
    CImageEntity* importFiles(bool preview, bool& failed);
    // The decoding options of this run, from the node's settings.
    ImageFileDecodeOptions decodeOptions() const;
    // Decodes the files of one import on threads of their own, each from the
    // one open file its type was judged on; empty (decode nothing) when one
    // of them is a camera raw file or has no name.
    static std::vector<ImageFileDecodeResult> decodeSideBySide(const QStringList& paths,
                                                               const ImageFileDecodeOptions& options);
    // The end of LoadMultiImage for a decoded file: reports a failed decode,
    // else places the picture.
    bool placeDecoded(CImageEntity* entity, const QString& path, ImageFileDecodeResult& decoded);
    // Places a decoded picture into the entity; false (with last_error_msg
    // set) when the entity cannot take it.
    bool placeImage(CImageEntity* entity, cv::Mat& image);
    void logRoutine(const QString& text) const;
    // Sets last_error_msg and logs it as a failure (standard error too).
    void reportError(const QString& text);

    // True while this node's own import runs, so that a chain coming back to
    // it cannot start a second one inside the first.
    bool m_importRunning = false;
};

} // namespace Vesk
