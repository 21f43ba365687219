#pragma once
// Drives. Linux has no drive letters: a drive is a mounted file system that holds files, named
// by its mount point ("/", "/home", "/media/usb"), in the order of the mount table. Kernel and
// memory file systems (proc, sysfs, cgroup, devpts, tmpfs...), package images (squashfs) and
// mounts of single files are not drives. A later mount on the same folder hides the earlier.
//
// Drive types come from the kind of file system:
//   CD-ROM (5)     iso9660, udf
//   remote (4)     nfs, cifs, smb, 9p, ceph, glusterfs, sshfs, rclone and other network kinds
//   removable (2)  any other disk file system on a device the kernel marks removable
//   fixed (3)      any other disk file system (ext4, xfs, btrfs, vfat, ntfs, overlay, fuseblk...)
//   RAM disk (6)   tmpfs, ramfs: answered for their mount points but not listed as drives
//   unknown (0)    kernel file systems and unknown FUSE kinds: answered, not listed
//   no root (1)    a path that is not a mount point

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

inline constexpr uint32_t DRIVE_UNKNOWN = 0;
inline constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr uint32_t DRIVE_REMOVABLE = 2;
inline constexpr uint32_t DRIVE_FIXED = 3;
inline constexpr uint32_t DRIVE_REMOTE = 4;
inline constexpr uint32_t DRIVE_CDROM = 5;
inline constexpr uint32_t DRIVE_RAMDISK = 6;

// One line of the mount table.
struct MountEntry {
    std::string root;        // the mount point, absolute, no trailing "/" except "/" itself
    std::string fsType;      // "ext4", "nfs4", "fuse.sshfs"...
    bool removable = false;  // the device behind it is marked removable
};

// Space on a file system as statvfs gives it.
struct FileSystemSpace {
    uint64_t blockSize = 0;    // fragment size, bytes
    uint64_t freeBlocks = 0;   // free to unprivileged users
    uint64_t totalBlocks = 0;
};

// Free space in the original's terms; counts are 64-bit, so no disk is too large to count.
struct DiskFreeSpace {
    uint64_t sectorsPerCluster = 0;
    uint64_t bytesPerSector = 0;
    uint64_t numberOfFreeClusters = 0;
    uint64_t totalNumberOfClusters = 0;

    // free clusters x sectors per cluster x bytes per sector, 18446744073709551615 at most.
    uint64_t freeBytes() const;
};

// The drive type of a root: a mount point answers by its file system (trailing "/" ignored,
// a relative path taken from the current folder, an empty one is the current folder's drive);
// any other path is DRIVE_NO_ROOT_DIR.
uint32_t GetDriveType(const std::string& root);

// Free space of the file system holding path; nullopt when it cannot be asked.
std::optional<DiskFreeSpace> GetDiskFreeSpace(const std::string& root);

// The drives: the roots of mounted file systems of types 2 to 5, in mount-table order.
std::vector<std::string> logicalDrives();

// What a call with a caller's buffer gives.
struct DriveStrings {
    std::string text;     // each root followed by a NUL ("/\0/home\0"); empty when it did not fit
    uint32_t length = 0;  // characters in text, or the size needed (final NUL included) when
                          // the roots did not fit
};

// The drive roots into a buffer of bufferSize characters, as the original's call fills it:
// every root NUL-terminated and one more NUL after the last, which the length leaves out.
DriveStrings GetLogicalDriveStrings(uint32_t bufferSize);

// The root of the mounted file system that holds path ("/" when none does).
std::string driveRootOf(const std::string& path);

// The drive type of a file-system kind, as the table above gives it.
uint32_t driveTypeFor(std::string_view fsType, bool removable);

// free clusters x sectors per cluster x bytes per sector, saturating at the 64-bit maximum.
uint64_t multiplyFreeSpace(uint64_t freeClusters, uint64_t sectorsPerCluster,
                           uint64_t bytesPerSector);

// The original's figures for a file system's space: 512-byte sectors, one block per cluster.
DiskFreeSpace diskFreeSpaceOf(const FileSystemSpace& space);

// Where the mount table and the space come from.
class DriveBackend {
public:
    virtual ~DriveBackend() = default;
    // The mounts whose mount point is a folder, in mount-table order.
    virtual std::vector<MountEntry> mounts() = 0;
    virtual std::optional<FileSystemSpace> space(const std::string& path) = 0;
};

// The real backend over a mount table file (default: this process's view of the mounts).
std::unique_ptr<DriveBackend> makeMountTableDriveBackend(
    std::filesystem::path mountTable = "/proc/self/mounts");

// Installs a backend (nullptr restores the real one) and returns the one in use before.
std::unique_ptr<DriveBackend> setDriveBackend(std::unique_ptr<DriveBackend> backend);

}  // namespace win
