"""Headless Chromium driven through the DevTools protocol over a pipe
(--remote-debugging-pipe: commands on the child's fd 3, replies on its fd 4,
each message JSON ended by a NUL), so no port is opened at all.
"""
import json
import os
import shutil
import subprocess
import sys


def find_chromium():
    """The browser's path; exits 77 (skipped) when it is missing, unless CI=true."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    if os.environ.get("CI") == "true":
        print("FAIL: chromium is not installed (scripts/install-deps.sh installs it)")
        sys.exit(1)
    print("SKIP: chromium is not installed")
    sys.exit(77)


class BrowserError(Exception):
    pass


class Browser:
    """One headless browser with one page; `call` sends a command to the page."""

    def __init__(self, chromium, profile):
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()

        # The child's fds 3 and 4 are set after the standard ones and kept open.
        def plumb():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self._process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--hide-scrollbars",
             "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            preexec_fn=plumb, pass_fds=(3, 4, to_child_r, from_child_w))
        os.close(to_child_r)
        os.close(from_child_w)
        self._buffer = b""
        self._next_id = 0
        self._session = None
        self._events = []
        target = self.call("Target.createTarget", {"url": "about:blank"}, browser=True)
        self._session = self.call("Target.attachToTarget",
                                  {"targetId": target["targetId"], "flatten": True},
                                  browser=True)["sessionId"]
        self.call("Page.enable")

    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_child, 1 << 16)
            if not chunk:
                raise BrowserError("chromium closed its pipe: " +
                                   self._process.stderr.read().decode(errors="replace")[-2000:])
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, browser=False):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if self._session and not browser:
            message["sessionId"] = self._session
        os.write(self._to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise BrowserError("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            if "method" in reply:
                self._events.append(reply["method"])

    def wait_for(self, event):
        while event not in self._events:
            reply = self._read_message()
            if "method" in reply:
                self._events.append(reply["method"])
        self._events.remove(event)

    def open(self, url, width, height=1000):
        """Loads the page in a window `width` CSS pixels wide."""
        self.resize(width, height)
        self.call("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")

    def resize(self, width, height=1000):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise BrowserError("script failed: " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def used_fonts(self):
        """The families the browser drew the page's text with."""
        self.call("DOM.enable")
        self.call("CSS.enable")
        root = self.call("DOM.getDocument", {"depth": -1})["root"]["nodeId"]
        nodes = self.call("DOM.querySelectorAll", {"nodeId": root, "selector": "body *"})
        families = set()
        for node in nodes["nodeIds"]:
            fonts = self.call("CSS.getPlatformFontsForNode", {"nodeId": node})["fonts"]
            families.update(f["familyName"] for f in fonts if f.get("glyphCount", 0) > 0)
        return families

    def close(self):
        try:
            self.call("Browser.close", browser=True)
        except (BrowserError, OSError):
            pass
        try:
            self._process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_child)
        os.close(self._from_child)
        self._process.stderr.close()
