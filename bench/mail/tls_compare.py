#!/usr/bin/python3
"""Time per mail with a new STARTTLS connection each (EHLO, STARTTLS, EHLO,
AUTH PLAIN, one small mail, QUIT) through a private Postfix with Dovecot SASL
on loopback: the mail library (build/bin/qv_mail_send, a new mail object and
so a new connection per mail), swaks and the curl command line, in turns, in
one run. Needs root (Postfix), postfix and dovecot-core (scripts/install-deps.sh)
and swaks, libnet-ssleay-perl and curl (bench/install-bench-deps.sh).

  bench/mail/tls_compare.py [BUILD_DIR [ROUNDS]]     (default: build 30)

Prints, per tool, the median and the quartiles of the whole command (process
start included) and, where the tool reports it, of the mail alone inside the
process; and each tool's bare start-up, for reading the first against the
second."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tests", "sendmail", "postfix_server.py")
USER, PASSWORD = "mailer", "bench-Pw-31"
FROM, TO = "bench@example.org", "to@example.com"


def run(command, env=None):
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=60)
    return (time.perf_counter() - start) * 1000, done


def certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)
    p = lambda name: os.path.join(folder, name)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=bench CA", "-keyout", p("ca.key"), "-out", p("ca.pem"))
    with open(p("server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
            p("server.key"), "-out", p("server.csr"))
    openssl("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", p("server.ext"), "-out", p("server.pem"))


def summary(name, values):
    if not values:
        return "%-40s (none)" % name
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return "%-40s median %7.1f ms   quartiles %7.1f .. %7.1f ms   (%d)" % (
        name, q[1], q[0], q[2], len(values))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    ours = os.path.join(build, "bin", "qv_mail_send")
    for tool in (ours, shutil.which("swaks"), shutil.which("curl")):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit("missing: %s (build the project; bench/install-bench-deps.sh)" % tool)
    if os.geteuid() != 0:
        sys.exit("Postfix starts only as root")

    folder = tempfile.mkdtemp(prefix="qv-mailbench-")
    os.chmod(folder, 0o755)
    server = None
    try:
        certs = os.path.join(folder, "certs")
        os.makedirs(certs)
        certificates(certs)
        instance = os.path.join(folder, "pf")
        os.makedirs(instance)
        server = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--dir", instance, "--cert", certs + "/server.pem",
             "--key", certs + "/server.key", "--rogue-cert", certs + "/server.pem",
             "--rogue-key", certs + "/server.key", "--user", USER, "--password", PASSWORD],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = server.stdout.readline()
        if not line.startswith("PORTS "):
            sys.exit("the private Postfix did not start: " + line)
        port = str(json.loads(line[6:])["submit"])
        ca = certs + "/ca.pem"
        message = os.path.join(folder, "mail.txt")
        with open(message, "w") as f:
            f.write("Subject: Testmail\r\n\r\nHallo\r\n")

        env = dict(os.environ, QV_SMTP_CA_FILE=ca, QV_TEST_SMTP_USER=USER,
                   QV_TEST_SMTP_PASSWORD=PASSWORD)
        commands = {
            "QV_SendMail (qv_mail_send)": [ours, "127.0.0.1", port, FROM, TO, "1"],
            "swaks": ["swaks", "-S", "-S", "--server", "127.0.0.1", "--port", port, "--tls",
                      "--tls-verify", "--tls-ca-path", ca, "--auth", "PLAIN", "--auth-user", USER,
                      "--auth-password", PASSWORD, "--from", FROM, "--to", TO, "--ehlo",
                      "[127.0.0.1]"],
            "curl command line": ["curl", "-sS", "--url",
                                  "smtp://127.0.0.1:%s/%%5B127.0.0.1%%5D" % port, "--ssl-reqd",
                                  "--cacert", ca, "--user", "%s:%s" % (USER, PASSWORD),
                                  "--mail-from", FROM, "--mail-rcpt", TO, "-T", message,
                                  "-w", "TOTAL %{time_total}\n"],
        }
        startup = {"QV_SendMail (qv_mail_send)": [ours], "swaks": ["swaks", "--version"],
                   "curl command line": ["curl", "--version"]}
        whole = {name: [] for name in commands}
        inside = {name: [] for name in commands}
        bare = {name: [] for name in commands}
        names = list(commands)
        for r in range(rounds + 1):  # the first round warms the caches and is not counted
            for name in names[r % len(names):] + names[:r % len(names)]:
                took, done = run(commands[name], env)
                if done.returncode != 0:
                    sys.exit("%s failed: %s %s" % (name, done.stdout, done.stderr))
                started, _ = run(startup[name])
                if r == 0:
                    continue
                whole[name].append(took)
                bare[name].append(started)
                for out in done.stdout.splitlines():
                    if out.startswith("SENT "):
                        inside[name].append(float(out.split()[1]))
                    elif out.startswith("TOTAL "):
                        inside[name].append(float(out.split()[1]) * 1000)
        print("one mail on a new STARTTLS+AUTH connection to a private Postfix, "
              "%d rounds, tools in turns" % rounds)
        for name in names:
            print(summary(name + ", whole command", whole[name]))
            print(summary(name + ", the mail alone", inside[name]))
            print(summary(name + ", bare start-up", bare[name]))
    finally:
        if server:
            server.stdin.close()
            server.wait(30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
