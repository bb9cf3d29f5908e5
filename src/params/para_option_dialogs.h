#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class CParaInfo;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// A dialog with one radio group and OK/Cancel. Texts come from the dialog's own message section;
// the choice stays in the controls between showings.
class ParaRadioDialog : public QDialog {
public:
    // The names of the radio group and of the two buttons are their captions' keys.
    struct Names {
        const char* form;
        const char* group;
        const char* ok;
        const char* cancel;
    };
    ParaRadioDialog(const Names& names, const QString& caption, const QString& groupCaption, const QString& okText,
                    std::vector<std::pair<int, QString>> items);
    int choice() const;
    void select(int item);

protected:
    void showEvent(QShowEvent* e) override;
    virtual void FormActivate();

    QButtonGroup* group_ = nullptr;
    std::vector<QRadioButton*> buttons_;

private:
    std::vector<std::pair<int, QString>> items_;
};

// Write: rdgpOption 0 changed, 1 all; keeps the last choice.
class TParaWriteDlg_F final : public ParaRadioDialog {
public:
    TParaWriteDlg_F();
};

// Compare kind: rgCmpType 0 against the drive's defaults, 1 against its values.
class TParaCmpType_F final : public ParaRadioDialog {
public:
    TParaCmpType_F();
};

// Configuration source: rdgpLdSrc 0 drive, 1 .par file; the drive at every showing.
class TParaConfig_F final : public ParaRadioDialog {
public:
    TParaConfig_F();

protected:
    void FormActivate() override;
};

// Conversion target: rdgpCvtVersion 0 the drive's version, 1 the version chosen in cbxVersion,
// listed from the description table.
class TParaChgVer_F final : public ParaRadioDialog {
public:
    explicit TParaChgVer_F(QString databaseFile);
    // The chosen version: the list text with its first decimal point removed; nullopt when the
    // text is no number (an empty list).
    std::optional<int> Get_Sel_Version() const;
    QComboBox* versions() const { return cbxVersion; }

protected:
    void FormActivate() override;

private:
    QString databaseFile_;
    QComboBox* cbxVersion = nullptr;
};

// The conversion value prompt: the source record (OldTmpParaInfo) beside the target
// (TmpParaInfo); Enter checks the entry against the target's limits and stores it in TmpParaInfo.
class TParaCVTUser_F final : public QDialog {
public:
    TParaCVTUser_F();
    // Checks the entry; true (value stored in TmpParaInfo) when it is within the limits, else the
    // text that was shown.
    bool bbOKClick();
    QLineEdit* edit() const { return edVal; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The seven texts of one record's box: name, code, value, unit, range, sign and base.
    struct RecordFields {
        QLabel* name = nullptr;
        QLabel* code = nullptr;
        QLabel* val = nullptr;
        QLabel* unit = nullptr;
        QLabel* range = nullptr;
        QLabel* sign = nullptr;
        QLabel* hex = nullptr;
    };

    QGroupBox* recordBox(const QString& name, const QString& prefix, RecordFields& fields);
    void fill(QGroupBox* box, const QString& title, const RecordFields& fields, const CParaInfo& r,
              const QString& value);
    void FormActivate();
    QString msg(int number, const char* def) const;

    QLabel* reMsg = nullptr;
    QGroupBox* grpbxOld = nullptr;
    QGroupBox* grpbxNew = nullptr;
    RecordFields oldFields_;
    RecordFields newFields_;
    QLineEdit* edVal = nullptr;
    std::int32_t nMinV = 0;
    std::int32_t nMaxV = 0;
};
