#pragma once

// A temporary working folder laid out like the program's own folder: the
// engine instances' settings files ("*.cfg"), their scenes under
// "pipelines/" and the colour profiles ("*.icc"), copied from the build's
// bin folder. The folder is the current directory for the length of a test
// (the program makes its folder current the same way), and a test may damage
// its copies without touching the build.
//
// A test that uses it depends on the targets that put those files into bin
// (brivane_pipelines, brivane_icc_profiles).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class WorkingFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const QDir bin(QStringLiteral(BRIVANE_BIN_DIR));
        const QDir target(m_folder.path());
        ASSERT_TRUE(target.mkpath(QStringLiteral("pipelines")));
        copyAll(bin, QStringList{QStringLiteral("*.cfg"), QStringLiteral("*.icc")}, target);
        copyAll(QDir(bin.filePath(QStringLiteral("pipelines"))), QStringList{QStringLiteral("*.vesk")},
                QDir(target.filePath(QStringLiteral("pipelines"))));
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    }

    void TearDown() override { QDir::setCurrent(m_previous); }

    // The absolute path of `relative` inside the folder.
    QString path(const QString& relative) const { return QDir(m_folder.path()).filePath(relative); }

    bool exists(const QString& relative) const { return QFile::exists(path(relative)); }

    // Damage: remove a copy, keep only its first `keep` bytes (half of it
    // when negative), or replace its content.
    bool removeFile(const QString& relative) { return QFile::remove(path(relative)); }
    bool truncateFile(const QString& relative, qint64 keep = -1)
    {
        QFile file(path(relative));
        if (!file.exists())
            return false;
        return file.resize(keep < 0 ? file.size() / 2 : keep);
    }
    bool writeFile(const QString& relative, const QByteArray& content)
    {
        QFile file(path(relative));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

private:
    static void copyAll(const QDir& from, const QStringList& patterns, const QDir& to)
    {
        for (const QString& name : from.entryList(patterns, QDir::Files)) {
            QFile::remove(to.filePath(name));
            ASSERT_TRUE(QFile::copy(from.filePath(name), to.filePath(name))) << name.toStdString();
        }
    }

    QTemporaryDir m_folder;
    QString m_previous;
};
