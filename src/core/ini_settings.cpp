#include "ini_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "diag_log.h"
#include "link_globals.h"
#include "port_map.h"
#include "prompter.h"
#include "regular_file.h"
#include "text_services.h"
#include "user_words.h"

using torvel::IniFile;

std::atomic<IniFile*> CaptionIni{nullptr};
std::atomic<IniFile*> MessageIni{nullptr};
std::atomic<IniFile*> SettingIni{nullptr};
std::atomic<IniFile*> SysMsgIni{nullptr};
std::atomic<IniFile*> LogIni{nullptr};

std::atomic<int> nS20M2{1};
std::atomic<int> nScopeShakingMode{1};

namespace {

std::mutex folderMutex;
QString chosenFolder;
QString openRefusal;  // GUI thread: start-up only

QString runningProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (and in tools without one) ask the system.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString iniPath(const char* name) { return QDir(ProgramFolder()).filePath(QString::fromLatin1(name)); }

// Opens one file into slot; false (with the reason in sErrMsg) when it exists but cannot be read.
bool open(std::atomic<IniFile*>& slot, const char* name)
{
    auto* ini = new IniFile(iniPath(name));
    if (ini->loadFailed()) {
        int err = ini->loadErrno();
        delete ini;
        openRefusal = QDir::toNativeSeparators(iniPath(name)) + QStringLiteral(": ") + torvel::FileBytes{{}, err}.reason();
        QString text = QStringLiteral("@0-1-0\nInit_INI_File() fail!\nGetLastError()=%1:%2\n%3")
                           .arg(err)
                           .arg(QString::fromLocal8Bit(std::strerror(err)), openRefusal);
        sErrMsg = text;
        prompter().error(nullptr, text);
        return false;
    }
    delete slot.exchange(ini);
    return true;
}

int readSetting(const char* section, const char* key, int def)
{
    IniFile* ini = SettingIni.load();
    return ini ? ini->readInteger(QString::fromLatin1(section), QString::fromLatin1(key), def) : def;
}

// The last refusal of a write shown in a box, and the file as it was then. A connect, each language
// switch and the exit all write the settings: a file that refuses them for one reason is told once,
// and again once it has changed. The refusal reads in the language of the write: the same file
// refused in another language's words is the same refusal.
struct ShownRefusal {
    QString text;
    int language = 0;
    bool fileFound = false;
    struct ::stat file {};
};
std::mutex refusalMutex;
ShownRefusal shownRefusal;

// Whether this refusal of the file as it is now has not been shown yet; it counts as shown from now.
bool refusalIsNew(const QString& fileName, const QString& text)
{
    ShownRefusal now;
    now.text = text;
    now.language = nLangSW.load();
    now.fileFound = ::stat(QFile::encodeName(fileName).constData(), &now.file) == 0;
    std::lock_guard lock(refusalMutex);
    const bool same = (shownRefusal.text == text || shownRefusal.language != now.language) &&
                      !shownRefusal.text.isEmpty() && shownRefusal.fileFound == now.fileFound &&
                      (!now.fileFound || torvel::IniFile::sameFileState(shownRefusal.file, now.file));
    shownRefusal = now;
    return !same;
}

// Writes the settings file back; a failure is reported, never thrown.
bool flushSettings()
{
    IniFile* ini = SettingIni.load();
    if (!ini)
        return false;
    QString reason;
    if (ini->flush(&reason))
        return true;
    QString text = GetGlobalMsg(395, QStringLiteral("Can't write settings file %1: %2")).arg(ini->fileName(), reason);
    sErrMsg = text;
    if (refusalIsNew(ini->fileName(), text)) {
        Add2Inf(text);
        prompter().error(nullptr, text);
    }
    return false;
}

bool writeSetting(const char* section, const char* key, int value)
{
    IniFile* ini = SettingIni.load();
    if (!ini)
        return false;
    ini->writeInteger(QString::fromLatin1(section), QString::fromLatin1(key), value);
    return flushSettings();
}

} // namespace

QString ProgramFolder()
{
    QString folder;
    {
        std::lock_guard lock(folderMutex);
        folder = chosenFolder;
    }
    if (folder.isEmpty())
        folder = runningProgramFolder();
    return QDir(folder).absolutePath() + u'/';
}

void SetProgramFolder(const QString& path)
{
    std::lock_guard lock(folderMutex);
    chosenFolder = path;
}

QString IniFileRefusal() { return openRefusal; }

bool Init_INI_File()
{
    // The file layer's refusals read in the language chosen, as every other text does.
    torvel::SetWordsLookup(&GetGlobalMsg);
    openRefusal.clear();
    {
        std::lock_guard lock(refusalMutex);
        shownRefusal = {};
    }
    if (!open(CaptionIni, "Caption.ini") || !open(MessageIni, "Message.ini")
        || !open(SettingIni, "TorvB_SW.ini") || !open(SysMsgIni, "SysMessage.ini"))
        return false;
    RegisterComDevices(*SettingIni.load());
    // The log is no part of the result: without it lines are simply not kept. It only grows, by
    // its new lines at its end, also when it is too large to be read.
    auto* log = new IniFile(iniPath("LOG.ini"), IniFile::Saving::Append);
    SwapLogIni(log);
    return true;
}

void Free_INI_File()
{
    delete CaptionIni.exchange(nullptr);
    delete MessageIni.exchange(nullptr);
    delete SettingIni.exchange(nullptr);
    delete SysMsgIni.exchange(nullptr);
    SwapLogIni(nullptr);
}

int ReadLangSW() { return readSetting("Global", "LangSW", 0); }

void ReadCommSetting(int& port, int& station, int& baud, int& protocol)
{
    port = readSetting("Comm", "Port", 0);
    station = readSetting("Comm", "Sta", 1);
    baud = readSetting("Comm", "Baud", 1);
    protocol = readSetting("Comm", "Protocol", 0);
}

int ReadS20M2()
{
    // The value sizes two sample buffers: only the lengths the program itself writes are taken.
    const int v = readSetting("SCOPE", "S20M2", 1);
    return v == 1 || v == 6 ? v : 1;
}
int ReadShakingMode() { return readSetting("SCOPE", "ScopeShakingMode", 1); }

bool WriteLangSW(int language) { return writeSetting("Global", "LangSW", language); }
bool WriteS20M2(int value) { return writeSetting("SCOPE", "S20M2", value); }
bool WriteShakingMode(int value) { return writeSetting("SCOPE", "ScopeShakingMode", value); }

bool WriteCommSetting(int port, int station, int baud, int protocol)
{
    IniFile* ini = SettingIni.load();
    if (!ini)
        return false;
    ini->writeInteger(QStringLiteral("Comm"), QStringLiteral("Port"), port);
    ini->writeInteger(QStringLiteral("Comm"), QStringLiteral("Sta"), station);
    ini->writeInteger(QStringLiteral("Comm"), QStringLiteral("Baud"), baud);
    ini->writeInteger(QStringLiteral("Comm"), QStringLiteral("Protocol"), protocol);
    return flushSettings();
}
