/*
 * Opens the database a DataControl names on SQLite and prepares its record source, turning each
 * failure into one of the control's numbered errors. Refresh closes what is open, checks Connect,
 * and sorts a missing or unreachable file by stat and errno. It then opens the file, reads the
 * schema and calls openRecordSource, which leaves the prepared statement in m_records. Every error
 * goes through fail, which closes first, so after a failed Refresh isOpen is false and fieldNames
 * is empty.
 */
#include "platform/data/datacontrol.h"

#include "platform/runtime/err.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace vb {

namespace {

// The component that raises the control's errors, as Err.Source shows it.
constexpr const char* kSource = "DAO.Workspace";

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool isSelect(const std::string& source)
{
    // Only "select" followed by whitespace counts: "SELECT\tid FROM t" passes, while "selection"
    // and a bare "select" do not.
    return source.size() > 6 && equalsNoCase(source.substr(0, 6), "select") &&
           std::isspace(static_cast<unsigned char>(source[6]));
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/a/b.mdb" gives "/a", "/x.mdb" gives "/", and "x.mdb" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name as an SQL identifier: quoted, inner quotes doubled.
std::string quotedIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        // Example: my"t becomes "my""t", so a name cannot end the quoted identifier early.
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string cannotOpen(const std::string& name)
{
    return "Couldn't open file '" + name + "'.  It is already opened exclusively by another user, "
           "or you need permission to view its data.";
}

}  // namespace

std::string nativeDatabasePath(const std::string& databaseName)
{
    std::string path = databaseName;
    std::replace(path.begin(), path.end(), '\\', '/');
    // "C:\data\x.mdb" becomes "C:/data/x.mdb" and then "/data/x.mdb". "C:x.mdb" becomes "/x.mdb",
    // and "C:" alone becomes "/".
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        path.erase(0, 2);
        if (path.empty() || path[0] != '/') {
            path.insert(0, "/");
        }
    }
    return path;
}

DataControl::DataControl() = default;

DataControl::~DataControl() { close(); }

void DataControl::close() noexcept
{
    // The statement is finalized before the connection is closed. Both pointers are cleared, so a
    // second close, such as the destructor's after fail, does nothing.
    if (m_records) {
        sqlite3_finalize(m_records);
        m_records = nullptr;
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void DataControl::fail(int number, const std::string& description)
{
    // Closing first leaves nothing half open when the error propagates, including a handle that
    // sqlite3_open_v2 allocated while failing.
    close();
    Err().Raise(number, std::string(kSource), description, std::string(), 0);
}

void DataControl::Refresh()
{
    close();
    // Connect is checked before the file is touched. An empty Connect passes, and so does "Access"
    // in any case and with surrounding spaces.
    if (!Connect.empty() && !equalsNoCase(trimmed(Connect), "Access")) {
        fail(3170, "Couldn't find installable ISAM.");
    }
    const std::string path = nativeDatabasePath(DatabaseName);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        // errno is saved at once because the stat of the folder below overwrites it.
        const int cause = errno;
        struct stat folder {};
        // ENOTDIR, or ENOENT with a folder that is missing or not a directory, gives 3044. ENOENT
        // in an existing folder, or an empty path, gives 3024. Any other errno, such as EACCES,
        // gives 3051.
        if (!path.empty() && (cause == ENOTDIR || (cause == ENOENT &&
                              (::stat(folderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))))) {
            // The folder shown is DatabaseName up to and including its last separator:
            // "C:\nope\x.mdb" shows "C:\nope\". A name without a separator shows '' because npos +
            // 1 wraps to 0.
            fail(3044, "'" + DatabaseName.substr(0, DatabaseName.find_last_of("\\/") + 1) +
                           "' isn't a valid path.  Make sure that the path name is spelled correctly "
                           "and that you are connected to the server on which the file resides.");
        }
        if (path.empty() || cause == ENOENT) {
            fail(3024, "Couldn't find file '" + DatabaseName + "'.");
        }
        fail(3051, cannotOpen(DatabaseName));
    }
    if (S_ISDIR(info.st_mode)) {
        fail(3051, cannotOpen(DatabaseName));
    }

    // Never SQLITE_OPEN_CREATE: a database that isn't there is an error, not a new empty file.
    const int flags = (ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        fail(3051, cannotOpen(DatabaseName));
    }
    if (Exclusive && sqlite3_exec(m_db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(3051, cannotOpen(DatabaseName));
    }
    // Reading the schema is the first read of the file: a file of another kind fails here.
    const int schema = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (schema == SQLITE_NOTADB) {
        fail(3343, "Unrecognized database format '" + DatabaseName + "'.");
    }
    if (schema != SQLITE_OK) {
        fail(3051, cannotOpen(DatabaseName));
    }
    openRecordSource();
}

void DataControl::openRecordSource()
{
    const std::string source = trimmed(RecordSource);
    // An empty source leaves m_records null, so the database is open with no fields.
    if (source.empty()) {
        return;
    }
    const std::string notFound = "Couldn't find the input table or query '" + source +
                                 "'.  Make sure it exists and that its name is spelled correctly.";
    std::string statement;
    if (isSelect(source)) {
        statement = source;
    } else {
        // A table name is looked up in the schema, bound as a value; only the name the schema
        // itself holds goes into the statement, quoted.
        sqlite3_stmt* lookup = nullptr;
        // COLLATE NOCASE lets "orders" find a table "Orders". The schema's own spelling is what
        // gets quoted.
        if (sqlite3_prepare_v2(m_db,
                               "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                               "AND name = ?1 COLLATE NOCASE",
                               -1, &lookup, nullptr) != SQLITE_OK) {
            fail(3078, notFound);
        }
        sqlite3_bind_text(lookup, 1, source.c_str(), static_cast<int>(source.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(lookup) == SQLITE_ROW) {
            statement = "SELECT * FROM " +
                        quotedIdentifier(reinterpret_cast<const char*>(sqlite3_column_text(lookup, 0)));
        }
        sqlite3_finalize(lookup);
        if (statement.empty()) {
            fail(3078, notFound);
        }
    }
    const char* tail = nullptr;
    // prepare succeeds with a null statement when the text holds no SQL, for example only a
    // comment, so that case also counts as not found.
    if (sqlite3_prepare_v2(m_db, statement.c_str(), static_cast<int>(statement.size()), &m_records,
                           &tail) != SQLITE_OK ||
        !m_records) {
        fail(3078, notFound);
    }
    // One statement that only reads: a second statement after it, or one that writes, is refused.
    const std::string rest = tail ? trimmed(std::string(tail)) : std::string();
    // "SELECT * FROM t;" leaves ";" and passes. "SELECT 1; DELETE FROM t" leaves text behind and
    // fails.
    if ((!rest.empty() && rest != ";") || !sqlite3_stmt_readonly(m_records)) {
        fail(3078, notFound);
    }
}

bool DataControl::isReadOnlyOpen() const noexcept
{
    // sqlite3_db_readonly returns 1, 0, or -1 when there is no such database; only 1 counts.
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

std::vector<std::string> DataControl::fieldNames() const
{
    std::vector<std::string> names;
    if (!m_records) {
        return names;
    }
    // Column names come from the prepared statement, so no row is read.
    const int count = sqlite3_column_count(m_records);
    for (int i = 0; i < count; ++i) {
        names.emplace_back(sqlite3_column_name(m_records, i));
    }
    return names;
}

}  // namespace vb
