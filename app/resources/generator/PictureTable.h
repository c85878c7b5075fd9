#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// One picture of the resource tree as the table describes it. A table row with
// braces ("ok_{default,hover,pressed}.png") becomes one PictureRow per name,
// each with the state its name spells.
struct PictureRow
{
    QString path;      // resource path without ":/", e.g. "res/brivane/Images/Other/logo.png"
    int width = 0;
    int height = 0;
    QString kind;      // one of PictureTable::kinds()
    QString words;     // the words drawn into the picture (captions for backgrounds)
    QMap<QString, QString> options; // key=value pairs; a bare flag maps to "1"
    QString state;     // "default", "hover", "pressed" or "disabled"
    int line = 0;      // line of the table the row comes from

    bool has(const QString& key) const { return options.contains(key); }
    QString option(const QString& key, const QString& fallback = QString()) const
    {
        return options.value(key, fallback);
    }
    bool alpha() const { return has(QStringLiteral("alpha")); }
};

// Reads the picture table "pictures.txt".
//
// Format, one row per line ('#' starts a comment line, blank lines are skipped):
//   [res/brivane/Images/Folder]                  folder of the rows that follow
//   name | width | height | kind | words | options
// Braces in a name expand to several pictures, one per alternative.
// Every failure is reported as "<file>:<line>: <what>" through error().
class PictureTable
{
public:
    static const QStringList& kinds();

    bool load(const QString& fileName);
    bool parse(const QString& text, const QString& fileName);

    const QVector<PictureRow>& rows() const { return m_rows; }
    QString error() const { return m_error; }

    // The state a picture name spells: "_hover" -> hover, "_pressed",
    // "_press", "_pessed", "_checked", "Pressed" -> pressed, "_disabled",
    // "_disbled", "Disabled" -> disabled, anything else default.
    static QString stateOfName(const QString& name);

    // "a_{x,y}.png" -> "a_x.png", "a_y.png"; one level of braces.
    static bool expandBraces(const QString& name, QStringList* out);

private:
    bool fail(const QString& fileName, int line, const QString& what);

    QVector<PictureRow> m_rows;
    QString m_error;
};
