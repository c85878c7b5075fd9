#pragma once

#include <QObject>
#include <QString>

// The picture that goes to the sharing service lives only for one upload:
// in a folder of the user's alone (mode 0700), itself readable by the user
// alone (0600), and removed on every way out of a share, also when the save
// that writes it answers after the sharing window has gone. GUI thread.
namespace SharePhotoFile {

// The user's cache folder, made if missing and closed to everyone else.
// Empty when it cannot be made or closed: nothing may be written there then.
QString privateFolder();

// Gives the picture to the user alone (0600).
void keepPrivate(const QString& photoPath);

// Removes the picture and the shrunk copy being written beside it.
void remove(const QString& photoPath);

} // namespace SharePhotoFile

// Waits for the answer of a save that the sharing window asked for and no
// longer waits for itself, removes what the save wrote, and deletes itself.
// Lives as a child of the object that answers saves (the engine client); a
// save never answered goes with that object, and the next sharing window
// removes what it left.
class CSharePhotoLeftover : public QObject {
    Q_OBJECT

public:
    // `client` sends saveOK(int, bool); `cmdId` is the save's command id.
    CSharePhotoLeftover(QObject* client, const QString& photoPath, int cmdId);

private slots:
    void onSaveOK(int cmdId, bool success);

private:
    QString m_photoPath;
    int m_cmdId;
};
