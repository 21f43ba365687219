#pragma once
// The data-access control (Data1): names a database and a record source and opens them at
// Refresh, on SQLite. Setting a property opens nothing; Refresh raises the control's own errors,
// numbered in the data-access range:
//   3024 "Couldn't find file '<name>'."          the database file does not exist
//   3044 "'<folder>' isn't a valid path. ..."    the file's folder does not exist
//   3051 "Couldn't open file '<name>'. ..."      the file exists but cannot be opened (no access,
//                                                locked, a folder)
//   3343 "Unrecognized database format '<name>'." the file is not a database
//   3078 "Couldn't find the input table or query '<source>'. ..."  the record source is neither
//                                                a table (or view) of the database nor a SELECT
//                                                statement that it can run
//   3170 "Couldn't find installable ISAM."       Connect names another kind of database
// A missing database is never created. Names are the program's: "\notthere.mdb" is
// "/notthere.mdb", the root of the current drive being "/".

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vb {

// The database path a DatabaseName stands for: "\" becomes "/", and a drive ("C:") before the
// root is dropped, every drive's root being "/".
std::string nativeDatabasePath(const std::string& databaseName);

class DataControl {
public:
    DataControl();
    ~DataControl();
    DataControl(const DataControl&) = delete;
    DataControl& operator=(const DataControl&) = delete;

    // Kind of database: "Access" (or empty, meaning the same) is the only one known.
    std::string Connect = "Access";
    std::string DatabaseName;
    // A table or view name, or a SELECT statement; empty opens the database only.
    std::string RecordSource;
    // Holds the database for this control alone while it is open.
    bool Exclusive = false;
    // Opens the database without the right to change it.
    bool ReadOnly = false;

    // Closes what is open, then opens DatabaseName and RecordSource as they are now.
    void Refresh();
    // Closes the database, if open.
    void close() noexcept;

    bool isOpen() const noexcept { return m_db != nullptr; }
    // Whether the open database refuses changes (false when nothing is open).
    bool isReadOnlyOpen() const noexcept;
    // The fields of the open record source; empty when none is open.
    std::vector<std::string> fieldNames() const;

private:
    [[noreturn]] void fail(int number, const std::string& description);
    void openRecordSource();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_records = nullptr;
};

}  // namespace vb
