#!/usr/bin/python3
"""A private Postfix with Dovecot SASL on loopback, for the mail tests and the
mail benchmark. Everything lives under --dir: Postfix's configuration, queue
and log (postfix -c DIR/etc start-fg), Dovecot's configuration, sockets and
log (dovecot -F -c ...), and the Maildirs that mail for @example.com goes to
(DIR/mail/inbox/, one Maildir for
all of them; each mail's Delivered-To names its recipient). Each service listens on 127.0.0.1 and a port that
was free when the instance was set up:

  submit  STARTTLS required, AUTH (PLAIN, LOGIN) required, offered after TLS
  noauth  STARTTLS offered, no AUTH
  strict  STARTTLS offered, no AUTH, HELO must be a FQDN or address literal
  idle    like submit, but the server drops a connection idle for 2 s
  size    like submit, but SIZE 60000
  rogue   like submit, its certificate from --rogue-cert/--rogue-key
  plain   no TLS, no AUTH

Prints one line "PORTS {json}" once every service accepts connections (or
"ERROR text" and ends). Ends both servers when its standard input closes or
on SIGTERM, so that a test that dies leaves nothing running (and, when
standard input closed, removes --dir: nobody is left to read it). Needs root, as
Postfix does."""
import argparse
import json
import os
import pwd
import select
import shutil
import signal
import socket
import subprocess
import sys
import time

IDLE_SECONDS = 2
SIZE_LIMIT = 60000
SERVICES = ("submit", "noauth", "strict", "idle", "size", "rogue", "plain")
START_SECONDS = 25

# The internal services Postfix needs, none of them chrooted (the queue is in
# a temporary folder).
INTERNAL = """\
pickup    unix  n  -  n  60     1  pickup
cleanup   unix  n  -  n  -      0  cleanup
qmgr      unix  n  -  n  300    1  qmgr
tlsmgr    unix  -  -  n  1000?  1  tlsmgr
rewrite   unix  -  -  n  -      -  trivial-rewrite
bounce    unix  -  -  n  -      0  bounce
defer     unix  -  -  n  -      0  bounce
trace     unix  -  -  n  -      0  bounce
verify    unix  -  -  n  -      1  verify
flush     unix  n  -  n  1000?  0  flush
proxymap  unix  -  -  n  -      -  proxymap
showq     unix  n  -  n  -      -  showq
error     unix  -  -  n  -      -  error
retry     unix  -  -  n  -      -  error
discard   unix  -  -  n  -      -  discard
virtual   unix  -  n  n  -      -  virtual
anvil     unix  -  -  n  -      1  anvil
scache    unix  -  -  n  -      1  scache
postlog   unix-dgram n - n - 1 postlogd
"""


def free_ports(count):
    sockets = []
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", 0))
        sockets.append(s)
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def write(path, text, mode=0o644):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def service_line(port, options):
    args = "".join("\n  -o %s" % o for o in options)
    return "127.0.0.1:%d inet n - n - - smtpd%s\n" % (port, args)


def configure(args, ports):
    d = args.dir
    etc, dove = os.path.join(d, "etc"), os.path.join(d, "dovecot")
    mail = os.path.join(d, "mail")
    for folder in (etc, dove, mail, os.path.join(d, "tls")):
        os.makedirs(folder, exist_ok=True)
    # Postfix's daemons and the delivery user must reach into the folder.
    os.chmod(d, 0o755)
    nobody = pwd.getpwnam("nobody")
    os.chown(mail, nobody.pw_uid, nobody.pw_gid)
    postfix = pwd.getpwnam("postfix")
    os.makedirs(os.path.join(d, "queue"), 0o755, exist_ok=True)
    os.makedirs(os.path.join(d, "data"), 0o700, exist_ok=True)
    os.chown(os.path.join(d, "data"), postfix.pw_uid, postfix.pw_gid)
    tls = os.path.join(d, "tls")
    for name, source in (("good.key", args.key), ("good.pem", args.cert),
                         ("rogue.key", args.rogue_key), ("rogue.pem", args.rogue_cert)):
        shutil.copyfile(source, os.path.join(tls, name))
        os.chmod(os.path.join(tls, name), 0o600 if name.endswith(".key") else 0o644)

    write(os.path.join(etc, "main.cf"), f"""\
compatibility_level = 3.6
queue_directory = {d}/queue
data_directory = {d}/data
maillog_file = {d}/maillog
maillog_file_prefixes = {d}
command_directory = /usr/sbin
daemon_directory = /usr/lib/postfix/sbin
shlib_directory = /usr/lib/postfix
mail_owner = postfix
setgid_group = postdrop
myhostname = mx.qv-test.example
mydomain = qv-test.example
myorigin = $myhostname
mydestination =
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
alias_maps =
alias_database =
local_recipient_maps =
biff = no
smtputf8_enable = no
default_transport = error:this test server delivers only to example.com
virtual_mailbox_domains = example.com
virtual_mailbox_base = {mail}
virtual_mailbox_maps = static:inbox/
virtual_uid_maps = static:{nobody.pw_uid}
virtual_gid_maps = static:{nobody.pw_gid}
smtpd_tls_chain_files = {tls}/good.key, {tls}/good.pem
smtpd_tls_security_level = may
smtpd_tls_auth_only = yes
smtpd_sasl_type = dovecot
smtpd_sasl_path = {dove}/auth-client
smtpd_relay_restrictions = permit_sasl_authenticated, reject_unauth_destination
""")

    submit = ["smtpd_tls_security_level=encrypt", "smtpd_sasl_auth_enable=yes",
              "smtpd_client_restrictions=permit_sasl_authenticated,reject"]
    lines = {
        "submit": submit,
        "noauth": ["smtpd_sasl_auth_enable=no"],
        "strict": ["smtpd_sasl_auth_enable=no", "smtpd_helo_required=yes",
                   "smtpd_helo_restrictions=reject_invalid_helo_hostname,"
                   "reject_non_fqdn_helo_hostname"],
        "idle": submit + ["smtpd_timeout=%ds" % IDLE_SECONDS],
        "size": submit + ["message_size_limit=%d" % SIZE_LIMIT],
        "rogue": submit + ["smtpd_tls_chain_files=%s/rogue.key,%s/rogue.pem" % (tls, tls)],
        "plain": ["smtpd_tls_security_level=none", "smtpd_sasl_auth_enable=no"],
    }
    master = INTERNAL + "".join(service_line(ports[name], lines[name]) for name in SERVICES)
    write(os.path.join(etc, "master.cf"), master)

    write(os.path.join(dove, "users"), "%s:{PLAIN}%s\n" % (args.user, args.password), 0o640)
    os.chown(os.path.join(dove, "users"), 0, pwd.getpwnam("dovecot").pw_gid)
    write(os.path.join(dove, "dovecot.conf"), f"""\
base_dir = {dove}/run
state_dir = {dove}/state
log_path = {dove}/log
protocols =
ssl = no
auth_mechanisms = plain login
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {dove}/users
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home=/nonexistent
}}
service auth {{
  unix_listener {dove}/auth-client {{
    mode = 0666
  }}
}}
service anvil {{
  chroot =
}}
""")
    return etc, dove


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            s.settimeout(5)
            ready = s.recv(4).startswith(b"220")
            s.sendall(b"QUIT\r\n")
            return ready
    except OSError:
        return False


def tail(path, lines=20):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:]).replace("\n", " | ")
    except OSError:
        return "(no log)"


def stop_master(pid_file):
    try:
        with open(pid_file) as f:
            pid = int(f.read().strip())
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        return
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except OSError:
            return
        time.sleep(0.1)
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass


def main():
    parser = argparse.ArgumentParser()
    for name in ("dir", "cert", "key", "rogue-cert", "rogue-key", "user", "password"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("ERROR Postfix starts only as root", flush=True)
        return 1
    for program in ("/usr/sbin/postfix", "/usr/sbin/dovecot"):
        if not os.access(program, os.X_OK):
            print("ERROR %s is not installed" % program, flush=True)
            return 1

    ports = dict(zip(SERVICES, free_ports(len(SERVICES))))
    etc, dove = configure(args, ports)
    servers = []

    def stop(*_, remove=False):
        # Postfix's master leaves our session (setsid): end it by its pid file.
        stop_master(os.path.join(args.dir, "queue", "pid", "master.pid"))
        for process in reversed(servers):
            if process.poll() is None:
                process.terminate()
        for process in reversed(servers):
            try:
                process.wait(15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if remove:
            shutil.rmtree(args.dir, ignore_errors=True)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    log = open(os.path.join(args.dir, "servers.out"), "w")
    servers.append(subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", dove + "/dovecot.conf"],
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log))
    # start-fg keeps Postfix's master as our child, so ending it ends Postfix.
    servers.append(subprocess.Popen(["/usr/sbin/postfix", "-c", etc, "start-fg"],
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log))
    deadline = time.monotonic() + START_SECONDS
    waiting = set(SERVICES)
    while waiting and time.monotonic() < deadline:
        if any(p.poll() is not None for p in servers):
            break
        waiting = {name for name in waiting if not listening(ports[name])}
        if waiting:
            time.sleep(0.2)
    if waiting:
        print("ERROR the private Postfix did not start: %s; Postfix log: %s; Dovecot log: %s"
              % (tail(os.path.join(args.dir, "servers.out")),
                 tail(os.path.join(args.dir, "maillog")), tail(dove + "/log")), flush=True)
        stop()
    print("PORTS " + json.dumps(dict(ports, idle_seconds=IDLE_SECONDS, size_limit=SIZE_LIMIT)),
          flush=True)
    # Our parent holds our standard input open; when it goes, so do we.
    while True:
        ready, _, _ = select.select([sys.stdin], [], [], 1.0)
        if ready and not sys.stdin.buffer.read1(4096):
            # Our parent is gone and reads nothing any more: what we made
            # under --dir goes too.
            stop(remove=True)
        if any(p.poll() is not None for p in servers):
            stop()


if __name__ == "__main__":
    sys.exit(main())
