// Drives as mounted file systems: their types, their list, their free space.

#include "platform/kernel/drives.h"
#include "tests/support/fake_system.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace win;
using win::fakes::FakeSystem;
namespace fs = std::filesystem;

TEST(DriveType, FileSystemKindGivesDriveType)
{
    struct Row {
        const char* fsType;
        bool removable;
        uint32_t type;
    } rows[] = {
        {"ext4", false, DRIVE_FIXED},
        {"xfs", false, DRIVE_FIXED},
        {"btrfs", false, DRIVE_FIXED},
        {"overlay", false, DRIVE_FIXED},  // a container's root
        {"fuseblk", false, DRIVE_FIXED},  // NTFS through ntfs-3g
        {"vfat", true, DRIVE_REMOVABLE},
        {"ext4", true, DRIVE_REMOVABLE},
        {"nfs", false, DRIVE_REMOTE},
        {"nfs4", false, DRIVE_REMOTE},
        {"cifs", false, DRIVE_REMOTE},
        {"fuse.sshfs", false, DRIVE_REMOTE},
        {"fuse.rclone", false, DRIVE_REMOTE},
        {"iso9660", false, DRIVE_CDROM},
        {"udf", true, DRIVE_CDROM},  // a disc in a USB drive is still a disc
        {"tmpfs", false, DRIVE_RAMDISK},
        {"ramfs", false, DRIVE_RAMDISK},
        {"proc", false, DRIVE_UNKNOWN},
        {"sysfs", false, DRIVE_UNKNOWN},
        {"cgroup2", false, DRIVE_UNKNOWN},
        {"devtmpfs", false, DRIVE_UNKNOWN},
        {"squashfs", false, DRIVE_UNKNOWN},
        {"fuse.gvfsd-fuse", false, DRIVE_UNKNOWN},
        {"fuse.portal", false, DRIVE_UNKNOWN},
        {"", false, DRIVE_UNKNOWN},
    };
    // The removable flag turns ext4 from DRIVE_FIXED into DRIVE_REMOVABLE but leaves udf at
    // DRIVE_CDROM. Fuse kinds split by their suffix: sshfs and rclone are remote, while gvfsd-fuse
    // and portal are unknown. The empty kind is DRIVE_UNKNOWN.
    for (const auto& row : rows) {
        EXPECT_EQ(driveTypeFor(row.fsType, row.removable), row.type)
            << row.fsType << (row.removable ? " (removable)" : "");
    }
}

TEST(DriveFreeSpace, ProductIsExactUpTo64BitsAndSaturatesBeyond)
{
    constexpr uint64_t kMax = UINT64_MAX;
    // Each row gives clusters, sectors per cluster and bytes per sector, with the byte count their
    // product should give.
    struct Row {
        uint64_t clusters, sectorsPerCluster, bytesPerSector, bytes;
    } rows[] = {
        {0, 8, 512, 0},
        {1000, 8, 512, 4096000},
        {1048576, 8, 512, 4294967296},             // exactly 4 GB: past 32 bits
        {4294967295, 8, 512, 17592186040320},      // the most clusters 32 bits count
        {549755813888, 8, 512, 2251799813685248},  // 2 PB
        {kMax / 4096, 8, 512, kMax / 4096 * 4096},
        {kMax / 4096 + 1, 8, 512, kMax},
        {kMax, kMax, kMax, kMax},
        {kMax, 0, 512, 0},
    };
    // The product is exact while it fits in 64 bits, as 1000 x 8 x 512 = 4096000. It saturates at
    // UINT64_MAX once it would not fit: (kMax / 4096 + 1) x 4096 passes the maximum. A zero factor
    // gives 0 even beside kMax.
    for (const auto& row : rows) {
        EXPECT_EQ(multiplyFreeSpace(row.clusters, row.sectorsPerCluster, row.bytesPerSector), row.bytes)
            << row.clusters << " x " << row.sectorsPerCluster << " x " << row.bytesPerSector;
    }
}

TEST(DriveFreeSpace, BlocksBecomeClustersOfSectors)
{
    struct Row {
        uint64_t blockSize;
        uint64_t sectorsPerCluster, bytesPerSector;
    } rows[] = {{4096, 8, 512}, {512, 1, 512}, {65536, 128, 512}, {1000, 1, 1000}, {0, 0, 0}};
    for (const auto& row : rows) {
        // The fields are block size, free blocks (77) and total blocks (99). A 4096-byte block
        // becomes 8 sectors of 512, 65536 becomes 128 of 512, and a size not a multiple of 512,
        // such as 1000, becomes one sector of its own size; 0 gives 0 and 0.
        DiskFreeSpace free = diskFreeSpaceOf({row.blockSize, 77, 99});
        EXPECT_EQ(free.sectorsPerCluster, row.sectorsPerCluster) << "block size " << row.blockSize;
        EXPECT_EQ(free.bytesPerSector, row.bytesPerSector) << "block size " << row.blockSize;
        EXPECT_EQ(free.freeBytes(), row.blockSize * 77) << "block size " << row.blockSize;
    }
}

class FakeDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each mount is a root folder, a file-system kind and a removable flag; the lists below
        // follow this order.
        system.mounts = {
            {"/", "ext4", false},           {"/proc", "proc", false},
            {"/dev/shm", "tmpfs", false},   {"/home", "btrfs", false},
            {"/media/usb", "vfat", true},   {"/net/share", "nfs4", false},
            {"/media/cd", "iso9660", true}, {"/sys/fs/cgroup", "cgroup2", false},
        };
    }
    FakeSystem system;
};

TEST_F(FakeDrives, ListHoldsOnlyFileSystemsOfFilesInMountOrder)
{
    // proc, tmpfs and cgroup2 are left out: only types from DRIVE_REMOVABLE to DRIVE_CDROM are
    // listed, so /dev/shm, a DRIVE_RAMDISK, is not a drive here.
    EXPECT_EQ(logicalDrives(),
              (std::vector<std::string>{"/", "/home", "/media/usb", "/net/share", "/media/cd"}));
}

TEST_F(FakeDrives, LaterMountOnTheSameFolderHidesTheEarlier)
{
    // A second entry for /home replaces the first: its type now comes from the nfs entry, and it
    // moves to the end of the list, where the later mount stands.
    system.mounts.push_back({"/home", "nfs", false});
    EXPECT_EQ(GetDriveType("/home"), DRIVE_REMOTE);
    EXPECT_EQ(logicalDrives(),
              (std::vector<std::string>{"/", "/media/usb", "/net/share", "/media/cd", "/home"}));
}

TEST_F(FakeDrives, TypeOfRootsAndOfOtherPaths)
{
    struct Row {
        const char* root;
        uint32_t type;
    } rows[] = {
        {"/", DRIVE_FIXED},
        {"/home", DRIVE_FIXED},
        {"/home/", DRIVE_FIXED},
        {"/home//", DRIVE_FIXED},
        {"/media/usb", DRIVE_REMOVABLE},
        {"/net/share", DRIVE_REMOTE},
        {"/media/cd/", DRIVE_CDROM},
        {"/dev/shm", DRIVE_RAMDISK},
        {"/proc", DRIVE_UNKNOWN},
        {"/home/user", DRIVE_NO_ROOT_DIR},
        {"/media", DRIVE_NO_ROOT_DIR},
        {"/home/../media/usb", DRIVE_REMOVABLE},
        {"4:", DRIVE_NO_ROOT_DIR},  // a drive letter names nothing here
    };
    // Only a mount's own root names a drive. Trailing slashes are ignored and ".." is resolved, so
    // "/home/../media/usb" is the USB root. "/home/user" and "/media" have no mount of their own
    // and give DRIVE_NO_ROOT_DIR.
    for (const auto& row : rows)
        EXPECT_EQ(GetDriveType(row.root), row.type) << row.root;
}

TEST_F(FakeDrives, EmptyRootIsTheCurrentFoldersDrive)
{
    // The current folder of the test lies on some mount; with only "/" known, that is "/".
    system.mounts = {{"/", "xfs", false}};
    EXPECT_EQ(GetDriveType(""), DRIVE_FIXED);
    EXPECT_EQ(driveRootOf(""), "/");
    // With /media/usb no longer mounted, a path under it falls back to the root file system.
    EXPECT_EQ(driveRootOf("/media/usb/photos/a.jpg"), "/");
}

TEST_F(FakeDrives, RootOfAPathIsItsDeepestMount)
{
    EXPECT_EQ(driveRootOf("/media/usb/photos/a.jpg"), "/media/usb");
    // Mounts match by whole path components: "/media/usbstick" only shares a prefix with
    // "/media/usb", so it belongs to "/".
    EXPECT_EQ(driveRootOf("/media/usbstick/a"), "/");
    EXPECT_EQ(driveRootOf("/home"), "/home");
    EXPECT_EQ(driveRootOf("/etc/hosts"), "/");
}

TEST_F(FakeDrives, DriveStringsAreNulTerminatedRootsWhenTheyFit)
{
    // The roots take 1 + 5 + 10 + 10 + 9 = 35 characters, and each is followed by a NUL, 40 in
    // all.
    std::string expected{"/\0/home\0/media/usb\0/net/share\0/media/cd\0", 40};
    DriveStrings strings = GetLogicalDriveStrings(255);
    EXPECT_EQ(strings.text, expected);
    EXPECT_EQ(strings.length, 40u);

    // 40 characters and the final NUL need 41.
    EXPECT_EQ(GetLogicalDriveStrings(41).text, expected);
    // A buffer too small gets no text, and length reports the size needed, 41; size 0 gives the
    // same answer.
    DriveStrings tooSmall = GetLogicalDriveStrings(40);
    EXPECT_EQ(tooSmall.text, "");
    EXPECT_EQ(tooSmall.length, 41u);
    EXPECT_EQ(GetLogicalDriveStrings(0).length, 41u);
}

TEST_F(FakeDrives, NoDrivesGiveEmptyStrings)
{
    // With only a pseudo file system mounted there is no drive, so the list is empty and needs no
    // room at all.
    system.mounts = {{"/proc", "proc", false}};
    DriveStrings strings = GetLogicalDriveStrings(255);
    EXPECT_EQ(strings.text, "");
    EXPECT_EQ(strings.length, 0u);
}

TEST_F(FakeDrives, FreeSpaceOfAHugeDriveIsCountedWhole)
{
    // 3 TB free in 4 KB blocks: more clusters than 32 bits hold would still be exact.
    system.space["/home"] = {4096, 805306368, 1073741824};
    // Space entries are block size, free blocks and total blocks: 4096 x 805306368 = 3298534883328
    // free bytes. The entry for "/" answers for paths under mounts that have none of their own.
    system.space["/"] = {4096, 1000, 2000};
    auto home = GetDiskFreeSpace("/home/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->freeBytes(), 3298534883328u);
    EXPECT_EQ(home->totalNumberOfClusters, 1073741824u);
    auto inside = GetDiskFreeSpace("/home/user/documents");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->freeBytes(), 3298534883328u) << "a folder answers for its file system";
    // /media/usb has no entry, so the figures of "/" come back: 4096 x 1000 = 4096000.
    EXPECT_EQ(GetDiskFreeSpace("/media/usb")->freeBytes(), 4096000u) << "no entry: its parent's";
}

TEST_F(FakeDrives, FreeSpaceThatCannotBeAskedIsNone)
{
    // Neither /net/share nor "/" has a space entry in this fixture, so nothing answers and the
    // result is empty.
    EXPECT_FALSE(GetDiskFreeSpace("/net/share"));
}

// ---- the real mount table ----

TEST(RealDrives, RootFileSystemAnswersTypeAndSpace)
{
    // The root of a running system is a real mount, so its type is at least DRIVE_REMOVABLE, and
    // its free clusters cannot exceed the total.
    uint32_t type = GetDriveType("/");
    EXPECT_GE(type, DRIVE_REMOVABLE) << "/ is a mount of some kind";
    auto free = GetDiskFreeSpace("/");
    ASSERT_TRUE(free);
    EXPECT_LE(free->numberOfFreeClusters, free->totalNumberOfClusters);
    EXPECT_GT(free->totalNumberOfClusters, 0u);
    EXPECT_EQ(GetDriveType("/proc"), DRIVE_UNKNOWN);
    // /proc is a mount of a pseudo kind, while /proc/self lies inside it without being a mount
    // root.
    EXPECT_EQ(GetDriveType("/proc/self"), DRIVE_NO_ROOT_DIR);
}

TEST(RealDrives, EveryListedDriveIsAFolderOfTypeTwoToFive)
{
    for (const auto& root : logicalDrives()) {
        EXPECT_TRUE(fs::is_directory(root)) << root;
        uint32_t type = GetDriveType(root);
        EXPECT_GE(type, DRIVE_REMOVABLE) << root;
        EXPECT_LE(type, DRIVE_CDROM) << root;
    }
}

class MountTableFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table below names these folders; "missing" is never created and "hosts" is a file,
        // so mounts onto them must be skipped.
        fs::create_directories(folder / "with space");
        fs::create_directories(folder / "data");
        std::ofstream(folder / "hosts") << "127.0.0.1 localhost\n";
    }

    void writeTable(const std::string& text) { std::ofstream(folder / "mounts") << text; }

    testsupport::TempFolder temp{"sysfacts-mounts"};
    const fs::path folder = temp.path();
};

TEST_F(MountTableFile, EscapedNamesAreDecodedAndSingleFilesSkipped)
{
    std::string base = folder.string();
    // The doubled backslash in the source puts one backslash before 040 in the file, the octal
    // escape a mount table uses for a space, so the first root must come back as "with space".
    writeTable("/dev/vda " + base + "/with\\040space ext4 rw 0 0\n" +
               "/dev/vda " + base + "/hosts ext4 rw,bind 0 0\n" +
               "server:/export " + base + "/data nfs4 rw 0 0\n" +
               "/dev/vdb " + base + "/missing ext4 rw 0 0\n");
    auto backend = makeMountTableDriveBackend(folder / "mounts");
    auto mounts = backend->mounts();
    // Only two of the four lines survive: the bind mount onto the single file hosts and the mount
    // onto a folder that does not exist are dropped.
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].root, base + "/with space");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[1].root, base + "/data");
    EXPECT_EQ(mounts[1].fsType, "nfs4");
    EXPECT_FALSE(mounts[1].removable);
}

TEST_F(MountTableFile, MissingTableHasNoMounts)
{
    auto backend = makeMountTableDriveBackend(folder / "no-such-table");
    // A table that cannot be opened gives an empty list rather than an error, and asking for the
    // space of a folder that is not there gives nothing.
    EXPECT_TRUE(backend->mounts().empty());
    EXPECT_FALSE(backend->space((folder / "no-such-folder").string()));
}

}  // namespace
