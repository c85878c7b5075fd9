#pragma once

// Writes the source picture (or the merge result, for ".hdr" and ".exr") to the save path. Node
// type "AlgorithmSaveImage" (object type 41); new nodes are named Algorithm_Save#n.
// Properties, in this order: source_name, merge_name, save_path, quality_type. The frame, the error
// convention and the threads: CAlgorithmNode.
//
// Every road writes a temporary file in the target's folder and renames it
// over the target only when complete; a failure removes it, so an earlier
// file stays as it was. Failures: a missing entity or picture -1 (the chain
// still runs after a missing entity); a picture the road cannot write -2
// (not 8-bit BGR for JPEG, PNG, BMP and TIFF; not a merge result with its
// luminance table for ".hdr" and ".exr"); an ending with no format -3;
// Pelmard or its writeEXR missing -4; a file not written -6. An empty save
// path writes nothing and reports nothing. The 16-bit flag applies to TIFF
// and PNG; JPEG and BMP are written with 8 bits (a level-2 line says so).
// EXIF is copied only into JPEG files (FreeImage's TIFF and PNG writers drop
// it); the other metadata models go to every format that keeps them.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

#include <QByteArray>

#include <opencv2/core.hpp>

#include <functional>

namespace Vesk {

class CAlgorithmSaveFactory;

class VESK_EXPORT CAlgorithmSave : public CAlgorithmNode {
    friend class CAlgorithmSaveFactory;

public:
    // The JPEG quality; the values are those of the quality_type options.
    enum ESaveQualityType { LOW = 0, MIDDLE = 1, HIGH = 2 };

    void createProperties(PropertyValueMap& values) override;

    // `merge_name`, through setValue: a changed name runs the node.
    void setMergeEntityName(QString name);
    QString getMergeEntityName();

    // The input entity (kind 1, "input image entity"), then the merge entity
    // (kind 1, "Merge image entity"). Always returns false.
    bool getContextObjectList(QVector<SContextObject>& list) override;

    // `save_path`, through setValue: a changed path is stored relative to the
    // current directory and runs the node.
    void setSaveImagePath(QString path);
    QString getSaveImagePath();
    // `quality_type`, through setValue. The int form is the batch worker's.
    void setQualityType(ESaveQualityType quality);
    void setQualityType(int quality);
    ESaveQualityType getQualityType();

    // Plain members: storing them runs nothing.
    // 16 bits a channel for TIFF; false at construction.
    void setIsTif16(bool tif16);
    bool isTif16() const { return m_tif16; }
    // The opened picture files (";" between them) whose metadata the written
    // file receives; empty at construction.
    void setLoadFileName(QString names);
    QString getLoadFileName() const { return m_loadFileName; }
    // Copy the opened file's metadata; true at construction.
    void setIsSaveExif(bool save);
    bool isSaveExif() const { return m_saveExif; }

    // For tests: called with the complete temporary file just before it
    // replaces the target; returning false makes the save fail there. An
    // empty function restores the plain behaviour.
    using ReplaceSeam = std::function<bool(const QString& temporaryPath)>;
    static void setReplaceSeam(ReplaceSeam seam);

protected:
    CAlgorithmSave(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmSave() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    // Change handlers.
    bool _setMergeEntityName(IPropertyBase* property, const QString& value);
    bool _setSaveImagePath(IPropertyBase* property, const QString& value);
    bool _setQualityType(IPropertyBase* property, const int& value);

private:
    // The three roads; each writes `temporary` (bytes of the temporary file
    // beside the target) and returns an EAlgorithmError, having reported it.
    // The merge result's planes and luminance written into the temporary file.
    int writeRadiance(const cv::Mat& picture, const float* luminance, const QString& path, const QByteArray& temporary);
    int writeOpenExr(const cv::Mat& picture, const float* luminance, const QString& path, const QByteArray& temporary);
    int writeWithFreeImage(CImageEntity* source, const cv::Mat& picture, const QString& path, const QString& ext);

    TProperty<QString>* m_savePath = nullptr; // owned by the property set
    TProperty<int>* m_qualityType = nullptr;
    bool m_tif16 = false;
    QString m_loadFileName;
    bool m_saveExif = true;
};

} // namespace Vesk
