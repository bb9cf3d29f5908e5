/*
 * Returns the program file's absolute folder with a trailing slash.
 */
#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>

QString ProgramFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + u'/';
}
