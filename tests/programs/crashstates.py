"""What a power cut may leave of a recorded run: strace's lines read as file-system operations, and the
disk states those operations allow at every point, under the persistence model of powercut_model.md."""

import hashlib
import os
import re

# The calls that change files, and those that tell where a descriptor's writes go. Both the Wine server
# and the program are traced with the same set: whoever turns out to make a change, it is recorded.
TRACED_CALLS = ("openat,open,creat,mkdir,mkdirat,rmdir,rename,renameat,renameat2,unlink,unlinkat,link,linkat,"
                "symlink,symlinkat,truncate,truncate64,ftruncate,ftruncate64,fallocate,write,pwrite64,writev,"
                "pwritev,pwritev2,fsync,fdatasync,fchmod,fchmodat,chmod,fsetxattr,setxattr,lsetxattr,fremovexattr,"
                "removexattr,lremovexattr,copy_file_range,sendfile,sendfile64,recvmsg,lseek,_llseek,clone,clone3,"
                "fork,vfork,listen")

VARIANTS = ("full", "lost", "cut", "zeroed")  # what became of the data written since the last flush


class TraceError(Exception):
    """A line the recorder cannot account for: the recording would not be complete."""


class Op:
    """One file-system operation: kind, the path(s) relative to drive_c, and what it carries."""

    def __init__(self, time, who, kind, path, path2=None, offset=0, data=b"", size=0, mode=0, name=None):
        self.time, self.who, self.kind, self.path, self.path2 = time, who, kind, path, path2
        self.offset, self.data, self.size, self.mode, self.name = offset, data, size, mode, name
        self.index = 0  # 1-based place in the merged recording

    def __repr__(self):
        what = {
            "rename": lambda: "%s -> %s" % (self.path, self.path2),
            "link": lambda: "%s -> %s" % (self.path, self.path2),
            "symlink": lambda: "%s -> %s" % (self.path, self.path2),
            "write": lambda: "%s, %d bytes at %d" % (self.path, len(self.data), self.offset),
            "truncate": lambda: "%s to %d bytes" % (self.path, self.size),
            "chmod": lambda: "%s %o" % (self.path, self.mode),
            "xattr": lambda: "%s %s=%r" % (self.path, self.name, self.data),
        }.get(self.kind, lambda: self.path)()
        return "#%d %s %s %s" % (self.index, self.who, self.kind, what)


# --- strace's lines -----------------------------------------------------------------------------------------

_LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")
_HEX = r"(?:\\x[0-9a-f]{2})*"
_STRING = re.compile(r'^"(' + _HEX + r')"(\.\.\.)?$')
_FD = re.compile(r"^(-?\d+|AT_FDCWD)<(" + _HEX + r")>$")
_RIGHTS = re.compile(r"cmsg_type=SCM_RIGHTS, cmsg_data=\[([^\]]*)\]")
_PASSED_FD = re.compile(r"(\d+)<(" + _HEX + r")>")
_IOV = re.compile(r'iov_base="(' + _HEX + r')"(\.\.\.)?')


def _bytes(hex_text):
    return bytes(int(hex_text[i + 2:i + 4], 16) for i in range(0, len(hex_text), 4))


def _split_args(text):
    """The top-level arguments of a call; strings and annotations are hex (-xx), so only brackets nest."""
    args, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "[{(":
            depth += 1
        elif c in "]})":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        args.append(text[start:].strip())
    return args


def _string(arg):
    m = _STRING.match(arg)
    if not m:
        raise TraceError("not a string: %r" % arg[:80])
    if m.group(2):
        raise TraceError("a string was cut short: trace with a larger -s")
    return _bytes(m.group(1))


def _fd(arg):
    """(descriptor, host path) of an annotated descriptor, None when it has no annotation."""
    m = _FD.match(arg)
    return (m.group(1), _bytes(m.group(2)).decode("utf-8", "surrogateescape")) if m else None


def _calls(text):
    """(tid, time, name, args text, return text) of every finished call, in the order of the file; a call
    split by another thread's line is joined, and carries the time it was entered."""
    pending = {}
    for line in text.splitlines():
        m = _LINE.match(line)
        if not m:
            continue
        tid, time, rest = int(m.group(1)), float(m.group(2)), m.group(3)
        if rest.endswith("<unfinished ...>"):
            pending[tid] = (time, rest[:-len("<unfinished ...>")].rstrip())
            continue
        if rest.startswith("<... "):
            started = pending.pop(tid, None)
            if started is None:
                continue
            time, rest = started[0], started[1] + rest[rest.index("resumed>") + len("resumed>"):]
        if rest.startswith(("---", "+++")):
            continue
        open_at = rest.find("(")
        close_at = rest.rfind(") = ")
        if open_at < 0 or close_at < 0:
            continue
        yield tid, time, rest[:open_at], rest[open_at + 1:close_at], rest[close_at + 4:]


class _Paths:
    """Host paths to paths relative to the prefix's drive C:; drive C: is also reached through dosdevices."""

    def __init__(self, prefix):
        prefix = os.path.normpath(str(prefix))
        self.prefix = prefix
        self.drive_c = prefix + "/drive_c/"
        self.dosdevice = prefix + "/dosdevices/c:/"

    def relative(self, path, cwd=None):
        if not path.startswith("/"):
            path = os.path.join(cwd or self.prefix, path)
        path = os.path.normpath(path)
        for root in (self.drive_c, self.dosdevice):
            if (path + "/").startswith(root):
                return path[len(root):]
        return None


def parse_trace(text, who, prefix):
    """The operations of one trace on files below the prefix's drive C:, in the order of the trace. `who`
    names the traced process ("server" or "program")."""
    ops = []
    paths = _Paths(prefix)
    group = {}  # thread -> process: threads share descriptors and their positions
    position = {}  # (process, descriptor) -> where its next write() lands

    def at(dirfd, path):
        fd = _fd(dirfd)
        return paths.relative(path, fd[1] if fd and not fd[1].startswith(("socket:", "pipe:")) else None)

    for tid, time, name, args_text, ret in _calls(text):
        proc = group.setdefault(tid, tid)
        if name in ("clone", "clone3", "fork", "vfork"):
            if ret.split()[0].isdigit():
                child = int(ret.split()[0])
                group[child] = proc if "CLONE_THREAD" in args_text else child
            continue
        if ret.startswith(("-1", "?")):
            continue
        if name == "recvmsg":
            rights = _RIGHTS.search(args_text)
            for m in _PASSED_FD.finditer(rights.group(1) if rights else ""):
                position[(proc, m.group(1))] = 0
            continue
        args = _split_args(args_text)
        if name in ("lseek", "_llseek"):
            fd = _fd(args[0])
            if fd is None:
                continue
            where = int(args[2].strip("[]")) if name == "_llseek" else int(ret.split()[0])
            position[(proc, fd[0])] = where
            continue
        if name == "listen":
            continue

        found = []

        def add(kind, path, **fields):
            found.append(Op(time, who, kind, path, **fields))

        if name in ("openat", "open", "creat"):
            flags = args[2] if name == "openat" else (args[1] if name == "open" else "O_CREAT|O_TRUNC")
            fd = _fd(ret.split()[0])
            path = paths.relative(fd[1]) if fd else None
            if fd:
                position[(proc, fd[0])] = 0
            if "O_CREAT" in flags:
                add("create", path)
            if "O_TRUNC" in flags:
                add("truncate", path, size=0)
        elif name in ("mkdir", "mkdirat"):
            add("mkdir", at(args[0], _string(args[1]).decode()) if name == "mkdirat" else paths.relative(
                _string(args[0]).decode()))
        elif name == "rmdir":
            add("rmdir", paths.relative(_string(args[0]).decode()))
        elif name == "unlink":
            add("unlink", paths.relative(_string(args[0]).decode()))
        elif name == "unlinkat":
            add("rmdir" if "AT_REMOVEDIR" in args[2] else "unlink", at(args[0], _string(args[1]).decode()))
        elif name in ("rename", "link"):
            add(name, paths.relative(_string(args[0]).decode()), path2=paths.relative(_string(args[1]).decode()))
        elif name == "symlink":  # the link's own path first, what it leads to second
            add("symlink", paths.relative(_string(args[1]).decode()), path2=_string(args[0]).decode())
        elif name in ("renameat", "renameat2", "linkat"):
            if name == "renameat2" and "RENAME_EXCHANGE" in args[4]:
                raise TraceError("an exchange of two names is not modelled: " + args_text[:200])
            add("link" if name == "linkat" else "rename", at(args[0], _string(args[1]).decode()),
                path2=at(args[2], _string(args[3]).decode()))
        elif name == "symlinkat":
            add("symlink", at(args[1], _string(args[2]).decode()), path2=_string(args[0]).decode())
        elif name in ("truncate", "truncate64"):
            add("truncate", paths.relative(_string(args[0]).decode()), size=int(args[1]))
        elif name in ("chmod", "fchmodat"):
            path = _string(args[0 if name == "chmod" else 1]).decode()
            add("chmod", paths.relative(path) if name == "chmod" else at(args[0], path),
                mode=int(args[1 if name == "chmod" else 2], 8))
        elif name in ("setxattr", "lsetxattr", "removexattr", "lremovexattr"):
            add("xattr", paths.relative(_string(args[0]).decode()), name=_string(args[1]).decode(),
                data=_string(args[2]) if "set" in name else None)
        else:
            # Calls on a descriptor: the annotation names the file as it is called at this moment.
            fd = _fd(args[0]) if args else None
            if fd is None or fd[1].startswith(("socket:", "pipe:", "anon_inode:")) or fd[1].startswith("/dev/"):
                continue
            path = paths.relative(fd[1])
            if path is None:
                continue
            if fd[1].endswith(" (deleted)"):
                raise TraceError("a call on a deleted file is not modelled: %s %s" % (name, fd[1]))
            key = (proc, fd[0])
            done = int(ret.split()[0]) if ret.split()[0].lstrip("-").isdigit() else 0
            if name == "write":
                data = _string(args[1])[:done]
                add("write", path, offset=position.get(key, 0), data=data)
                position[key] = position.get(key, 0) + done
            elif name == "pwrite64":
                add("write", path, offset=int(args[3]), data=_string(args[1])[:done])
            elif name in ("writev", "pwritev", "pwritev2"):
                pieces = []
                for m in _IOV.finditer(args[1]):
                    if m.group(2):
                        raise TraceError("a string was cut short: trace with a larger -s")
                    pieces.append(_bytes(m.group(1)))
                offset = int(args[3]) if name != "writev" else position.get(key, 0)
                add("write", path, offset=offset, data=b"".join(pieces)[:done])
                if name == "writev":
                    position[key] = offset + done
            elif name in ("fsync", "fdatasync"):
                add("flush", path)
            elif name in ("ftruncate", "ftruncate64"):
                add("truncate", path, size=int(args[1]))
            elif name == "fchmod":
                add("chmod", path, mode=int(args[1], 8))
            elif name in ("fsetxattr", "fremovexattr"):
                add("xattr", path, name=_string(args[1]).decode(),
                    data=_string(args[2]) if name == "fsetxattr" else None)
            elif name in ("fallocate", "copy_file_range", "sendfile", "sendfile64"):
                raise TraceError("%s is not modelled: %s" % (name, fd[1]))
            else:
                continue
        for op in found:
            two = op.kind in ("rename", "link")
            if two and (op.path is None) != (op.path2 is None):
                raise TraceError("a move across the border of drive C: is not modelled: %r" % op)
            if op.path is None:
                continue
            ops.append(op)
    return ops


def merge(*traces):
    """The operations of several traces in the order they were made, numbered from 1."""
    ops = sorted((op for trace in traces for op in trace), key=lambda op: op.time)
    for i, op in enumerate(ops, 1):
        op.index = i
    return ops


def within(path, roots):
    return any(path == root or path.startswith(root + "/") for root in roots)


# --- the disk, under the persistence model ----------------------------------------------------------------


class _File:
    def __init__(self, data=b"", readonly=False, xattrs=None):
        self.durable = bytes(data)  # what a power cut cannot take any more
        self.pending = []  # ("w", offset, bytes) and ("t", size) since the last flush, in order
        self.readonly = readonly
        self.xattrs = dict(xattrs or {})

    def contents(self, variant):
        data = bytearray(self.durable)
        budget = sum(len(p[2]) for p in self.pending if p[0] == "w") // 2
        for item in self.pending:
            if item[0] == "t":
                del data[item[1]:]
                data.extend(b"\0" * (item[1] - len(data)))
                continue
            _, offset, written = item
            if variant == "lost":
                continue
            if variant == "cut":
                written, budget = written[:budget], budget - min(budget, len(written))
                if not written:
                    continue
            if variant == "zeroed":
                written = b"\0" * len(written)
            data.extend(b"\0" * (offset - len(data)))
            data[offset:offset + len(written)] = written
        return bytes(data)

    def has_unflushed_data(self):
        return any(item[0] == "w" for item in self.pending)


class Disk:
    """Folders, files and links below drive C:, with each file's data split into flushed and unflushed."""

    def __init__(self, state):
        self.names = {}  # path -> "dir", a _File (shared by hard links), or ("link", target)
        for path, entry in state.items():
            if entry[0] == "dir":
                self.names[path] = "dir"
            elif entry[0] == "file":
                self.names[path] = _File(entry[1], entry[2], entry[3])
            else:
                self.names[path] = entry

    def _file(self, op):
        node = self.names.get(op.path)
        if not isinstance(node, _File):
            raise TraceError("%r: no file there in the model" % op)
        return node

    def _parent_exists(self, op, path):
        parent = path.rpartition("/")[0]
        if parent and self.names.get(parent) != "dir":
            raise TraceError("%r: its folder is not there in the model" % op)

    def apply(self, op):
        kind, path = op.kind, op.path
        if kind == "create":
            if path not in self.names:
                self._parent_exists(op, path)
                self.names[path] = _File()
        elif kind == "mkdir":
            self._parent_exists(op, path)
            self.names[path] = "dir"
        elif kind in ("rmdir", "unlink"):
            if path not in self.names or any(p.startswith(path + "/") for p in self.names):
                raise TraceError("%r: not there, or not empty, in the model" % op)
            del self.names[path]
        elif kind == "rename":
            if path not in self.names:
                raise TraceError("%r: not there in the model" % op)
            self._parent_exists(op, op.path2)
            moved = {p: n for p, n in self.names.items() if p == path or p.startswith(path + "/")}
            for p in moved:
                del self.names[p]
            for p in [p for p in self.names if p == op.path2 or p.startswith(op.path2 + "/")]:
                del self.names[p]
            for p, node in moved.items():
                self.names[op.path2 + p[len(path):]] = node
        elif kind == "link":
            self._parent_exists(op, op.path2)
            self.names[op.path2] = self._file(op)
        elif kind == "symlink":
            self._parent_exists(op, path)
            self.names[path] = ("link", op.path2)
        elif kind == "truncate":
            self._file(op).pending.append(("t", op.size))
        elif kind == "chmod":
            self._file(op).readonly = not op.mode & 0o200
        elif kind == "xattr":
            node = self._file(op)
            if op.data is None:
                node.xattrs.pop(op.name, None)
            else:
                node.xattrs[op.name] = op.data
        elif kind == "write":
            self._file(op).pending.append(("w", op.offset, op.data))
        elif kind == "flush":
            # A folder's flush: its entries' changes survive in order in this model anyway.
            if self.names.get(path) == "dir":
                return
            node = self._file(op)
            node.durable, node.pending = node.contents("full"), []
        else:
            raise TraceError("unknown operation %r" % op)

    def has_unflushed_data(self):
        return any(isinstance(n, _File) and n.has_unflushed_data() for n in self.names.values())

    def state(self, variant):
        """{path: ("dir",) | ("file", bytes, read-only, xattrs) | ("link", target)} after a power cut."""
        out = {}
        for path, node in self.names.items():
            if node == "dir":
                out[path] = ("dir",)
            elif isinstance(node, _File):
                out[path] = ("file", node.contents(variant), node.readonly, dict(node.xattrs))
            else:
                out[path] = node
        return out


def crash_states(before, ops):
    """Every state a power cut may leave: for each k in 0..len(ops), after the first k operations, one state
    per variant of the unflushed data (one only where nothing is unflushed). Yields (k, variant, state)."""
    for k in range(len(ops) + 1):
        disk = Disk(before)
        for op in ops[:k]:
            disk.apply(op)
        for variant in VARIANTS if disk.has_unflushed_data() else VARIANTS[:1]:
            yield k, variant, disk.state(variant)


# --- states as listings -----------------------------------------------------------------------------------


def listing(state, roots):
    """A state's entries below the roots, comparable and hashable: files by size and digest."""
    out = {}
    for path, entry in state.items():
        if not within(path, roots):
            continue
        if entry[0] == "file":
            out[path] = ("file", len(entry[1]), hashlib.sha256(entry[1]).hexdigest(), entry[2],
                         tuple(sorted(entry[3].items())))
        else:
            out[path] = entry
    return out


def read_state(drive_c, roots):
    """The state of the folders below drive C: as the disk holds them (links are not followed)."""
    state = {}
    for root in roots:
        top = os.path.join(drive_c, root)
        if not os.path.lexists(top):
            continue
        if not os.path.isdir(top) or os.path.islink(top):
            state[root] = _read_entry(top)
            continue
        state[root] = ("dir",)
        for dirpath, dirnames, filenames in os.walk(top):
            for name in dirnames + filenames:
                full = os.path.join(dirpath, name)
                state[os.path.relpath(full, drive_c)] = _read_entry(full)
    return state


def _read_entry(full):
    if os.path.islink(full):
        return ("link", os.readlink(full))
    if os.path.isdir(full):
        return ("dir",)
    with open(full, "rb") as f:
        data = f.read()
    xattrs = {name: os.getxattr(full, name, follow_symlinks=False) for name in os.listxattr(full, follow_symlinks=False)
              if name.startswith("user.")}
    return ("file", data, not os.stat(full).st_mode & 0o200, xattrs)


def write_state(drive_c, roots, state, owner=None):
    """Makes the folders below drive C: hold exactly `state`: what differs is removed and written anew."""
    current = read_state(drive_c, roots)
    wanted = {p: e for p, e in state.items() if within(p, roots)}
    for path in sorted((p for p in current if current[p] != wanted.get(p)), key=len, reverse=True):
        full = os.path.join(drive_c, path)
        if current[path][0] == "dir" and wanted.get(path, ("",))[0] == "dir":
            continue
        if current[path][0] == "dir":
            _remove_tree(full)
        elif os.path.lexists(full):
            os.unlink(full)
    for path in sorted(wanted, key=lambda p: (p.count("/"), p)):
        entry, full = wanted[path], os.path.join(drive_c, path)
        if current.get(path) == entry and os.path.lexists(full):
            continue
        if entry[0] == "dir":
            if not os.path.isdir(full):
                os.mkdir(full)
        elif entry[0] == "link":
            os.symlink(entry[1], full)
        else:
            with open(full, "wb") as f:
                f.write(entry[1])
            for name in os.listxattr(full):
                if name.startswith("user.") and name not in entry[3]:
                    os.removexattr(full, name)
            for name, value in entry[3].items():
                os.setxattr(full, name, value)
            os.chmod(full, 0o444 if entry[2] else 0o644)
        if owner:
            os.lchown(full, *owner)


def _remove_tree(full):
    for dirpath, dirnames, filenames in os.walk(full, topdown=False):
        for name in filenames:
            os.unlink(os.path.join(dirpath, name))
        for name in dirnames:
            p = os.path.join(dirpath, name)
            os.unlink(p) if os.path.islink(p) else os.rmdir(p)
    os.rmdir(full)
