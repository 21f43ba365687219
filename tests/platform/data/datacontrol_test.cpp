/*
 * Tests DataControl, which opens the SQLite file named by DatabaseName only when Refresh is
 * called, then exposes the fields of its RecordSource. The fixture writes a small database holding
 * a table and a view into a temp folder. Names with backslashes or drive letters go through
 * nativeDatabasePath. Missing files, missing folders, folders, non-database files, bad record
 * sources and unknown Connect kinds each raise their own number. Several checks compare bytes,
 * modification times or directory listings to show that a failed or read-only open leaves the
 * files as they were.
 */
#include "platform/data/datacontrol.h"

#include "platform/runtime/err.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/runtime_error_of.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>


namespace fs = std::filesystem;

namespace {

using testsupport::errorOf;

// Reads the whole file as raw bytes, so contents before and after an operation can be compared
// exactly.
std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temp folder holding one small database with a table "Authors" and a view "Recent".
class DataControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The .mdb name is only a file name; the file is a SQLite database written by sqlite3
        // calls.
        m_database = m_folder / "biblio.mdb";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_database.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE Authors (Au_ID INTEGER, Author TEXT);"
                               "INSERT INTO Authors VALUES (1, 'Adams');"
                               "CREATE VIEW Recent AS SELECT Author FROM Authors;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The setup connection is closed before each test, so DataControl opens the file with no
        // other connection holding it.
        sqlite3_close(db);
    }
    testsupport::TempFolder m_temp{"bw-data"};
    fs::path m_folder = m_temp.path();
    fs::path m_database;
};

// Traced example: "C:\data\biblio.mdb" drops the drive and turns backslashes into slashes, giving
// "/data/biblio.mdb". "c:biblio.mdb", which has no slash after the drive, still lands in the root.
// A relative name stays relative.
TEST(NativeDatabasePath, BackslashesAndDrivesBecomeNativePaths)
{
    struct Row {
        const char* name;
        const char* path;
    };
    const Row rows[] = {
        {"\\notthere.mdb", "/notthere.mdb"},
        {"C:\\data\\biblio.mdb", "/data/biblio.mdb"},
        {"c:biblio.mdb", "/biblio.mdb"},
        {"/tmp/x.mdb", "/tmp/x.mdb"},
        {"rel\\x.mdb", "rel/x.mdb"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(vb::nativeDatabasePath(row.name), row.path) << "name: " << row.name;
    }
}

TEST_F(DataControlTest, SettingTheNameOpensNothingAndRefreshOfAMissingFileRaises3024)
{
    vb::DataControl Data1;
    const fs::path missing = m_folder / "notthere.mdb";
    EXPECT_NO_THROW(Data1.DatabaseName = missing.string());
    EXPECT_FALSE(Data1.isOpen());
    // Both modes are tried, because a missing file must not be created even when the open would be
    // writable.
    for (const bool readOnly : {false, true}) {
        Data1.ReadOnly = readOnly;
        EXPECT_EQ(errorOf([&] { Data1.Refresh(); }), 3024) << "ReadOnly " << readOnly;
        EXPECT_EQ(vb::Err().Description, "Couldn't find file '" + missing.string() + "'.");
        EXPECT_FALSE(fs::exists(missing)) << "ReadOnly " << readOnly;
        EXPECT_FALSE(Data1.isOpen());
    }
}

// This depends on the real root directory, so it is skipped when the file happens to exist there.
TEST(DataControl, DemonstrationDatabaseInTheDriveRootIsMissing)
{
    if (fs::exists("/notthere.mdb")) {
        GTEST_SKIP() << "a machine with /notthere.mdb does not show the error";
    }
    vb::DataControl Data1;
    Data1.DatabaseName = "\\notthere.mdb";
    EXPECT_EQ(errorOf([&] { Data1.Refresh(); }), 3024);
    // The description quotes the name exactly as it was set, backslash included, not the native
    // path that was tried.
    EXPECT_EQ(vb::Err().Description, "Couldn't find file '\\notthere.mdb'.");
    EXPECT_EQ(vb::Err().Source, "DAO.Workspace");
    EXPECT_FALSE(fs::exists("/notthere.mdb"));
}

TEST_F(DataControlTest, MissingFolderRaises3044AndFolderOrNonDatabaseRaiseTheirOwn)
{
    vb::DataControl Data1;
    // A missing parent folder raises 3044, and Refresh must not create that folder.
    Data1.DatabaseName = (m_folder / "nodir" / "x.mdb").string();
    EXPECT_EQ(errorOf([&] { Data1.Refresh(); }), 3044);
    EXPECT_FALSE(fs::exists(m_folder / "nodir"));

    // Naming the folder itself as the database raises 3051.
    Data1.DatabaseName = m_folder.string();
    EXPECT_EQ(errorOf([&] { Data1.Refresh(); }), 3051);

    std::ofstream(m_folder / "notes.mdb") << "plain text, not a database at all, long enough to matter";
    Data1.DatabaseName = (m_folder / "notes.mdb").string();
    // A text file with an .mdb name raises 3343, separate from the not-found cases.
    EXPECT_EQ(errorOf([&] { Data1.Refresh(); }), 3343);
}

TEST_F(DataControlTest, ExistingDatabaseOpensWithATableOrViewOrSelectAsRecordSource)
{
    struct Row {
        const char* source;
        std::vector<std::string> fields;
    };
    // An empty source opens with no fields. Table names match in any case, views count as tables,
    // and a SELECT may have surrounding blanks and a trailing semicolon.
    const Row rows[] = {
        {"", {}},
        {"Authors", {"Au_ID", "Author"}},
        {"authors", {"Au_ID", "Author"}},
        {"Recent", {"Author"}},
        {"SELECT Author FROM Authors WHERE Au_ID = 1", {"Author"}},
        {"  select Au_ID from Authors;  ", {"Au_ID"}},
    };
    vb::DataControl Data1;
    Data1.DatabaseName = m_database.string();
    // One control is reused throughout: each Refresh reopens with the current RecordSource.
    for (const Row& row : rows) {
        Data1.RecordSource = row.source;
        EXPECT_NO_THROW(Data1.Refresh()) << "source: " << row.source;
        EXPECT_TRUE(Data1.isOpen()) << "source: " << row.source;
        EXPECT_EQ(Data1.fieldNames(), row.fields) << "source: " << row.source;
    }
}

TEST_F(DataControlTest, BadRecordSourceRaises3078AndWritesNothing)
{
    // Unknown names, quoted names, the internal sqlite_master table, a bare SELECT, non-SELECT
    // statements and any second statement are all rejected with 3078.
    const char* sources[] = {
        "NoSuchTable",
        "Authors; DROP TABLE Authors",
        "\"Authors\"",
        "SELECT * FROM NoSuchTable",
        "SELECT * FROM Authors; DELETE FROM Authors",
        "DELETE FROM Authors",
        "sqlite_master",
        "SELECT",
    };
    const std::string before = contentsOf(m_database);
    vb::DataControl Data1;
    Data1.DatabaseName = m_database.string();
    for (const char* source : sources) {
        Data1.RecordSource = source;
        EXPECT_EQ(errorOf([&] { Data1.Refresh(); }), 3078) << "source: " << source;
        EXPECT_FALSE(Data1.isOpen()) << "source: " << source;
    }
    // Unchanged bytes show that neither the DROP nor the DELETE text ran.
    EXPECT_EQ(contentsOf(m_database), before);
}

TEST_F(DataControlTest, ReadOnlyOpeningLeavesTheFileAsItWas)
{
    const std::string before = contentsOf(m_database);
    // The modification time is compared as well, since a write of identical bytes would still
    // change it.
    const auto modified = fs::last_write_time(m_database);
    vb::DataControl Data1;
    Data1.DatabaseName = m_database.string();
    Data1.RecordSource = "Authors";
    Data1.ReadOnly = true;
    Data1.Exclusive = true;
    Data1.Refresh();
    EXPECT_TRUE(Data1.isReadOnlyOpen());
    Data1.close();
    EXPECT_EQ(contentsOf(m_database), before);
    EXPECT_EQ(fs::last_write_time(m_database), modified);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1)
        << "no journal or other file left beside the database";

    // isReadOnlyOpen reports the mode of the current open, so clearing ReadOnly and refreshing
    // reopens the file writable.
    Data1.ReadOnly = false;
    Data1.Refresh();
    EXPECT_FALSE(Data1.isReadOnlyOpen());
}

TEST_F(DataControlTest, OtherKindOfDatabaseRaises3170)
{
    vb::DataControl Data1;
    Data1.DatabaseName = m_database.string();
    // A Connect string naming another kind raises 3170, while "access" is accepted in lowercase.
    Data1.Connect = "dBASE III;";
    EXPECT_EQ(errorOf([&] { Data1.Refresh(); }), 3170);
    Data1.Connect = "access";
    EXPECT_NO_THROW(Data1.Refresh());
}

}  // namespace
