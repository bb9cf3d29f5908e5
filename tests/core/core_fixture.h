#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

#include "diag_log.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "scripted_prompter.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A program folder of its own for each test, with the INI files opened from it.
struct ProgramFolderFixture : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;  // boxes are recorded, never shown

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
        nLangSW = 0;
        sErrMsg.clear();
    }
    void TearDown() override
    {
        ClearLogMemo();
        SetLogTimeSource({});
        Free_INI_File();
        SetProgramFolder({});
        nLangSW = 0;
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray get(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

