#pragma once

// The presets file "parameterValues.xml": named copies of every adjustment
// value with the tone curve, read whole, changed in memory and written back
// whole by each operation. The presets panel is its only user; everything
// runs in the GUI thread and the file is never held open between calls.
//
//   <HDR_BrivanePro>
//      <AlgParamValue>
//         <WJ-name>            29 value elements, then <CurvePoint>
//
// Presets are found by the exact tag "WJ-" + name everywhere (listing,
// loading, saving, removing), among the children of the first
// <AlgParamValue> of the first <HDR_BrivanePro>; other elements are no
// presets.
//
// Each operation reads the document, changes its preset elements and writes
// the whole document back, so whatever else a hand-edited file holds (a
// comment, an attribute, a second <AlgParamValue>, an unknown element, a
// value the panel cannot take such as 12.5) stays as it was. The file's own
// four levels below the root are laid out three blanks a level, as the
// program has always written them; anything deeper is written as it stands,
// without blanks added, so that a deep hand-made branch cannot swell the
// file. A save or remove whose file would come out far larger
// than the one read (more than half again, beside a new preset), or would
// not read again with the limits it was read with, is refused: the file
// stays as it is.
//
// A well-formed file without <HDR_BrivanePro> or <AlgParamValue> holds no
// presets and is never written over; a missing file lists nothing and the
// first save makes it. Why a file that is there cannot be read or taken
// (no regular file, not well-formed, refused unparsed) is written to the
// warning channel, with the line and column where there is one. Writes go
// through a temporary file renamed into place, so a failed write leaves the
// old file whole.

#include "ParameterValues.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QDomDocument;
class QDomElement;

class PresetFile {
public:
    enum class Status {
        Ok,
        InvalidName,   // the name breaks the name rule; nothing read or written
        Unreadable,    // the file is missing, cannot be opened or is no
                       // regular file (a pipe, a device, a socket)
        Malformed,     // not well-formed XML, or refused before parsing
                       // (larger than any presets file, not UTF-8, a
                       // document type, one tag or text of kilobytes, a tag
                       // of many attributes, nested too deeply)
        NoStore,       // well-formed, but without the root or AlgParamValue
        Exists,        // a save without replacing found the name taken
        NotFound,      // no preset of that name (or none that can be applied)
        NothingSaved,  // AlgParamValue holds no preset
        WriteFailed,   // the new file could not be written; the old one stands
        TooLarge,      // the new file would be far larger than the old one, or
                       // would not read again (too large, a piece of it too
                       // long, too many nodes for its size); nothing written
    };

    // One preset as loaded: values checked against their sliders' ranges and
    // the curve cleaned as the curve editor takes it (control points, then
    // the reference size). `pairsRead` is the number of point pairs the file
    // held, the reference pair included.
    struct Preset {
        ParameterValues values{};
        QVector<QPoint> curve;
        int pairsRead = 0;
    };

    // Writes `bytes` to `path` whole or not at all; false on failure.
    using Writer = std::function<bool(const QString& path, const QByteArray& bytes)>;

    // The one place of the file: the user's data folder, unless a test set
    // another path.
    static QString location();
    static void setLocationForTests(const QString& path);

    // 1 to 51 ASCII letters, digits or underscores, case-sensitive.
    static bool isValidName(const QString& name);

    explicit PresetFile(QString path = location());

    // Replaces the write (tests make it fail; they run as root, where
    // permissions cannot).
    void setWriter(Writer writer);

    // Names in document order; empty when the file cannot be read.
    QStringList names() const;
    // The same, with what reading the file gave: Ok (also for a missing
    // file, which holds no preset yet and which a first save makes),
    // Unreadable, Malformed or NoStore.
    Status list(QStringList* names) const;
    bool contains(const QString& name) const;

    Status load(const QString& name, Preset* preset) const;
    // Adds the preset as the last one. With `replace`, every older preset of
    // the name is taken out in the same change, so the file is written once.
    Status save(const QString& name, const ParameterValues& values, const QVector<QPoint>& curve, bool replace);
    // Takes out every preset of the name (a hand-edited file may hold one
    // name more than once).
    Status remove(const QString& name);
    Status removeAll();

    // Moves a file that cannot be read (Malformed) out of the way, to the
    // first free name of "<file>.unreadable", "<file>.unreadable-2", ...
    // beside it: it stays whole for the user to mend, and the next save
    // starts a new file. The new path; empty when nothing was moved.
    QString keepAside();

    // The skeleton a first save starts from when the file is missing.
    static QByteArray emptyStore();

private:
    // The document and its first <AlgParamValue>; `bytes` the size of the
    // file read.
    Status read(QDomDocument* doc, QDomElement* store, qint64* bytes) const;
    // Writes the document unless it came out more than half again as large
    // as `bytesRead` + `added` (the new preset's own text).
    Status write(const QDomDocument& doc, qint64 bytesRead, qint64 added);

    QString path;
    Writer writer;
};
