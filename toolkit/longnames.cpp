// The dialog service's long and short file names and file helpers. Linux keeps one name per
// file, so the conversions have nothing to convert: they give their argument back and never
// look at the disk. Above all they never create a file, so asking whether a file exists (through
// FileName or FileExists) cannot make it exist.

#include "toolkit/pclasscodedialog.h"

#include "platform/runtime/err.h"
#include "platform/runtime/files.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

// Everything a file search finds: plain, hidden and special files, and folders.
constexpr int kAnyEntry = vb::vbHidden | vb::vbSystem | vb::vbDirectory;

bool hasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

// The first name the directory search finds for path; "" when none or when it cannot search.
std::string searchFor(const std::string& path)
{
    // A path ending in "/" names a folder's contents, not an entry: the search finds nothing.
    if (path.empty() || path.back() == '/')
        return {};
    try {
        return vb::Dir(path, kAnyEntry);
    } catch (const vb::RuntimeError&) {
        return {};
    }
}

// Whether the file is open under one of the run time's file numbers, which may be neither
// deleted nor renamed while it is.
bool openUnderAFileNumber(const struct stat& file)
{
    for (int16_t number = 1; number <= 511; ++number) {
        try {
            const vb::FileId open = vb::FileIdentity(number);
            if (open.device == file.st_dev && open.inode == file.st_ino)
                return true;
        } catch (const vb::RuntimeError&) {
            // nothing open under this number
        }
    }
    return false;
}

int16_t errorNumberOf(const vb::RuntimeError& error)
{
    return static_cast<int16_t>(error.number());
}

}  // namespace

bool pClassCodeDialog::IsLongFileName(const std::string& /*work*/) const
{
    return false;
}

std::string pClassCodeDialog::Convert32to16(const std::string& LongFileName) const
{
    return LongFileName;
}

std::string pClassCodeDialog::LongToShort(const std::string& LongFileName) const
{
    return Convert32to16(LongFileName);
}

std::string pClassCodeDialog::Convert16to32(const std::string& ShortFileName) const
{
    return ShortFileName;
}

std::string pClassCodeDialog::ShortToLong(const std::string& ShortFileName) const
{
    return Convert16to32(ShortFileName);
}

std::string pClassCodeDialog::GetShortFileName(const std::string& LongFileName) const
{
    return searchFor(LongFileName);
}

std::string pClassCodeDialog::GetLongFileName(const std::string& ShortFileName) const
{
    return searchFor(ShortFileName);
}

void pClassCodeDialog::CreateAliasFileName(std::string& LongFileName) const
{
    if (searchFor(LongFileName).empty()) {
        // A pattern that matches nothing names no file to create.
        if (hasWildcard(LongFileName) || CreateFile(LongFileName) != 0)
            return;
    }
    const std::string found = GetShortFileName(LongFileName);
    if (!found.empty())
        LongFileName = found;
}

int16_t pClassCodeDialog::CreateFile(const std::string& LongFileName) const
{
    try {
        const int16_t number = vb::FreeFile();
        vb::Open(LongFileName, vb::OpenMode::Output, number);
        vb::Close(number);
        return 0;
    } catch (const vb::RuntimeError& error) {
        return errorNumberOf(error);
    }
}

int16_t pClassCodeDialog::CreatePath(const std::string& Path) const
{
    try {
        vb::MkDir(Path);
        return 0;
    } catch (const vb::RuntimeError& error) {
        return errorNumberOf(error);
    }
}

void pClassCodeDialog::ReName(const std::string& ShortName, const std::string& LongName) const
{
    struct stat from {};
    if (ShortName.empty() || LongName.empty() || ::lstat(ShortName.c_str(), &from) != 0)
        return;
    struct stat to {};
    const bool targetExists = ::lstat(LongName.c_str(), &to) == 0;
    if (targetExists && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return;
    if (openUnderAFileNumber(from) || (targetExists && openUnderAFileNumber(to)))
        return;
    // One rename replaces the target: there is no moment at which neither file exists, and a
    // rename that fails leaves both as they were.
    (void)std::rename(ShortName.c_str(), LongName.c_str());
}

std::string pClassCodeDialog::GetDir() const
{
    try {
        return vb::CurDir();
    } catch (const vb::RuntimeError&) {
        return {};
    }
}
