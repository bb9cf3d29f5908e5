#pragma once

#include <QString>
#include <cstdint>

// One signal the drive can stream on a scope channel: the id of the select word, the name shown,
// the factor from the raw sample to the shown value and the printf format of that value.
class CMonItem {
public:
    CMonItem(std::int32_t id, const QString& name) : CMonItem(id, name, 1.0, QStringLiteral("%10.0f")) {}
    CMonItem(std::int32_t id, const QString& name, double scaler, const QString& format)
        : ID(id), Name(name), Format(format), Scaler(scaler)
    {
    }

    std::int32_t Get_ID() const { return ID; }
    QString Get_Name() const { return Name; }
    double Get_Scaler() const { return Scaler; }
    QString Get_Format() const { return Format; }
    void Set_Name(const QString& name) { Name = name; }

private:
    std::int32_t ID;
    QString Name;
    QString Format;
    double Scaler;
};
