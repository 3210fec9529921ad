"""One LibreOffice started headless and driven through UNO, for the benchmarks.

The office is started once, with a profile of its own in a temporary folder,
and reached over a named pipe; each document is loaded once and stored in
every format asked for. Start-up is timed apart from the conversions, so a
figure per document is the document's own cost. Needs LibreOffice Writer and
its Python bridge (Debian: libreoffice-writer, python3-uno) and Debian's
/usr/bin/python3, which is the interpreter the bridge is built for.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
except ImportError:
    sys.exit("lo_office: the LibreOffice Python bridge is missing; run it with /usr/bin/python3 "
             "and install it with bench/install-bench-deps.sh (libreoffice-writer, python3-uno)")

# The export filter of each output format.
FILTERS = {"pdf": "writer_pdf_Export", "html": "HTML (StarWriter)"}


def _props(**values):
    out = []
    for name, value in values.items():
        prop = PropertyValue()
        prop.Name, prop.Value = name, value
        out.append(prop)
    return tuple(out)


class Office:
    """A started office; use as a context manager, so it is always ended."""

    def __init__(self, connect_timeout=90.0):
        self.profile = None
        self.pipe = f"qvbench_{os.getpid()}"
        self.startup_s = None
        self._timeout = connect_timeout
        self._process = None
        self.desktop = None

    def __enter__(self):
        soffice = shutil.which("soffice")
        if not soffice:
            raise RuntimeError("soffice not found; install libreoffice-writer "
                               "(bench/install-bench-deps.sh)")
        self.profile = tempfile.mkdtemp(prefix="qvbench-lo-profile-")
        # The office's own messages go to a file (a pipe nobody reads could
        # fill and stop it) and are shown when it ends.
        self._log = open(os.path.join(self.profile, "soffice.log"), "w+b")
        start = time.perf_counter()
        self._process = subprocess.Popen(
            [soffice, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             f"-env:UserInstallation=file://{self.profile}",
             f"--accept=pipe,name={self.pipe};urp;"],
            stdout=self._log, stderr=subprocess.STDOUT)
        try:
            self._connect(start)
        except BaseException:
            self.__exit__()
            raise
        self.startup_s = time.perf_counter() - start
        return self

    def _connect(self, start):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        url = f"uno:pipe,name={self.pipe};urp;StarOffice.ComponentContext"
        while True:
            try:
                context = resolver.resolve(url)
                break
            except NoConnectException:
                if self._process.poll() is not None:
                    raise RuntimeError(f"soffice ended with code {self._process.returncode} "
                                       f"before accepting a connection: {self._messages()}")
                if time.perf_counter() - start > self._timeout:
                    raise RuntimeError(f"soffice did not accept a connection on pipe "
                                       f"{self.pipe} within {self._timeout:.0f} s")
                time.sleep(0.05)
        self.desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)

    def __exit__(self, *exc):
        try:
            if self.desktop is not None:
                self.desktop.terminate()
        except Exception:  # the bridge goes down with the office; nothing to keep
            pass
        if self._process is not None:
            if self.desktop is None and self._process.poll() is None:
                self._process.terminate()  # never reached: nothing to end gracefully
            try:
                self._process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            messages = self._messages()
            if messages:
                print(f"soffice said: {messages}", file=sys.stderr)
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
        return False

    def cpu_seconds(self):
        """CPU time the office has used so far: the started process and its
        children (soffice runs its real work in a child), all threads."""
        stats = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:  # ended meanwhile
                    continue
                stats[int(entry)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
        tree = {self._process.pid}
        for _generation in range(4):  # a few generations are plenty
            tree |= {pid for pid, (parent, _ticks) in stats.items() if parent in tree}
        ticks = sum(stats[pid][1] for pid in tree if pid in stats)
        return ticks / os.sysconf("SC_CLK_TCK")

    def settle(self, quiet_share=0.02, window_s=0.25, limit_s=10.0):
        """Waits until the office is idle: it keeps working in the background
        after a document is closed, and on a small machine that work would be
        timed as the other side's. Returns the seconds waited."""
        start = time.perf_counter()
        used = self.cpu_seconds()
        while time.perf_counter() - start < limit_s:
            time.sleep(window_s)
            now = self.cpu_seconds()
            if now - used <= quiet_share * window_s:
                break
            used = now
        return time.perf_counter() - start

    def _messages(self):
        self._log.flush()
        self._log.seek(0)
        return self._log.read().decode(errors="replace").strip()

    def convert(self, path, outdir, formats):
        """Loads path once and stores it once per format as outdir/<base>.<format>.

        Returns the seconds of each step: {"load": s, "pdf": s, "html": s}.
        Raises with the file's name when loading or a store fails."""
        base = os.path.splitext(os.path.basename(path))[0]
        steps = {}
        start = time.perf_counter()
        try:
            doc = self.desktop.loadComponentFromURL(
                uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                _props(Hidden=True))
        except Exception as e:
            raise RuntimeError(f"{path}: LibreOffice could not load it: {e}") from None
        if doc is None:
            raise RuntimeError(f"{path}: LibreOffice loaded no document")
        steps["load"] = time.perf_counter() - start
        try:
            for fmt in formats:
                begin = time.perf_counter()
                target = os.path.abspath(os.path.join(outdir, f"{base}.{fmt}"))
                doc.storeToURL(uno.systemPathToFileUrl(target), _props(FilterName=FILTERS[fmt]))
                steps[fmt] = time.perf_counter() - begin
        except Exception as e:
            raise RuntimeError(f"{path}: LibreOffice could not store {fmt}: {e}") from None
        finally:
            begin = time.perf_counter()
            doc.close(True)
            steps["close"] = time.perf_counter() - begin
        return steps
