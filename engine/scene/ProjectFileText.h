#pragma once

// Text helpers shared by the project-file writer and reader: attribute
// escaping, the one-line element form, the name rule for element names made
// from keys, and the text of real numbers. Internal to the engine library.

#include "core/CAny.h"

#include <QPair>
#include <QString>
#include <QVector>

namespace Vesk {
namespace ProjectFile {

using Attributes = QVector<QPair<QString, QString>>;

// The value of a double-quoted attribute: ampersand, less-than and the quote
// become references, and tab, line feed and carriage return too (a parser
// would otherwise turn them into blanks). Characters that XML 1.0 cannot hold
// at all (most control characters, lone surrogates, U+FFFE, U+FFFF) become
// U+FFFD, so that whatever an object holds the file stays readable.
QString escapeAttribute(const QString& value);

// `indentation` blanks, the start tag with its attributes in the given order
// and at once the end tag, then a line feed.
QString elementLine(int indentation, const QString& element, const Attributes& attributes);

// Whether `name` can stand as an element name that our reader gives back
// unchanged.
bool isElementName(const QString& name);

// The shortest text with at least six significant digits (as %g prints) that
// reads back to exactly `value`; "nan", "inf" and "-inf" for the non-finite.
QString realText(float value);

// The type of a type number read from a file. Numbers outside the types
// cannot be held by the enumeration; they read as PT_COUNT, a type that no
// property has, so their values stay empty.
EPropertyType propertyType(int number);

// A text read as float; 0 when it is not a number.
float readReal(const QString& text);

} // namespace ProjectFile
} // namespace Vesk
