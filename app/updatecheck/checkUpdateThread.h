#pragma once

// The start-up check for newer versions, on a thread of its own that start-up
// creates before the application object (the name is the one start-up and
// the main window know it by). run() checks once and, when newer versions
// were recorded, sets bNeedUpdate32 so that a later start shows the notice.
// Destroying the object ends a check still running: the downloads see the
// abort flag within 100 ms, and the destructor waits for the thread, then
// closes the single-instance guard.

#include <QThread>

#include <atomic>
#include <string>

class checkUpdateThread : public QThread
{
public:
    // `prefix` names the downloaded notes and pictures ("vovevizavi"). The
    // program folder and the update key are taken now, before the thread
    // starts.
    explicit checkUpdateThread(const QString& prefix, QObject* parent = nullptr);
    ~checkUpdateThread() override;

    // For tests: another folder or key; call before start().
    void setProgramFolder(const std::string& folder) { m_folder = folder; }
    void setPublicKey(const std::string& key) { m_publicKey = key; }

    // The result of the check (UpdateCheck::Check), -1 until it has run.
    int result() const { return m_result.load(); }

protected:
    void run() override;

private:
    std::string m_prefix;
    std::string m_folder;
    std::string m_publicKey;
    std::atomic<bool> m_abort {false};
    std::atomic<int> m_result {-1};
};
