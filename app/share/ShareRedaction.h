#pragma once

#include <QByteArray>
#include <QString>

// Takes the user's access token and the program's client key out of a text
// the sharing service sent back, before it goes to "log.txt". A service may
// echo a secret in any of the forms it travels or is stored in, so every
// appearance is matched, whichever way each of its characters is written:
//   - as it stands (UTF-8);
//   - percent-encoded (either case of hex digit), a space also as "+";
//   - as a JSON string escape: \" \\ \/ \b \f \n \r \t, or \uXXXX (either
//     case; surrogate pairs beyond the basic plane);
//   - an escape itself percent-encoded ("%5C%22").
// Pure functions, safe from any thread.
namespace ShareRedaction {

// Replaces each appearance of `secret` (as the characters it holds) in
// `text` by `placeholder`. An empty secret changes nothing.
QByteArray redact(const QByteArray& text, const QString& secret, const QByteArray& placeholder);

// The same for an access token in its printed form (a JSON string between
// double quotes with its escapes, or a number's text): its printed text
// without the quotes, and the characters it stands for, are both taken out
// (so a token echoed with its escapes escaped once more goes too).
QByteArray redactToken(const QByteArray& text, const QString& printedToken, const QByteArray& placeholder);

// Both secrets of the sharing service: the access token (in its printed
// form) becomes "<token>" and the client key "<key>". Whatever the service
// sent back passes through this before it is shown or written anywhere.
QByteArray redactSecrets(const QByteArray& text, const QString& printedToken, const QString& key);

} // namespace ShareRedaction
