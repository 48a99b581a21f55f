#!/usr/bin/env python3
"""A print server of a test's own: a cupsd on a socket in a folder of its own,
with PDF printer queues whose backend writes into that folder.

The system's print server, its queues and its configuration are left alone:
the PDF backend's configuration file is replaced only inside the server's own
mount namespace, which needs the administrator.

As a module: PrintServer(folder, {"Queue": "A4"}, default="Queue").start().
As a program (for the C++ tests): cups_server.py --folder F --queue Name[:Paper]
... [--default Name] prints "socket <path>", "out <folder>" and "ready", and
serves until its input closes or it is terminated.
"""
import argparse
import ctypes
import glob
import os
import shutil
import signal
import subprocess
import sys
import time

CUPS_PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf"
CUPS_PDF_CONFIG = "/etc/cups/cups-pdf.conf"
CUPS_PDF_PPDS = ["/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd",
                 "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"]


def _tool(name):
    return shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")


def missing():
    """What is missing on this machine to run a print server; empty when nothing is."""
    lacking = [name for name in ("cupsd", "lpadmin", "lpstat", "unshare", "mount")
               if not _tool(name)]
    if not os.path.exists(CUPS_PDF_BACKEND):
        lacking.append("the cups-pdf backend")
    if not os.path.exists(CUPS_PDF_CONFIG):
        lacking.append(CUPS_PDF_CONFIG)
    if not any(os.path.exists(p) for p in CUPS_PDF_PPDS):
        lacking.append("the cups-pdf PPD")
    if os.geteuid() != 0:
        lacking.append("root rights for a mount namespace")
    return lacking


def _die_with_parent():
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class PrintServer:
    def __init__(self, folder, queues, default=None):
        """queues: name -> default paper (a PPD PageSize such as "A4" or "Letter"), or None."""
        self.folder = os.path.abspath(folder)
        self.queues = dict(queues)
        self.default = default or next(iter(self.queues))
        self.socket = os.path.join(self.folder, "cups.sock")
        self.out = os.path.join(self.folder, "out")
        self.process = None

    def _write(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)

    def _run(self, *argv):
        result = subprocess.run([str(a) for a in argv], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(map(str, argv)),
                                                  (result.stderr or result.stdout).strip()))
        return result.stdout

    def start(self):
        lacking = missing()
        if lacking:
            raise RuntimeError("missing for the print server: " + ", ".join(lacking))
        # Filters run as lp: the folder must be reachable and writable for it.
        os.makedirs(self.folder, exist_ok=True)
        os.chmod(self.folder, 0o755)
        for sub in ("out", "spool", "pdf-spool", "tmp", "cache", "state", "log"):
            path = os.path.join(self.folder, sub)
            os.makedirs(path, exist_ok=True)
            os.chmod(path, 0o1777)
        self._write("cupsd.conf", "Listen %s\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                  "DefaultAuthType None\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                  "    Allow all\n  </Limit>\n</Policy>\n" % self.socket)
        self._write("cups-files.conf",
                    "ServerRoot {0}\nRequestRoot {0}/spool\nCacheDir {0}/cache\n"
                    "StateDir {0}/state\nTempDir {0}/tmp\nAccessLog {0}/log/access_log\n"
                    "ErrorLog {0}/log/error_log\nPageLog {0}/log/page_log\n"
                    "Printcap {0}/printcap\nUser lp\nGroup lp\n".format(self.folder))
        self._write("cups-pdf.conf", "Out %s\nAnonDirName %s\nSpool %s\nUserUMask 0000\nGrp lp\n"
                    % (self.out, self.out, os.path.join(self.folder, "pdf-spool")))
        self.process = subprocess.Popen(
            [_tool("unshare"), "--mount", "sh", "-c",
             'mount --bind "$1" "$2" && exec "$3" -f -c "$4" -s "$5"', "sh",
             os.path.join(self.folder, "cups-pdf.conf"), CUPS_PDF_CONFIG, _tool("cupsd"),
             os.path.join(self.folder, "cupsd.conf"),
             os.path.join(self.folder, "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_parent)
        # However long a busy machine takes, unless the server ends meanwhile.
        while True:
            if self.process.poll() is not None:
                raise RuntimeError("the print server stopped (%s)" % self.process.returncode)
            status = subprocess.run([_tool("lpstat"), "-h", self.socket, "-r"],
                                    capture_output=True, text=True)
            if "is running" in status.stdout:
                break
            time.sleep(0.1)
        ppd = next(p for p in CUPS_PDF_PPDS if os.path.exists(p))
        for name, paper in self.queues.items():
            self._run(_tool("lpadmin"), "-h", self.socket, "-p", name, "-E", "-v", "cups-pdf:/",
                      "-P", ppd)
            if paper:
                self._run(_tool("lpadmin"), "-h", self.socket, "-p", name, "-o",
                          "PageSize=" + paper)
        self.make_default(self.default)
        return self

    def make_default(self, name):
        self._run(_tool("lpadmin"), "-h", self.socket, "-d", name)
        self.default = name

    def pdfs(self):
        return sorted(glob.glob(os.path.join(self.out, "*.pdf")))

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--queue", action="append", required=True,
                        help="Name or Name:Paper (a PageSize of the PDF printer)")
    parser.add_argument("--default")
    args = parser.parse_args()
    queues = {}
    for queue in args.queue:
        name, _, paper = queue.partition(":")
        queues[name] = paper or None
    server = PrintServer(args.folder, queues, args.default)
    signal.signal(signal.SIGTERM, lambda *_: (server.stop(), sys.exit(0)))
    try:
        server.start()
    except RuntimeError as error:
        print("failed %s" % error, flush=True)
        return 1
    print("socket %s\nout %s\nready" % (server.socket, server.out), flush=True)
    try:
        sys.stdin.read()
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
