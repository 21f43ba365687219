/*
 * Builds the drive answers from a mount-table backend held in a static slot. visibleMounts takes
 * the backend's entries and lets a later mount on a folder replace the earlier one, and every
 * query starts from that list. driveTypeFor classifies a mount by its file-system kind through
 * fixed lists checked in order: CD, remote, memory, kernel, FUSE subtype, and last the removable
 * flag. Caller paths are made absolute and lexically normal before they are compared with mount
 * roots, and the longest root that contains a path is its drive. Space comes from statvfs and is
 * turned into sectors and clusters with saturating multiplication.
 */
#include "platform/kernel/drives.h"

#include <mntent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

namespace win {

namespace fs = std::filesystem;

namespace {

// Optical kinds are checked first, so a udf mount counts as a CD-ROM even on a device marked
// removable.
constexpr std::array kCdKinds = {std::string_view{"iso9660"}, std::string_view{"udf"}};

constexpr std::array kRemoteKinds = {
    std::string_view{"nfs"},      std::string_view{"nfs4"},    std::string_view{"cifs"},
    std::string_view{"smb3"},     std::string_view{"smbfs"},   std::string_view{"ncpfs"},
    std::string_view{"9p"},       std::string_view{"afs"},     std::string_view{"ceph"},
    std::string_view{"glusterfs"}, std::string_view{"lustre"}, std::string_view{"gpfs"},
    std::string_view{"davfs"},    std::string_view{"coda"},    std::string_view{"virtiofs"},
};

// Network file systems that run through FUSE, by their subtype ("fuse.sshfs").
constexpr std::array kRemoteFuseKinds = {
    std::string_view{"sshfs"},     std::string_view{"rclone"},    std::string_view{"s3fs"},
    std::string_view{"gcsfuse"},   std::string_view{"glusterfs"}, std::string_view{"ceph-fuse"},
    std::string_view{"curlftpfs"}, std::string_view{"davfs2"},
};

// Views of the kernel's own state and of other things that hold no files of the user's.
constexpr std::array kKernelKinds = {
    std::string_view{"proc"},        std::string_view{"sysfs"},      std::string_view{"cgroup"},
    std::string_view{"cgroup2"},     std::string_view{"devpts"},     std::string_view{"devtmpfs"},
    std::string_view{"securityfs"},  std::string_view{"debugfs"},    std::string_view{"tracefs"},
    std::string_view{"configfs"},    std::string_view{"fusectl"},    std::string_view{"mqueue"},
    std::string_view{"hugetlbfs"},   std::string_view{"pstore"},     std::string_view{"bpf"},
    std::string_view{"binfmt_misc"}, std::string_view{"autofs"},     std::string_view{"efivarfs"},
    std::string_view{"rpc_pipefs"},  std::string_view{"nsfs"},       std::string_view{"selinuxfs"},
    std::string_view{"nfsd"},        std::string_view{"rootfs"},     std::string_view{"squashfs"},
    std::string_view{"fuse"},
};

// tmpfs and ramfs give DRIVE_RAMDISK (6), which lies outside the range 2 to 5 that logicalDrives
// lists.
constexpr std::array kMemoryKinds = {std::string_view{"tmpfs"}, std::string_view{"ramfs"}};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& kinds, std::string_view kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string readFirstLine(const fs::path& path)
{
    // A file that cannot be opened leaves the line empty, which does not equal "1", so an
    // unreadable flag reads as not removable.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the kernel marks the disk behind a device node removable (USB sticks, card readers).
bool deviceRemovable(const std::string& device)
{
    // Only device nodes can be traced to sysfs; sources such as "tmpfs" or "server:/export" answer
    // false at once.
    if (device.rfind("/dev/", 0) != 0)
        return false;
    std::error_code ec;
    // canonical follows links such as those under /dev/disk/by-uuid to the node itself, whose file
    // name is the entry under /sys/class/block.
    fs::path node = fs::canonical(device, ec);
    if (ec)
        return false;
    // Resolving the sysfs link gives the device's real folder; a partition's folder sits inside
    // its disk's, which the loop below relies on.
    fs::path block = fs::canonical(fs::path{"/sys/class/block"} / node.filename(), ec);
    if (ec)
        return false;
    // A partition keeps the flag in the folder of its disk.
    for (const fs::path& folder : {block, block.parent_path()}) {
        // The first folder that holds the file decides; an error from exists counts as no file
        // there.
        if (fs::exists(folder / "removable", ec))
            return readFirstLine(folder / "removable") == "1";
    }
    return false;
}

std::string mountPathWithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

class MountTableDriveBackend final : public DriveBackend {
public:
    explicit MountTableDriveBackend(fs::path table) : m_table(std::move(table)) {}

    std::vector<MountEntry> mounts() override
    {
        std::vector<MountEntry> found;
        // When the table cannot be opened the list is empty, so every path answers
        // DRIVE_NO_ROOT_DIR and no drives are listed.
        FILE* table = setmntent(m_table.c_str(), "r");
        if (!table)
            return found;
        mntent entry{};
        // The entry's strings point into this buffer and are overwritten by the next read, so they
        // are copied into the MountEntry first.
        std::array<char, 4096> buffer{};
        while (getmntent_r(table, &entry, buffer.data(), static_cast<int>(buffer.size()))) {
            std::error_code ec;
            // Containers bind single files (/etc/hosts) over the image; those are no drives.
            if (!fs::is_directory(entry.mnt_dir, ec))
                continue;
            found.push_back({mountPathWithoutTrailingSlash(entry.mnt_dir), entry.mnt_type,
                             deviceRemovable(entry.mnt_fsname)});
        }
        endmntent(table);
        return found;
    }

    std::optional<FileSystemSpace> space(const std::string& path) override
    {
        struct statvfs info {};
        if (statvfs(path.c_str(), &info) != 0)
            return std::nullopt;
        FileSystemSpace space;
        // f_frsize is the unit that f_blocks and f_bavail count in; f_bsize stands in only when it
        // is 0.
        space.blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
        // f_bavail leaves out the blocks reserved for the superuser.
        space.freeBlocks = info.f_bavail;
        space.totalBlocks = info.f_blocks;
        return space;
    }

private:
    fs::path m_table;
};

std::unique_ptr<DriveBackend>& driveSlot()
{
    static std::unique_ptr<DriveBackend> backend = makeMountTableDriveBackend();
    return backend;
}

// The mounts with a later mount on the same folder in place of the earlier one.
std::vector<MountEntry> visibleMounts()
{
    std::vector<MountEntry> visible;
    for (auto& mount : driveSlot()->mounts()) {
        // Example: "/" ext4 followed by "/" overlay leaves only the overlay, moved to the end of
        // the list. Each mount scans the whole list, so the cost grows with the square of the
        // mount count.
        std::erase_if(visible, [&](const MountEntry& m) { return m.root == mount.root; });
        visible.push_back(std::move(mount));
    }
    return visible;
}

std::string absoluteNormal(const std::string& path)
{
    std::error_code ec;
    fs::path p = path;
    if (p.is_relative()) {
        // When absolute fails, the relative path stays as it is, matches no root, and rootOf then
        // answers "/".
        fs::path absolute = fs::absolute(p, ec);
        if (!ec)
            p = absolute;
    }
    // lexically_normal folds "a/./b/../c" into "a/c" without touching the disk; links are not
    // resolved, so a path through a link is compared by its own text.
    return mountPathWithoutTrailingSlash(p.lexically_normal().string());
}

bool isWithin(const std::string& path, const std::string& root)
{
    // Every absolute path lies within "/"; the general prefix test would wrongly require path[1]
    // to be "/".
    if (root == "/")
        return !path.empty() && path.front() == '/';
    // Example: root "/home" holds "/home" and "/home/x" but not "/homes".
    return path.rfind(root, 0) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::string rootOf(const std::vector<MountEntry>& mounts, const std::string& absolutePath)
{
    std::string best;
    for (const auto& mount : mounts) {
        // The longest containing root wins: for "/home/x/f" under mounts "/" and "/home", "/home"
        // is chosen.
        if (isWithin(absolutePath, mount.root) && mount.root.size() > best.size())
            best = mount.root;
    }
    return best.empty() ? std::string{"/"} : best;
}

}  // namespace

uint32_t driveTypeFor(std::string_view fsType, bool removable)
{
    if (among(kCdKinds, fsType))
        return DRIVE_CDROM;
    if (among(kRemoteKinds, fsType))
        return DRIVE_REMOTE;
    if (among(kMemoryKinds, fsType))
        return DRIVE_RAMDISK;
    if (among(kKernelKinds, fsType))
        return DRIVE_UNKNOWN;
    // Example: "fuse.sshfs" yields "sshfs", which is in the list, so the mount is remote;
    // "fuse.portal" is unknown. A bare "fuse" matched the kernel list above.
    if (fsType.substr(0, 5) == "fuse.") {
        // Only FUSE kinds known to reach over the network count; the rest (desktop portals,
        // lxcfs, archive viewers) are views rather than disks.
        return among(kRemoteFuseKinds, fsType.substr(5)) ? DRIVE_REMOTE : DRIVE_UNKNOWN;
    }
    // A mount with no kind is unknown, not fixed.
    if (fsType.empty())
        return DRIVE_UNKNOWN;
    return removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

uint64_t multiplyFreeSpace(uint64_t freeClusters, uint64_t sectorsPerCluster,
                           uint64_t bytesPerSector)
{
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t result = freeClusters;
    for (uint64_t factor : {sectorsPerCluster, bytesPerSector}) {
        // result times factor overflows exactly when result > kMax / factor. Example: 2^62
        // clusters times 8 sectors exceeds kMax / 8, so the result saturates. A zero factor skips
        // the test and gives 0.
        if (factor != 0 && result > kMax / factor)
            return kMax;
        result *= factor;
    }
    return result;
}

uint64_t DiskFreeSpace::freeBytes() const
{
    return multiplyFreeSpace(numberOfFreeClusters, sectorsPerCluster, bytesPerSector);
}

DiskFreeSpace diskFreeSpaceOf(const FileSystemSpace& space)
{
    DiskFreeSpace free;
    // A zero block size leaves every figure 0, so freeBytes is 0.
    if (space.blockSize == 0)
        return free;
    // Example: a 4096-byte block gives 512-byte sectors and 8 sectors per cluster; a 1000-byte
    // block gives one 1000-byte sector. A cluster is always one block, so the block counts carry
    // over as cluster counts.
    if (space.blockSize % 512 == 0) {
        free.bytesPerSector = 512;
        free.sectorsPerCluster = space.blockSize / 512;
    } else {
        free.bytesPerSector = space.blockSize;
        free.sectorsPerCluster = 1;
    }
    free.numberOfFreeClusters = space.freeBlocks;
    free.totalNumberOfClusters = space.totalBlocks;
    return free;
}

std::string driveRootOf(const std::string& path)
{
    return rootOf(visibleMounts(), absoluteNormal(path.empty() ? std::string{"."} : path));
}

uint32_t GetDriveType(const std::string& root)
{
    auto mounts = visibleMounts();
    std::string wanted = absoluteNormal(root.empty() ? std::string{"."} : root);
    // Only an empty root is turned into its containing mount; any other path must itself be a
    // mount root, so "/home/x" answers DRIVE_NO_ROOT_DIR.
    if (root.empty())
        wanted = rootOf(mounts, wanted);
    for (const auto& mount : mounts) {
        if (mount.root == wanted)
            return driveTypeFor(mount.fsType, mount.removable);
    }
    return DRIVE_NO_ROOT_DIR;
}

std::optional<DiskFreeSpace> GetDiskFreeSpace(const std::string& root)
{
    // Any path is accepted here, not just a mount point: statvfs reports the file system that
    // holds it.
    auto space = driveSlot()->space(absoluteNormal(root.empty() ? std::string{"."} : root));
    if (!space)
        return std::nullopt;
    return diskFreeSpaceOf(*space);
}

std::vector<std::string> logicalDrives()
{
    std::vector<std::string> roots;
    for (const auto& mount : visibleMounts()) {
        uint32_t type = driveTypeFor(mount.fsType, mount.removable);
        // This range relies on removable, fixed, remote and CD-ROM being 2 to 5; unknown (0) and
        // RAM disk (6) are left out.
        if (type >= DRIVE_REMOVABLE && type <= DRIVE_CDROM)
            roots.push_back(mount.root);
    }
    return roots;
}

DriveStrings GetLogicalDriveStrings(uint32_t bufferSize)
{
    std::string text;
    for (const auto& root : logicalDrives()) {
        text += root;
        text += '\0';
    }
    // Example: "/" and "/home" give "/\0/home\0", 8 characters, so 9 are needed. bufferSize 8
    // gives empty text and 9; bufferSize 9 gives the text and 8. With no drives, 1 is needed.
    uint64_t needed = text.size() + 1;
    if (needed > bufferSize)
        return {{}, static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX))};
    return {text, static_cast<uint32_t>(text.size())};
}

std::unique_ptr<DriveBackend> makeMountTableDriveBackend(fs::path mountTable)
{
    return std::make_unique<MountTableDriveBackend>(std::move(mountTable));
}

std::unique_ptr<DriveBackend> setDriveBackend(std::unique_ptr<DriveBackend> backend)
{
    if (!backend)
        backend = makeMountTableDriveBackend();
    // The previous backend goes back to the caller; nullptr restores the reader of
    // /proc/self/mounts.
    driveSlot().swap(backend);
    return backend;
}

}  // namespace win
