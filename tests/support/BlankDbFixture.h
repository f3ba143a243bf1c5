#pragma once

#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"

namespace testing {

// A temporary application folder with a blank encrypted main database, open, and fake services
// in force while the object lives.
class BlankDbFixture
{
public:
    BlankDbFixture()
    {
        folder.createBlankDatabase();
        db.open(folder.file(QStringLiteral("DATA/DATA.qvd")), DBPasswordBytes());
    }
    ~BlankDbFixture() { db.close(); }
    BlankDbFixture(const BlankDbFixture &) = delete;
    BlankDbFixture &operator=(const BlankDbFixture &) = delete;

    FakeMessageService &messages() { return services.messages; }

    TestAppFolder folder;
    ScopedServices services;
    sql::Database db;
};

} // namespace testing
