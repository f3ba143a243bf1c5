#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace sql {
class Database;
}

// One patient as a hospital information system lists it.
struct HisPatient
{
    QString visitKind; // ZB: always "体检"
    QString number;    // ZBH: the hospital's number
    QString name;      // PName
    QString sex;       // trimmed
    QString age;
};

// Where the lookup finds patients. search() throws when the query fails: sql::SqlError from a
// database source, std::runtime_error with the source's message from any other.
class PatientSource
{
public:
    virtual ~PatientSource() = default;
    virtual bool connected() const = 0;
    // The patients whose hospital number starts with the trimmed keyword.
    virtual QList<HisPatient> search(const QString &keyword) = 0;
};

// The source in force in this system: no connection is ever configured, so every search
// reports the failed connection.
class UnconfiguredPatientSource final : public PatientSource
{
public:
    bool connected() const override { return false; }
    QList<HisPatient> search(const QString &) override { return {}; }
};

// A hospital database reachable as an SQL database holding the table `customer`
// (archivesnum, Name, Sex, Age). The keyword is bound; its '%' and '_' match literally.
class SqlPatientSource final : public PatientSource
{
public:
    explicit SqlPatientSource(sql::Database &db) : m_db(db) {}
    bool connected() const override;
    QList<HisPatient> search(const QString &keyword) override;

private:
    sql::Database &m_db;
};
