"""Harness of the program tests: Wine prefixes as machines, Windows programs run under Wine, window automation.

A test script imports this module, writes unittest test cases and ends with `harness.main()`, which reads
--build, --source and --wine-root, runs the cases, prints "N passed, M failed" and exits non-zero on failure.
"""

import argparse
import hashlib
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

TEST_USER = "cfgtest"  # scripts/wine-run runs Wine as this user when started as root
STATUS_SCRIPT = "C:\\Logs\\status.cmd"  # outside the folders the tests watch


class Context:
    """Folders of the run, set by main()."""

    build = None
    source = None
    wine_root = None


_machines = []


def _chown_to_test_user(path):
    # Wine runs as the test user: what the harness makes inside a prefix must be that user's.
    if os.geteuid() != 0:
        return
    import pwd

    entry = pwd.getpwnam(TEST_USER)
    os.chown(path, entry.pw_uid, entry.pw_gid)


SHELL_FOLDERS = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"


def mount_volume(name, size):
    """A volume of its own: a tmpfs of `size` bytes at <wine root>/<name>, owned by the test user.
    unittest.SkipTest where none can be mounted (only root can)."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("a volume of its own can only be mounted as root")
    volume = Context.wine_root / name
    volume.mkdir(exist_ok=True)
    if os.path.ismount(volume):  # left by a run that was killed
        unmount_volume(volume)
    import pwd

    user = pwd.getpwnam(TEST_USER)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,uid=%d,gid=%d,mode=755" % (
        size, user.pw_uid, user.pw_gid), "tmpfs", str(volume)], capture_output=True, text=True)
    if mounted.returncode != 0:
        raise unittest.SkipTest("no volume of its own could be mounted: " + mounted.stderr.strip())
    return volume


def unmount_volume(volume):
    subprocess.run(["umount", "-l", str(volume)], check=False)


def unescape(field):
    """Undoes the escaping of winauto's output: \\\\, \\t, \\r and \\n."""
    out = []
    i = 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            out.append({"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Result:
    """How a program ended: exit status and its output as text."""

    def __init__(self, status, stdout, stderr):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr

    @property
    def lines(self):
        return self.stdout.splitlines()

    @property
    def records(self):
        """winauto's output: one list of unescaped fields per line."""
        return [[unescape(f) for f in line.split("\t")] for line in self.lines]

    def __repr__(self):
        return "Result(status=%r, stdout=%r, stderr=%r)" % (self.status, self.stdout, self.stderr)


class Background:
    """A program started in the background: wait for it with a time limit, or kill it."""

    def __init__(self, command, env, cwd):
        # Output goes to files, not pipes: Wine's server and system processes, when this program
        # happens to start them, inherit its output handles and would hold a pipe open for ever.
        self._out = tempfile.TemporaryFile()
        self._err = tempfile.TemporaryFile()
        self._popen = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=self._out,
                                       stderr=self._err, start_new_session=True)

    def wait(self, timeout=60):
        """The Result once the program has ended; raises subprocess.TimeoutExpired when it does not end in time."""
        status = self._popen.wait(timeout=timeout)
        return Result(status, self._read(self._out), self._read(self._err))

    def running(self):
        return self._popen.poll() is None

    def kill(self):
        # The program runs below wine-run and runuser in a session of its own: end the whole group.
        if self._popen.poll() is None:
            try:
                os.killpg(self._popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self._popen.wait()

    @staticmethod
    def _read(f):
        f.seek(0)
        return _decode(f.read())


def _decode(data):
    return (data or b"").decode("utf-8", errors="replace")


class Machine:
    """One Wine prefix under the wine root: a Windows computer of its own, fresh when created."""

    def __init__(self, name):
        if Context.wine_root is None:
            raise RuntimeError("harness.main() has not set up the run")
        self.name = name
        self.prefix = pathlib.Path(Context.wine_root) / name
        self.auto_timeout_ms = 20000
        if self.prefix.exists():
            self._wine_cmd("wineserver", "-k", check=False)
            shutil.rmtree(self.prefix)
        # Creates the prefix from the template (and the screen, once per wine root).
        self._wine_cmd("true")
        _machines.append(self)

    # --- paths -------------------------------------------------------------------------------------------

    @property
    def drive_c(self):
        return self.prefix / "drive_c"

    def host_path(self, windows_path):
        """The host path of a Windows path on drive C:, matching existing names without regard to case."""
        path = str(windows_path).replace("/", "\\")
        if len(path) < 2 or path[1] != ":" or path[0].upper() != "C":
            raise ValueError("not a path on drive C: %r" % windows_path)
        host = self.drive_c
        for part in [p for p in path[2:].split("\\") if p]:
            candidate = host / part
            if not candidate.exists() and host.is_dir():
                for entry in host.iterdir():
                    if entry.name.lower() == part.lower():
                        candidate = entry
                        break
            host = candidate
        return host

    def windows_path(self, host_path):
        """The Windows path of a host path: C:\\... inside the prefix's drive C:, otherwise Z:\\..."""
        host = pathlib.Path(host_path).resolve()
        try:
            rel = host.relative_to(self.drive_c.resolve())
            return "C:\\" + "\\".join(rel.parts)
        except ValueError:
            return "Z:" + str(host).replace("/", "\\")

    # --- files ------------------------------------------------------------------------------------------

    def make_folder(self, windows_path):
        """Creates a folder and its missing parents, owned by the test user; returns its host path."""
        host = self.host_path(windows_path)
        missing = []
        p = host
        while not p.exists():
            missing.append(p)
            p = p.parent
        for folder in reversed(missing):
            folder.mkdir()
            _chown_to_test_user(folder)
        return host

    def write_file(self, windows_path, data):
        """Writes bytes (or copies a host file given as a pathlib.Path) to a Windows path; returns the host path."""
        host = self.host_path(windows_path)
        self.make_folder(self.windows_path(host.parent))
        if isinstance(data, pathlib.Path):
            shutil.copyfile(data, host)
        else:
            host.write_bytes(data)
        _chown_to_test_user(host)
        return host

    def make_link(self, windows_path, target_windows_path):
        """A symbolic link at windows_path to target_windows_path, owned by the test user: a link as
        Windows programs meet one in this prefix."""
        host = self.host_path(windows_path)
        os.symlink(self.host_path(target_windows_path), host)
        if os.geteuid() == 0:
            import pwd

            entry = pwd.getpwnam(TEST_USER)
            os.lchown(host, entry.pw_uid, entry.pw_gid)
        return host

    def add_drive_d(self, volume, shell_folders):
        """Drive D: of this machine on the host folder `volume`, and the shell folders moved onto it:
        [(hive, value name, folder)] of the user shell folders."""
        for hive, name, folder in shell_folders:
            self._wine_cmd("wine", "reg", "add", hive + SHELL_FOLDERS, "/v", name, "/t", "REG_EXPAND_SZ", "/d",
                           folder, "/f")
        drive = self.prefix / "dosdevices" / "d:"
        drive.symlink_to(volume)
        if os.geteuid() == 0:
            import pwd

            entry = pwd.getpwnam(TEST_USER)
            os.lchown(drive, entry.pw_uid, entry.pw_gid)

    def read_file(self, windows_path):
        return self.host_path(windows_path).read_bytes()

    def tree(self, windows_path):
        """Every file and folder below a folder: {relative path: (size, sha256)} for files and
        {relative path: None} for folders, for before and after comparisons."""
        return tree(self.host_path(windows_path))

    # --- programs ---------------------------------------------------------------------------------------

    def _env(self):
        env = dict(os.environ)
        env["CFG_WINE_ROOT"] = str(Context.wine_root)
        env["WINEPREFIX"] = str(self.prefix)
        env["CFG_WINE_TEMPLATE"] = str(pathlib.Path(Context.build) / "wine" / "template")
        return env

    def _command(self, program, args):
        return [str(pathlib.Path(Context.source) / "scripts" / "wine-run"), str(program)] + [str(a) for a in args]

    def _cwd(self):
        # A folder the test user may enter; the program's current directory is then C:\.
        return str(self.drive_c) if self.drive_c.exists() else str(Context.wine_root)

    def _wine_cmd(self, *command, check=True):
        cmd = [str(pathlib.Path(Context.source) / "scripts" / "wine-run"), "--cmd"] + list(command)
        with tempfile.TemporaryFile() as err:
            done = subprocess.run(cmd, env=self._env(), cwd=str(Context.wine_root), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=err, timeout=300)
            if check and done.returncode != 0:
                err.seek(0)
                raise RuntimeError("%s failed: %s" % (" ".join(command), _decode(err.read())))

    def run(self, program, *args, timeout=120):
        """Runs a Windows program (host path or Windows path) to its end; its Result. A program that does
        not end in time is killed and subprocess.TimeoutExpired raised."""
        program = self.start(program, *args)
        try:
            return program.wait(timeout)
        except subprocess.TimeoutExpired:
            program.kill()
            raise

    def exit_code(self, program, *args, timeout=120):
        """Runs a Windows program (a Windows path) as a console's `start /wait` does, to its end; its exit code
        whole, where the host sees only the lowest byte of it."""
        self.write_file(STATUS_SCRIPT, b'@start /wait "" %*\r\n@echo exit code %ERRORLEVEL%\r\n')
        result = self.run("cmd", "/c", STATUS_SCRIPT, program, *args, timeout=timeout)
        last = result.lines[-1] if result.lines else ""
        if not re.match(r"^exit code -?\d+$", last):
            raise RuntimeError("no exit code from start /wait: %r" % result)
        return int(last.split()[-1])

    def start(self, program, *args):
        """Starts a Windows program in the background; a Background to wait on or kill."""
        return Background(self._command(program, args), self._env(), self._cwd())

    def start_under(self, wrapper, program, *args, wine_tool=False):
        """Starts a Windows program, or with wine_tool a program of Wine's own (wineserver, say), in the
        background below a wrapper command (a list: a tracer, say) that runs as the caller; a Background."""
        command = self._command(program, args)
        if wine_tool:
            command = [command[0], "--cmd"] + command[1:]
        return Background(list(wrapper) + command, self._env(), self._cwd())

    def keep_server(self):
        """Starts the machine's Wine server to stay until shutdown(): each program then starts without
        waiting for a server and the system processes of its own."""
        self._wine_cmd("wineserver", "-p")

    def auto(self, *args, timeout=120):
        """Runs the window automation helper in this machine, so that it sees the machine's windows."""
        args = [str(a) for a in args]
        if "--timeout" not in args:
            args += ["--timeout", str(self.auto_timeout_ms)]
        return self.run(build_path("tests", "automation", "winauto.exe"), *args, timeout=timeout)

    def screenshot(self, png_path):
        """A PNG of the screen that this run's programs show on (one screen per wine root)."""
        script = pathlib.Path(Context.source) / "scripts" / "screenshot.sh"
        subprocess.run(["bash", str(script), str(Context.wine_root), str(png_path)], check=True, timeout=60)

    def shutdown(self):
        """Ends every Windows process of this machine."""
        self._wine_cmd("wineserver", "-k", check=False)


def build_path(*parts):
    return pathlib.Path(Context.build).joinpath(*parts)


def tree(root):
    """{relative path with "/": (size, sha256)} for every file below root, None for every folder, and
    ("link", target) for every symbolic link, which is never followed."""
    root = pathlib.Path(root)
    listing = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = pathlib.Path(dirpath).relative_to(root)
        for name in dirnames + filenames:
            path = pathlib.Path(dirpath) / name
            rel = (rel_dir / name).as_posix()
            if path.is_symlink():
                listing[rel] = ("link", os.readlink(path))
            elif name in dirnames:
                listing[rel] = None
            else:
                data = path.read_bytes()
                listing[rel] = (len(data), hashlib.sha256(data).hexdigest())
    return listing


def _stop_screen():
    # The screen belongs to this run's wine root; wine-run started it on the first program.
    pid_file = pathlib.Path(Context.wine_root) / "xvfb.pid"
    if pid_file.exists():
        try:
            os.kill(int(pid_file.read_text().strip()), signal.SIGTERM)
        except (ValueError, ProcessLookupError, PermissionError):
            pass


def main():
    """Runs the test cases of the calling script and exits with 0 only when all passed."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--wine-root", required=True)
    parser.add_argument("tests", nargs="*", help="names of test cases or methods to run")
    options = parser.parse_args()
    Context.build = pathlib.Path(options.build).resolve()
    Context.source = pathlib.Path(options.source).resolve()
    Context.wine_root = pathlib.Path(options.wine_root).resolve()
    Context.wine_root.mkdir(parents=True, exist_ok=True)

    loader = unittest.TestLoader()
    module = sys.modules["__main__"]
    suite = loader.loadTestsFromNames(options.tests, module) if options.tests else loader.loadTestsFromModule(module)
    runner = unittest.TextTestRunner(verbosity=2, stream=sys.stdout)
    try:
        result = runner.run(suite)
    finally:
        try:
            for machine in _machines:
                machine.shutdown()
        finally:
            _stop_screen()  # also when a machine did not shut down in time
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    summary = "%d passed, %d failed" % (passed, failed)
    if skipped:
        summary += ", %d skipped" % skipped
    print(summary)
    sys.exit(0 if failed == 0 and result.testsRun > 0 else 1)
