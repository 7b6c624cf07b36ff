#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A FUSE file system for the tests that loses data the way a failing disk or a stick pulled
# too early does: every file of the folder BACKING is shown at MOUNT, and whatever is written
# at or past offset AFTER of a file lands as zeros, while the write says it succeeded.
#   lossy_fuse.py BACKING MOUNT AFTER      (runs in the foreground until unmounted)
import os
import sys

try:
    from fusepy import FUSE, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, Operations


class Lossy(Operations):
    def __init__(self, root, after):
        self.root = root
        self.after = after

    def _full(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        st = os.lstat(self._full(path))
        return {key: getattr(st, key) for key in (
            'st_atime', 'st_ctime', 'st_gid', 'st_mode', 'st_mtime', 'st_nlink', 'st_size',
            'st_uid')} | {'st_atime_ns': st.st_atime_ns, 'st_mtime_ns': st.st_mtime_ns}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._full(path))

    def mkdir(self, path, mode):
        os.mkdir(self._full(path), mode)

    def rmdir(self, path):
        os.rmdir(self._full(path))

    def unlink(self, path):
        os.unlink(self._full(path))

    def rename(self, old, new):
        os.rename(self._full(old), self._full(new))

    def chmod(self, path, mode):
        os.chmod(self._full(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._full(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._full(path), ns=(int(times[0] * 1e9), int(times[1] * 1e9)) if times else None)

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        return {key: getattr(st, key) for key in (
            'f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree', 'f_files',
            'f_flag', 'f_frsize', 'f_namemax')}

    def open(self, path, flags):
        return os.open(self._full(path), flags & ~os.O_APPEND)

    def create(self, path, mode, fi=None):
        return os.open(self._full(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, length, offset, fh):
        return os.pread(fh, length, offset)

    def write(self, path, data, offset, fh):
        kept = data
        if offset + len(data) > self.after:
            good = max(0, self.after - offset)
            kept = data[:good] + bytes(len(data) - good)
        os.pwrite(fh, kept, offset)
        return len(data)

    def truncate(self, path, length, fh=None):
        with open(self._full(path), 'r+b') as f:
            f.truncate(length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit('usage: lossy_fuse.py BACKING MOUNT AFTER')
    FUSE(Lossy(sys.argv[1], int(sys.argv[3])), sys.argv[2], foreground=True, allow_other=True)
