#pragma once

// The image store of the engine: a scene node holding a list of pictures of
// one width, height and depth (8-bit, 16-bit or 32-bit float samples; three
// channels in blue-green-red order, interleaved, or planar for the merge
// result, see CPlanarImage), the luminance description of a merged picture
// (tomParam) and a six-text EXIF summary.
//
// Sharing: an entity may be linked to another entity, of this or of another
// engine instance; every accessor then works on the owner, the entity at the
// end of the chain of links. A link that would close a cycle is refused.
// While linked, the entity's own pictures and records stay as they are but
// no accessor reaches them.
//
// Threads: each entity has a recursive mutex and only an owner's mutex is
// ever taken. Every accessor holds the owner's mutex for its duration, except
// getImage, getTomParam and getExifInfo, which take none. Pointers handed out
// (getImage, getQImage, getBuffer, getByteArray, the luminance table) stay
// valid until the next call that changes the owner: a caller that shares the
// owner with another thread holds lock() while it uses them. Links are set
// and cleared only while no other thread uses either entity.
//
// Pictures are cv::Mat (continuous; a non-continuous picture is copied when
// stored). Depth codes: 8 (CV_8U), 16 (CV_16U), 32 (CV_32F).

#include "core/CNode.h"
#include "core/VeskExport.h"
#include "scene/ICmdTarget.h"
#include "scene/tomParam.h"

#include <QByteArray>
#include <QImage>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace Vesk {

class CImageEntityFactory;

// Six texts in a fixed order; the engine stores them and gives them no meaning.
struct VESK_EXPORT SExifInfo {
    static constexpr int Count = 6;
    QString texts[Count];
};

class VESK_EXPORT CImageEntity : public CNode, public ICmdTarget {
    friend class CImageEntityFactory;

public:
    static constexpr int DepthU8 = 8;
    static constexpr int DepthU16 = 16;
    static constexpr int DepthF32 = 32;

    // Answers every console command with an empty QVariant.
    QVariant onCommand(const QString& command, int paramCount, const SCommandParam* const params,
                       bool* continueDispatch, QVariant userValue) override;

    // The pictures.
    int getImageCount();
    // The owner's picture, null for an index out of range. Takes no lock.
    cv::Mat* getImage(int index);
    // Stores the picture (sharing its pixels). False, nothing stored, for an
    // empty picture, a depth other than 8, 16 and 32, or one that is not
    // compatible with the first picture held. When it becomes the only
    // picture the width, height, float_format and uint16_format properties
    // are forced to match it.
    bool addImage(const cv::Mat& image);
    // Replaces the picture at the index: any picture when it is the only one
    // (the four properties then follow it), else only a compatible one.
    bool setImage(const cv::Mat& image, int index);
    // Stores a deep copy: appended to an empty store, else as setImage.
    bool cloneImage(const cv::Mat& image, int index);
    // A zero-filled picture of that size, depth code and channel count (1 to
    // 4): appended to an empty store, else as setImage. False for bad
    // arguments or when memory runs out (logged).
    bool createImage(int width, int height, int depth, int channels, int index);
    bool removeImage(int index);
    void clearImages();
    // A new picture of the given size resized bilinearly from the one at the
    // index; empty for an index out of range, a planar picture or a size
    // that is not positive. The stored picture is unchanged.
    cv::Mat resizeImage(int width, int height, int index);
    // Brings every picture to the size of the width and height properties,
    // bilinearly; a planar picture ends the walk.
    void fixImageSize();

    // The owner's properties.
    int getWidth();
    int getHeight();
    void setWidth(int width);
    void setHeight(int height);
    int getColorSpace();
    int getIntent();
    void setColorSpace(int colorSpace);
    void setIntent(int intent);

    // Of the owner's first picture; 0 without one. A planar picture counts
    // 32 and 3.
    int getDepth();
    int getChannelCount();
    // True without pictures, or with exactly one 8-bit 3-channel picture.
    bool isLDR();

    // The picture at the index as a QImage in true colours, for an 8-bit
    // 3-channel picture. The pointer is to the owner's member, valid until
    // the next getQImage on it; the member is null without a picture there
    // or for another format (logged). Null pointer for a planar picture.
    QImage* getQImage(int index);
    // The pixel data of a 3-channel picture and its byte size; null for an
    // index out of range, or (logged) for another channel count.
    unsigned char* getBuffer(int* size, int index);
    // Copies the picture's byte size from `data`, which must hold that many.
    bool setBuffer(const unsigned char* data, int index);
    // A view (no copy) of the pixel data of an 8-bit 3-channel picture.
    QByteArray* getByteArray(int index);
    // As setBuffer; false for an array shorter than the picture.
    bool setByteArray(const QByteArray* array, int index);

    // Sharing. None of these take a lock.
    QString getShareImageEntity();
    // Through the property, whose setter resolves the name among the scene's
    // objects ("NONE", an empty name or a name of no image entity unlink).
    void setShareImageEntity(const QString& name);
    // The property becomes empty and the link this entity (null unlinks; a
    // link to itself is stored as none).
    void setShareImageEntity(CImageEntity* entity);
    // The direct link, not the owner.
    CImageEntity* getShareImageEntityPointer() { return m_shareLink; }
    // The entity at the end of the chain of links.
    CImageEntity* getOwner();

    // Copies the owner's five values and its table pointer (the table stays
    // the owner's). No lock.
    void getTomParam(tomParam* record);
    // The owner keeps the five values and a copy of width x height floats of
    // the record's table (none for a null table). Fails (logged, nothing
    // changes) when the table cannot be allocated.
    void setTomParam(const tomParam* record, int width, int height);
    SExifInfo* getExifInfo();
    void setExifInfo(const QString& text0, const QString& text1, const QString& text2, const QString& text3,
                     const QString& text4, const QString& text5);

    void lock();
    void unlock();
    bool tryLock();

    // Loading makes no pictures; unloading empties the owner's store.
    bool load(bool flag) override;
    bool unload() override;
    void save(QString path, int flag);

    // Width, height and depth equal; the channel count is not compared.
    static bool isImageCompatible(const cv::Mat& a, const cv::Mat& b);
    // Planar-aware size, depth code and channel count of a picture.
    static int imageWidth(const cv::Mat& image);
    static int imageHeight(const cv::Mat& image);
    static int depthCode(const cv::Mat& image);
    static int channelCount(const cv::Mat& image);

protected:
    CImageEntity(CBase* base, CBaseObjectFactory* factory);
    ~CImageEntity() override;

    void createProperties(PropertyValueMap& values) override;

    bool _setWidth(IPropertyBase* property, const int& value);
    bool _setHeight(IPropertyBase* property, const int& value);
    bool _set32F(IPropertyBase* property, const bool& value);
    bool _set16U(IPropertyBase* property, const bool& value);
    bool _setColorSpace(IPropertyBase* property, const int& value);
    bool _setIntent(IPropertyBase* property, const int& value);
    bool _setShareImageEntity(IPropertyBase* property, const QString& value);

private:
    bool validIndex(int index) const { return index >= 0 && index < static_cast<int>(m_images.size()); }
    // Called on the owner, under its mutex.
    bool storeImage(const cv::Mat& image, int index);
    void forceFormat(const cv::Mat& image);
    bool setFormatFlag(bool value, int depth, TProperty<bool>* other);
    // Whether linking to `target` would make a chain come back here.
    bool closesCycle(CImageEntity* target) const;
    void setLink(CImageEntity* target);
    void logError(const QString& text) const;

    // Held in unique_ptrs so that a picture's address survives appends.
    std::vector<std::unique_ptr<cv::Mat>> m_images;
    QImage m_converted;
    QByteArray m_byteView;
    CImageEntity* m_shareLink = nullptr;
    // Entities linked to this one; told when this one goes away.
    QSet<CImageEntity*> m_sharers;
    TProperty<int>* m_widthProperty = nullptr;
    TProperty<int>* m_heightProperty = nullptr;
    TProperty<bool>* m_floatProperty = nullptr;
    TProperty<bool>* m_uint16Property = nullptr;
    TProperty<int>* m_colorSpaceProperty = nullptr;
    TProperty<int>* m_intentProperty = nullptr;
    TProperty<QString>* m_shareProperty = nullptr;
    QRecursiveMutex m_mutex;
    tomParam m_tomParam; // the table is owned
    SExifInfo m_exif;
};

} // namespace Vesk
