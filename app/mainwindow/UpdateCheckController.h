#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// The Help menu's update check as the window runs it: the check on a worker
// thread (its downloads have budgets of seconds, the window keeps painting),
// the command kept off until it ends, and the answer to the user: nothing
// new, could not check, or the notice of what is new, from which the updater
// starts. GUI thread only; the worker touches nothing of this object.
class UpdateCheckController : public QObject
{
    Q_OBJECT

public:
    // What the check needs of the window that runs it.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The parent of the check's message boxes and notice.
        virtual QWidget* dialogParent() = 0;
        // A busy window keeps the command off when the check ends.
        virtual bool isBusy() const = 0;
        virtual void setCheckCommandEnabled(bool enabled) = 0;
        // A message in words with one OK button.
        virtual void showTextMessage(const QString& title, const QString& text) = 0;
    };

    // The controller owns its host.
    explicit UpdateCheckController(std::unique_ptr<Host> host, QObject* parent = nullptr);
    // Waits for a running check: it ends within its download budgets.
    ~UpdateCheckController() override;

    // Where the check works and what it starts; the program's own places
    // unless set (tests point these at their own folder, key and stub).
    void setFolder(const QString& folder, const QString& publicKey);
    void setUpdaterProgram(const QString& program);

    // Starts a check unless one runs. The routine's own lock keeps it apart
    // from the start-up check.
    void start();
    bool isRunning() const;
    void waitForFinished();

signals:
    // The user chose to update and the updater was started (a failed start
    // is not reported): the window closes.
    void updaterStarted();

private:
    void finish(int result);

    std::unique_ptr<Host> m_pHost;
    Host& m_host;
    QFutureWatcher<int>* m_pWatcher = nullptr;
    QString m_sFolder;
    QString m_sKey;
    bool m_bFolderSet = false;
    QString m_sUpdaterProgram;
};
