#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "core_fixture.h"
#include "ini_file.h"
#include "legacy_text.h"
#include "text_codec.h"
#include "text_services.h"
#include "toolkit_language.h"

namespace {

using TextServicesTest = ProgramFolderFixture;


class DerivedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

class DerivedTabs : public QTabWidget {
    Q_OBJECT
public:
    using QTabWidget::QTabWidget;
};

} // namespace

TEST_F(TextServicesTest, KeyFormsAndDefaults)
{
    put("Message.ini", "[Setting_F]\n7.1=seven in Chinese\n102.0=\n[My_Str]\n0.2=bigger\n");
    put("SysMessage.ini", "[Global value]\n1.1=scope busy\n[Motor Inf Value]\n3=1.5kW\n[DI Functions]\n4.0=SON\n");
    put("Caption.ini", "[Parameters]\nP10-05.1=name 10-5\nP1-100.0=name 1-100\nP0-00.0=version\n");
    ASSERT_TRUE(Init_INI_File());
    QObject form;
    form.setObjectName("Setting_F");

    auto cases = [&](int lang) {
        nLangSW = lang;
        return std::vector<std::pair<QString, QString>>{
            {GetFormMsg(&form, 7, "seven"), lang == 1 ? "seven in Chinese" : "seven"},
            {GetMsg("setting_f", 102, "default"), lang == 0 ? "" : "default"},  // empty value wins
            {GetMsg("My_Str", 0, "Data Can't be Greater than "),
             lang == 2 ? "bigger" : "Data Can't be Greater than "},
            {GetGlobalMsg(1, "Scope is Running!"), lang == 1 ? "scope busy" : "Scope is Running!"},
            {GetSysMsg("DI Functions", 4, "def"), lang == 0 ? "SON" : "def"},
            {GetSysMsgNoLang("Motor Inf Value", 3, "def"), "1.5kW"},
            {GetParaCaption(10, 5, "def"), lang == 1 ? "name 10-5" : "def"},
            {GetParaCaption(1, 100, "def"), lang == 0 ? "name 1-100" : "def"},
            {GetParaCaption(0, 0, "def"), lang == 0 ? "version" : "def"},
        };
    };
    for (int lang : {0, 1, 2})
        for (auto& [got, expected] : cases(lang))
            EXPECT_EQ(got, expected) << "language " << lang;
}

TEST_F(TextServicesTest, MissingFilesGiveBuiltInTexts)
{
    ASSERT_TRUE(Init_INI_File());
    nLangSW = 2;
    EXPECT_EQ(GetMsg("CTorvel_COMM", 1, "Comm port no response !"), "Comm port no response !");
    EXPECT_EQ(GetParaCaption(1, 5, "P1-05"), "P1-05");
    Free_INI_File();
    // Also before the files are opened at all.
    EXPECT_EQ(GetGlobalMsg(104, "Can't get com port control!"), "Can't get com port control!");
}

TEST_F(TextServicesTest, LegacyTextsDecodeByLanguage)
{
    // "中文" as Big5 (traditional) and GBK (simplified), the way older files were saved.
    put("Message.ini", "[S]\n1.1=\xA4\xA4\xA4\xE5\n1.2=\xD6\xD0\xCE\xC4\n1.0=caf\xE9\n");
    ASSERT_TRUE(Init_INI_File());
    const QString chinese = QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87");
    nLangSW = 1;
    EXPECT_EQ(GetMsg("S", 1, {}), chinese);
    nLangSW = 2;
    EXPECT_EQ(GetMsg("S", 1, {}), chinese);
    nLangSW = 0;
    EXPECT_EQ(GetMsg("S", 1, {}), QString::fromUtf8("caf\xC3\xA9"));
}

// The project's own language files read the same whether they are UTF-8, as we ship them, or in
// the older program's code pages (Big5 for language 1, GBK for language 2, CP1252 for the rest, CR
// LF ends), made from them with iconv.
// Values written into a file of the older program read back as written, and the file's own values
// as before, in the object that wrote them and in the file read anew: the simplified Chinese texts
// of the shipped alarm file, written over an older copy as the alarm import writes them, are
// often valid GBK as UTF-8 bytes. The file stays one of the older program: every value not written
// keeps its bytes.
TEST_F(TextServicesTest, WritingIntoAnOlderFileKeepsEveryText)
{
    for (const char* name : {"AlarmInf.ini", "Caption.ini", "Message.ini"}) {
        SCOPED_TRACE(name);
        QFile shipped(QStringLiteral(TORVEL_BIN_DIR "/") + name);
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QList<legacy::Value> values;
        put(name, legacy::fromUtf8File(shipped.readAll(), &values));
        const QByteArray before = get(name);
        ASSERT_FALSE(torvel::isUtf8Text(before));
        QList<legacy::Value> written;
        QSet<QByteArray> writtenNames{"new/name2", "new/name1", "new/name0"};
        {
            torvel::IniFile file(path(name));
            for (const legacy::Value& v : values)
                if (legacy::languageOfKey(v.key) == 2)
                    written.append(v);
            for (const legacy::Value& v : written) {
                file.writeString(v.section, v.key, v.text);
                writtenNames.insert((v.section + '/' + v.key).toLower().toUtf8());
            }
            file.writeString(QStringLiteral("New"), QStringLiteral("Name2"), QStringLiteral("通信异常"));
            file.writeString(QStringLiteral("New"), QStringLiteral("Name1"), QStringLiteral("通訊異常"));
            file.writeString(QStringLiteral("New"), QStringLiteral("Name0"), QStringLiteral("Déjà vu"));
            for (const legacy::Value& v : values)
                EXPECT_EQ(file.readString(v.section, v.key, "absent"), v.text) << v.key.toStdString();
            QString error;
            ASSERT_TRUE(file.flush(&error)) << error.toStdString();
            EXPECT_EQ(file.readString("New", "Name2", {}), QStringLiteral("通信异常"));
        }
        ASSERT_GT(written.size(), 10);
        const QByteArray after = get(name);
        EXPECT_FALSE(torvel::isUtf8Text(after));
        const QMap<QByteArray, QByteArray> old = legacy::rawValues(before), now = legacy::rawValues(after);
        int kept = 0;
        for (auto it = old.begin(); it != old.end(); ++it)
            if (!writtenNames.contains(it.key())) {
                EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
                ++kept;
            }
        EXPECT_GT(kept, 50);
        const torvel::IniFile again(path(name));
        int wrong = 0;
        for (const legacy::Value& v : values) {
            const QString got = again.readString(v.section, v.key, "absent");
            wrong += got != v.text;
            EXPECT_EQ(got, v.text) << v.key.toStdString();
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(again.readString("New", "Name2", {}), QStringLiteral("通信异常"));
        EXPECT_EQ(again.readString("New", "Name1", {}), QStringLiteral("通訊異常"));
        EXPECT_EQ(again.readString("New", "Name0", {}), QStringLiteral("Déjà vu"));
    }
}

// A shipped UTF-8 language file with one CP1252 byte added to an English line, as a Western editor
// leaves it, reads as a file of the older program, and some of its simplified Chinese texts read
// garbled. A write changes no value it did not write and stores what it writes as UTF-8, so once the
// byte is taken out again every text reads as shipped, and the values written as written; a write
// over the stray line itself gives every text back at once.
TEST_F(TextServicesTest, AStrayByteInAShippedFileOutlivesNoWrite)
{
    auto sectionAndKey = [](const QByteArray& name) {
        const qsizetype slash = name.lastIndexOf('/');
        return std::pair(QString::fromUtf8(name.left(slash)), QString::fromUtf8(name.mid(slash + 1)));
    };
    for (const char* name : {"AlarmInf.ini", "Caption.ini", "Message.ini"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(TORVEL_BIN_DIR "/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray utf8 = file.readAll();
        const torvel::IniFile shipped(file.fileName());
        const QMap<QByteArray, QByteArray> shippedValues = legacy::rawValues(utf8);
        // The stray byte, at the end of the first English line with a value; the second such line
        // is written over.
        QByteArray hostile = utf8;
        qsizetype strayAt = -1;
        QByteArray strayName, otherName;
        for (qsizetype at = 0, section = 0; at < hostile.size();) {
            qsizetype end = hostile.indexOf('\n', at);
            end = end < 0 ? hostile.size() : end;
            const QByteArray line = hostile.sliced(at, end - at).trimmed();
            const qsizetype eq = line.indexOf('=');
            if (line.startsWith('['))
                section = at;
            else if (eq > 0 && legacy::languageOfKey(QString::fromLatin1(line.left(eq))) == 0 && eq + 1 < line.size()) {
                const QByteArray sectionLine = hostile.sliced(section, hostile.indexOf('\n', section) - section).trimmed();
                const QByteArray fullName =
                    (sectionLine.mid(1, sectionLine.size() - 2).trimmed() + '/' + line.left(eq).trimmed()).toLower();
                if (strayAt < 0) {
                    strayAt = at + hostile.sliced(at, end - at).lastIndexOf(line.back()) + 1;
                    strayName = fullName;
                } else if (otherName.isEmpty()) {
                    otherName = fullName;
                }
            }
            at = end + 1;
        }
        ASSERT_GE(strayAt, 0);
        ASSERT_FALSE(otherName.isEmpty());
        hostile.insert(strayAt, " caf\xE9");
        for (const bool overStray : {false, true}) {
            SCOPED_TRACE(overStray ? "the stray line written over" : "another line written over");
            put(name, hostile);
            const QByteArray over = overStray ? strayName : otherName;
            // Named apart: a lambda cannot take a structured binding on every compiler the tests build with.
            const auto overPlace = sectionAndKey(over);
            const auto& overSection = overPlace.first;
            const auto& overKey = overPlace.second;
            const QString chinese = QStringLiteral("通信异常");  // GBK holds it, and its bytes are UTF-8 too
            auto readsAsWritten = [&](const torvel::IniFile& ini) {
                EXPECT_EQ(ini.readString(overSection, overKey, {}), "Written over");
                EXPECT_EQ(ini.readString("New", "Name0", {}), "Written anew");
                EXPECT_EQ(ini.readString("New", "Name2", {}), chinese);
            };
            // Every shipped text but the one written over and, while it is there, the stray line.
            auto wrongTexts = [&](const torvel::IniFile& ini, bool strayThere) {
                int wrong = 0;
                for (auto it = shippedValues.begin(); it != shippedValues.end(); ++it) {
                    if (it.key() == over || (strayThere && it.key() == strayName))
                        continue;
                    const auto [section, key] = sectionAndKey(it.key());
                    const QString got = ini.readString(section, key, {});
                    wrong += got != shipped.readString(section, key, {});
                    EXPECT_EQ(got, shipped.readString(section, key, {})) << it.key().toStdString();
                }
                return wrong;
            };
            {
                torvel::IniFile older(path(name));
                int garbled = 0;
                for (auto it = shippedValues.begin(); it != shippedValues.end(); ++it) {
                    const auto [section, key] = sectionAndKey(it.key());
                    garbled += legacy::languageOfKey(key) == 2
                               && older.readString(section, key, {}) != shipped.readString(section, key, {});
                }
                ASSERT_GT(garbled, 0) << "the stray byte makes the file read as an older one";
                older.writeString(overSection, overKey, QStringLiteral("Written over"));
                older.writeString(QStringLiteral("New"), QStringLiteral("Name0"), QStringLiteral("Written anew"));
                older.writeString(QStringLiteral("New"), QStringLiteral("Name2"), chinese);
                QString error;
                ASSERT_TRUE(older.flush(&error)) << error.toStdString();
                readsAsWritten(older);
                EXPECT_EQ(wrongTexts(older, !overStray), 0) << "the object reads as its file now does";
            }
            const QMap<QByteArray, QByteArray> before = legacy::rawValues(hostile), after = legacy::rawValues(get(name));
            for (auto it = before.begin(); it != before.end(); ++it) {
                if (it.key() != over) {
                    EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
                }
            }
            {
                const torvel::IniFile reopened(path(name));
                readsAsWritten(reopened);
                EXPECT_EQ(wrongTexts(reopened, !overStray), 0);
            }
            if (overStray) {
                EXPECT_TRUE(torvel::isUtf8Text(get(name)));
                continue;
            }

            // The stray byte taken out: the file is UTF-8 again.
            QByteArray mended = get(name);
            const qsizetype stray = mended.indexOf(" caf\xE9");
            ASSERT_GE(stray, 0);
            mended.remove(stray, 5);
            put(name, mended);
            const torvel::IniFile again(path(name));
            EXPECT_EQ(wrongTexts(again, false), 0);
            readsAsWritten(again);
        }
    }
}

// A file of the older program into which a UTF-8 editor added lines: those lines read as the file's
// code page reads them where it can. A write keeps their bytes, so converting them mends them; the
// file, mostly code-page text, stays an older one.
TEST_F(TextServicesTest, LinesAUtf8EditorAddedToAnOlderFileKeepTheirBytes)
{
    QFile shipped(QStringLiteral(TORVEL_BIN_DIR "/AlarmInf.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QList<legacy::Value> values;
    QByteArray older = legacy::fromUtf8File(shipped.readAll(), &values);
    QList<legacy::Value> added;
    for (const legacy::Value& v : values)
        if (legacy::languageOfKey(v.key) == 2 && added.size() < 60)
            added.append({QStringLiteral("ALE900"), v.key + QString::number(added.size()), v.text});
    older += "[ALE900]\r\n";
    for (const legacy::Value& v : added)
        older += v.key.toUtf8() + "=" + v.text.toUtf8() + "\r\n";
    put("AlarmInf.ini", older);
    ASSERT_FALSE(torvel::isUtf8Text(older));
    nLangSW = 2;
    {
        torvel::IniFile file(path("AlarmInf.ini"));
        int garbled = 0;
        for (const legacy::Value& v : added)
            garbled += file.readString(v.section, v.key, {}) != v.text;
        ASSERT_GT(garbled, 0);
        file.writeString(values.front().section, values.front().key, QStringLiteral("written"));
        file.writeString(QStringLiteral("ALE901"), QStringLiteral("Name2"), QStringLiteral("通信异常"));
        QString error;
        ASSERT_TRUE(file.flush(&error)) << error.toStdString();
    }
    // Mostly code-page text: the file stays an older one, the value written in its code page.
    EXPECT_FALSE(get("AlarmInf.ini").startsWith("\xEF\xBB\xBF"));
    const QMap<QByteArray, QByteArray> now = legacy::rawValues(get("AlarmInf.ini"));
    EXPECT_EQ(now.value("ale901/name2"), legacy::encoded(QStringLiteral("通信异常"), "CP936"));
    for (const legacy::Value& v : added)
        EXPECT_EQ(now.value((v.section + '/' + v.key).toLower().toUtf8()), v.text.toUtf8()) << v.key.toStdString();
    const torvel::IniFile again(path("AlarmInf.ini"));
    EXPECT_EQ(again.readString("ALE901", "Name2", {}), QStringLiteral("通信异常"));
    for (const legacy::Value& v : values.mid(1))
        EXPECT_EQ(again.readString(v.section, v.key, {}), v.text) << v.key.toStdString();
}

// A key that names no language reads, in a file of the older program, in the code page of the
// language the user chose, as the older program read it; a write made while another language is
// chosen leaves its bytes, so it reads so again once that language is chosen again.
TEST_F(TextServicesTest, AnOlderFilesKeysWithoutALanguageReadInTheChosenLanguage)
{
    const QByteArray motor = legacy::encoded(QStringLiteral("伺服馬達"), "CP950");
    put("SysMessage.ini", "[Motor Data]\r\n3=" + motor + "\r\n7.1=" +
                              legacy::encoded(QStringLiteral("額定轉速"), "CP950") + "\r\n");
    ASSERT_FALSE(torvel::isUtf8Text(get("SysMessage.ini")));
    ASSERT_TRUE(Init_INI_File());
    nLangSW = 1;
    EXPECT_EQ(GetSysMsgNoLang(QStringLiteral("Motor Data"), 3, {}), QStringLiteral("伺服馬達"));
    EXPECT_EQ(GetSysMsg(QStringLiteral("Motor Data"), 7, {}), QStringLiteral("額定轉速"));

    // Written into while the interface is English: a value in a Western text, one that only UTF-8
    // holds among the file's Big5 texts.
    nLangSW = 0;
    {
        torvel::IniFile file(path("SysMessage.ini"));
        file.writeString(QStringLiteral("Motor Data"), QStringLiteral("4"), QStringLiteral("Moteur à courant"));
        file.writeString(QStringLiteral("Motor Data"), QStringLiteral("5"), QStringLiteral("通信"));
        ASSERT_TRUE(file.flush());
    }
    EXPECT_EQ(legacy::rawValues(get("SysMessage.ini")).value("motor data/3"), motor);
    Free_INI_File();
    ASSERT_TRUE(Init_INI_File());
    EXPECT_EQ(GetSysMsgNoLang(QStringLiteral("Motor Data"), 4, {}), QStringLiteral("Moteur à courant"));
    EXPECT_EQ(GetSysMsgNoLang(QStringLiteral("Motor Data"), 5, {}), QStringLiteral("通信"));
    nLangSW = 1;
    EXPECT_EQ(GetSysMsgNoLang(QStringLiteral("Motor Data"), 3, {}), QStringLiteral("伺服馬達"));
    EXPECT_EQ(GetSysMsgNoLang(QStringLiteral("Motor Data"), 5, {}), QStringLiteral("通信"));
    EXPECT_EQ(GetSysMsg(QStringLiteral("Motor Data"), 7, {}), QStringLiteral("額定轉速"));
}

TEST_F(TextServicesTest, TheProjectsOwnFilesReadAlikeInUtf8AndInTheOlderCodePages)
{
    int compared = 0;
    for (const char* name : {"Caption.ini", "Message.ini", "SysMessage.ini", "AlarmInf.ini"}) {
        SCOPED_TRACE(name);
        QFile shipped(QStringLiteral(TORVEL_BIN_DIR "/") + name);
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        const QByteArray utf8 = shipped.readAll();
        QList<legacy::Value> values;
        put(QStringLiteral("old_") + name, legacy::fromUtf8File(utf8, &values));
        const torvel::IniFile ours(shipped.fileName()), old(path(QStringLiteral("old_") + name));
        for (const legacy::Value& v : values) {
            EXPECT_EQ(ours.readString(v.section, v.key, "absent"), v.text) << v.key.toStdString();
            EXPECT_EQ(old.readString(v.section, v.key, "absent"), v.text) << v.key.toStdString();
        }
        compared += int(values.size());
    }
    EXPECT_GT(compared, 500);

    // The setup wizard's captions through the text services, from the older Caption.ini.
    QFile shipped(QStringLiteral(TORVEL_BIN_DIR "/Caption.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    put("Caption.ini", legacy::fromUtf8File(shipped.readAll()));
    ASSERT_TRUE(Init_INI_File());
    QWidget wizard;
    wizard.setObjectName("ParaWizard_F");
    auto* brake = new QLabel("DOn要選BRKR", &wizard);
    brake->setObjectName("lbMBTinf");
    auto* speed = new QLabel("DIn要選SPD0 or SPD1", &wizard);
    speed->setObjectName("lbSinSinf");
    nLangSW = 2;
    LoadCaptions(&wizard);
    EXPECT_EQ(brake->text(), "须有一个DO设为BRKR");
    EXPECT_EQ(speed->text(), "须有一个DI设为SPD0或SPD1");
    EXPECT_EQ(wizard.windowTitle(), "参数设置向导");
    EXPECT_EQ(GetParaCaption(4, 0, {}), "报警记录1(最近)");
    nLangSW = 1;
    LoadCaptions(&wizard);
    EXPECT_EQ(brake->text(), "須有一個DO設為BRKR");
    EXPECT_EQ(GetParaCaption(4, 0, {}), "異警記錄1(最近)");
}

// A caption or message in an older file longer than the text limit is cut between two of its
// characters, not inside one.
TEST_F(TextServicesTest, ALongOlderTextIsCutBetweenCharacters)
{
    const QString text = QString::fromUtf8("选").repeated(kMaxTextBytes);
    put("Message.ini", "[S]\r\n1.2=" + legacy::encoded(text, "CP936") + "\r\n1.1=A" +
                           legacy::encoded(QString::fromUtf8("選").repeated(kMaxTextBytes), "CP950") + "\r\n");
    ASSERT_TRUE(Init_INI_File());
    nLangSW = 2;
    EXPECT_EQ(GetMsg("S", 1, {}), QString::fromUtf8("选").repeated(kMaxTextBytes / 2));
    nLangSW = 1;
    EXPECT_EQ(GetMsg("S", 1, {}), "A" + QString::fromUtf8("選").repeated(kMaxTextBytes / 2 - 1));
}

// A megabyte-long caption or message is held to a few kilobytes: a window's captions load at once.
TEST_F(TextServicesTest, AVeryLongTextIsCut)
{
    put("Caption.ini", "[Form_F]\nCap.0=" + QByteArray(1 << 20, 'T') + "\nLabel1.Cap.0=" + QByteArray(1 << 20, 'L') + "\n");
    put("Message.ini", "[S]\n1.0=" + QByteArray(1 << 20, 'M') + "\n2.0=short\n");
    ASSERT_TRUE(Init_INI_File());
    QWidget form;
    form.setObjectName("Form_F");
    auto* label = new QLabel("designed", &form);
    label->setObjectName("Label1");
    LoadCaptions(&form);
    EXPECT_EQ(form.windowTitle(), QString(kMaxTextBytes, u'T'));
    EXPECT_EQ(label->text(), QString(kMaxTextBytes, u'L'));
    EXPECT_EQ(GetMsg("S", 1, {}), QString(kMaxTextBytes, u'M'));
    EXPECT_EQ(GetMsg("S", 2, {}), "short");
}

TEST_F(TextServicesTest, LoadCaptionsTranslatesExactlyTheCaptionClasses)
{
    put("Caption.ini",
        "[Setting_F]\nCap.1=Settings 1\nlbBaud.Cap.1=Baud 1\nlbDerived.Cap.1=derived 1\n"
        "bbOk.Cap.1=OK 1\nckOnline.Cap.1=Online 1\nrbRtu.Cap.1=RTU 1\ngbLink.Cap.1=Link 1\n"
        "tbRead.Cap.1=Read 1\nmuComm.Cap.1=Comm 1\nmuFile.Cap.1=File 1\ntsDebug.Cap.1=Debug 1\n"
        "tsLog.Cap.1=Log 1\ntbWrite.Cap.1=\nedStation.Cap.1=never\nactTool.Cap.1=Tool 1\n");
    ASSERT_TRUE(Init_INI_File());
    nLangSW = 1;
    std::vector<std::pair<int, QString>> status;
    QWidget main;
    SetStatusTextHook(&main, [&](int panel, const QString& text) { status.emplace_back(panel, text); });

    QWidget form;
    form.setObjectName("Setting_F");
    form.setWindowTitle("Settings");
    auto named = [](QObject* o, const char* name) {
        o->setObjectName(name);
        return o;
    };
    auto* baud = static_cast<QLabel*>(named(new QLabel("Baud", &form), "lbBaud"));
    auto* derived = static_cast<QLabel*>(named(new DerivedLabel("Derived", &form), "lbDerived"));
    auto* group = static_cast<QGroupBox*>(named(new QGroupBox("Link", &form), "gbLink"));
    auto* ok = static_cast<QPushButton*>(named(new QPushButton("OK", group), "bbOk"));
    auto* online = static_cast<QCheckBox*>(named(new QCheckBox("Online", group), "ckOnline"));
    auto* rtu = static_cast<QRadioButton*>(named(new QRadioButton("RTU", group), "rbRtu"));
    auto* read = static_cast<QToolButton*>(named(new QToolButton(&form), "tbRead"));
    read->setText("Read");
    read->setToolTip("designed hint");
    auto* write = static_cast<QToolButton*>(named(new QToolButton(&form), "tbWrite"));
    write->setText("Write");
    auto* noKey = static_cast<QToolButton*>(named(new QToolButton(&form), "tbNoKey"));
    noKey->setText("No key");
    noKey->setToolTip("designed hint");
    auto* station = static_cast<QLineEdit*>(named(new QLineEdit("1", &form), "edStation"));
    auto* bar = new QMenuBar(&form);
    auto* fileMenu = static_cast<QMenu*>(named(new QMenu("File", bar), "muFile"));
    auto* comm = static_cast<QAction*>(named(new QAction("Comm", fileMenu), "muComm"));
    fileMenu->addAction(comm);
    auto* toolBar = new QToolBar(&form);
    auto* tool = static_cast<QAction*>(named(new QAction("Tool", toolBar), "actTool"));
    toolBar->addAction(tool);
    auto* tabs = new QTabWidget(&form);
    auto* page = named(new QWidget, "tsDebug");
    tabs->addTab(static_cast<QWidget*>(page), "Debug");
    auto* ownTabs = new DerivedTabs(&form);
    auto* ownPage = named(new QWidget, "tsLog");
    ownTabs->addTab(static_cast<QWidget*>(ownPage), "Log");

    LoadCaptions(&form);

    EXPECT_EQ(form.windowTitle(), "Settings 1");
    EXPECT_EQ(baud->text(), "Baud 1");
    EXPECT_EQ(derived->text(), "Derived");  // a subclass is not a caption class
    EXPECT_EQ(group->title(), "Link 1");
    EXPECT_EQ(ok->text(), "OK 1");
    EXPECT_EQ(online->text(), "Online 1");
    EXPECT_EQ(rtu->text(), "RTU 1");
    EXPECT_EQ(read->text(), "Read 1");
    EXPECT_EQ(read->toolTip(), "Read 1");
    EXPECT_EQ(write->text(), "");  // an empty caption is a caption
    EXPECT_EQ(write->toolTip(), "");
    EXPECT_EQ(noKey->text(), "No key");
    EXPECT_EQ(noKey->toolTip(), "No key");  // the hint follows the caption
    EXPECT_EQ(station->text(), "1");
    EXPECT_EQ(fileMenu->title(), "File 1");
    EXPECT_EQ(comm->text(), "Comm 1");
    EXPECT_EQ(tool->text(), "Tool 1");
    EXPECT_EQ(tool->toolTip(), "Tool 1");
    EXPECT_EQ(tabs->tabText(0), "Debug 1");
    EXPECT_EQ(ownTabs->tabText(0), "Log 1");  // the page decides, not the page control's class
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], std::make_pair(1, QString("Settings 1")));

    // Back in English, which the file has no keys for: the designed texts come back, and the hints
    // with them.
    nLangSW = 0;
    LoadCaptions(&form);
    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(baud->text(), "Baud");
    EXPECT_EQ(group->title(), "Link");
    EXPECT_EQ(read->text(), "Read");
    EXPECT_EQ(read->toolTip(), "Read");
    EXPECT_EQ(write->text(), "Write");
    EXPECT_EQ(fileMenu->title(), "File");
    EXPECT_EQ(comm->text(), "Comm");
    EXPECT_EQ(tool->toolTip(), "Tool");
    EXPECT_EQ(tabs->tabText(0), "Debug");
    EXPECT_EQ(derived->text(), "Derived");

    // A text the code sets once captions were applied is its own from then on: a language without
    // a key for the control shows it, one with a key its text.
    baud->setText("Baud, set by the window");
    form.setWindowTitle("Settings of COM1");
    nLangSW = 2;
    LoadCaptions(&form);
    EXPECT_EQ(baud->text(), "Baud, set by the window");
    EXPECT_EQ(form.windowTitle(), "Settings of COM1");
    nLangSW = 1;
    LoadCaptions(&form);
    EXPECT_EQ(baud->text(), "Baud 1");
    EXPECT_EQ(form.windowTitle(), "Settings 1");
    nLangSW = 0;
    LoadCaptions(&form);
    EXPECT_EQ(baud->text(), "Baud, set by the window");
    EXPECT_EQ(form.windowTitle(), "Settings of COM1");
    SetStatusTextHook(nullptr, {});
    SetStatusText(3, "no main window: nothing happens");
}

TEST_F(TextServicesTest, LoadCaptionsKeepsToTheWindowsOwnSection)
{
    put("Caption.ini",
        "[Main_F]\nCap.0=Main 0\nLabel1.Cap.0=main label\nckOnline.Cap.0=main online\n"
        "muTools.Cap.0=Tools 0\nlbFloating.Cap.0=floating 0\nmuScope.Cap.0=Scope 0\nlbAfter.Cap.0=after 0\n"
        "[ParaList_F]\nCap.0=Parameters 0\nLabel1.Cap.0=para label\n"
        "[Setting_F]\nckOnline.Cap.0=settings online\n");
    ASSERT_TRUE(Init_INI_File());
    auto named = [](auto* o, const char* name) {
        o->setObjectName(name);
        return o;
    };
    QMainWindow main;
    main.setObjectName("Main_F");
    main.setWindowTitle("Main");
    auto* label = named(new QLabel("Label1"), "Label1");
    main.statusBar()->addWidget(label);
    auto* tools = named(main.menuBar()->addMenu("Tools"), "muTools");
    auto* scope = named(tools->addAction("Scope"), "muScope");
    auto* mdi = new QMdiArea;
    main.setCentralWidget(mdi);
    // A working window with a control of the same name as one of the main window's.
    auto* form = named(new QWidget, "ParaList_F");
    form->setWindowTitle("Parameters");
    auto* formLabel = named(new QLabel("Label1", form), "Label1");
    mdi->addSubWindow(form);
    // A dialog that the main window owns, with a name the main window's section also knows.
    auto* dialog = named(new QDialog(&main), "Setting_F");
    auto* online = named(new QCheckBox("Online", dialog), "ckOnline");
    // A splash window that the main window owns, and a panel floating in a window of its own.
    auto* splash = new QWidget(&main, Qt::SplashScreen);
    splash->setObjectName("Welcome_F");
    auto* splashLabel = named(new QLabel("Label1", splash), "Label1");
    auto* floating = new QDockWidget(&main);
    main.addDockWidget(Qt::LeftDockWidgetArea, floating);
    floating->setFloating(true);
    auto* floatingLabel = named(new QLabel("lbFloating"), "lbFloating");
    floating->setWidget(floatingLabel);
    // A control that the walk reaches after the child windows.
    auto* after = named(new QLabel("after", &main), "lbAfter");

    LoadCaptions(&main);

    EXPECT_EQ(main.windowTitle(), "Main 0");
    EXPECT_EQ(label->text(), "main label");
    EXPECT_EQ(tools->title(), "Tools 0");  // a menu is a pop-up of the window, not a form
    EXPECT_EQ(scope->text(), "Scope 0");
    EXPECT_EQ(after->text(), "after 0");
    EXPECT_EQ(formLabel->text(), "Label1");
    EXPECT_EQ(form->windowTitle(), "Parameters");
    EXPECT_EQ(online->text(), "Online");
    EXPECT_EQ(splashLabel->text(), "Label1");
    EXPECT_EQ(floatingLabel->text(), "floating 0");

    LoadCaptions(form);
    LoadCaptions(dialog);
    EXPECT_EQ(formLabel->text(), "para label");
    EXPECT_EQ(form->windowTitle(), "Parameters 0");
    EXPECT_EQ(online->text(), "settings online");
    EXPECT_EQ(label->text(), "main label");
}

// The check that every text has its translations sees each lookup: what was asked, the built-in
// text, whether the file held the key and what the lookup gave, and for a caption its control.
TEST_F(TextServicesTest, EveryLookupIsSeenWhileObserved)
{
    put("Message.ini", "[Setting_F]\n1.1=one 1\n");
    put("Caption.ini", "[Setting_F]\nlbBaud.Cap.1=Baud 1\n[Parameters]\nP1-05.1=name 1-5\n");
    ASSERT_TRUE(Init_INI_File());
    nLangSW = 1;
    QWidget form;
    form.setObjectName("Setting_F");
    form.setWindowTitle("Settings");
    auto* baud = new QLabel("Baud", &form);
    baud->setObjectName("lbBaud");
    auto* station = new QLabel("Station", &form);
    station->setObjectName("lbStation");

    std::vector<TextLookup> seen;
    SetTextLookupObserver([&seen](const TextLookup& l) { seen.push_back(l); });
    GetFormMsg(&form, 1, "one");
    GetMsg("Setting_F", 2, "two");
    GetGlobalMsg(104, "Can't get com port control!");
    GetParaCaption(1, 5, "P1-05");
    LoadCaptions(&form);
    SetTextLookupObserver({});
    GetMsg("Setting_F", 1, "not seen");

    struct Expected {
        const char* file;
        const char* section;
        const char* key;
        const char* def;
        bool found;
        const char* text;
        const QObject* control;
    };
    const Expected expected[] = {
        {"Message.ini", "Setting_F", "1.1", "one", true, "one 1", nullptr},
        {"Message.ini", "Setting_F", "2.1", "two", false, "two", nullptr},
        {"SysMessage.ini", "Global value", "104.1", "Can't get com port control!", false,
         "Can't get com port control!", nullptr},
        {"Caption.ini", "Parameters", "P1-05.1", "P1-05", true, "name 1-5", nullptr},
        {"Caption.ini", "Setting_F", "Cap.1", "Settings", false, "Settings", &form},
        {"Caption.ini", "Setting_F", "lbBaud.Cap.1", "Baud", true, "Baud 1", baud},
        {"Caption.ini", "Setting_F", "lbStation.Cap.1", "Station", false, "Station", station},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].file, expected[i].file);
        EXPECT_EQ(seen[i].section, expected[i].section);
        EXPECT_EQ(seen[i].key, expected[i].key);
        EXPECT_EQ(seen[i].def, expected[i].def);
        EXPECT_EQ(seen[i].found, expected[i].found);
        EXPECT_EQ(seen[i].text, expected[i].text);
        EXPECT_EQ(seen[i].control, expected[i].control);
    }
}

// The boxes' own buttons follow the language chosen, each Chinese form in its own words.
TEST_F(TextServicesTest, TheToolkitsOwnTextsFollowTheLanguage)
{
    for (const auto& [lang, ok] : {std::pair{1, "\xE7\xA2\xBA\xE5\xAE\x9A"}, std::pair{2, "\xE7\xA1\xAE\xE5\xAE\x9A"},
                                   std::pair{0, "OK"}}) {
        nLangSW = lang;
        ApplyToolkitLanguage();
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')).toStdString(), ok) << lang;
    }
}

#include "text_services_test.moc"
